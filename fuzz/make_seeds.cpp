// Writes the seed corpus of the fuzzers from images and programs built here
// with our own tools: samdsk_fuzz_seeds <program-dir> <console-dir>
// <basic-dir> <disk-dir>. The seeds in
// fuzz/corpus were made this way; run it again after changing an input
// layout.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "basic_input.hpp"
#include "basic_tokeniser.hpp"
#include "fixture_disks.hpp"
#include "image_builder.hpp"
#include "image_containers.hpp"
#include "program_harness.hpp"
#include "stored_archives.hpp"

namespace {

using samdsk::FileFailure;
using samdsk::fuzzing::BasicInput;
using samdsk::fuzzing::FileFault;
using samdsk::fuzzing::ProgramCase;
using samdsk::imaging::BasicProgram;
using samdsk::imaging::BasicProgramBuilder;
using samdsk::imaging::ImageBuilder;
using samdsk::imaging::SectorAddress;
using samdsk::imaging::tokeniseBasic;

// Binary mode keeps the '\r' and '\n' bytes of a seed as they are. The one check after the write
// also catches a file that could not be opened, since its stream is already in a failed state. The
// exception ends up in main, which reports it and returns 1.
void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Keys as typed: '\n' is Enter.
std::string keys(std::string typed) {
  // The program harness takes byte 13 as Enter, so each '\n' is swapped for '\r' in place; the
  // number of keys stays the same.
  for (char& c : typed) {
    if (c == '\n') c = '\r';
  }
  return typed;
}

// Used twice: tokenised as the file PROGRAM on the small disk, and as the card game in the BASIC
// seeds. A change here alters both corpora.
const char* const kProgram =
    "10 REM card game\n"
    "20 FOR n=1 TO 10 STEP 2\n"
    "30 PRINT AT 1,2;\"HELLO\";TAB 8;n\n"
    "40 IF n>4 THEN GOTO 60\n"
    "50 NEXT n\n"
    "60 LET a$=CHR$ 65+STR$ PI\n"
    "70 DEF PROC deal: LOCAL x: END PROC\n";

// Text with every control the renderer knows: line breaks, a TAB with its
// column byte and the byte after it, an escape and its two bytes.
std::string controlText() {
  std::string text = "Line one\rTab:\x17\x14\x00there\rEsc\x1b\x01\x02 gone\r";
  // A run of 100 is longer than a row at either width, 80 or 40 columns, so it has to wrap.
  text += std::string(100, 'x');
  text += "\r\xff\x3b\xff\x80\x85\xff\xfe\x7f\x01\x1f";
  return text;
}

// Returns the builder by value, so a caller can go on to cut, link or poke its own disk without
// touching another caller's.
ImageBuilder smallDisk() {
  ImageBuilder disk;
  disk.addFile("PROGRAM", tokeniseBasic(kProgram), 16);
  disk.addFile("README", "A text file.\rSecond line.\r", 10);
  disk.addFile("CONTROLS", controlText(), 10);
  disk.setRecord(4, 0, "OLDGAME", {4, 5});
  return disk;
}

// The cases build on one another: a later one copies an earlier one and changes a few fields. That
// works because add encodes a case at once, so a seed already in the list does not follow later
// changes.
std::vector<std::pair<std::string, std::string>> programSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&seeds](std::string name, const ProgramCase& c) {
    seeds.emplace_back(std::move(name), samdsk::fuzzing::encodeProgramInput(c));
  };
  // The small disk cut short after its files' sectors (side 1 of track 0).
  const std::string cutDisk = ImageBuilder(smallDisk()).truncate(5120 + 3 * 512).bytes();

  ProgramCase listing;
  listing.keys = keys("demo\n$\n");
  listing.image = cutDisk;
  add("listing", listing);

  // PROG is only the start of the file's name, PROGRAM, so this seed also tries a shortened
  // answer.
  ProgramCase tokens;
  tokens.keys = keys("demo\nPROG\ny\n");
  tokens.image = cutDisk;
  add("tokens_to_printer", tokens);

  // Starts on row 25, the bottom row, at 40 columns, so output meets the end of the screen at
  // once. The encoder stores row and column less one, here 24 and 0.
  ProgramCase controls;
  controls.keys = keys("demo\n$\nCONTROLS\nn\n");
  controls.image = cutDisk;
  controls.width = 40;
  controls.start = {25, 1, false};
  add("controls_narrow_screen", controls);

  // The printer takes 40 bytes and then answers with the status. CONTROLS is longer than that, its
  // run of x's alone being 100 bytes, so the failure falls in the middle of the file.
  ProgramCase outOfPaper;
  outOfPaper.keys = keys("demo\nCONTROLS\ny\n");
  outOfPaper.image = cutDisk;
  outOfPaper.printerFails = true;
  outOfPaper.printerBytesTaken = 40;
  outOfPaper.printerStatus = samdsk::printer_status::kOutOfPaper;
  add("printer_out_of_paper", outOfPaper);

  // printerFails stays false, so the bytes themselves are accepted and the status is given only
  // when the job ends.
  ProgramCase refused = tokens;
  refused.jobRefused = true;
  refused.printerStatus = samdsk::printer_status::kIoError;
  add("printer_job_refused", refused);

  // Reads are counted from 1 over the whole run, not for each file. The third is the one that
  // fails, and it is stored as 2, because the layout holds k - 1.
  ProgramCase readFails = listing;
  readFails.fileFault = FileFault::kRead;
  readFails.failingRead = 3;
  readFails.failureClass = FileFailure::kMediumError;
  add("read_fails", readFails);

  // The harness finds its image under any name, so a missing image has to be asked for as a lookup
  // fault. With kNotFound the harness accepts the "Image not found" report as true.
  ProgramCase missing;
  missing.keys = keys("  \"no such\",disk\nREADME\nx\n");
  missing.image = cutDisk;
  missing.fileFault = FileFault::kLookup;
  missing.failureClass = FileFailure::kNotFound;
  add("image_missing", missing);

  // Copied from the missing image, so the fault has to be cleared; otherwise the lookup would fail
  // whatever the name was. The failure class left behind has no effect without a fault.
  ProgramCase wildcard = missing;
  wildcard.fileFault = FileFault::kNone;
  wildcard.keys = keys("games/*\n$\n");
  add("image_name_with_wildcard", wildcard);

  ProgramCase editing;
  // The literal is split after \x1b on purpose: a hex escape takes in every hex digit that
  // follows, so the d and e of "demo" would become part of it.
  editing.keys = keys(
      "ab\x08\x08\x1b"
      "demo\n \"RE,AD\n\x00y\x08n\n");
  // The lookup succeeds here and only the open is refused, a different path from the missing
  // image.
  editing.image = cutDisk;
  editing.fileFault = FileFault::kOpen;
  editing.failureClass = FileFailure::kAccessDenied;
  add("typing_then_open_refused", editing);

  // A whole disk, sent sparse: a chain that goes round, one that leaves the
  // image, one that runs over a sector byte outside 1..10, a file that is not
  // of the open type.
  ImageBuilder whole = smallDisk();
  // A sector carries 510 bytes of data before its two link bytes. The 901 bytes written here
  // therefore need both sectors, 510 in the first and 391 in the second. The link back to the
  // front is set after writeChain so that it has the last word.
  const std::vector<SectorAddress> loopSectors = whole.allocateSectors(2);
  whole.writeChain(loopSectors, std::string(900, 'L') + "\r");
  whole.setRecord(5, 10, "LOOP", loopSectors.front());
  whole.link(loopSectors.back(), loopSectors.front());
  whole.setRecord(6, 19, "FAR", {207, 10});
  whole.writeChain({{207, 10}}, "far away\r");
  whole.link({207, 10}, {255, 255});
  whole.setRecord(7, 10, "ODDSECTOR", {40, 0});
  whole.poke(ImageBuilder::sectorOffset({40, 0}), 'o');
  // The last two bytes of a 512-byte sector are its link, track and then sector. This one names
  // track 40, sector 11, and the directory record starts the file at sector 0, so both ends of the
  // range 1..10 are overstepped.
  whole.poke(ImageBuilder::sectorOffset({40, 0}) + 510, 40);
  whole.poke(ImageBuilder::sectorOffset({40, 0}) + 511, 11);
  // Gives records 21, 34, 47, 60 and 73, with types 31, 44, 57, 70 and 83, all starting at the
  // same sector. A seed below asks for R47, so the start and step must go on producing it.
  for (int record = 21; record <= 80; record += 13) {
    whole.setRecord(record, 10 + record, "R" + std::to_string(record), {4, 1});
  }

  // The image is a whole disk, but the sparse form stores only its runs of non-zero bytes, which
  // keeps the seed small. The cases after it reuse this image and change the answers.
  ProgramCase loop;
  loop.sparseImage = true;
  loop.image = whole.bytes();
  loop.keys = keys("whole\n$\nLOOP\nn\n");
  add("sparse_chain_loops", loop);

  ProgramCase far = loop;
  far.keys = keys("whole\nFAR\ny\n");
  add("sparse_chain_leaves_image", far);

  ProgramCase odd = loop;
  odd.keys = keys("whole\nODD\nq\n");
  add("sparse_odd_sector_byte", odd);

  // 1,200,000 bytes is below kLargestSparseImage (1,572,864), so decoding does not shorten it, and
  // it fits the 3-byte length. The non-zero last byte makes the encoder write a patch at offset
  // 1,199,999, the very end.
  ProgramCase longImage = loop;
  longImage.image.resize(1'200'000, '\0');
  longImage.image.back() = 'E';
  longImage.keys = keys("whole\n$\n$\nR47\n\n");
  add("sparse_image_longer_than_a_disk", longImage);
  return seeds;
}

