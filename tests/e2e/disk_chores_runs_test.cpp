// End-to-end runs of the disk's chores: an erased file brought back and
// read whole, a label set and cleared, a damaged disk cleaned by rm, and
// MasterDOS serials, all by the built program in a pipe.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "fixture_disks.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TemporaryDirectory;

using testing::commandLineIn;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DiskChoresRuns, AnErasedFileComesBackWholeAndALabelIsSetAndCleared) {
  TemporaryDirectory dir;
  dir.write("d.mgt", imaging::erasedFilesDisk().setMasterDosLabel("OLD").bytes());
  ProcessResult run = commandLineIn(dir, {"undelete", "d.mgt", "LOST"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output + run.errors, "");
  run = commandLineIn(dir, {"cat", "d.mgt", "LOST"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output, imaging::erasedBody());

  run = commandLineIn(dir, {"label", "d.mgt", "GAMES \u00A31"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  run = commandLineIn(dir, {"ls", "d.mgt"});
  // KEEP, LOST and NEWER live: 77 of 80 slots free, and 1,560 - 5 sectors
  // of 510 bytes, 774 KB.
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
            "d.mgt: mgt, MasterDOS, label \"GAMES \u00A31\", 3 files, 77 slots and 774 KB free")
      << run.output;
  run = commandLineIn(dir, {"label", "d.mgt", "--none", "-o", "none.mgt"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(contentsOf(dir.path() / "none.mgt").substr(210, 10), "*         ");

  run = commandLineIn(dir, {"undelete", "d.mgt", "TWICE"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "samdsk: d.mgt: TWICE names 2 erased files (slots 3, 4): give #SLOT for one of them\n");
}

TEST(DiskChoresRuns, RmCleansADamagedDiskThatPutRefuses) {
  TemporaryDirectory dir;
  for (const imaging::ProblemDisk& damaged : imaging::problemDisks()) {
    if (damaged.code != "chain-loops") continue;
    dir.write("bad.dsk", damaged.bytes);
    dir.write("x", "x");
    EXPECT_EQ(commandLineIn(dir, {"put", "bad.dsk", "x"}).exitStatus, 1);
    ProcessResult run = commandLineIn(dir, {"rm", "bad.dsk", "#" + std::to_string(damaged.slot)});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(commandLineIn(dir, {"check", "bad.dsk"}).exitStatus, 0);
    EXPECT_EQ(commandLineIn(dir, {"put", "bad.dsk", "x"}).exitStatus, 0);
    return;
  }
  FAIL() << "no chain-loops problem disk";
}

TEST(DiskChoresRuns, AMasterDosSerialIsRandomUnlessTheBuildMustRepeat) {
  TemporaryDirectory dir;
  const auto serialOf = [&](const std::string& image) {
    return contentsOf(dir.path() / image).substr(252, 2);
  };
  for (const std::string image : {"a.mgt", "b.mgt"}) {
    ASSERT_EQ(commandLineIn(dir, {"new", "--dos", "masterdos", image}, {"SOURCE_DATE_EPOCH=0"})
                  .exitStatus,
              0);
    EXPECT_EQ(serialOf(image), std::string(2, '\0'));
  }
  // Without it, three disks in a row with one serial would be a chance of
  // one in 2^32.
  std::set<std::string> serials;
  for (const std::string image : {"c.mgt", "d.mgt", "e.mgt"}) {
    // Unset, whatever the environment the tests run in holds.
    std::vector<std::string> command = {"env", "-u", "SOURCE_DATE_EPOCH"};
    for (const std::string& word : testing::samdskCommand()) command.push_back(word);
    command.insert(command.end(), {"new", "--dos", "masterdos", image});
    const ProcessResult run = testing::runProcess(command, "", dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    serials.insert(serialOf(image));
  }
  EXPECT_GT(serials.size(), 1u);
}

}  // namespace
}  // namespace samdsk
