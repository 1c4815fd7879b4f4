#include "disk/record/damage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <set>

#include "basic_tokeniser.hpp"
#include "disk/formats/decode_images.hpp"
#include "fixture_disks.hpp"

namespace samdsk::disk {
namespace {

using imaging::ImageBuilder;
using imaging::SectorAddress;

// The clean disk's files, by slot: PROGRAM (BASIC), GAME (CODE, 3 sectors),
// PICTURE (SCREEN$), SECRET (CODE, 1 sector).
constexpr int kGame = 2, kSecret = 4;

using imaging::chainOf;

// Repeats of a code collapse into one name, so two of these sets compare which kinds of problem
// were found, not how many of each.
std::set<std::string> codesOf(const std::vector<Problem>& problems) {
  std::set<std::string> codes;
  for (const Problem& p : problems) codes.insert(std::string(problemKind(p.code).name));
  return codes;
}

// Returns a reference into the report, so the caller must keep the report in a variable. A slot is
// a directory position counted from 1, not an index into files. An absent slot throws, which
// GoogleTest reports as a failure.
const FileReport& fileInSlot(const DiskReport& report, int slot) {
  for (const FileReport& file : report.files) {
    if (file.record.slot == slot) return file;
  }
  throw std::runtime_error("no file in slot " + std::to_string(slot));
}

TEST(Damage, ACleanDiskHasNoProblemsInAnyDos) {
  const std::vector<std::pair<const char*, std::function<void(ImageBuilder&)>>> doses = {
      {"samdos", [](ImageBuilder&) {}},
      {"masterdos", [](ImageBuilder& d) { d.setMasterDosLabel("LABELLED"); }},
      {"bdos", [](ImageBuilder& d) { d.setBdosLabel("A BDOS DISK NAME"); }},
  };
  for (const auto& [name, label] : doses) {
    // Each label goes on a fresh copy of the clean disk, so the marks of one DOS do not carry over
    // to the next.
    ImageBuilder disk = imaging::cleanSamDisk();
    label(disk);
    const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
    EXPECT_FALSE(report.damaged()) << name;
    for (const FileReport& file : report.files) {
      // damaged() stays false for a mere warning, so the problems are walked as well and a single
      // warning fails the test.
      for (const Problem& problem : file.problems)
        ADD_FAILURE() << name << ": " << problemMessage(problem);
    }
  }
}

TEST(Damage, BodiesAreTheDataAfterTheHeaderForTheRecordedLength) {
  const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(imaging::cleanSamDisk().bytes()));
  EXPECT_EQ(fileInSlot(report, kGame).body(), std::string(1200, 'c'));
  EXPECT_EQ(fileInSlot(report, kSecret).body(), "top secret");
}

DiskReport reportOf(const std::string& bytes) {
  DiskReport report;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) {
    DecodedImage& image = std::get<DecodedImage>(outcome);
    AnalysisOptions options;
    options.imageProblems = image.problems;
    report = analyseDisk(image.disk, options);
  });
  return report;
}

TEST(Damage, EachProblemIsFoundWithItsCode) {
  std::set<std::string> covered;
  for (const imaging::ProblemDisk& disk : imaging::problemDisks()) {
    SCOPED_TRACE(disk.name);
    const DiskReport report = reportOf(disk.bytes);
    // A warning alone leaves the disk undamaged.
    EXPECT_EQ(report.damaged(), disk.severity == "damage");
    const std::vector<Problem>& problems =
        disk.slot == 0 ? report.problems : fileInSlot(report, disk.slot).problems;
    EXPECT_TRUE(codesOf(problems).count(disk.code))
        << "found: " << ::testing::PrintToString(codesOf(problems));
    // The other files are untouched by the problem, except the one shared with.
    if (disk.code != "shared-sector") {
      for (const FileReport& file : report.files) {
        if (file.record.slot != disk.slot) {
          EXPECT_TRUE(file.problems.empty()) << "slot " << file.record.slot;
        }
      }
    } else {
      EXPECT_TRUE(codesOf(fileInSlot(report, kGame).problems).count("shared-sector"));
    }
    covered.insert(disk.code);
  }
  EXPECT_EQ(covered.size(), 15u);  // every code but bad-compression, a compressed SAVE's own
}

