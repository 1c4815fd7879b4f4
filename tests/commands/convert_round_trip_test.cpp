// Every image convert writes, in every format, bare and gzipped, reads back
// as the disk it came from: `ls --json` of the copy gives every field of the
// source's (but its path, format and containers), whatever the source was.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command_line_run.hpp"
#include "disk/formats/format_table.hpp"
#include "edsk_builder.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk {
namespace {

using nlohmann::json;
using testing::FakeCommandIo;
using testing::run;

// The image's `ls -a --json` document, but for what names the file.
json listingOf(FakeCommandIo& io, const std::string& image) {
  io.output.clear();
  EXPECT_EQ(run(io, {"ls", "-a", "--json", image}), 0) << io.errors;
  json listed = json::parse(io.output);
  for (const char* field : {"path", "format", "containers"}) listed.erase(field);
  return listed;
}

// The sources: disks of our fixtures, as raw images in MGT order and in the
// other containers they come in, and EDSKs of what dumps hold.
std::vector<std::pair<std::string, std::string>> sources() {
  std::vector<std::pair<std::string, std::string>> images = {
      {"clean.mgt", imaging::cleanSamDisk().bytes()},
      {"one-sector-first.mgt", imaging::oneSectorFirstFileDisk().bytes()},
      {"one-sector-first.img", imaging::toImgOrder(imaging::oneSectorFirstFileDisk().bytes())},
      {"clean.zip", imaging::zipArchive({{"CLEAN.DSK", imaging::cleanSamDisk().bytes()}})},
  };
  // The last real-disk pattern holds them all, as the last EDSK pattern does.
  const imaging::RealDiskPattern real = imaging::realDiskPatterns().back();
  images.emplace_back(real.name + ".mgt", real.bytes);
  const imaging::EdskPattern dump = imaging::edskPatterns(imaging::cleanSamDisk().bytes()).back();
  images.emplace_back(dump.name + ".edsk", dump.bytes);
  images.emplace_back(
      "first-pattern.edsk.gz",
      imaging::inContainer(imaging::realDiskPatterns().front().bytes, "edsk", true));
  return images;
}

TEST(ConvertRoundTrip, EveryFormatAndContainerReadsBackAsItsSource) {
  for (const auto& [name, bytes] : sources()) {
    SCOPED_TRACE(name);
    FakeCommandIo io;
    io.files[name] = bytes;
    const json source = listingOf(io, name);
    for (const disk::FormatRow& row : disk::kFormatTable) {
      for (const std::string ending : {"", ".gz"}) {
        const std::string format = std::string(row.name) + ending;
        SCOPED_TRACE(format);
        const std::string out = "copy." + format;
        const int status = run(io, {"convert", "--format", format, name, out});
        EXPECT_LE(status, 1) << io.errors;
        io.errors.clear();
        json copy = listingOf(io, out);
        json expected = source;
        // What the format could not keep (a weak or flagged sector, named by
        // convert's exit 1) is a plain sector in the copy, free to allocate.
        if (status == 1) {
          for (json* listing : {&copy, &expected}) {
            listing->erase("free_sectors");
            listing->erase("free_kb");
          }
        }
        EXPECT_EQ(copy, expected);
      }
    }
  }
}

}  // namespace
}  // namespace samdsk
