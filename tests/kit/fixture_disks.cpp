/*
 * Builds in-memory disk images for tests, each with the answers a test should get from it. Lists
 * of SamFile go through samDiskOf into an ImageBuilder, and the damage is then poked into the
 * finished bytes, so the expected problem comes from the change made and not from an analysis. The
 * problem disks and real-disk patterns start from the same four clean files, so a change to those
 * files, their sizes or their order shifts slots and sector counts throughout. chainOf reads
 * sector addresses back from an image, and has to run before a link it follows is broken.
 */
#include "fixture_disks.hpp"

#include <algorithm>
#include <cstdint>

#include "compressed_files.hpp"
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

// The order here gives the slots: PROGRAM 1, GAME 2, PICTURE 3, SECRET 4. The other tables address
// the files by these numbers, so a new file belongs at the end, and even there it would take slot
// 5, which some fixtures fill themselves.
std::vector<SamFile> cleanSamDiskFiles() {
  SamFile program;
  program.name = "PROGRAM";
  program.type = 16;
  // The 0xFF is the end marker after the last BASIC line; it counts as part of the body and so of
  // the file's length.
  program.body = tokeniseBasic(kCleanDiskListing) + "\xff";
  program.start = 23765;
  program.autorun = 10;
  // Plain form of a date: day, month, year less 1900, hour, minute, so this is 7 September 2004,
  // 12:02. SECRET below uses the packed form instead.
  program.date = {{7, 9, 104, 12, 2}};
  SamFile code;
  code.name = "GAME";
  // With the 9-byte header the file is 1,209 bytes, and at 510 a sector that takes three. The
  // chain fixtures need a first, a middle and a last sector to damage.
  code.body = std::string(1200, 'c');
  code.start = 32768;
  code.exec = 32768;
  code.date = {{31, 12, 99, 23, 59}};
  SamFile screen;
  screen.name = "PICTURE";
  screen.type = 20;
  // 6,953 bytes and the 9-byte header make 6,962, which fill 13 sectors and part of a 14th.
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

// TUNE is 318 + 9 = 327 bytes, so it ends within its first sector. Each other file is 5,009 bytes,
// or ten sectors of 'A'. An 'A' is 65, so a record read out of that data names sector 65, where a
// track ends at 10.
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

// The allocation mode is chosen before the first file goes in, so that it governs where all of
// them are placed. Files without a slot of their own rely on the list order.
ImageBuilder samDiskOf(const std::vector<SamFile>& files) {
  ImageBuilder disk;
  disk.allocateAsDos();
  for (const SamFile& file : files) disk.addSamFile(file);
  return disk;
}

std::string erasedBody() {
  std::string body(1300, '\0');
  // 37 is odd, so each run of 256 bytes holds all 256 values once. The three sectors of LOST begin
  // at different points of the run (body bytes 0, 501 and 1,011 are 0, 105 and 31), so swapped or
  // repeated sectors show up.
  for (std::size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>(k * 37 % 256);
  return body;
}

// All eight files are written live and erased only at the end, so that each first gets its own
// sectors and a full record. Erasing then changes one byte and leaves the name, map, first sector
// and data to be recovered.
ImageBuilder erasedFilesDisk() {
  const auto code = [](std::string name, std::string body) {
    SamFile file;
    file.name = std::move(name);
    file.body = std::move(body);
    return file;
  };
  SamFile lost = code("LOST", erasedBody());
  lost.hidden = true;
  lost.isProtected = true;
  // With both attributes and this flag the type byte is 19 + 32 + 64 + 128 = 243, the 0xF3 that
  // must survive in a listing of what LOST was.
  lost.typeFlag = true;
  SamFile picture = code("PICTURE", std::string(6'953, '\x5A'));
  picture.type = 20;
  // 31 x 16,384: the start of the last 16K page of a 512K memory, a high address that still leaves
  // room for the 6,953 bytes.
  picture.start = 507'904;
  ImageBuilder disk = samDiskOf({code("KEEP", "kept"), lost, code("TWICE", "first"),
                                 code("TWICE", "second"), code("TAKEN", std::string(600, 't')),
                                 code("NEWER", "newer"), code("KEEP", "old keep"), picture});
  // TAKEN's record names NEWER's sector, as when the DOS gave it away after
  // the erase.
  const SectorAddress newer = chainOf(disk, 6, 1).front();
  disk.pokeRecord(5, 13,
                  std::string{static_cast<char>(newer.track), static_cast<char>(newer.sector)});
  const int bit = ImageBuilder::mapBit(newer);
  // 195 bytes are 1,560 bits, one for each of the disk's 1,600 sectors less the 40 of the
  // directory. The lowest bit comes first: bit 13 is byte 1, value 0x20. A fresh map drops the
  // sectors TAKEN had before.
  std::string map(195, '\0');
  map[static_cast<std::size_t>(bit / 8)] = static_cast<char>(1 << (bit % 8));
  disk.pokeRecord(5, 15, map);
  for (int slot : {2, 3, 4, 5, 7, 8}) disk.pokeRecord(slot, 0, std::string(1, '\0'));
  return disk;
}

std::vector<SamFile> awkwardNameFiles() {
  // The explicit length 5 keeps the NUL, where a plain conversion from a literal would stop.
  // Literals are split after an escape because a following b, c or B would be read as one more hex
  // digit.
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
    // The two remainders run through all four combinations of hidden and protected within six
    // files, so the attributes are tried along with the names.
    file.hidden = k % 3 == 0;
    file.isProtected = k % 2 == 0;
    files.push_back(file);
  }
  return files;
}

// Follows links without checking them: `count` must not exceed the sectors the chain really has,
// since the 0, 0 after the last one would be taken for an address. The type byte is not looked at,
// so an erased record works too.
std::vector<SectorAddress> chainOf(const ImageBuilder& disk, int slot, int count) {
  const std::string& bytes = disk.bytes();
  const std::size_t record = ImageBuilder::slotOffset(slot);
  // Tracks of side 1 are numbered from 128, which a signed char would turn negative.
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  SectorAddress at{byte(record + record_layout::kFirstTrack),
                   byte(record + record_layout::kFirstSector)};
  std::vector<SectorAddress> chain;
  for (int k = 0; k < count; ++k) {
    chain.push_back(at);
    const std::size_t offset = ImageBuilder::sectorOffset(at);
    // The last two bytes of a sector name the next one, track first. For the final sector the pair
    // is read as well but never used.
    at = {byte(offset + 510), byte(offset + 511)};
  }
  return chain;
}

std::vector<ProblemDisk> problemDisks() {
  constexpr int kProgram = 1, kGame = 2, kSecret = 4;
  std::vector<ProblemDisk> disks;
  // Each entry damages a new clean disk, so no problem leaks from one fixture into the next.
  auto add = [&](std::string name, std::string code, std::string severity, int slot, auto damage) {
    ImageBuilder disk = cleanSamDisk();
    damage(disk);
    disks.push_back({std::move(name), std::move(code), std::move(severity), slot, disk.bytes()});
  };
  const ImageBuilder clean = cleanSamDisk();
  // Addresses taken from one clean disk hold for all the copies, because the same files are added
  // in the same order each time.
  const std::vector<SectorAddress> game = chainOf(clean, kGame, 3);
  const std::size_t gameHeader = ImageBuilder::sectorOffset(game[0]);
  // The chain runs first, second, first, second and never reaches the third sector, so a reader
  // that trusts links would not end.
  add("chain-loops", "chain-loops", "damage", kGame,
      [&](ImageBuilder& d) { d.link(game[1], game[0]); });
  // Cylinders run from 0 to 79, so 80 is the first number off the disk.
  add("link-off-disk-track", "link-off-disk", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {80, 1});
  });
  // The track is valid here and the sector alone is not: sectors run from 1 to 10.
  add("link-off-disk-sector", "link-off-disk", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {5, 11});
  });
  // 208 is 128 + 80, cylinder 80 of side 1; a test of the track's low seven bits and one of the
  // whole byte must both refuse it.
  add("link-off-disk-side-1", "link-off-disk", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {208, 1});
  });
  add("link-off-disk-first", "link-off-disk", "damage", 3, [&](ImageBuilder& d) {
    d.pokeRecord(3, 0, std::string(record_layout::kRecordSize, '\xff'));  // a record full of 0xFF
  });
  // Track 2 is on the disk but among the four directory tracks, where no file data may lie.
  add("link-into-directory", "link-into-directory", "damage", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {2, 5});
  });
  // A 0, 0 link ends the chain after two sectors, which hold 1,020 of the 1,209 bytes the file
  // needs.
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
  // Only SECRET's record changes. It now starts at GAME's last sector, whose own contents and
  // links stay as they were.
  add("shared-sector", "shared-sector", "damage", kSecret, [&](ImageBuilder& d) {
    d.pokeRecord(kSecret, record_layout::kFirstTrack,
                 std::string{static_cast<char>(game[2].track), static_cast<char>(game[2].sector)});
  });
  // The first sector's header against the record's own type and length; the
  // copy in the record is left as it was.
  add("header-differs-type", "header-differs", "warning", kGame,
      [&](ImageBuilder& d) { d.poke(gameHeader, 20); });
  // The header stores the length low byte first: 1,100 is 0x044C, so 0x4C and then 0x04, against
  // the 1,200 in the record.
  add("header-differs-length", "header-differs", "warning", kGame, [&](ImageBuilder& d) {
    d.poke(gameHeader + 1, 1100 & 0xFF).poke(gameHeader + 2, 1100 >> 8);
  });
  // Sector counts that are not the real disks' one short.
  add("sectors-differ-one-more", "sectors-differ", "warning", kGame, [](ImageBuilder& d) {
    // The count is stored high byte first, so this says 4 for a file of 3. The length 2 is needed
    // because the string begins with a NUL.
    d.pokeRecord(kGame, record_layout::kSectorCount, std::string("\0\x04", 2));
  });
  add("sectors-differ-two-fewer", "sectors-differ", "warning", kGame, [](ImageBuilder& d) {
    d.pokeRecord(kGame, record_layout::kSectorCount, std::string("\0\x01", 2));
  });
  // A SPECIAL file is its map's sectors, whole: two of them, counted as three.
  add("sectors-differ-map-ordered", "sectors-differ", "warning", 5, [](ImageBuilder& d) {
    // Slot 5 is the first one free after the clean disk's four files. Two sectors are really
    // taken, while the count poked below says 3.
    const std::vector<SectorAddress> sectors = d.allocateSectors(2);
    d.writeChain(sectors, std::string(1020, 'p'));
    d.setRecord(5, 8, "SPECIAL", sectors.front());
    d.pokeRecord(5, record_layout::kSectorCount, std::string("\0\x03", 2));
    for (const SectorAddress& sector : sectors) {
      const int bit = ImageBuilder::mapBit(sector);
      const std::size_t at = ImageBuilder::slotOffset(5) + record_layout::kSectorMap +
                             static_cast<std::size_t>(bit / 8);
      // The old byte is read back and combined, since both sectors' bits may fall in the same map
      // byte and a plain store would lose the first.
      d.poke(at,
             static_cast<std::uint8_t>(static_cast<unsigned char>(d.bytes()[at]) | 1 << (bit % 8)));
    }
  });
  // A high byte of 0x7F makes the line at least 32,512 bytes long, far past the end of a program
  // that fits in two sectors.
  add("basic-structure", "basic-structure", "damage", kProgram, [](ImageBuilder& d) {
    // The first line's length (its high byte), after the 9-byte header.
    d.poke(ImageBuilder::sectorOffset(chainOf(d, kProgram, 1)[0]) + 9 + 3, 0x7F);
  });
  // Two zero bytes, type and first name character, mark the end of the directory; a zero type
  // alone would be an erased record. SECRET in slot 4 then lies beyond the end.
  add("after-end-of-directory", "after-end-of-directory", "warning", kSecret,
      [](ImageBuilder& d) { d.pokeRecord(3, 0, std::string(2, '\0')); });
  // A stored name is ten bytes padded with spaces, so GAME needs six. The later of the two slots
  // is the one expected to carry the warning.
  add("duplicate-name", "duplicate-name", "warning", kSecret,
      [](ImageBuilder& d) { d.pokeRecord(kSecret, record_layout::kName, "GAME      "); });
  // A raw image has no way to say that a sector is absent or bad, so these three disks go into an
  // EDSK, which can.
  EdskOptions missing;
  missing.missing = {game[1]};
  disks.push_back(
      {"sector-missing.dsk", "sector-missing", "damage", kGame, toEdsk(clean.bytes(), missing)});
  // The sector is present here but flagged as misread, and it is still expected under the same
  // code as an absent one.
  EdskOptions crc;
  crc.crcErrors = {game[2]};
  disks.push_back(
      {"sector-crc-error.dsk", "sector-missing", "damage", kGame, toEdsk(clean.bytes(), crc)});
  EdskOptions directory;
  // Track 1, sector 4 is the 14th directory sector and holds slots 27 and 28, both free on this
  // disk. The problem therefore belongs to the disk, slot 0, and the files stay readable.
  directory.shortSectors = {{1, 4}};
  disks.push_back({"directory-sector-short.dsk", "directory-sector-missing", "damage", 0,
                   toEdsk(clean.bytes(), directory)});
  // A raw image cut after cylinder 59 (every file is on cylinders 4 and 5),
  // and one with 300 bytes past the disk.
  add("image-short", "image-short", "warning", 0,
      [](ImageBuilder& d) { d.truncate(std::size_t{60} * 10240); });
  add("image-long", "image-long", "warning", 0, [](ImageBuilder& d) { d.truncate(819'200 + 300); });
  // Names that already have an extension are the EDSK ones; the rest are raw images and get theirs
  // here.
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
  // Slots are set explicitly because the list is also handed to the test as the expected result,
  // where each file must name its slot.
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
  // All three offsets equal the whole body length, end marker and the 1,024 zeros included, so a
  // reader that stops at the marker and one that trusts the offsets see different ends.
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
    // Braced values are evaluated left to right, so the image is built from `files` before the
    // list is moved into the entry. Reordering the struct's fields would break that.
    patterns.push_back({std::move(name) + ".mgt", samDiskOf(files).bytes(), std::move(problems),
                        std::move(files), slot, std::move(listing)});
  };
  // Turns a change to one file into a change to the whole list. The inner change is captured by
  // copy, as the parameter is gone once this returns.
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
  // Here the record's copy of the header is wrong and the first sector's header is right, so no
  // problem is expected; in the header-differs disks it is the first sector that is altered.
  add("header-copy-of-another-file", kGame, {}, [](std::vector<SamFile>& files) {
    files[kGame - 1].headerCopy = samFileHeader(files[kProgram - 1]);
  });
  // A page number takes the low five bits, 0 to 31; 0x60 sets bits 5 and 6 above it, which must
  // not move the start address.
  add("start-page-high-bits", kGame, {}, game([](SamFile& f) { f.startPageHighBits = 0x60; }));
  // The header says 65,792 while the file's own start stays 32,768, and the latter is what the
  // test expects back.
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
  // Although the map covers the other files' sectors, only PROGRAM is expected to warn: the chains
  // still lead each file to its own data.
  add("map-claims-whole-disk", kProgram, {{"map-differs", "warning", kProgram}},
      [](std::vector<SamFile>& files) { files[kProgram - 1].mapClaimsWholeDisk = true; });

  // All of them on one disk, as a collection's disks hold them.
  add("real-looking-disk", 0,
      {{"map-differs", "warning", kProgram}, {"sectors-differ", "warning", kGame}},
      [](std::vector<SamFile>& files) {
        // The whole file is replaced first, as the assignment would wipe a flag set before it.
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
        // Adding to the vector may move its elements, so the references `code`, `picture` and
        // `secret` must not be used after this point.
        files.push_back(loader);
        // Runs after LOADER is added, so that it gets the flag too.
        for (SamFile& file : files) file.recordFlags = 0x20;
      });
  return patterns;
}

namespace {

// A file of a type with no SAM header of its own, written as its DOS
// would: `data` along a chain (or, `whole`, as 512-byte sectors in map
// order, no links), and a record of its type, name, sector count, first
// sector, map and the length at 210 and 212-213 (`lengthField`).
std::vector<SectorAddress> addOtherFile(ImageBuilder& disk, int slot, int type,
                                        std::string_view name, std::string_view data,
                                        long lengthField, bool whole = false) {
  const std::size_t perSector = whole ? 512 : 510;
  // Rounds up, with at least one sector so that `sectors.front()` exists even for empty data:
  // 1,020 bytes take (1,020 + 509) / 510 = 2 chained sectors, and 1,536 bytes take 3 whole ones.
  const auto count =
      static_cast<int>(std::max<std::size_t>(1, (data.size() + perSector - 1) / perSector));
  const std::vector<SectorAddress> sectors = disk.allocateSectors(count);
  if (whole) {
    for (std::size_t k = 0; k < sectors.size(); ++k) {
      const std::size_t offset = ImageBuilder::sectorOffset(sectors[k]);
      // Stops at the end of the data, so the rest of a partly filled last sector keeps what the
      // image already had.
      for (std::size_t at = 0; at < 512 && k * 512 + at < data.size(); ++at) {
        disk.poke(offset + at, static_cast<std::uint8_t>(data[k * 512 + at]));
      }
    }
  } else {
    disk.writeChain(sectors, data);
  }
  std::string record(record_layout::kRecordSize, '\0');
  record[record_layout::kType] = static_cast<char>(type);
  std::string padded(name.substr(0, record_layout::kNameLength));
  padded.resize(record_layout::kNameLength, ' ');
  record.replace(record_layout::kName, record_layout::kNameLength, padded);
  record[record_layout::kSectorCount] = static_cast<char>(count >> 8);
  record[record_layout::kSectorCount + 1] = static_cast<char>(count & 0xFF);
  record[record_layout::kFirstTrack] = static_cast<char>(sectors.front().track);
  record[record_layout::kFirstSector] = static_cast<char>(sectors.front().sector);
  for (const SectorAddress& sector : sectors) {
    const int bit = ImageBuilder::mapBit(sector);
    record[record_layout::kSectorMap + static_cast<std::size_t>(bit / 8)] = static_cast<char>(
        record[record_layout::kSectorMap + static_cast<std::size_t>(bit / 8)] | (1 << (bit % 8)));
  }
  // The length is split with its top part at 210 and its low 16 bits, low byte first, at 212. For
  // 1,000 (0x3E8) that gives 0, 0xE8 and 0x03.
  record[210] = static_cast<char>(lengthField >> 16);
  record[212] = static_cast<char>(lengthField & 0xFF);
  record[213] = static_cast<char>((lengthField >> 8) & 0xFF);
  disk.pokeRecord(slot, 0, record);
  return sectors;
}

std::string patterned(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  // The pattern repeats every 251 bytes, a prime that fits neither 510 nor 512, so sectors differ
  // from one another. Seeds less than 251 apart give a different byte at each position: seed 1
  // starts with 12, seed 2 with 23.
  for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>((k * 37 + seed * 11 + 1) % 251);
  return bytes;
}

// The type stays at SamFile's default, the same one GAME uses.
SamFile codeFile(std::string name, std::string body, int slot) {
  SamFile file;
  file.name = std::move(name);
  file.body = std::move(body);
  file.slot = slot;
  file.recordFlags = 0x20;
  return file;
}

// Writes the file, then erases its record as a DOS does: byte 0 becomes 0.
std::vector<SectorAddress> addErased(ImageBuilder& disk, const SamFile& file) {
  const int slot = disk.addSamFile(file);
  // Header plus body, rounded up to sectors: 700 bytes give (9 + 700 + 509) / 510 = 2. chainOf
  // needs the exact number.
  const int count = static_cast<int>((9 + file.body.size() + 509) / 510);
  const std::vector<SectorAddress> chain = chainOf(disk, slot, count);
  disk.pokeRecord(slot, record_layout::kType, std::string(1, '\0'));
  return chain;
}

}  // namespace

WholeDisk everyKindDisk() {
  ImageBuilder disk;
  disk.allocateAsDos();
  // Comes before the first file, as track 4 holds records on this disk and not data. Five tracks
  // give 100 records, of which 98 are usable slots.
  disk.setDirectoryTracks(5);
  WholeDisk whole{{}, 25, {}};
  auto unread = [&](const std::vector<SectorAddress>& sectors) {
    whole.unread.insert(whole.unread.end(), sectors.begin(), sectors.end());
  };
  // Slot 3 is left out for GONE, so that an erased record lies between used ones.
  std::vector<SamFile> clean = cleanSamDiskFiles();
  clean[0].slot = 1;
  clean[1].slot = 2;
  clean[2].slot = 4;
  clean[3].slot = 5;
  disk.addSamFile(clean[0]);
  disk.addSamFile(clean[1]);
  unread(addErased(disk, codeFile("GONE", patterned(700, 1), 3)));
  disk.addSamFile(clean[2]);
  disk.addSamFile(clean[3]);
  disk.addSamFile(codeFile("TWIN", patterned(900, 2), 6));
  disk.addSamFile(codeFile("TWIN", patterned(300, 3), 7));
  // The Spectrum's files with a header of their own in front of the body.
  const int zxTypes[] = {1, 2, 3, 4, 7};
  // Fills slots 8 to 12 with bodies of 400 to 800 bytes. The nine header bytes begin with the type
  // less one and are stored ahead of the body, but the length field counts the body alone.
  for (int k = 0; k < 5; ++k) {
    const std::string body = patterned(400 + 100 * static_cast<std::size_t>(k), 10 + k);
    const std::string header = std::string(1, static_cast<char>(zxTypes[k] - 1)) + "ZXHEADER";
    addOtherFile(disk, 8 + k, zxTypes[k], "zx" + std::to_string(zxTypes[k]), header + body,
                 static_cast<long>(body.size()));
  }
  addOtherFile(disk, 13, 5, "snap48", patterned(1000, 20), 1000);
  addOtherFile(disk, 14, 6, "microdrive", patterned(1020, 21), 0);  // 2 sectors x 510
  addOtherFile(disk, 15, 9, "snap128", patterned(700, 22), 700);
  addOtherFile(disk, 16, 10, "opentype", patterned(2000, 23), 2000);
  addOtherFile(disk, 17, 11, "execute", patterned(510, 24), 0);  // 510 when 0
  addOtherFile(disk, 18, 13, "create", patterned(800, 25), 800);
  addOtherFile(disk, 19, 8, "special", patterned(3 * 512, 26), 0, true);
  addOtherFile(disk, 20, 12, "unidosdir", patterned(2 * 512, 27), 0, true);
  // A MasterDOS directory: no data; its first sector is its own record's.
  std::string dir(record_layout::kRecordSize, '\0');
  // This 21 is the entry's type; that the slot has the same number is a coincidence.
  dir[0] = 21;
  dir.replace(1, 10, "FOLDER    ");
  // Two records share a sector, so the 20 slots before slot 21 fill the ten sectors of track 0,
  // and its record is in track 1, sector 1.
  dir[record_layout::kFirstTrack] = 1;
  dir[record_layout::kFirstSector] = 1;
  dir[250] = 1;
  disk.pokeRecord(21, 0, dir);
  unread(addErased(disk, codeFile("ALSOGONE", patterned(1500, 4), 22)));
  // The 3,000 equal bytes are one long run, while neighbours in the patterned tail always differ,
  // so the packer meets both data that shrinks and data that does not.
  SamFile packed = codeFile("PACKED", std::string(3000, 'A') + patterned(500, 5), 23);
  addCompressedSave(disk, packed, SaveCompression::kByteRuns);
  // Its last sector links on to a sector past its end, which holds bytes of
  // its own that no DOS reads.
  disk.addSamFile(codeFile("LINKSON", patterned(600, 6), 24));
  const std::vector<SectorAddress> past = disk.allocateSectors(1);
  // LINKSON is 609 bytes in two sectors, so index 1 is its last. Reading must stop at the recorded
  // length and not at a 0, 0 link.
  disk.link(chainOf(disk, 24, 2)[1], past[0]);
  for (std::size_t at = 0; at < 512; ++at) {
    disk.poke(ImageBuilder::sectorOffset(past[0]) + at, 0xE5);
  }
  unread(past);
  // The damaged file: its first sector links off the disk.
  disk.addSamFile(codeFile("BROKEN", patterned(1200, 7), whole.damagedSlot));
  // Taken before the link is broken, since chainOf would otherwise walk off the disk. All three
  // sectors count as unread, the first included.
  const std::vector<SectorAddress> broken = chainOf(disk, whole.damagedSlot, 3);
  disk.link(broken[0], {90, 1});
  unread(broken);
  // One-sector files fill the directory up to slot 84. Tracks 0 to 3 hold 80 records, so the last
  // four are found only by a reader that goes on to track 4.
  for (int slot = 26; slot <= 84; ++slot) {
    disk.addSamFile(codeFile("FILL" + std::to_string(slot), patterned(100, slot), slot));
  }
  // The label, the serial at 252 and the extra track count are written last, because record 1 also
  // belongs to PROGRAM and must already be in place. One extra track on top of the usual four
  // makes the five set above.
  disk.setMasterDosLabel("ROUNDTRIP");
  disk.pokeRecord(1, 252, "\x34\x12");
  disk.pokeRecord(1, record_layout::kExtraDirectoryTracks, "\x01");
  whole.bytes = disk.bytes();
  return whole;
}

WholeDisk bdosLabelDisk() {
  ImageBuilder disk = cleanSamDisk();
  // The label is exactly 16 characters, the full width, so it leaves no padding to mark its end.
  disk.setBdosLabel("SIXTEEN CHARS OK");
  // Slot 0 and the empty list say that no file is damaged and no sector is excused from being
  // read.
  return {disk.bytes(), 0, {}};
}

}  // namespace samdsk::imaging