// Console operations, in the console harness's layout.
class Ops {
 public:
  // Every input opens with three bytes: the width flag, then row and column counted from 0. Row
  // 25, column 40 is stored as 24, 39.
  Ops(bool narrow, int row, int column) {
    bytes_.push_back(narrow ? 1 : 0);
    bytes_.push_back(static_cast<char>(row - 1));
    bytes_.push_back(static_cast<char>(column - 1));
  }
  // Up to 255 bytes the length takes one byte after code 0; beyond that the code is 0x80 and the
  // length takes two. A text of 300 starts 0x80, 0x2C, 0x01.
  Ops& text(const std::string& text) {
    if (text.size() > 255) {
      op(0x80);
      u16(text.size());
    } else {
      op(0);
      bytes_.push_back(static_cast<char>(text.size()));
    }
    bytes_ += text;
    return *this;
  }
  Ops& newLine() { return op(1); }
  // The cast lets a negative column through as its 16-bit pattern: -5 is stored as 0xFB, 0xFF.
  Ops& tabTo(int n) {
    op(2);
    u16(static_cast<std::uint16_t>(n));
    return *this;
  }
  Ops& nextZone() { return op(3); }
  // Each value is cut to one byte, so -1 is stored as 0xFF.
  Ops& colours(int f, int b, int border) {
    op(4);
    bytes_.push_back(static_cast<char>(f));
    bytes_.push_back(static_cast<char>(b));
    bytes_.push_back(static_cast<char>(border));
    return *this;
  }
  Ops& clear() { return op(5); }
  // The flags share the code byte: 0x80 for a two-byte key count, 0x40 for enter. With 300 keys
  // and enter set it is 0xC6. The prompt's own length always has one byte, so a prompt must not
  // exceed 255 characters.
  Ops& prompt(const std::string& prompt, const std::string& keys, bool enter) {
    const bool wide = keys.size() > 255;
    op(static_cast<std::uint8_t>(6 | (wide ? 0x80 : 0) | (enter ? 0x40 : 0)));
    bytes_.push_back(static_cast<char>(prompt.size()));
    bytes_ += prompt;
    if (wide) {
      u16(keys.size());
    } else {
      bytes_.push_back(static_cast<char>(keys.size()));
    }
    bytes_ += keys;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  Ops& op(std::uint8_t code) {
    bytes_.push_back(static_cast<char>(code));
    return *this;
  }
  // Low byte first; bits above the sixteenth are dropped.
  void u16(std::size_t value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  std::string bytes_;
};

std::vector<std::pair<std::string, std::string>> consoleSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  Ops banner(false, 1, 1);
  banner.colours(7, 1, 1).clear().colours(4, 2, 2);
  for (int i = 0; i < 5; ++i) banner.tabTo(20).text(std::string(31, '*')).tabTo(70);
  banner.colours(7, 1, 1).newLine().newLine().tabTo(23).text("*** Image Name or Path ***");
  banner.prompt("Disk Image Name ", "  \"a,b\" x", true).prompt("Sam File ", "abc", false);
  seeds.emplace_back("banner_and_prompts", banner.bytes());

  // Starting at column 40 of the bottom row, 79 characters fill the 41 columns left and run 38
  // into another row. The 30 new lines that follow are more than the screen has rows.
  Ops scrolling(false, 25, 40);
  scrolling.colours(23, 6, 3).text(std::string(79, 'a')).text("\r");
  for (int i = 0; i < 30; ++i) scrolling.newLine();
  // 80 characters are exactly one full row, the edge case for wrapping; 300 need the two-byte
  // length form.
  scrolling.text(std::string(80, 'z')).newLine().text(std::string(300, 'w')).colours(4, 2, 2);
  // The columns are picked for their edges: 0, one past the screen's 80, the values 256 and 257
  // that do not fit a byte, and a negative one.
  scrolling.newLine().tabTo(0).tabTo(257).tabTo(90).tabTo(256).tabTo(-5).nextZone().nextZone();
  scrolling.colours(32, 1, 1).colours(7, -1, 1).colours(7, 1, 16);
  seeds.emplace_back("scrolling_tabs_colours", scrolling.bytes());

  // Starts in the last column of the row above the bottom. The 300 keys need the wide count, while
  // the next prompt is empty and uses the one-byte count.
  Ops narrow(true, 24, 40);
  narrow.text(std::string(40, 'n')).prompt(std::string(39, 'p'), std::string(300, 'k'), true);
  narrow.prompt("", std::string(39, 'e') + "\x08\x08\x1b\x08" + "ok", true).nextZone();
  narrow.text(std::string(27, 'z')).nextZone().nextZone().clear().text(std::string(200, 'c'));
  seeds.emplace_back("narrow_screen", narrow.bytes());
  return seeds;
}

// Program bodies for the BASIC lister: every kind of line text, hidden
// forms, a broken line, variables after the program.
std::vector<std::pair<std::string, std::string>> basicSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&seeds](std::string name, const BasicProgram& program, bool showHiddenNumbers) {
    seeds.emplace_back(std::move(name),
                       samdsk::fuzzing::encodeBasicInput(
                           BasicInput{program.programLength, showHiddenNumbers, program.body}));
  };
  const BasicProgram cardGame =
      BasicProgramBuilder().lines(kProgram).numericVariables("\x00\x0a\x04\x00").build();
  add("card_game", cardGame, false);
  add("hidden_forms",
      BasicProgramBuilder()
          .lines("10 showcard 5: title\n"
                 "20 LET x=FN f(2)\n"
                 "30 DEF FN f(a,b$)=a*b$\n"
                 "40 GOTO 10[=20]: LET v=1.5[=-2.5]: LET w=3[=1E30]\n"
                 "50 PRINT \"{16}{2}RED{17}{34}X\";PI;{22}{1}{2}\n"
                 "60 REM {0}{96}{127}{200}\n")
          .build(),
      true);
  add("broken_line",
      BasicProgramBuilder().lines("10 CLS\n").lineWithLength(20, "PRINT 1", 300).build(), false);
  // Only the recorded length grows, by 100; the body stays as it was, so the length points beyond
  // the bytes there are.
  BasicProgram pastBody = cardGame;
  pastBody.programLength += 100;
  add("program_length_past_body", pastBody, true);
  // As real programs are: a line 0, and a recorded length 1,024 bytes past
  // the end marker.
  BasicProgram titled = BasicProgramBuilder()
                            .lines("0 REM title\n10 GOTO 20\n20 STOP\n")
                            .numericVariables(std::string(1024, '\xff'))
                            .build();
  // Matches the 1,024 bytes handed over as variables, so here the extra length is backed by real
  // bytes, unlike the seed above.
  titled.programLength += 1024;
  add("line_zero_program_length_past_end_marker", titled, false);
  // Some hidden values agree with the text and some do not: &4000 is 16384 and BIN 101 is 5, but
  // &1F is 31 and holds 30.
  add("hex_and_binary_numbers",
      BasicProgramBuilder()
          .lines("10 POKE &4000[=16384],BIN 101[=5]: PRINT &FF{14}{0}{0}{254}{0}{0}\n"
                 "20 PRINT BIN 11 {14}{0}{0}{3}{0}{0};&1F[=30]\n")
          .build(),
      true);
  return seeds;
}

