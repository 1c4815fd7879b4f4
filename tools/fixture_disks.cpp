/*
 * Builds sample disks in memory: one sound disk of four files, a set of files with awkward names,
 * and copies of the sound disk with one fault each. File lists become images through samDiskOf,
 * and the faults are then poked into fresh copies or added while converting to EDSK. The order of
 * the clean files matters, because the damage is aimed at fixed directory slots.
 */
#include "fixture_disks.hpp"

#include "image_containers.hpp"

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
  // 1,200 bytes need three sectors (two hold 1,020), and damagedDisks relies on exactly three.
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

ImageBuilder samDiskOf(const std::vector<SamFile>& files) {
  ImageBuilder disk;
  disk.allocateAsDos();
  for (const SamFile& file : files) disk.addSamFile(file);
  return disk;
}

std::vector<SamFile> awkwardNameFiles() {
  // Names with a NUL need an explicit length, and the literals are split so that a hex escape does
  // not swallow the next letter. A/B, A_B and A\x01B become equal if bad characters turn into
  // underscores.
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
  SectorAddress at{byte(record + 13), byte(record + 14)};
  std::vector<SectorAddress> chain;
  // The caller must know the length: the walk does not stop at the closing (0, 0), and a larger
  // count makes sectorOffset throw on it.
  for (int k = 0; k < count; ++k) {
    chain.push_back(at);
    const std::size_t offset = ImageBuilder::sectorOffset(at);
    at = {byte(offset + 510), byte(offset + 511)};
  }
  return chain;
}

std::vector<DamagedDisk> damagedDisks() {
  constexpr int kProgram = 1, kGame = 2, kSecret = 4;
  std::vector<DamagedDisk> disks;
  auto add = [&](std::string name, std::string code, int slot, auto damage) {
    ImageBuilder disk = cleanSamDisk();
    damage(disk);
    disks.push_back({std::move(name), std::move(code), slot, disk.bytes()});
  };
  const ImageBuilder clean = cleanSamDisk();
  // These addresses also hold for the copies made in add, since each is built from the same files
  // in the same order.
  const std::vector<SectorAddress> game = chainOf(clean, kGame, 3);
  add("chain-loops", "chain-loops", kGame, [&](ImageBuilder& d) { d.link(game[1], game[0]); });
  add("link-off-disk-track", "link-off-disk", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {80, 1});
  });
  add("link-off-disk-sector", "link-off-disk", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {5, 11});
  });
  add("link-off-disk-side-1", "link-off-disk", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {208, 1});
  });
  add("link-off-disk-first", "link-off-disk", 3, [&](ImageBuilder& d) {
    d.pokeRecord(3, 0, std::string(256, '\xff'));  // a record full of 0xFF
  });
  add("link-into-directory", "link-into-directory", kGame, [&](ImageBuilder& d) {
    d.link(game[0], {2, 5});
  });
  add("chain-short", "chain-short", kGame, [&](ImageBuilder& d) { d.link(game[1], {0, 0}); });
  // The zero is given with a count because a string made from the literal "\0" would be empty; the
  // same goes for the two zeros poked into record 3 below.
  add("map-differs", "map-differs", kGame,
      [](ImageBuilder& d) { d.pokeRecord(kGame, 15, std::string(1, '\0')); });
  add("shared-sector", "shared-sector", kSecret, [&](ImageBuilder& d) {
    d.pokeRecord(kSecret, 13,
                 std::string{static_cast<char>(game[2].track), static_cast<char>(game[2].sector)});
  });
  add("length-exceeds-sectors", "length-exceeds-sectors", kGame,
      [](ImageBuilder& d) { d.pokeRecord(kGame, 239, "\x01"); });
  add("header-differs", "header-differs", kGame,
      [](ImageBuilder& d) { d.pokeRecord(kGame, 212, "\x99"); });
  add("basic-structure", "basic-structure", kProgram, [](ImageBuilder& d) {
    // The first line's length (its high byte), after the 9-byte header.
    d.poke(ImageBuilder::sectorOffset(chainOf(d, kProgram, 1)[0]) + 9 + 3, 0x7F);
  });
  // The damage is in slot 3, but the slot reported is 4: SECRET now lies behind a record that
  // starts with zeros.
  add("after-end-of-directory", "after-end-of-directory", kSecret,
      [](ImageBuilder& d) { d.pokeRecord(3, 0, std::string(2, '\0')); });
  EdskOptions missing;
  missing.missing = {game[1]};
  disks.push_back({"sector-missing.dsk", "sector-missing", kGame, toEdsk(clean.bytes(), missing)});
  EdskOptions crc;
  crc.crcErrors = {game[2]};
  disks.push_back({"sector-crc-error.dsk", "sector-missing", kGame, toEdsk(clean.bytes(), crc)});
  EdskOptions directory;
  // Sector 4 of track 1 holds records 27 and 28, which no file uses, so the slot given is 0.
  directory.shortSectors = {{1, 4}};
  disks.push_back(
      {"directory-sector-short.dsk", "sector-missing", 0, toEdsk(clean.bytes(), directory)});
  for (DamagedDisk& disk : disks) {
    // Only names without a dot get the ending, so the EDSK images keep .dsk.
    if (disk.name.find('.') == std::string::npos) disk.name += ".mgt";
  }
  return disks;
}

}  // namespace samdsk::imaging