// A command that keeps one file's data, or none, finds every file's
// problems all the same; each file is seen whole once it is read.
TEST(Damage, KeepingLessDataFindsTheSameProblems) {
  std::vector<std::pair<std::string, std::string>> disks;
  for (const imaging::ProblemDisk& disk : imaging::problemDisks())
    disks.emplace_back(disk.name, disk.bytes);
  for (const imaging::RealDiskPattern& disk : imaging::realDiskPatterns())
    disks.emplace_back(disk.name, disk.bytes);
  for (const auto& [name, bytes] : disks) {
    SCOPED_TRACE(name);
    DecodeOutcome outcome = decodeOneImage(bytes);
    const DiskImage& disk = std::get<DecodedImage>(outcome).disk;
    const DiskReport whole = analyseDisk(disk, {true});
    // Without salvage the data stays as it was read, which is what eachRead is expected to show
    // below.
    const DiskReport unsalvaged = analyseDisk(disk);
    std::vector<std::string> seen;
    AnalysisOptions lean;
    lean.salvage = true;
    lean.keepsData = [](const FileRecord& record) { return record.slot == 2; };
    // Copies the data, because the finished report no longer has it for files that keepsData turns
    // down.
    lean.eachRead = [&](const FileReport& file) { seen.emplace_back(file.data); };
    const DiskReport report = analyseDisk(disk, lean);
    ASSERT_EQ(report.files.size(), whole.files.size());
    ASSERT_EQ(seen.size(), whole.files.size());
    for (std::size_t k = 0; k < report.files.size(); ++k) {
      const FileReport& file = report.files[k];
      EXPECT_EQ(codesOf(file.problems), codesOf(whole.files[k].problems))
          << "slot " << file.record.slot;
      // Seen as read, before any salvage.
      EXPECT_TRUE(seen[k] == unsalvaged.files[k].data) << "slot " << file.record.slot;
      const bool kept = file.record.slot == 2;
      // Slot 2 is the one file whose data was asked for. The others must come back empty and
      // without salvage, though their problem codes are the same.
      EXPECT_TRUE(file.data == (kept ? whole.files[k].data : "")) << "slot " << file.record.slot;
      EXPECT_EQ(file.salvage.has_value(), kept && whole.files[k].salvage.has_value());
    }
  }
}

TEST(Damage, SectorsTheContainerLacksAreMissingForTheFile) {
  const ImageBuilder builder = imaging::cleanSamDisk();
  const std::vector<SectorAddress> game = chainOf(builder, kGame, 3);
  struct Case {
    SectorState state;
    std::string message;
    std::size_t sectorsRead;
  };
  for (const Case& c : {Case{SectorState::kMissing, "is missing from the image", 1},
                        Case{SectorState::kShort, "is stored short", 1},
                        Case{SectorState::kCrcError, "was stored with a CRC error", 3}}) {
    DiskImage disk = DiskImage::fromMgtOrder(builder.bytes());
    const layout::SectorAddress second{game[1].track, game[1].sector};
    disk.setSector(second,
                   disk.sector(second).bytes.substr(0, c.state == SectorState::kShort ? 100 : 512),
                   c.state);
    const DiskReport report = analyseDisk(disk);
    const FileReport& file = fileInSlot(report, kGame);
    ASSERT_EQ(file.problems.size(), 1u) << problemMessage(file.problems[1]);
    EXPECT_EQ(file.problems[0].code, ProblemCode::kSectorMissing);
    EXPECT_NE(problemMessage(file.problems[0]).find(c.message), std::string::npos)
        << problemMessage(file.problems[0]);
    EXPECT_EQ(file.problems[0].sector(), second);
    EXPECT_EQ(file.chain.size(), c.sectorsRead);  // a CRC error still gives the bytes and the link
  }
}