// Disk files within the fuzzer's 64 KiB: compressed images, and the first
// tracks of an EDSK and a SAD (the rest of the disk then reads as missing).
std::vector<std::pair<std::string, std::string>> diskSeeds() {
  using namespace samdsk::imaging;
  std::vector<std::pair<std::string, std::string>> seeds;
  ImageBuilder labelled = cleanSamDisk();
  labelled.setMasterDosLabel("SEEDS");
  const std::string clean = cleanSamDisk().bytes();
  // Several faults in one image: a shuffled sector order, a missing sector, a checksum error and a
  // short sector, each on a track of its own.
  EdskOptions damaged;
  damaged.sectorOrder = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10};
  damaged.missing = {{0, 3}};
  damaged.crcErrors = {{128, 2}};
  damaged.shortSectors = {{1, 5}};
  damaged.storedTracks = 4;
  EdskOptions plain;
  plain.plain = true;
  plain.storedTracks = 4;
  ImageBuilder extraTracks;
  extraTracks.allocateAsDos().setDirectoryTracks(5).setMasterDosLabel("BIG DIR");
  SamFile far;
  far.name = "FAR";
  far.body = "far away";
  // A directory of four tracks has 80 slots, so slot 81 is the first that exists only because of
  // the fifth track.
  far.slot = 81;
  extraTracks.addSamFile(far);
  seeds.emplace_back("mgt_gzip", gzipBytes(clean, "disk.mgt"));
  seeds.emplace_back("img_gzip", gzipBytes(toImgOrder(labelled.bytes())));
  seeds.emplace_back("masterdos_extra_tracks_gzip", gzipBytes(extraTracks.bytes()));
  seeds.emplace_back("bdos_zip", [] {
    ImageBuilder bdos = cleanSamDisk();
    bdos.setBdosLabel("A BDOS DISK NAME");
    return zipArchive({{"bdos.mgt", bdos.bytes()}});
  }());
  seeds.emplace_back("zip_of_two",
                     zipArchive({{"a.mgt.gz", gzipBytes(clean)}, {"b.sad", toSad(clean)}}));
  seeds.emplace_back("zip_in_zip", zipArchive({{"inner.zip", zipArchive({{"d.mgt", clean}})}}));
  // Stored archives hold an image cut short, so that they stay small.
  const std::string cut = clean.substr(0, 40'960);
  // The cut image is 40,960 bytes, eight runs of ten 512-byte sectors, which leaves room for the
  // archive headers below 65,536.
  seeds.emplace_back("rar4_of_two", rar4Archive({{"a.mgt", cut, {}}, {"b.txt", "notes", {}}}));
  seeds.emplace_back("rar5_of_gzip", rar5Archive({{"d.mgt.gz", gzipBytes(clean), {}}}));
  seeds.emplace_back("lha_in_zip", zipArchive({{"d.lzh", lhaArchive({{"D.MGT", cut, {}}})}}));
  // 256 bytes of disk header, then 5,376 a track: a 256-byte track header and ten sectors of 512.
  // If the image is already shorter, substr simply returns all of it.
  seeds.emplace_back("edsk_first_tracks", toEdsk(clean, damaged).substr(0, 256 + 4 * 5376));
  seeds.emplace_back("dsk_first_tracks", toEdsk(clean, plain));
  seeds.emplace_back("sad_first_tracks", toSad(clean).substr(0, 22 + 6 * 5120));
  for (const ProblemDisk& disk : problemDisks()) {
    // Any severity other than "damage" counts as a warning. The names become file names in one
    // directory, so two equal ones would overwrite each other.
    const std::string kind = disk.severity == "damage" ? "damaged_" : "warning_";
    seeds.emplace_back(kind + disk.name + ".gz", gzipBytes(disk.bytes));
  }
  for (const RealDiskPattern& pattern : realDiskPatterns()) {
    seeds.emplace_back("pattern_" + pattern.name + ".gz", gzipBytes(pattern.bytes));
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: samdsk_fuzz_seeds <program-corpus-dir> <console-corpus-dir> "
                 "<basic-corpus-dir> <disk-corpus-dir>\n";
    return 2;
  }
  try {
    // The order must match that of the arguments, since both are reached by the same index. All
    // seeds are built before the first directory is made, so a failure while building writes
    // nothing.
    const std::vector<std::pair<std::string, std::string>> seeds[] = {
        programSeeds(), consoleSeeds(), basicSeeds(), diskSeeds()};
    for (int which = 0; which < 4; ++which) {
      const std::filesystem::path directory = argv[1 + which];
      // An existing directory is no error. Seeds of the same name are replaced, but files under
      // names no longer produced stay where they are.
      std::filesystem::create_directories(directory);
      for (const auto& [name, bytes] : seeds[which]) {
        write(directory / name, bytes);
      }
    }
  } catch (const std::exception& failure) {
    std::cerr << "samdsk_fuzz_seeds: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
