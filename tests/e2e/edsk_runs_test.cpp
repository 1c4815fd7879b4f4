// An EDSK of what dumps hold, changed in place by the program as a person
// runs it: put and rm rewrite the file (under a temporary name, then renamed
// over it) with every track as it stood but for the sectors written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edsk_builder.hpp"
#include "edsk_tracks.hpp"
#include "file_contents.hpp"
#include "fixture_disks.hpp"
#include "process_runner.hpp"

namespace samdsk {
namespace {

TEST(EdskRuns, PutAndRmInPlaceKeepEveryTrackOfADump) {
  testing::TemporaryDirectory dir;
  const std::string dump = imaging::edskPatterns(imaging::cleanSamDisk().bytes()).back().bytes;
  dir.write("dump.edsk", dump);
  dir.write("big", std::string(20'000, 'x'));
  auto samdsk = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> command = testing::samdskCommand();
    command.insert(command.end(), arguments.begin(), arguments.end());
    const testing::ProcessResult run = testing::runProcess(command, "", dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return run;
  };
  samdsk({"put", "dump.edsk", "big"});
  const std::string put = testing::readFile(dir.path() / "dump.edsk");
  EXPECT_GT(testing::expectOnlySamSectorsChanged(dump, put), 4);
  EXPECT_EQ(samdsk({"cat", "dump.edsk", "big"}).output, std::string(20'000, 'x'));
  samdsk({"rm", "dump.edsk", "big"});
  EXPECT_EQ(testing::expectOnlySamSectorsChanged(put, testing::readFile(dir.path() / "dump.edsk")),
            1);
  EXPECT_EQ(samdsk({"convert", "dump.edsk", "-", "--format", "edsk"}).output,
            testing::readFile(dir.path() / "dump.edsk"));
}

}  // namespace
}  // namespace samdsk