// Track 0 sector 2 holds slots 3 and 4, PICTURE and SECRET: missing or
// short, neither is read and neither is free; with a CRC error both are
// read as they stand. Slots 27 and 28, past the end, are no different.
TEST(Damage, ADirectorySectorTheContainerLacksIsDamageNamingItsSlots) {
  const ImageBuilder builder = imaging::cleanSamDisk();
  struct Case {
    layout::SectorAddress sector;
    SectorState state;
    std::array<int, 2> slots;
    std::vector<int> slotsRead;
    int freeSlots;
  };
  for (const Case& c : {Case{{0, 2}, SectorState::kMissing, {3, 4}, {1, 2}, 76},
                        Case{{0, 2}, SectorState::kShort, {3, 4}, {1, 2}, 76},
                        Case{{0, 2}, SectorState::kCrcError, {3, 4}, {1, 2, 3, 4}, 76},
                        Case{{1, 4}, SectorState::kMissing, {27, 28}, {1, 2, 3, 4}, 74}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    DiskImage disk = DiskImage::fromMgtOrder(builder.bytes());
    disk.setSector(
        c.sector, disk.sector(c.sector).bytes.substr(0, c.state == SectorState::kShort ? 256 : 512),
        c.state);
    const DiskReport report = analyseDisk(disk);
    ASSERT_EQ(report.problems.size(), 1u);
    const auto* fields = report.problems[0].fieldsIf<ProblemCode::kDirectorySectorMissing>();
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->sector, c.sector);
    EXPECT_EQ(fields->state, c.state);
    EXPECT_EQ(fields->slots, c.slots);
    EXPECT_TRUE(report.damaged());
    std::vector<int> read;
    for (const FileReport& file : report.files) read.push_back(file.record.slot);
    EXPECT_EQ(read, c.slotsRead);
    EXPECT_EQ(report.directory.endSlot, 5);
    EXPECT_EQ(report.freeSlots, c.freeSlots);
  }
}

// Free space as the DOS counts it, by hand: the clean disk's files take
// 2 + 3 + 14 + 1 = 20 of the 1,560 data sectors, so 1,540 are free, 766 KB
// of 510-byte data (785,400 / 1,024 = 766.99). The disk boots when track 4
// sector 1, whole, holds BOOT at 256-259, bits 5 and 7 of each byte aside.
TEST(Damage, FreeSpaceAndBootingAreWhatTheDosWouldFind) {
  const std::size_t bootSector = ImageBuilder::sectorOffset({4, 1});
  const auto marked = [&](std::string_view mark, std::size_t at = 256) {
    return [mark, at, bootSector](ImageBuilder& d) {
      for (std::size_t k = 0; k < mark.size(); ++k)
        d.poke(bootSector + at + k, static_cast<std::uint8_t>(mark[k]));
    };
  };
  struct Case {
    const char* what;
    std::function<void(ImageBuilder&)> change;
    int freeSectors;
    long freeKilobytes;
    int freeSlots;
    bool bootable;
    // A sector the container holds otherwise than whole.
    std::optional<std::pair<layout::SectorAddress, SectorState>> held;
  };
  const std::vector<Case> cases = {
      {"the clean disk", [](ImageBuilder&) {}, 1540, 766, 76, false, {}},
      {"BOOT", marked("BOOT"), 1540, 766, 76, true, {}},
      {"boot in lower case", marked("boot"), 1540, 766, 76, true, {}},
      {"BOOT with bit 7 set", marked("\xC2\xCF\xCF\xD4"), 1540, 766, 76, true, {}},
      {"BOOS", marked("BOOS"), 1540, 766, 76, false, {}},
      {"BOOT a byte early", marked("BOOT", 255), 1540, 766, 76, false, {}},
      {"BOOT in a sector with a CRC error", marked("BOOT"), 1540, 766, 76, false,
       std::pair{layout::SectorAddress{4, 1}, SectorState::kCrcError}},
      {"a free sector the image lacks is not free", [](ImageBuilder&) {}, 1539, 766, 76, false,
       std::pair{layout::SectorAddress{207, 10}, SectorState::kMissing}},
      {"GAME erased: its 3 sectors are free again",
       [](ImageBuilder& d) { d.pokeRecord(kGame, 0, std::string(1, '\0')); },
       1543,
       768,
       77,
       false,
       {}},
      {"a map that forgets a sector of GAME's chain",
       [](ImageBuilder& d) {
         const SectorAddress second = chainOf(d, kGame, 2)[1];
         const int bit = ImageBuilder::mapBit(second);
         d.pokeRecord(kGame, 15 + bit / 8, std::string(1, '\0'));
       },
       1540,
       766,
       76,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder builder = imaging::cleanSamDisk();
    c.change(builder);
    DiskImage disk = DiskImage::fromMgtOrder(builder.bytes());
    if (c.held) disk.setSector(c.held->first, disk.sector(c.held->first).bytes, c.held->second);
    const DiskReport report = analyseDisk(disk);
    EXPECT_EQ(report.freeSectors, c.freeSectors);
    EXPECT_EQ(report.freeKilobytes(), c.freeKilobytes);
    EXPECT_EQ(report.freeSlots, c.freeSlots);
    EXPECT_EQ(report.bootable, c.bootable);
  }
  // Five MasterDOS directory tracks: track 4 but its first sector is
  // directory, 1,551 sectors free (791,010 bytes, 772 KB), 98 slots.
  ImageBuilder masterDos;
  masterDos.setDirectoryTracks(5).setMasterDosLabel("FIVE");
  const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(masterDos.bytes()));
  EXPECT_EQ(report.freeSectors, 1551);
  EXPECT_EQ(report.freeKilobytes(), 772);
  EXPECT_EQ(report.freeSlots, 98);
}

