// An EDSK holding more than a SAM disk goes through convert, put and rm with
// every track as it stood but for the sectors written, and a convert to a
// format that cannot hold it names what it lost. The files are built and
// compared track by track by the test kit's own EDSK layout, not the
// program's.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command_line_run.hpp"
#include "edsk_builder.hpp"
#include "edsk_tracks.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk {
namespace {

using imaging::EdskParts;
using imaging::EdskSector;
using imaging::EdskTrack;
using testing::FakeCommandIo;
using testing::run;

// The disk the patterns are laid on: the clean SAMDOS disk of four files,
// which leaves track 8 free.
std::string cleanMgt() {
  return imaging::cleanSamDisk().bytes();
}

std::string body(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>('a' + k * 13 % 241);
  return bytes;
}

TEST(EdskKeeping, EveryPatternGoesEdskToEdskByteForByte) {
  for (const imaging::EdskPattern& pattern : imaging::edskPatterns(cleanMgt())) {
    SCOPED_TRACE(pattern.name);
    FakeCommandIo io;
    io.files["p.edsk"] = pattern.bytes;
    EXPECT_EQ(run(io, {"convert", "p.edsk", "q.edsk"}), 0) << io.errors;
    EXPECT_EQ(io.files["q.edsk"], pattern.bytes);
    EXPECT_EQ(run(io, {"convert", "p.edsk", "q.x", "--format", "edsk.gz"}), 0) << io.errors;
    EXPECT_EQ(run(io, {"convert", "q.x", "r.edsk"}), 0) << io.errors;
    EXPECT_EQ(io.files["r.edsk"], pattern.bytes);
    EXPECT_EQ(io.errors, "");
  }
}

// A file put on the disk runs through track 8, where each pattern lies: it
// is written only into sectors a DOS writes, and every other byte stays.
TEST(EdskKeeping, PutAndRmChangeOnlyTheSectorsTheyWrite) {
  const std::string file = body(20'000);  // 40 sectors, from track 6 or so to track 10
  for (const imaging::EdskPattern& pattern : imaging::edskPatterns(cleanMgt())) {
    SCOPED_TRACE(pattern.name);
    FakeCommandIo io;
    io.files["p.edsk"] = pattern.bytes;
    io.files["f"] = file;
    EXPECT_EQ(run(io, {"put", "p.edsk", "f", "-o", "put.edsk"}), 0) << io.errors;
    EXPECT_GT(testing::expectOnlySamSectorsChanged(pattern.bytes, io.files["put.edsk"]), 4);
    io.output.clear();
    EXPECT_EQ(run(io, {"cat", "put.edsk", "f"}), 0) << io.errors;
    EXPECT_EQ(io.output, file);

    // Erasing in place writes the directory's first track alone.
    const std::string afterPut = io.files["put.edsk"];
    EXPECT_EQ(run(io, {"rm", "put.edsk", "f", "GAME"}), 0) << io.errors;
    EXPECT_EQ(testing::expectOnlySamSectorsChanged(afterPut, io.files["put.edsk"]), 1);
  }
}

// What the SAM disk's other formats cannot hold is named, exit 1; a plain
// SAM EDSK, its order, creator and tail go without a word.
TEST(EdskKeeping, ConvertToAnotherFormatNamesWhatItLost) {
  const std::map<std::string, std::string> lost = {
      {"82-cylinders", "2 cylinders past 80 (left out)"},
      {"extra-sector-f1", "1 sector beyond the SAM's 1,600 (left out)"},
      {"interleave", ""},
      {"weak-sector",
       "1 sector with CRC errors (written as stored), 1 sector with weak copies (written once)"},
      {"crc-flagged", "1 sector with CRC errors (written as stored)"},
      {"odd-size", "1 sector of another size (written as 512 bytes)"},
      {"other-id", "1 sector with the ID of another track (written with its own)"},
      {"deleted-data", "1 sector with status flags (written without them)"},
      {"unformatted-track", "10 sectors missing (written as zeros)"},
      {"tail", ""},
      {"all-at-once",
       "10 sectors missing (written as zeros), 2 sectors with CRC errors (written as stored), 1 "
       "sector beyond the SAM's 1,600 (left out), 2 cylinders past 80 (left out), 1 sector with "
       "the ID of another track (written with its own), 1 sector with status flags (written "
       "without them), 1 sector with weak copies (written once), 1 sector of another size "
       "(written as 512 bytes)"},
  };
  const std::vector<imaging::EdskPattern> patterns = imaging::edskPatterns(cleanMgt());
  ASSERT_EQ(patterns.size(), lost.size());
  for (const imaging::EdskPattern& pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    for (const std::string format : {"mgt", "sad"}) {
      FakeCommandIo io;
      io.files["p.edsk"] = pattern.bytes;
      const std::string& parts = lost.at(pattern.name);
      EXPECT_EQ(run(io, {"convert", "--format", format, "p.edsk", "out"}), parts.empty() ? 0 : 1);
      EXPECT_EQ(io.errors, parts.empty() ? ""
                                         : "samdsk: p.edsk: " + parts + ": " + format +
                                               " cannot keep them, edsk can\n");
      EXPECT_TRUE(io.files.contains("out"));
    }
  }
  // A plain DSK marks missing sectors and CRC errors: the rest is lost.
  FakeCommandIo io;
  io.files["p.edsk"] = patterns.back().bytes;
  EXPECT_EQ(run(io, {"convert", "--format", "dsk", "p.edsk", "out"}), 1);
  EXPECT_EQ(io.errors,
            "samdsk: p.edsk: 1 sector beyond the SAM's 1,600 (left out), 2 cylinders past 80 "
            "(left out), 1 sector with the ID of another track (written with its own), 1 sector "
            "with status flags (written without them), 1 sector with weak copies (written once), "
            "1 sector of another size (written as 512 bytes): dsk cannot keep them, edsk can\n");
}

// A plain DSK is kept too: put writes its sectors in place, and convert to
// EDSK keeps its order and bytes, each block given its stored lengths.
TEST(EdskKeeping, APlainDskKeepsItsTracksInPlaceAndAsAnEdsk) {
  imaging::EdskOptions options;
  options.plain = true;
  options.sectorOrder = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10};
  const std::string dsk = imaging::toEdsk(cleanMgt(), options);
  constexpr std::size_t kBlock = 256 + 10 * 512;
  auto idsOf = [&](const std::string& bytes, std::size_t blockAt) {
    std::string ids;
    for (std::size_t i = 0; i < 10; ++i) ids += bytes.at(blockAt + 0x18 + 8 * i + 2);
    return ids;
  };
  FakeCommandIo io;
  io.files["p.dsk"] = dsk;
  io.files["f"] = body(20'000);
  EXPECT_EQ(run(io, {"put", "p.dsk", "f", "-o", "q.dsk"}), 0) << io.errors;
  const std::string& put = io.files["q.dsk"];
  ASSERT_EQ(put.size(), dsk.size());
  EXPECT_EQ(put.substr(0, 256), dsk.substr(0, 256));
  for (std::size_t k = 0; k < 160; ++k) {
    EXPECT_EQ(idsOf(put, 256 + k * kBlock), idsOf(dsk, 256 + k * kBlock)) << "track " << k;
  }
  io.output.clear();
  EXPECT_EQ(run(io, {"cat", "q.dsk", "f"}), 0) << io.errors;
  EXPECT_EQ(io.output, io.files["f"]);

  EXPECT_EQ(run(io, {"convert", "p.dsk", "e.edsk"}), 0) << io.errors;
  const EdskParts edsk = imaging::splitEdsk(io.files["e.edsk"]);
  ASSERT_EQ(edsk.layout.tracks.size(), 160U);
  for (std::size_t k = 0; k < 160; ++k) {
    const std::size_t blockAt = 256 + k * kBlock;
    std::string ids;
    std::string data;
    for (const EdskSector& sector : edsk.layout.tracks[k].sectors) {
      ids += static_cast<char>(sector.r);
      data += sector.data;
    }
    EXPECT_EQ(ids, idsOf(dsk, blockAt)) << "track " << k;
    EXPECT_EQ(data, dsk.substr(blockAt + 256, 10 * 512)) << "track " << k;
  }
  EXPECT_EQ(edsk.layout.creator, std::string("samdsk tests\0\0", 14));
}

// A sector written that had no 512-byte place (here the directory's first
// sector, stored as 1,024 bytes with a weak copy's flags) becomes one as a
// DOS writes it; its track is laid out again around it, its other sectors,
// their order and the other tracks as they were.
TEST(EdskKeeping, AWrittenSectorWithNoPlaceOfItsOwnLaysItsTrackOutAgain) {
  imaging::EdskLayout layout = imaging::samEdskLayout(cleanMgt());
  EdskTrack& first = layout.tracks.at(0);
  std::swap(first.sectors[0], first.sectors[3]);  // IDs 4, 2, 3, 1, 5 ...
  first.sectors[3].data += std::string(512, '\x77');
  first.sectors[3].n = 3;
  layout.tail = "Offset-Info\r\n";
  const std::string before = imaging::buildEdsk(layout);
  FakeCommandIo io;
  io.files["p.edsk"] = before;
  EXPECT_EQ(run(io, {"rm", "p.edsk", "GAME"}), 0) << io.errors;
  const EdskParts was = imaging::splitEdsk(before);
  const EdskParts now = imaging::splitEdsk(io.files["p.edsk"]);
  EXPECT_EQ(now.layout.tail, was.layout.tail);
  ASSERT_EQ(now.blocks.size(), was.blocks.size());
  for (std::size_t k = 1; k < was.blocks.size(); ++k) EXPECT_EQ(now.blocks[k], was.blocks[k]);
  EXPECT_EQ(now.blocks[0].size(), was.blocks[0].size() - 512);
  const std::vector<EdskSector>& sectors = now.layout.tracks[0].sectors;
  ASSERT_EQ(sectors.size(), 10U);
  for (std::size_t i = 0; i < 10; ++i) {
    const EdskSector& old = was.layout.tracks[0].sectors[i];
    if (i == 3) {
      EXPECT_EQ(sectors[i].r, 1);
      EXPECT_EQ(sectors[i].n, 2);
      EXPECT_EQ(sectors[i].data.size(), 512U);
      EXPECT_EQ(sectors[i].data.substr(0, 256), old.data.substr(0, 256));  // slot 1
      EXPECT_EQ(sectors[i].data.substr(257), old.data.substr(257, 255));   // slot 2 but its type
      EXPECT_EQ(sectors[i].data[256], 0);                                  // GAME erased
      EXPECT_NE(old.data[256], 0);
    } else {
      EXPECT_EQ(sectors[i].r, old.r);
      EXPECT_EQ(sectors[i].data, old.data);
    }
  }
  io.output.clear();
  EXPECT_EQ(run(io, {"ls", "p.edsk"}), 0) << io.errors;
  EXPECT_EQ(io.output.find("GAME"), std::string::npos);
  EXPECT_NE(io.output.find("PICTURE"), std::string::npos);
}

// Where a file would go first, a short sector, then a missing one, then one
// with a CRC error: a DOS writes none of them, nor does put.
TEST(EdskKeeping, PutAllocatesNoSectorThatIsShortMissingOrDamaged) {
  imaging::EdskOptions options;
  options.shortSectors = {{8, 1}};
  options.missing = {{8, 2}};
  options.crcErrors = {{8, 3}};
  FakeCommandIo io;
  io.files["p.edsk"] = imaging::toEdsk(cleanMgt(), options);
  io.files["f"] = body(2'000);  // 4 sectors
  // Fill the disk up to track 8 first, so that f starts there.
  io.output.clear();
  ASSERT_EQ(run(io, {"ls", "--json", "p.edsk"}), 0) << io.errors;
  const nlohmann::json listed = nlohmann::json::parse(io.output);
  int used = 0;
  for (const auto& file : listed["files"]) used += file["sectors"].get<int>();
  io.files["fill"] = body(static_cast<std::size_t>(40 - used) * 510 - 9);
  ASSERT_EQ(run(io, {"put", "p.edsk", "fill"}), 0) << io.errors;
  ASSERT_EQ(run(io, {"put", "p.edsk", "f"}), 0) << io.errors;
  io.output.clear();
  ASSERT_EQ(run(io, {"ls", "--json", "p.edsk"}), 0) << io.errors;
  const nlohmann::json f = nlohmann::json::parse(io.output)["files"].back();
  EXPECT_EQ(f["name"], "f");
  EXPECT_EQ(f["track"], 8);
  EXPECT_EQ(f["sector"], 4);
  io.output.clear();
  EXPECT_EQ(run(io, {"cat", "p.edsk", "f"}), 0) << io.errors;
  EXPECT_EQ(io.output, io.files["f"]);
}

}  // namespace
}  // namespace samdsk
