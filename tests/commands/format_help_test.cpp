// The command line's words for the formats come from the format table: the
// help of convert and new names every row, and get --each drops every
// ending a row or a container gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "command_line_run.hpp"
#include "disk/formats/format_table.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk {
namespace {

using testing::FakeCommandIo;
using testing::run;

// The help as one line, its line ends spaces.
std::string helpOf(const std::string& command) {
  FakeCommandIo io;
  EXPECT_EQ(run(io, {command, "--help"}), 0);
  std::replace(io.output.begin(), io.output.end(), '\n', ' ');
  return io.output;
}

TEST(FormatHelp, ConvertAndNewNameEveryFormatOfTheTableAndWhatAsksForIt) {
  for (const std::string command : {"convert", "new"}) {
    SCOPED_TRACE(command);
    const std::string help = helpOf(command);
    EXPECT_NE(help.find("F is mgt, img, sad, edsk or dsk, each also with .gz"), std::string::npos)
        << help;
    for (const disk::FormatRow& row : disk::kFormatTable) {
      bool anyEnding = false;
      for (std::string_view ending : row.endings) {
        if (ending.empty()) continue;
        anyEnding = true;
        EXPECT_NE(help.find(std::string(ending) + " "), std::string::npos) << ending;
      }
      const std::string title = "(" + std::string(row.title) + ")";
      EXPECT_NE(help.find(anyEnding ? title
                                    : std::string(row.name) + " " + title + " only with --format"),
                std::string::npos)
          << row.name;
    }
  }
  EXPECT_NE(
      helpOf("convert").find("raw MGT, raw IMG, SAD, EDSK or plain DSK, bare or in gzip, bzip2, "
                             "xz, zip, 7z, rar, tar or lha"),
      std::string::npos);
}

TEST(FormatHelp, GetEachDropsEveryEndingOfAFormatOrContainer) {
  const std::string disk = imaging::cleanSamDisk().bytes();
  FakeCommandIo io;
  std::vector<std::string> arguments = {"get", "--each"};
  int k = 0;
  for (const disk::FormatRow& row : disk::kFormatTable) {
    for (std::string_view ending : row.endings) {
      if (ending.empty()) continue;
      // The content tells the format: any ending may carry a raw image.
      const std::string name = "d" + std::to_string(k++) + std::string(ending);
      io.files[name + ".gz"] = imaging::gzipBytes(disk);
      io.files[name + ".zip"] = imaging::zipArchive({{"IN" + std::string(ending), disk}});
      arguments.push_back(name + ".gz");
      arguments.push_back(name + ".zip");
    }
  }
  arguments.insert(arguments.end(), {"-C", "out"});
  // A zip of one image is a folder of its own name, taken here: d0~2.
  EXPECT_EQ(run(io, arguments), 0) << io.errors;
  EXPECT_EQ(io.folders.size(), static_cast<std::size_t>(2 * k));
  for (int at = 0; at < k; ++at) {
    const std::string folder = "out/d" + std::to_string(at);
    EXPECT_EQ(io.folders[folder]["GAME"], std::string(1200, 'c')) << folder;
    EXPECT_EQ(io.folders[folder + "~2"]["GAME"], std::string(1200, 'c')) << folder;
  }
}

}  // namespace
}  // namespace samdsk