// The check reads a program's lines with the listing's own walk: a line 0
// and a recorded length past the end marker, as real programs have, are no
// damage.
TEST(Damage, BasicStructureIsWhereTheWalkOfTheLinesBreaks) {
  const std::string lines = imaging::tokeniseBasic("0 REM title\n10 GOTO 10\n");  // 11 + 14 bytes
  // The end marker is byte 25, after the two lines, and 1,024 more bytes follow it, so the
  // recorded length is 1,050.
  const std::string realProgram = lines + '\xff' + std::string(1024, '\0');
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::size_t> programLength;  // none: the whole body, as the builder records
    std::string message;                       // empty: no damage
  };
  const std::vector<Case> cases = {
      {"LineZeroAndLengthPastTheEndMarker", realProgram, std::nullopt, ""},
      {"LengthBeforeTheEndMarker", realProgram, 20,
       "the program's recorded length of 20 bytes ends before its end marker at byte 25"},
      {"LineRunsPastTheBody", lines.substr(0, 24), std::nullopt,
       "the program's line 10 at byte 11 runs past the file's 24 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imaging::SamFile program;
    program.name = "PROGRAM";
    program.type = 16;
    program.body = c.body;
    program.start = 23765;
    ImageBuilder disk = imaging::samDiskOf({program});
    if (c.programLength) {
      const std::size_t t1 = *c.programLength;  // page form: page, then the offset with bit 15
      // A length of 20 is written as page 0, low byte 20 and high byte 0x80.
      disk.pokeRecord(1, 221,
                      std::string{static_cast<char>(t1 / 16384), static_cast<char>(t1 % 256),
                                  static_cast<char>((t1 % 16384 >> 8) | 0x80)});
    }
    const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
    const FileReport& file = fileInSlot(report, 1);
    if (c.message.empty()) {
      // GoogleTest evaluates the streamed text when the check fails, so front() is called on a
      // list that has a problem in it.
      EXPECT_TRUE(file.problems.empty()) << problemMessage(file.problems.front());
    } else {
      ASSERT_EQ(file.problems.size(), 1u);
      EXPECT_EQ(file.problems[0].code, ProblemCode::kBasicStructure);
      EXPECT_EQ(problemMessage(file.problems[0]), c.message);
    }
  }
}

