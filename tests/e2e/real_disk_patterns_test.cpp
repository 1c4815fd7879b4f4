// End-to-end runs of check, cat, basic and ls on disks that hold what real
// disks written by other tools hold, and on the disks with one problem each:
// what loads whole is no damage, and each problem comes with its severity.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "fixture_disks.hpp"
#include "transcripts.hpp"

namespace samdsk::imaging {
// What a failing test prints of the fixtures: names, not image bytes.
void PrintTo(const ExpectedProblem& problem, std::ostream* out) {
  *out << problem.code << " (" << problem.severity << ") in slot " << problem.slot;
}
void PrintTo(const RealDiskPattern& pattern, std::ostream* out) {
  *out << pattern.name;
}
void PrintTo(const ProblemDisk& disk, std::ostream* out) {
  *out << disk.name;
}
}  // namespace samdsk::imaging

namespace samdsk {
namespace {

using imaging::ExpectedProblem;
using imaging::ProblemDisk;
using imaging::RealDiskPattern;
using imaging::SamFile;
using testing::ProcessResult;
using testing::TemporaryDirectory;

using testing::commandLineIn;

// Every problem of a check document, the disk's own under the slot it
// names (0 for none), sorted as the fixtures list them.
std::vector<ExpectedProblem> problemsOf(const std::string& output) {
  const nlohmann::json document = nlohmann::json::parse(output);
  const nlohmann::json none = nlohmann::json::array();
  std::vector<ExpectedProblem> problems;
  auto take = [&](const nlohmann::json& problem, int slot) {
    problems.push_back({problem.value("code", ""), problem.value("severity", ""), slot});
  };
  for (const nlohmann::json& file : document.value("files", none)) {
    for (const nlohmann::json& problem : file.value("problems", none))
      take(problem, file.value("slot", 0));
  }
  for (const nlohmann::json& problem : document.value("problems", none))
    take(problem, problem.value("slot", 0));
  std::sort(problems.begin(), problems.end());
  return problems;
}

// A listing as `basic` prints it: each line's number right-aligned in five
// columns, one blank, then the line's text.
std::string listingForm(const std::string& listing) {
  std::istringstream lines(listing);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t digits = line.find(' ');
    const std::string number = line.substr(0, digits);
    out += std::string(5 - number.size(), ' ') + number + " " + line.substr(digits + 1) + "\n";
  }
  return out;
}

// A test name from a fixture's file name: letters, digits and underscores.
std::string testName(std::string name) {
  name = name.substr(0, name.find('.'));
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

const RealDiskPattern& patternNamed(const std::string& name) {
  static const std::vector<RealDiskPattern> patterns = imaging::realDiskPatterns();
  for (const RealDiskPattern& pattern : patterns) {
    if (pattern.name == name) return pattern;
  }
  throw std::runtime_error("no pattern " + name);
}

// Each pattern disk on its own, in a folder of its own.
class RealDiskPatternRuns : public ::testing::TestWithParam<RealDiskPattern> {
 protected:
  void SetUp() override { dir_.write(GetParam().name, GetParam().bytes); }

  TemporaryDirectory dir_;
};

TEST_P(RealDiskPatternRuns, CheckReportsExactlyItsProblemsAndNoDamage) {
  const RealDiskPattern& pattern = GetParam();
  const ProcessResult run = commandLineIn(dir_, {"check", "--json", pattern.name});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, "");
  std::vector<ExpectedProblem> expected = pattern.problems;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(problemsOf(run.output), expected);
}

TEST_P(RealDiskPatternRuns, StrictCheckFailsOnlyWhereThereAreWarnings) {
  const ProcessResult run = commandLineIn(dir_, {"check", "--strict", GetParam().name});
  EXPECT_EQ(run.exitStatus, GetParam().problems.empty() ? 0 : 1) << run.output << run.errors;
}

TEST_P(RealDiskPatternRuns, CatGivesEveryFileItsWholeBody) {
  for (const SamFile& file : GetParam().files) {
    SCOPED_TRACE("slot " + std::to_string(file.slot.value()));
    const ProcessResult cat =
        commandLineIn(dir_, {"cat", GetParam().name, "#" + std::to_string(file.slot.value())});
    EXPECT_EQ(cat.exitStatus, 0);
    EXPECT_EQ(cat.errors, "");
    EXPECT_TRUE(cat.output == file.body)
        << cat.output.size() << " bytes, not the " << file.body.size() << " put in";
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, RealDiskPatternRuns,
                         ::testing::ValuesIn(imaging::realDiskPatterns()),
                         [](const ::testing::TestParamInfo<RealDiskPattern>& info) {
                           return testName(info.param.name);
                         });

TEST(RealDiskPatternListings, BasicListsATitleLineAndAProgramLengthPastTheEndWhole) {
  TemporaryDirectory dir;
  for (const char* name : {"title-line-zero.mgt", "program-length-past-end-marker.mgt"}) {
    SCOPED_TRACE(name);
    const RealDiskPattern& pattern = patternNamed(name);
    dir.write(name, pattern.bytes);
    const ProcessResult run =
        commandLineIn(dir, {"basic", name, "#" + std::to_string(pattern.slot)});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, listingForm(pattern.listing));
  }
}

TEST(RealDiskPatternListings, LsShowsAFlaggedCodeFileAsCode) {
  TemporaryDirectory dir;
  dir.write("type-flag.mgt", patternNamed("type-flag.mgt").bytes);
  const ProcessResult run = commandLineIn(dir, {"ls", "--json", "type-flag.mgt"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  // Not const: a field the program does not write reads as null.
  nlohmann::json files = nlohmann::json::parse(run.output)["files"];
  ASSERT_EQ(files.size(), 4u);
  nlohmann::json& game = files[1];
  EXPECT_EQ(game["name"], "GAME");
  EXPECT_EQ(game["type"], 19);
  EXPECT_EQ(game["type_name"], "CODE");
  EXPECT_EQ(game["type_flag"], true);
  EXPECT_EQ(game["length"], 1200);
  EXPECT_EQ(game["start"], 32768);
  EXPECT_EQ(game["exec"], 32768);
  EXPECT_EQ(files[3]["type_flag"], false);  // SECRET, CODE without the flag
}

class ProblemDiskRuns : public ::testing::TestWithParam<ProblemDisk> {};

TEST_P(ProblemDiskRuns, CheckReportsItsProblemWithItsSeverityAndFailsOnlyOnDamage) {
  const ProblemDisk& disk = GetParam();
  TemporaryDirectory dir;
  dir.write(disk.name, disk.bytes);
  const ProcessResult run = commandLineIn(dir, {"check", "--json", disk.name});
  EXPECT_EQ(run.exitStatus, disk.severity == "damage" ? 1 : 0);
  const std::vector<ExpectedProblem> found = problemsOf(run.output);
  const ExpectedProblem expected{disk.code, disk.severity, disk.slot};
  EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end())
      << "found: " << ::testing::PrintToString(found);
  const ProcessResult strict = commandLineIn(dir, {"check", "--strict", disk.name});
  EXPECT_EQ(strict.exitStatus, 1);
  if (disk.severity == "warning") {
    EXPECT_NE(strict.output.find("warning: " + disk.code + ": "), std::string::npos)
        << strict.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, ProblemDiskRuns, ::testing::ValuesIn(imaging::problemDisks()),
                         [](const ::testing::TestParamInfo<ProblemDisk>& info) {
                           return testName(info.param.name);
                         });

}  // namespace
}  // namespace samdsk
