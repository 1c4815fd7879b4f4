// Inputs the fuzzers found, and their seeds, run again through the same
// harnesses: the whole program in memory and the console alone. Each input
// that once broke an invariant is kept in fuzz_regressions/ under a name that
// says what went wrong (program_* or console_* for the harness it needs).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "../../fuzz/console_harness.hpp"
#include "../../fuzz/program_harness.hpp"
#include "file_contents.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;
using fuzzing::FileFault;
using fuzzing::ProgramCase;
using testing::readFile;

const fs::path kHere = fs::path(__FILE__).parent_path();

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<fs::path> filesIn(const fs::path& directory) {
  std::vector<fs::path> paths;
  if (fs::is_directory(directory)) {
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.is_regular_file()) paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Keys as typed: '\n' is Enter.
std::string typed(std::string keys) {
  for (char& c : keys) {
    if (c == '\n') c = static_cast<char>(key::kEnter);
  }
  return keys;
}

TEST(FuzzRegression, EveryKeptInputRunsClean) {
  for (const fs::path& path : filesIn(kHere / "fuzz_regressions")) {
    const std::string input = readFile(path);
    const std::string name = path.filename().string();
    if (name.starts_with("program_")) {
      const fuzzing::ProgramRun run = fuzzing::runProgramInput(bytesOf(input));
      EXPECT_TRUE(run.violations.empty()) << name << ":\n" << joined(run.violations);
    } else if (name.starts_with("console_")) {
      const std::vector<std::string> violations = fuzzing::runConsoleInput(bytesOf(input));
      EXPECT_TRUE(violations.empty()) << name << ":\n" << joined(violations);
    } else {
      ADD_FAILURE() << name << ": name it program_... or console_...";
    }
  }
}

TEST(FuzzRegression, SeedCorporaRunClean) {
  const fs::path corpus = kHere / ".." / ".." / "fuzz" / "corpus";
  const std::vector<fs::path> programSeeds = filesIn(corpus / "program");
  const std::vector<fs::path> consoleSeeds = filesIn(corpus / "console");
  ASSERT_FALSE(programSeeds.empty());
  ASSERT_FALSE(consoleSeeds.empty());
  for (const fs::path& path : programSeeds) {
    const fuzzing::ProgramRun run = fuzzing::runProgramInput(bytesOf(readFile(path)));
    EXPECT_TRUE(run.violations.empty()) << path.filename() << ":\n" << joined(run.violations);
  }
  for (const fs::path& path : consoleSeeds) {
    const std::vector<std::string> violations = fuzzing::runConsoleInput(bytesOf(readFile(path)));
    EXPECT_TRUE(violations.empty()) << path.filename() << ":\n" << joined(violations);
  }
}

// The first finding was the harness's own: a read that fails with the class
// "no such file" is error 53, so the report rightly says the image was not
// found although the lookup had found it.
TEST(FuzzRegression, ReadFailingAsMissingFileReportsImageNotFound) {
  ProgramCase c;
  c.fileFault = FileFault::kRead;
  c.failureClass = FileFailure::kNotFound;
  c.failingRead = 8;
  c.width = 40;
  c.keys = typed("\n$\n");
  c.image = std::string(4096, '\0');
  const fuzzing::ProgramRun run = fuzzing::runProgramInput(bytesOf(fuzzing::encodeProgramInput(c)));
  EXPECT_TRUE(run.violations.empty()) << joined(run.violations);
  EXPECT_EQ(run.exitStatus, exit_status::kFailed);
  EXPECT_NE(joined(run.finalScreen).find("--- Image not found ---"), std::string::npos);
}

// The encoder and decoder agree, sparse images included, so the seeds say
// what they were built to say.
TEST(FuzzRegression, SeedEncodingRoundTrips) {
  ProgramCase c;
  c.sparseImage = true;
  c.fileFault = FileFault::kOpen;
  c.failureClass = FileFailure::kMediumError;
  c.printerFails = true;
  c.printerBytesTaken = 300;
  c.printerStatus = printer_status::kTimeOut;
  c.start = {25, 7, false};
  c.keys = typed("disk\nNAME\ny\n");
  c.image = std::string(819200, '\0');
  c.image[3] = 'a';
  c.image[600000] = 'b';
  c.image.back() = 'c';
  const ProgramCase back = fuzzing::decodeProgramInput(bytesOf(fuzzing::encodeProgramInput(c)));
  EXPECT_EQ(back.image, c.image);
  EXPECT_EQ(back.keys, c.keys);
  EXPECT_EQ(back.fileFault, c.fileFault);
  EXPECT_EQ(back.failureClass, c.failureClass);
  EXPECT_EQ(back.printerBytesTaken, c.printerBytesTaken);
  EXPECT_EQ(back.printerStatus, c.printerStatus);
  EXPECT_EQ(back.start.row, 25);
  EXPECT_EQ(back.start.column, 7);
}

}  // namespace
}  // namespace samdsk