// A file of another kind than SAM's own: `data` in a chain of its own,
// the record's Spectrum length field (bytes 210, 212-213) set to `field`.
DiskReport diskWithOtherType(int type, const std::string& data, long field) {
  ImageBuilder disk;
  disk.allocateAsDos();
  // Rounds up to whole sectors of 510 data bytes, with at least one: 1,000 bytes take two.
  const int sectors = std::max<int>(1, static_cast<int>((data.size() + 509) / 510));
  const std::vector<SectorAddress> chain = disk.allocateSectors(sectors);
  disk.setRecord(1, type, "OTHER", chain.front());
  disk.writeChain(chain, data);
  // The sector count is stored high byte first, so 258 sectors become 1 and 2.
  disk.pokeRecord(1, 11, std::string{static_cast<char>(sectors >> 8), static_cast<char>(sectors)});
  std::string map(195, '\0');
  for (const SectorAddress& a : chain) {
    // The map leaves out the 40 directory sectors, so track 4 sector 1 is bit 0. Track 128 sector
    // 1 is 800 - 40 = bit 760, and track 207 sector 10 is bit 1,559, the last of the 195 bytes.
    const int bit = (a.track >= 128 ? a.track - 128 + 80 : a.track) * 10 + a.sector - 1 - 40;
    map[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(1 << (bit % 8));
  }
  disk.pokeRecord(1, 15, map);
  // The top byte goes to 210 and the low 16 bits to 212 and 213, low byte first: 49,153 is 0xC001,
  // stored as 0, then 0x01 and 0xC0.
  disk.pokeRecord(1, 210, std::string(1, static_cast<char>(field >> 16)));
  disk.pokeRecord(
      1, 212, std::string{static_cast<char>(field & 0xFF), static_cast<char>(field >> 8 & 0xFF)});
  return analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
}

TEST(Damage, EveryKindOfFileIsReadForItsOwnLength) {
  std::string data;
  for (int k = 0; k < 140'000; ++k) data += static_cast<char>(k * 7 % 251);
  struct Case {
    const char* what;
    int type;
    std::size_t stored;  // bytes in the chain
    long field;          // the record's length field
    std::size_t headerBytes;
    std::size_t bodyBytes;
  };
  const std::vector<Case> cases = {
      {"ZX CODE: a header in the data, then its length", 4, 1'000, 700, 9, 700},
      {"ZX SCREEN$", 7, 6'921, 6'912, 9, 6'912},
      {"ZX 48K snapshot whose field is 0", 5, 49'470, 0, 0, 49'152},
      {"ZX 48K snapshot with a length", 5, 49'470, 49'153, 0, 49'153},
      {"ZX 128K snapshot whose field is 0", 9, 131'580, 0, 0, 131'073},
      {"ZX EXECUTE whose field is 0", 11, 510, 0, 0, 510},
      {"ZX microdrive whose field is 0: its sectors' data", 6, 1'020, 0, 0, 1'020},
      {"UNIDOS CREATE with a length", 13, 2'040, 1'706, 0, 1'706},
      {"OPENTYPE with a length", 10, 1'020, 1'000, 0, 1'000},
      {"OPENTYPE without one: its whole chain", 10, 1'000, 0, 0, 1'020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DiskReport report = diskWithOtherType(c.type, data.substr(0, c.stored), c.field);
    ASSERT_EQ(report.files.size(), 1u);
    const FileReport& file = report.files[0];
    EXPECT_FALSE(report.damaged());
    for (const Problem& problem : file.problems) ADD_FAILURE() << problemMessage(problem);
    const std::string expected =
        (data.substr(0, c.stored) + std::string(1'020, '\0')).substr(c.headerBytes, c.bodyBytes);
    EXPECT_EQ(file.body().size(), expected.size());
    EXPECT_TRUE(file.body() == expected);
    EXPECT_EQ(file.bodyLength, static_cast<long>(c.bodyBytes));
  }
}

// The length given for a file whose record holds none is what was read:
// whole sectors for a file in map order, the chain to its end (as far as it
// goes when it breaks); a recorded length stays, damaged or not, and a DIR
// entry or an erased record has none.
TEST(Damage, AFileWithNoRecordedLengthIsAsLongAsWhatIsRead) {
  ImageBuilder disk;
  disk.allocateAsDos();
  const std::vector<SectorAddress> special = disk.allocateSectors(3);
  disk.writeChain(special, std::string(1'500, 's'));
  disk.setRecord(1, 8, "SPECIAL", special.front());
  std::string map(195, '\0');
  map[0] = 0x07;  // the first three sectors of the map: 4/1, 4/2, 4/3
  disk.pokeRecord(1, 15, map);
  const std::vector<SectorAddress> text = disk.allocateSectors(3);
  disk.writeChain(text, std::string(1'100, 't'));
  disk.setRecord(2, 10, "BROKEN", text.front());
  disk.link(text[1], {90, 1});  // off the disk after two sectors
  imaging::SamFile code;
  code.name = "CUT";
  code.body = std::string(1'200, 'c');
  code.slot = 3;
  disk.addSamFile(code);
  disk.link(chainOf(disk, 3, 1)[0], {0, 0});
  disk.setRecord(4, 21, "FOLDER", {0, 2});
  disk.setRecord(5, 0, "GONE", {5, 1});
  const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
  EXPECT_EQ(fileInSlot(report, 1).bodyLength, 3 * 512);
  EXPECT_EQ(fileInSlot(report, 2).bodyLength, 2 * 510);
  EXPECT_TRUE(fileInSlot(report, 2).damaged());
  EXPECT_EQ(fileInSlot(report, 3).bodyLength, 1'200);
  EXPECT_TRUE(fileInSlot(report, 3).damaged());
  EXPECT_EQ(fileInSlot(report, 4).bodyLength, std::nullopt);
  EXPECT_EQ(fileInSlot(report, 5).bodyLength, std::nullopt);
}

// A DOS finds a name's first file in slot order; each later one of the same
// ten bytes in the same directory is named with that first.
TEST(Damage, ALaterFileOfAnEarlierOnesNameIsADuplicate) {
  struct Case {
    const char* what;
    std::function<void(ImageBuilder&)> change;
    std::vector<std::pair<int, int>> duplicates;  // slot, the earlier slot it names
  };
  const auto name = [](int slot, std::string_view text) {
    return [slot, text](ImageBuilder& d) {
      std::string padded(text);
      padded.resize(10, ' ');
      d.pokeRecord(slot, 1, padded);
    };
  };
  const auto both = [](auto first, auto second) {
    return [first, second](ImageBuilder& d) {
      first(d);
      second(d);
    };
  };
  // The clean disk: PROGRAM, GAME, PICTURE, SECRET (hidden) in slots 1-4.
  const std::vector<Case> cases = {
      {"one name twice, the second hidden", name(4, "GAME"), {{4, 2}}},
      {"three of one name all name the first",
       both(name(3, "GAME"), name(4, "GAME")),
       {{3, 2}, {4, 2}}},
      {"a name that differs in case only", name(4, "game"), {}},
      {"a name that differs in its padding",
       [](ImageBuilder& d) { d.pokeRecord(4, 1, std::string("GAME\0     ", 10)); },
       {}},
      {"an erased record of the name",
       both(name(4, "GAME"), [](ImageBuilder& d) { d.pokeRecord(2, 0, std::string(1, '\0')); }),
       {}},
      {"SAMDOS has no directories: byte 254 means nothing",
       both(name(4, "GAME"), [](ImageBuilder& d) { d.pokeRecord(4, 254, "\x03"); }),
       {{4, 2}}},
      {"MasterDOS: the same name in another directory",
       both(both(name(4, "GAME"), [](ImageBuilder& d) { d.pokeRecord(4, 254, "\x03"); }),
            [](ImageBuilder& d) { d.setMasterDosLabel("DIRS"); }),
       {}},
      {"MasterDOS: 0 and 255 are both the root",
       both(both(both(name(4, "GAME"), [](ImageBuilder& d) { d.pokeRecord(4, 254, "\xff"); }),
                 [](ImageBuilder& d) { d.pokeRecord(2, 254, std::string(1, '\0')); }),
            [](ImageBuilder& d) { d.setMasterDosLabel("DIRS"); }),
       {{4, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder disk = imaging::cleanSamDisk();
    c.change(disk);
    const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
    std::vector<std::pair<int, int>> found;
    for (const FileReport& file : report.files) {
      for (const Problem& problem : file.problems) {
        if (const auto* fields = problem.fieldsIf<ProblemCode::kDuplicateName>())
          found.emplace_back(file.record.slot, fields->otherSlot);
      }
    }
    EXPECT_EQ(found, c.duplicates);
  }
}

// A record after the directory's end is no file a DOS sees: it makes no
// duplicate, whatever its name.
TEST(Damage, ARecordAfterTheDirectoryEndIsNoDuplicate) {
  ImageBuilder disk = imaging::cleanSamDisk();
  disk.pokeRecord(3, 0, std::string(2, '\0'));  // slot 3 ends the directory
  disk.pokeRecord(4, 1, "GAME      ");
  const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
  EXPECT_EQ(codesOf(fileInSlot(report, 4).problems),
            std::set<std::string>{"after-end-of-directory"});
}

}  // namespace
}  // namespace samdsk::disk

#include "compressed_files.hpp"

namespace samdsk::disk {
namespace {

// A mode-4 screen of stripes under a band of noise, saved compressed: its
// stream takes a few sectors and ends inside its last.
TEST(Damage, ACompressedSaveIsReadToTheEndOfItsStreamAndItsBrokenChainsAreDamage) {
  std::string body(24'576, '\0');
  // Twelve stripes, from 0x00 to 0xBB. Both halves of each byte are equal, so the stripes form
  // long runs for byte and nibble compression alike.
  for (std::size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>(k / 2048 * 0x11);
  std::uint32_t noise = 7;
  for (std::size_t k = 0; k < 2'000; ++k) {  // enough that the stream takes a few sectors
    noise = noise * 1103515245 + 12345;
    body[k] = static_cast<char>(noise >> 24);
  }
  body += std::string(40, '\x07') + '\xff';
  imaging::SamFile screen;
  screen.name = "PACKED";
  screen.type = 20;
  screen.body = body;
  screen.start = 0x8000;
  // Builds the disk anew from the same input on each call, so sector addresses taken from one copy
  // also hold for the next.
  const auto diskOf = [&](imaging::SaveCompression kind) {
    ImageBuilder disk;
    disk.allocateAsDos();
    imaging::addCompressedSave(disk, screen, kind, 4);
    return disk;
  };
  for (const auto kind :
       {imaging::SaveCompression::kByteRuns, imaging::SaveCompression::kNibbleRuns}) {
    const ImageBuilder whole = diskOf(kind);
    const DiskReport clean = analyseDisk(DiskImage::fromMgtOrder(whole.bytes()));
    const FileReport& file = clean.files.at(0);
    EXPECT_TRUE(file.problems.empty()) << problemMessage(file.problems.front());
    EXPECT_TRUE(file.body() == body);
    EXPECT_LT(file.storedBody().size(), body.size());
    // Reading must use exactly the sectors that the record counts, neither stopping early nor
    // going past the stream's last one.
    EXPECT_EQ(file.chain.size(), static_cast<std::size_t>(file.record.sectors));

    // The faults below need a stream that goes on past its second sector, so that a loop or an
    // early end there cuts it off.
    ASSERT_GE(file.chain.size(), 3u);
    const std::vector<SectorAddress> chain = chainOf(whole, 1, 2);
    struct Case {
      const char* what;
      std::function<void(ImageBuilder&)> damage;
      ProblemCode code;
    };
    // The loop sends the second sector back to the first. The bad stream has the byte after the
    // 9-byte header overwritten, and its links are left whole.
    const std::vector<Case> cases = {
        {"a loop inside the stream", [&](ImageBuilder& d) { d.link(chain[1], chain[0]); },
         ProblemCode::kChainLoops},
        {"an early end",
         [&](ImageBuilder& d) {
           // A link of track 0, sector 0 ends a chain, so the file stops after its first sector.
           d.link(chain[0], {0, 0});
         },
         ProblemCode::kChainShort},
        {"a stream that is no stream",
         [&](ImageBuilder& d) { d.poke(ImageBuilder::sectorOffset(chain[0]) + 9, 0x63); },
         ProblemCode::kBadCompression},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ImageBuilder broken = diskOf(kind);
      c.damage(broken);
      const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(broken.bytes()));
      // Must stop the test here, since the next line reads the first problem. Others may follow it
      // and are not checked.
      ASSERT_FALSE(report.files.at(0).problems.empty());
      EXPECT_EQ(report.files[0].problems[0].code, c.code)
          << problemMessage(report.files[0].problems[0]);
      EXPECT_TRUE(report.damaged());
    }
  }
}

}  // namespace
}  // namespace samdsk::disk
