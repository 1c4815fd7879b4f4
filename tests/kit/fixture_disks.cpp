#include "fixture_disks.hpp"

#include <cstdint>

#include "image_containers.hpp"
#include "record_layout.hpp"

namespace samdsk::imaging {

const char* const kCleanDiskListing =
    "10 REM demo of a program longer than one sector: "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog, "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog, "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog\n"
    "15 REM the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy "
    "dog, "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog\n"
    "20 PRINT \"HELLO\"\n"
    "30 GOTO 20\n";

std::vector<SamFile> cleanSamDiskFiles() {
  SamFile program;
  program.name = "PROGRAM";
  program.type = 16;
  program.body = tokeniseBasic(kCleanDiskListing) + "\xff";
  program.start = 23765;
  program.autorun = 10;
  program.date = {{7, 9, 104, 12, 2}};
  SamFile code;
  code.name = "GAME";
  code.body = std::string(1200, 'c');
  code.start = 32768;
  code.exec = 32768;
  code.date = {{31, 12, 99, 23, 59}};
  SamFile screen;
  screen.name = "PICTURE";
  screen.type = 20;
  screen.body = std::string(6953, 's');
  screen.start = 0x4000 * 2;
  SamFile secret;
  secret.name = "SECRET";
  secret.body = "top secret";
  secret.hidden = true;
  secret.isProtected = true;
  // 24 March 2001 (a Saturday), 17:45:30, in the packed form
  secret.date = {{24, 0x80 | 3 << 3 | 6, 101, 17 << 3 | (45 & 7), (45 >> 3) << 5 | 15}};
  return {program, code, screen, secret};
}

ImageBuilder cleanSamDisk() {
  return samDiskOf(cleanSamDiskFiles());
}

ImageBuilder oneSectorFirstFileDisk() {
  std::vector<SamFile> files(4);
  files[0].name = "TUNE";
  files[0].body = std::string(318, '\x12');
  files[0].headerCopy = std::string(9, '\0');
  for (std::size_t k = 1; k < files.size(); ++k) {
    files[k].name = "DATA" + std::to_string(k);
    files[k].body = std::string(5'000, 'A');
  }
  return samDiskOf(files);
}

ImageBuilder samDiskOf(const std::vector<SamFile>& files) {
  ImageBuilder disk;
  disk.allocateAsDos();
  for (const SamFile& file : files) disk.addSamFile(file);
  return disk;
}

std::vector<SamFile> awkwardNameFiles() {
  const std::vector<std::string> names = {
      "../escape",
      "/etc/x",
      "..",
      ".",
      "-rf",
      std::string("a\x00"
                  "b\x1b"
                  "c",
                  5),
      "A/B",
      "A_B",
      "A\x01"
      "B",
      "\x60ok\x7f",
      std::string("hi\x80\xff", 4),
      "  ",
  };
  std::vector<SamFile> files;
  for (std::size_t k = 0; k < names.size(); ++k) {
    SamFile file;
    file.name = names[k];
    file.body = "body of file " + std::to_string(k + 1);
    file.hidden = k % 3 == 0;
    file.isProtected = k % 2 == 0;
    files.push_back(file);
  }
  return files;
}

std::vector<SectorAddress> chainOf(const ImageBuilder& disk, int slot, int count) {
  const std::string& bytes = disk.bytes();
  const std::size_t record = ImageBuilder::slotOffset(slot);
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  SectorAddress at{byte(record + record_layout::kFirstTrack),
                   byte(record + record_layout::kFirstSector)};
  std::vector<SectorAddress> chain;
  for (int k = 0; k < count; ++k) {
    chain.push_back(at);
    const std::size_t offset = ImageBuilder::sectorOffset(at);
    at = {byte(offset + 510), byte(offset + 511)};
  }
  return chain;
}

std::vector<ProblemDisk> problemDisks() {
  constexpr int kProgram = 1, kGame = 2, kSecret = 4;
  std::vector<ProblemDisk> disks;
  auto add = [&](std::string name, std::string code, std::string severity, int slot, auto damage) {
    ImageBuilder disk = cleanSamDisk();
    damage(disk);
    disks.push_back({std::move(name), std::move(code), std::move(severity), slot, disk.bytes()});
  };
  const ImageBuilder clean = cleanSamDisk();
  const std::vector<SectorAddress> game = chainOf(clean, kGame, 3);
  const std::size_t gameHeader = ImageBuilder::sectorOffset(game[0]);
  add("chain-loops", "chain-loops", "damage", kGame,
      [&](ImageBuilder& d) { d.link(game[1], game[0]); });
  add("link-off-disk-track", "link-off-disk", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {80, 1});
  });
  add("link-off-disk-sector", "link-off-disk", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {5, 11});
  });
  add("link-off-disk-side-1", "link-off-disk", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {208, 1});
  });
  add("link-off-disk-first", "link-off-disk", "damage", 3, [&](ImageBuilder& d) {
    d.pokeRecord(3, 0, std::string(record_layout::kRecordSize, '\xff'));  // a record full of 0xFF
  });
  add("link-into-directory", "link-into-directory", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {2, 5});
  });
  add("chain-short", "chain-short", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[1], {0, 0});
  });
  // The record says one page more than the three sectors hold: the chain
  // ends before the length is read.
  add("length-past-chain", "chain-short", "damage", kGame,
      [](ImageBuilder& d) { d.pokeRecord(kGame, record_layout::kLengthPages, "\x01"); });
  add("map-differs", "map-differs", "warning", kGame, [](ImageBuilder& d) {
    d.pokeRecord(kGame, record_layout::kSectorMap, std::string(1, '\0'));
  });
  add("shared-sector", "shared-sector", "damage", kSecret, [&](ImageBuilder& d) {
    d.pokeRecord(kSecret, record_layout::kFirstTrack,
                 std::string{static_cast<char>(game[2].track), static_cast<char>(game[2].sector)});
  });
  // The first sector's header against the record's own type and length; the
  // copy in the record is left as it was.
  add("header-differs-type", "header-differs", "warning", kGame,
      [&](ImageBuilder& d) { d.poke(gameHeader, 20); });
  add("header-differs-length", "header-differs", "warning", kGame, [&](ImageBuilder& d) {
    d.poke(gameHeader + 1, 1100 & 0xFF).poke(gameHeader + 2, 1100 >> 8);
  });
  // Sector counts that are not the real disks' one short.
  add("sectors-differ-one-more", "sectors-differ", "warning", kGame, [](ImageBuilder& d) {
    d.pokeRecord(kGame, record_layout::kSectorCount, std::string("\0\x04", 2));
  });
  add("sectors-differ-two-fewer", "sectors-differ", "warning", kGame, [](ImageBuilder& d) {
    d.pokeRecord(kGame, record_layout::kSectorCount, std::string("\0\x01", 2));
  });
  // A SPECIAL file is its map's sectors, whole: two of them, counted as three.
  add("sectors-differ-map-ordered", "sectors-differ", "warning", 5, [](ImageBuilder& d) {
    const std::vector<SectorAddress> sectors = d.allocateSectors(2);
    d.writeChain(sectors, std::string(1020, 'p'));
    d.setRecord(5, 8, "SPECIAL", sectors.front());
    d.pokeRecord(5, record_layout::kSectorCount, std::string("\0\x03", 2));
    for (const SectorAddress& sector : sectors) {
      const int bit = ImageBuilder::mapBit(sector);
      const std::size_t at = ImageBuilder::slotOffset(5) + record_layout::kSectorMap +
                             static_cast<std::size_t>(bit / 8);
      d.poke(at,
             static_cast<std::uint8_t>(static_cast<unsigned char>(d.bytes()[at]) | 1 << (bit % 8)));
    }
  });
  add("basic-structure", "basic-structure", "damage", kProgram, [](ImageBuilder& d) {
    // The first line's length (its high byte), after the 9-byte header.
    d.poke(ImageBuilder::sectorOffset(chainOf(d, kProgram, 1)[0]) + 9 + 3, 0x7F);
  });
  add("after-end-of-directory", "after-end-of-directory", "warning", kSecret,
      [](ImageBuilder& d) { d.pokeRecord(3, 0, std::string(2, '\0')); });
  EdskOptions missing;
  missing.missing = {game[1]};
  disks.push_back(
      {"sector-missing.dsk", "sector-missing", "damage", kGame, toEdsk(clean.bytes(), missing)});
  EdskOptions crc;
  crc.crcErrors = {game[2]};
  disks.push_back(
      {"sector-crc-error.dsk", "sector-missing", "damage", kGame, toEdsk(clean.bytes(), crc)});
  EdskOptions directory;
  directory.shortSectors = {{1, 4}};
  disks.push_back({"directory-sector-short.dsk", "directory-sector-missing", "damage", 0,
                   toEdsk(clean.bytes(), directory)});
  // A raw image cut after cylinder 59 (every file is on cylinders 4 and 5),
  // and one with 300 bytes past the disk.
  add("image-short", "image-short", "warning", 0,
      [](ImageBuilder& d) { d.truncate(std::size_t{60} * 10240); });
  add("image-long", "image-long", "warning", 0, [](ImageBuilder& d) { d.truncate(819'200 + 300); });
  for (ProblemDisk& disk : disks) {
    if (disk.name.find('.') == std::string::npos) disk.name += ".mgt";
  }
  return disks;
}

const char* const kTitleLineListing =
    "0 REM The Lost Caverns, 1993\n"
    "10 CLS\n"
    "20 PRINT \"PRESS A KEY\"\n"
    "30 PAUSE 0\n"
    "40 GOTO 10\n";

namespace {

// The clean disk's files, each with its slot, as the patterns change them.
std::vector<SamFile> cleanFilesInSlots() {
  std::vector<SamFile> files = cleanSamDiskFiles();
  for (std::size_t k = 0; k < files.size(); ++k) files[k].slot = static_cast<int>(k + 1);
  return files;
}

SamFile titleLineProgram() {
  SamFile program = cleanFilesInSlots()[0];
  program.body = tokeniseBasic(kTitleLineListing) + "\xff";
  return program;
}

// A program whose recorded program length lies 1,024 bytes past its end
// marker: the bytes between are zeros, not lines, and the file's length
// covers them.
SamFile programLengthPastEndMarker() {
  SamFile program = cleanFilesInSlots()[0];
  program.body = tokeniseBasic(kCleanDiskListing) + "\xff" + std::string(1024, '\0');
  const auto length = static_cast<long>(program.body.size());
  program.programAreas = {{length, length, length}};
  return program;
}

}  // namespace

std::vector<RealDiskPattern> realDiskPatterns() {
  constexpr int kProgram = 1, kGame = 2, kPicture = 3, kSecret = 4;
  std::vector<RealDiskPattern> patterns;
  auto add = [&](std::string name, int slot, std::vector<ExpectedProblem> problems, auto change,
                 std::string listing = {}) {
    std::vector<SamFile> files = cleanFilesInSlots();
    change(files);
    patterns.push_back({std::move(name) + ".mgt", samDiskOf(files).bytes(), std::move(problems),
                        std::move(files), slot, std::move(listing)});
  };
  auto game = [](auto change) {
    return [change](std::vector<SamFile>& files) { change(files[kGame - 1]); };
  };
  add("sector-count-one-short", kGame, {{"sectors-differ", "warning", kGame}},
      game([](SamFile& f) { f.sectorCountSkew = -1; }));
  // A one-sector file counted as none.
  add("sector-count-one-short-of-one", kSecret, {{"sectors-differ", "warning", kSecret}},
      [](std::vector<SamFile>& files) { files[kSecret - 1].sectorCountSkew = -1; });
  add("header-copy-zeros", kGame, {},
      game([](SamFile& f) { f.headerCopy = std::string(9, '\0'); }));
  add("header-copy-of-another-file", kGame, {}, [](std::vector<SamFile>& files) {
    files[kGame - 1].headerCopy = samFileHeader(files[kProgram - 1]);
  });
  add("start-page-high-bits", kGame, {}, game([](SamFile& f) { f.startPageHighBits = 0x60; }));
  add("start-differs", kGame, {}, game([](SamFile& f) { f.headerStart = 0x4000 * 4 + 0x100; }));
  add("unused-header-bytes", kGame, {}, game([](SamFile& f) {
        f.unusedHeaderBytes = {0x00, 0x00};
      }));
  add("type-flag", kGame, {}, game([](SamFile& f) { f.typeFlag = true; }));
  add(
      "title-line-zero", kProgram, {},
      [](std::vector<SamFile>& files) { files[kProgram - 1] = titleLineProgram(); },
      kTitleLineListing);
  add(
      "program-length-past-end-marker", kProgram, {},
      [](std::vector<SamFile>& files) { files[kProgram - 1] = programLengthPastEndMarker(); },
      kCleanDiskListing);
  add("map-claims-whole-disk", kProgram, {{"map-differs", "warning", kProgram}},
      [](std::vector<SamFile>& files) { files[kProgram - 1].mapClaimsWholeDisk = true; });

  // All of them on one disk, as a collection's disks hold them.
  add("real-looking-disk", 0,
      {{"map-differs", "warning", kProgram}, {"sectors-differ", "warning", kGame}},
      [](std::vector<SamFile>& files) {
        files[kProgram - 1] = titleLineProgram();
        files[kProgram - 1].mapClaimsWholeDisk = true;
        SamFile& code = files[kGame - 1];
        code.sectorCountSkew = -1;
        code.typeFlag = true;
        code.startPageHighBits = 0x60;
        SamFile& picture = files[kPicture - 1];
        picture.headerCopy = samFileHeader(code);
        picture.unusedHeaderBytes = {0x00, 0x00};
        SamFile& secret = files[kSecret - 1];
        secret.headerStart = 0x4000 * 3;
        secret.headerCopy = std::string(9, '\0');
        SamFile loader = programLengthPastEndMarker();
        loader.name = "LOADER";
        loader.slot = 5;
        loader.startPageHighBits = 0x20;
        files.push_back(loader);
        for (SamFile& file : files) file.recordFlags = 0x20;
      });
  return patterns;
}

}  // namespace samdsk::imaging
