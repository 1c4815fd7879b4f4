/*
 * Exercises the disk editing functions: formatting, labelling, writing, erasing, undeleting and
 * restoring files on a disk image. Each edit takes an image and yields a variant of either a new
 * disk or a refusal, so the tests chain edits by feeding one result's disk into the next call and
 * leave the earlier image to compare against. The helpers unwrap that variant and throw when the
 * wrong side is held, which fails the test at that point. Results are then checked two ways: as
 * raw bytes of records and sectors, and through analyseDisk, which reads the directory and follows
 * the chains. Expected slots and sectors are written as literals, so they depend on the order in
 * which a test writes its files.
 */
#include "disk/record/disk_edit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "byte_string.hpp"
#include "disk/record/damage.hpp"
#include "disk/screen/screen_decoder.hpp"

namespace samdsk::disk {
namespace {

using layout::SectorAddress;
using testing::bytes;
using Reason = EditRefusal::Reason;

// ---- Helpers

DiskImage formatted(const DiskFormat& format = {}) {
  // The result has to be a mutable local so that the image can be moved out of the variant at the
  // end. A refusal is thrown with its message, because a test that cannot get its starting disk
  // has nothing left to check.
  auto result = formatDisk(format);
  if (auto* refusal = std::get_if<EditRefusal>(&result)) {
    throw std::runtime_error(refusalMessage(*refusal));
  }
  return std::get<DiskImage>(std::move(result));
}

// The track count is patched in by hand, as the number of tracks beyond four: masterDos(6) stores
// 2 in byte 255 of slot 0. The default label "*" is the byte a MasterDOS disk without a label
// holds, so it reads back as no label.
DiskImage masterDos(int directoryTracks = 4, std::string label = "*") {
  DiskImage disk = formatted({NewDiskDos::kMasterdos, label, 0});
  ByteString slotZero(disk.sector({0, 1}).bytes);
  // Fewer than 4 tracks would go negative here and be stored as a large byte, so callers must pass
  // 4 or more.
  slotZero[255] = static_cast<char>(directoryTracks - 4);
  disk.setSector({0, 1}, slotZero, SectorState::kPresent);
  return disk;
}

// A SAMDOS disk turned BDOS by its mark and a 16-byte label in slot 0.
DiskImage bdos() {
  DiskImage disk = formatted();
  ByteString slotZero(disk.sector({0, 1}).bytes);
  // The label is split in two: 10 bytes at 210 and 6 at 250, with the mark at 232 between them.
  // Joined and stripped of trailing blanks they read "BDOS DISK LABEL", which a later test expects
  // word for word.
  slotZero.replace(210, 10, "BDOS DISK ");
  slotZero.replace(232, 4, "BDOS");
  slotZero.replace(250, 6, "LABEL ");
  disk.setSector({0, 1}, slotZero, SectorState::kPresent);
  return disk;
}

// Returns a reference into the result, so with a temporary argument it is valid only until the end
// of the full expression. Callers therefore copy the disk or the whole EditedDisk in the same
// statement; binding the returned reference to a name would leave it dangling.
const EditedDisk& done(const EditResult& result) {
  if (const auto* refusal = std::get_if<EditRefusal>(&result)) {
    throw std::runtime_error("refused: " + refusalMessage(*refusal));
  }
  return std::get<EditedDisk>(result);
}

// Returns a copy, unlike done(), so the refusal may be kept after the result it came from is gone.
EditRefusal refusalOf(const EditResult& result) {
  if (!std::holds_alternative<EditRefusal>(result)) throw std::runtime_error("not refused");
  return std::get<EditRefusal>(result);
}

// The type and start are left at the defaults of NewFile, which the tests below see on disk as
// type 19 (CODE) loading at 32768.
NewFile code(std::string name, std::string body) {
  NewFile file;
  file.name = std::move(name);
  file.body = std::move(body);
  return file;
}

// A body of `length` bytes that differs from its neighbours at every sector.
std::string patterned(std::size_t length, int seed = 0) {
  // The pattern repeats every 251 bytes while a sector carries 510 bytes of file, so each sector
  // starts 8 places further on in the pattern. A chain followed in the wrong order thus gives a
  // different body. Different seeds, taken modulo 251, tell two files of equal length apart.
  std::string body(length, '\0');
  for (std::size_t k = 0; k < length; ++k) body[k] = static_cast<char>((k * 7 + seed) % 251);
  return body;
}

// `count` CODE files NAME0, NAME1... of one sector each.
DiskImage withFiles(DiskImage disk, int count, const std::string& stem = "F") {
  // The image is taken by value and replaced on each round, so the caller's disk is unchanged. On
  // an empty disk the files take slots 1 to `count` and, with four directory tracks, the first
  // `count` data sectors; many expected chains below count on this.
  for (int k = 0; k < count; ++k) {
    disk = done(writeFile(disk, code(stem + std::to_string(k), "x"))).disk;
  }
  return disk;
}

// Slots are numbered from 1 here but slotPlace counts from 0. Two records of 256 bytes share a
// sector, so slots 1 and 2 are the two halves of track 0 sector 1.
std::string recordInSlot(const DiskImage& disk, int slot) {
  const layout::SlotPlace place = layout::slotPlace(slot - 1);
  return std::string(disk.sector(place.sector).bytes.substr(place.offset, 256));
}

// Gives all 512 bytes as a copy: 510 of file data and, in a file's sector, the track and sector of
// the next one at 510 and 511.
std::string sectorData(const DiskImage& disk, SectorAddress address) {
  return std::string(disk.sector(address).bytes);
}

// Erased files are found too, since the report lists them. The reference points into the report,
// which must outlive its use.
const FileReport& fileInSlot(const DiskReport& report, int slot) {
  for (const FileReport& file : report.files) {
    if (file.record.slot == slot) return file;
  }
  throw std::runtime_error("no file in slot " + std::to_string(slot));
}

// Every problem the check finds, for a disk we wrote from empty: none.
void expectNoProblems(const DiskReport& report) {
  // ADD_FAILURE does not stop the test, so one run prints every problem. Problems of the disk as a
  // whole and problems of a single file are kept in separate lists, and both must be walked.
  for (const Problem& problem : report.problems) ADD_FAILURE() << problemMessage(problem);
  for (const FileReport& file : report.files) {
    for (const Problem& problem : file.problems) {
      ADD_FAILURE() << "slot " << file.record.slot << ": " << problemMessage(problem);
    }
  }
}

// ---- New disks

TEST(DiskEdit, ANewSamdosDiskIsZerosWithEverySectorPresent) {
  // 819,200 bytes are 1,600 sectors of 512: two sides of 80 tracks with 10 sectors each. With no
  // mark or label in slot 0 the image is recognised as SAMDOS.
  const DiskImage disk = formatted();
  EXPECT_EQ(disk.mgtBytes(), std::string(819'200, '\0'));
  for (int index = 0; index < layout::kSectorCount; ++index) {
    ASSERT_EQ(disk.sector(layout::addressOfMgtIndex(index)).state, SectorState::kPresent);
  }
  const DiskReport report = analyseDisk(disk);
  EXPECT_EQ(report.directory.dos.dos, Dos::kSamdos);
  EXPECT_TRUE(report.files.empty());
  expectNoProblems(report);
}

// Comparing the whole image, not just the fields, catches a stray byte anywhere on the disk. No
// label, an empty one and one of blanks must all be stored as "*" padded to ten bytes and read
// back as no label.
TEST(DiskEdit, ANewMasterDosDiskHoldsOnlyItsLabelSerialAndTracks) {
  // What is asked for, what is stored and what is read back are kept apart because they differ: an
  // absent label is stored as "*", and a short one is padded with blanks that reading removes.
  struct Case {
    std::optional<ByteString> label;
    std::string stored;  // bytes 210-219
    std::optional<ByteString> readBack;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "*         ", std::nullopt}, {"", "*         ", std::nullopt},
      {"   ", "*         ", std::nullopt},        {"GAMES", "GAMES     ", "GAMES"},
      {"TEN CHARS!", "TEN CHARS!", "TEN CHARS!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const DiskImage disk = formatted({NewDiskDos::kMasterdos, c.label, 0x1234});
    std::string expected(819'200, '\0');
    expected.replace(210, 10, c.stored);
    expected[252] = 0x34;  // serial, low byte first
    expected[253] = 0x12;
    expected[255] = 0;  // 4 directory tracks
    EXPECT_EQ(disk.mgtBytes(), expected);
    const DiskReport report = analyseDisk(disk);
    EXPECT_EQ(report.directory.dos.dos, Dos::kMasterdos);
    EXPECT_EQ(report.directory.dos.directoryTracks, 4);
    EXPECT_EQ(report.directory.dos.label, c.readBack);
    EXPECT_TRUE(report.files.empty());
  }
  // No serial asked for: 0, the same disk every time.
  EXPECT_EQ(formatted({NewDiskDos::kMasterdos, std::nullopt, 0}).mgtBytes().substr(252, 2),
            std::string(2, '\0'));
}

// Each of these labels would be lost, cut or read back as something else, so formatDisk must
// refuse it instead of making a disk that shows another label.
TEST(DiskEdit, ALabelThatWouldNotReadBackIsRefused) {
  const std::vector<std::pair<DiskFormat, Reason>> cases = {
      {{NewDiskDos::kSamdos, "GAMES", 0}, Reason::kLabelNeedsMasterDos},
      {{NewDiskDos::kMasterdos, "ELEVEN CHAR", 0}, Reason::kLabelTooLong},
      {{NewDiskDos::kMasterdos, std::string("\0AB", 3), 0}, Reason::kUnreadableLabel},
      {{NewDiskDos::kMasterdos,
        "\xFF"
        "AB",
        0},
       Reason::kUnreadableLabel},
      {{NewDiskDos::kMasterdos, "*AB", 0}, Reason::kUnreadableLabel},
      {{NewDiskDos::kMasterdos, "AB\xC1", 0}, Reason::kUnreadableLabel},
  };
  for (const auto& [format, reason] : cases) {
    SCOPED_TRACE(format.label.value_or(""));
    auto result = formatDisk(format);
    // An assertion that stops the test, since std::get on the wrong alternative would throw in the
    // next line. The remaining cases are skipped then.
    ASSERT_TRUE(std::holds_alternative<EditRefusal>(result));
    const EditRefusal& refusal = std::get<EditRefusal>(result);
    EXPECT_EQ(refusal.reason, reason);
    EXPECT_EQ(refusal.label, *format.label);
    // The figures are checked for the length case alone: "ELEVEN CHAR" is 11 bytes against a limit
    // of 10.
    if (reason == Reason::kLabelTooLong) {
      EXPECT_EQ(refusal.given, 11);
      EXPECT_EQ(refusal.limit, 10);
    }
  }
}

// Checks both ends of the range: 39 is accepted, 3 and 40 are refused, and any count but the
// default needs MasterDOS.
TEST(DiskEdit, DirectoryTracksAreMasterDosOnesOf4To39) {
  const DiskImage disk = formatted({NewDiskDos::kMasterdos, std::nullopt, 0, 39});
  // Byte 255 counts the tracks beyond the first four: 39 - 4 = 35.
  EXPECT_EQ(static_cast<unsigned char>(recordInSlot(disk, 1)[255]), 35);
  const Directory directory = readDirectory(disk);
  EXPECT_EQ(directory.dos.directoryTracks, 39);
  // A track of 10 sectors holds 20 records. Two are lost because track 4 sector 1 belongs to file
  // data even when the directory runs past it: 780 - 2 = 778.
  EXPECT_EQ(directory.slots, 20 * 39 - 2);
  // Slot 81 is past the 80 of four tracks: on track 4, sector 2.
  const EditedDisk more = done(writeFile(withFiles(disk, 80), code("MORE", "x")));
  EXPECT_EQ(more.slot, 81);
  EXPECT_EQ(sectorData(more.disk, {4, 2}).substr(1, 4), "MORE");
  const std::vector<std::pair<DiskFormat, Reason>> cases = {
      {{NewDiskDos::kMasterdos, std::nullopt, 0, 3}, Reason::kDirectoryTracksOutOfRange},
      {{NewDiskDos::kMasterdos, std::nullopt, 0, 40}, Reason::kDirectoryTracksOutOfRange},
      {{NewDiskDos::kSamdos, std::nullopt, 0, 5}, Reason::kDirectoryTracksNeedMasterDos},
  };
  for (const auto& [format, reason] : cases) {
    auto result = formatDisk(format);
    ASSERT_TRUE(std::holds_alternative<EditRefusal>(result)) << format.directoryTracks;
    EXPECT_EQ(std::get<EditRefusal>(result).reason, reason);
  }
}

// ---- Bringing an erased file back

TEST(DiskEdit, UndeletingTellsTheTypeFromTheFirstSectorsHeader) {
  // Erasing zeroes byte 0 of the record, which held the type together with the hidden bit. The
  // type is still in the first of the 9 header bytes that begin the file's data at 4/1, but
  // nothing there tells that the file was hidden.
  NewFile screen = code("PIC", std::string(6953, 's'));
  screen.type = layout::type::kScreen;
  screen.screenMode = 1;
  screen.hidden = true;
  DiskImage disk = done(writeFile(formatted(), screen)).disk;
  disk = done(eraseFile(disk, "PIC")).disk;
  const EditedDisk back = done(undeleteFile(disk, 1));
  EXPECT_EQ(recordInSlot(back.disk, 1)[0], 20) << "the type alone: hidden went with the erase";
  expectNoProblems(analyseDisk(back.disk));

  // A header that names no type needs the type given.
  ByteString first = sectorData(disk, {4, 1});
  // Overwrites the type in the data header, the only place left that tells it. The image changed
  // here still has the file erased, because the successful undelete above returned a disk of its
  // own.
  first[0] = 14;
  disk.setSector({4, 1}, first, SectorState::kPresent);
  EditRefusal refusal = refusalOf(undeleteFile(disk, 1));
  EXPECT_EQ(refusal.reason, Reason::kTypeNotTold);
  EXPECT_EQ(refusalMessage(refusal),
            "the type of PIC (slot 1) cannot be told from its first sector, whose header says "
            "type 14: give --type");
  // A type given by the caller stands in for the unreadable one. Types 15 and 0 are refused even
  // when given, and slot 2 has no erased record to bring back.
  EXPECT_EQ(done(undeleteFile(disk, 1, layout::type::kScreen)).slot, 1);
  EXPECT_EQ(refusalOf(undeleteFile(disk, 1, 15)).reason, Reason::kUnknownType);
  EXPECT_EQ(refusalOf(undeleteFile(disk, 1, 0)).reason, Reason::kUnknownType);
  EXPECT_EQ(refusalOf(undeleteFile(disk, 2)).reason, Reason::kNotErased);
}

TEST(DiskEdit, AnUndeletedFileMustLoadWholeAndStandWhereTheDosLooks) {
  // 1,000 bytes and the 9-byte header are 1,009, which need two sectors of 510.
  DiskImage disk = done(writeFile(formatted(), code("A", patterned(1000)))).disk;  // 4/1, 4/2
  disk = done(eraseFile(disk, "A")).disk;
  // Its second sector's link since pointed off the disk, by a file that
  // came and went.
  DiskImage broken = disk;
  // These are the bytes of the first sector, where the link to the second is kept. Tracks are
  // numbered 0-79 and 128-207, so 90 lies in the gap and the chain cannot be followed.
  ByteString second = sectorData(broken, {4, 1});
  second[510] = 90;
  broken.setSector({4, 1}, second, SectorState::kPresent);
  const EditRefusal refusal = refusalOf(undeleteFile(broken, 1));
  EXPECT_EQ(refusal.reason, Reason::kUndeletedDamaged);
  EXPECT_TRUE(refusalMessage(refusal).starts_with("cannot bring back A whole: link-off-disk: "))
      << refusalMessage(refusal);

  // A record after the one that ends the directory is one the DOS never
  // reads.
  DiskImage after = disk;
  ByteString slots(after.sector({0, 1}).bytes);
  // The erased record is copied to slot 2 and slot 1 is filled with zeros, which ends the
  // directory. An erased record still has its name and the rest of its bytes, and that is what
  // sets it apart from a slot never used.
  slots.replace(256, 256, recordInSlot(disk, 1));
  slots.replace(0, 256, std::string(256, '\0'));
  after.setSector({0, 1}, slots, SectorState::kPresent);
  EXPECT_EQ(refusalOf(undeleteFile(after, 2)).reason, Reason::kAfterDirectoryEnd);
}

// ---- The label

TEST(DiskEdit, ALabelIsSetOnlyWhereItReadsBack) {
  // The room differs by DOS: 10 bytes on MasterDOS and 16 on BDOS, and a label that fills the room
  // exactly must be accepted on each.
  const DiskImage master = masterDos(4, "OLD");
  EXPECT_EQ(readDirectory(done(setLabel(master, ByteString("TEN BYTES!"))).disk).dos.label,
            "TEN BYTES!");
  EXPECT_EQ(readDirectory(done(setLabel(bdos(), ByteString("SIXTEEN BYTES OK"))).disk).dos.label,
            "SIXTEEN BYTES OK");
  // Covers the rules that hold on one DOS alone as well as the lengths one byte past each limit.
  // Blanks are refused here, although formatDisk takes a blank label to mean none.
  const std::vector<std::tuple<DiskImage, ByteString, Reason>> cases = {
      {master, "ELEVEN BYTE", Reason::kLabelTooLong},
      {bdos(), "SEVENTEEN BYTES!!", Reason::kLabelTooLong},
      {master, "*A", Reason::kUnreadableLabel},
      {master, "\xFF", Reason::kLabelByteTooHigh},
      {bdos(), std::string("\0A", 2), Reason::kBdosLabelStartsWithZero},
      {master, "  ", Reason::kBlankLabel},
      {formatted(), "A", Reason::kNoLabelOnSamdos},
  };
  for (const auto& [disk, label, reason] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(refusalOf(setLabel(disk, label)).reason, reason);
  }
  DiskImage lost = master;
  // With the sector of slot 0 gone there is nowhere to read or store a label, so even a call that
  // passes no label is refused.
  lost.setSector({0, 1}, "", SectorState::kMissing);
  EXPECT_EQ(refusalOf(setLabel(lost, std::nullopt)).reason, Reason::kDirectoryUnreadable);
}

// ---- Records, byte by byte

TEST(DiskEdit, ACodeRecordAndChainHoldWhatADosSaves) {
  // Every optional field of a CODE file is set, so that one comparison of 256 bytes covers them
  // all and also shows that the bytes between them stay zero.
  NewFile file = code("GAME", patterned(1000));
  file.start = 32768;
  file.exec = 40000;
  file.hidden = true;
  file.isProtected = true;
  file.mergeProtected = true;
  file.date = DateTime{2004, 9, 7, 12, 2};
  const EditedDisk edited = done(writeFile(formatted(), file));
  EXPECT_EQ(edited.slot, 1);

  // 9 + 1,000 bytes: 2 sectors, track 4 sectors 1 and 2.
  std::string expected(256, '\0');
  // The type is in the low five bits; 0x40 and 0x80 are added by the protected and hidden flags.
  expected[0] = static_cast<char>(19 + 0x40 + 0x80);
  expected.replace(1, 10, "GAME      ");
  // The sector count is stored high byte first, unlike the addresses and lengths further on, which
  // are low byte first.
  expected.replace(11, 2, bytes({0, 2}));
  expected.replace(13, 2, bytes({4, 1}));
  // The map has one bit for each data sector counted from track 4 sector 1, lowest bit first, so
  // sectors 4/1 and 4/2 give 1 + 2 = 3.
  expected[15] = 0x03;  // map bits 0 and 1
  // Length 1,000 = 0x3E8; start 32,768: RAM page 1, offset 0x8000.
  const std::string header = bytes({0x13, 0xE8, 0x03, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x01});
  // The record keeps a copy of the 9 bytes that also start the file's data, and the two must
  // agree.
  expected.replace(211, 9, header);
  expected[220] = 0x20 | 0x02;
  expected.replace(232, 4, bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  // The same start and length as in the header, but with the page count in front: page 1 with
  // offset 0x8000, then 0 pages and 0x03E8 bytes.
  expected.replace(236, 3, bytes({0x01, 0x00, 0x80}));
  expected.replace(239, 3, bytes({0x00, 0xE8, 0x03}));
  // 40,000 = block 2, 7,232 into it: offset 0x8000 + 7,232 = 0x9C40.
  expected.replace(242, 3, bytes({0x02, 0x40, 0x9C}));
  // Day, month, year, hour and minute. The year is stored as two digits, 2004 as 4.
  expected.replace(245, 5, bytes({7, 9, 4, 12, 2}));
  EXPECT_EQ(recordInSlot(edited.disk, 1), expected);

  // Header and body form one stream that is cut into pieces of 510 bytes. Each piece is followed
  // by the track and sector of the next one.
  const std::string data = header + file.body;
  EXPECT_EQ(sectorData(edited.disk, {4, 1}), data.substr(0, 510) + bytes({4, 2}));
  // The last sector holds the remaining 1,009 - 510 = 499 bytes and 11 zeros, and its link of 0, 0
  // ends the chain.
  EXPECT_EQ(sectorData(edited.disk, {4, 2}),
            data.substr(510) + std::string(1020 - data.size(), '\0') + bytes({0, 0}));
  // The sector after the chain must be untouched, which shows that nothing is written beyond the
  // file's end.
  EXPECT_EQ(sectorData(edited.disk, {4, 3}), std::string(512, '\0'));
}

// An address is split into a 16,384-byte page and an offset that has 0x8000 added. A start is
// stored with its page one lower than its block, while an execution address keeps the block
// number: 32,768 is page 1 as a start but page 2 as an exec.
TEST(DiskEdit, AddressesAndLengthsGoInPageForm) {
  struct Case {
    long start;
    long length;
    std::optional<long> exec;
    std::string startBytes, lengthBytes, execBytes;  // record 236-238, 239-241, 242-244
  };
  // The cases sit at the bounds. The highest start, 540,671, is the last byte of block 32 and so
  // gives page 0x1F with offset 0xBFFF. A length of 16,384 gives one page and a remainder of 0,
  // and 507,904 gives 31 pages. An exec that is not set is three bytes of 0xFF.
  const std::vector<Case> cases = {
      // The header 13 10 27 09 80 FF FF 00 1D: 10,000 bytes at 30 x 16384 + 9.
      {491'529, 10'000, std::nullopt, bytes({0x1D, 0x09, 0x80}), bytes({0x00, 0x10, 0x27}),
       bytes({0xFF, 0xFF, 0xFF})},
      {16'384, 16'384, 0, bytes({0x00, 0x00, 0x80}), bytes({0x01, 0x00, 0x00}),
       bytes({0x00, 0x00, 0x80})},
      {32'768, 0, 32'768, bytes({0x01, 0x00, 0x80}), bytes({0x00, 0x00, 0x00}),
       bytes({0x02, 0x00, 0x80})},
      {540'671, 1, 524'287, bytes({0x1F, 0xFF, 0xBF}), bytes({0x00, 0x01, 0x00}),
       bytes({0x1F, 0xFF, 0xBF})},
      {32'768, 507'904, std::nullopt, bytes({0x01, 0x00, 0x80}), bytes({0x1F, 0x00, 0x00}),
       bytes({0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    NewFile file = code("ADDRESSES", std::string(static_cast<std::size_t>(c.length), 'a'));
    file.start = c.start;
    file.exec = c.exec;
    const EditedDisk edited = done(writeFile(formatted(), file));
    // The first file on an empty disk takes slot 1 and starts at 4/1, so both places can be read
    // without following the directory.
    const std::string record = recordInSlot(edited.disk, 1);
    EXPECT_EQ(record.substr(236, 3), c.startBytes);
    EXPECT_EQ(record.substr(239, 3), c.lengthBytes);
    EXPECT_EQ(record.substr(242, 3), c.execBytes);
    // The header: type, length mod 16384, start offset, FF FF, pages, start page.
    const std::string header = bytes({0x13}) + c.lengthBytes.substr(1, 2) +
                               c.startBytes.substr(1, 2) + bytes({0xFF, 0xFF}) +
                               c.lengthBytes.substr(0, 1) + c.startBytes.substr(0, 1);
    EXPECT_EQ(record.substr(211, 9), header);
    EXPECT_EQ(sectorData(edited.disk, {4, 1}).substr(0, 9), header);
    // Decoding has to undo the page form exactly, including the difference between start and exec
    // and the value that stands for no exec.
    const FileRecord decoded = decodeRecord(1, record);
    EXPECT_EQ(decoded.start, c.start);
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(decoded.exec, c.exec);
  }
}

// A program saved with no variables: its lines and 0xFF, the 92 bytes of
// the numeric variables area, a gap of 512 zeros.
std::string programWithNoVariables(std::string_view lines) {
  // The 0xFF that ends the lines counts as part of the program, so the first area is one byte
  // longer than `lines`. Tests that compute area bounds rely on that and on the fixed 92 and 512
  // bytes that follow.
  std::string body(lines);
  body += '\xFF';
  body += std::string(46, '\xFF');
  body += bytes({0x19, 0x00, 0x03, 0x00, 0xff, 0xff, 0x02, 0x08, 0x00, 0x6f, 0x73, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0xff, 0x72, 0x67, 0x00, 0x00, 0xc0,
                 0x00, 0x00, 0x02, 0x08, 0x00, 0x6f, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x02, 0xff, 0xff, 0x72, 0x67, 0x00, 0x00, 0x00, 0x01, 0x00});
  body += std::string(512, '\0');
  return body;
}

// Checks the record of a BASIC program with and without an auto-RUN line, then reads the same
// fields back through the report.
TEST(DiskEdit, ABasicRecordHoldsItsAreasStartAndAutorun) {
  // 10 REM hi: line 10, 4 bytes of text.
  const std::string lines = bytes({0x00, 0x0A, 0x04, 0x00, 0xB7, 'h', 'i', 0x0D});
  NewFile file;
  file.type = layout::type::kBasic;
  file.name = "PROG";
  file.body = programWithNoVariables(lines);
  // The three values are the ends of consecutive areas, measured from the start of the body: 8
  // bytes of lines and the end marker give 9, then 9 + 92 = 101 and 101 + 512 = 613.
  const long t1 = 9, t2 = t1 + 92, t3 = t2 + 512;
  // Stops early if the sample body and the areas drift apart, because the literal bytes below
  // would then be wrong for a reason unrelated to the editor.
  ASSERT_EQ(static_cast<long>(file.body.size()), t3);
  file.basicAreas = NewFile::BasicAreas{t1, t2, t3};
  for (const std::optional<long> autorun : {std::optional<long>{10}, std::optional<long>{}}) {
    file.autorun = autorun;
    const EditedDisk edited = done(writeFile(formatted(), file));
    const std::string record = recordInSlot(edited.disk, 1);
    EXPECT_EQ(record[0], 16);
    // Page, then the offset with bit 15 set: 613 = 0x265.
    EXPECT_EQ(record.substr(221, 9), bytes({0x00, 0x09, 0x80, 0x00, 0x65, 0x80, 0x00, 0x65, 0x82}));
    // BASIC programs get this start without being given one: 23,765 - 16,384 = 7,381 = 0x1CD5, so
    // page 0 with offset 0x8000 + 0x1CD5.
    EXPECT_EQ(record.substr(236, 3), bytes({0x00, 0xD5, 0x9C}));  // 23,765
    // The three bytes that hold a CODE file's exec address carry the line number here: a zero,
    // then 10 low byte first. Three bytes of 0xFF mean no auto-RUN.
    EXPECT_EQ(record.substr(242, 3),
              autorun ? bytes({0x00, 0x0A, 0x00}) : bytes({0xFF, 0xFF, 0xFF}));
    // A first date byte of 0xFF stands for no date, and the rest of the record must be zero.
    EXPECT_EQ(record[245], '\xFF');  // no date
    EXPECT_EQ(record.substr(246, 10), std::string(10, '\0'));

    const DiskReport report = analyseDisk(edited.disk);
    expectNoProblems(report);
    const FileRecord& read = report.files.at(0).record;
    EXPECT_EQ(read.start, 23'765);
    EXPECT_EQ(read.autorun, autorun);
    EXPECT_EQ(read.programLength, t1);
    EXPECT_EQ(read.numericVariablesEnd, t2);
    EXPECT_EQ(read.gapEnd, t3);
    EXPECT_EQ(report.files.at(0).body(), file.body);
  }
}

TEST(DiskEdit, TypeFieldsOfScreensAndArraysAreInTheirRecords) {
  NewFile screen;
  screen.type = layout::type::kScreen;
  screen.name = "PICTURE";
  screen.screenMode = 4;
  // The shortest body the mode allows, so that the file is accepted without depending on a figure
  // written here.
  screen.body = std::string(screen_format::minimumBodySize(4), '\x11');
  NewFile numbers;
  numbers.type = layout::type::kNumericArray;
  numbers.name = "NUMBERS";
  numbers.arrayName = "scores";
  numbers.body = "numeric array";
  // Copied from the numeric array, so it has the same body; the last check of this test expects
  // those bytes from slot 3.
  NewFile strings = numbers;
  strings.type = layout::type::kStringArray;
  strings.name = "STRINGS";
  strings.arrayName = "n$";

  DiskImage disk = formatted();
  for (const NewFile& file : {screen, numbers, strings}) disk = done(writeFile(disk, file)).disk;
  // The bytes from 221 mean different things by type. BASIC keeps its area ends here, a screen its
  // mode counted from 0, and an array its name.
  EXPECT_EQ(recordInSlot(disk, 1)[221], 3);  // mode - 1
  // One byte with the length of the name and a flag for the kind of array, 0x20 for numbers or
  // 0x40 for strings, then the name padded with zeros to ten bytes.
  EXPECT_EQ(recordInSlot(disk, 2).substr(221, 11),
            bytes({6 | 0x20}) + "scores" + std::string(4, '\0'));
  EXPECT_EQ(recordInSlot(disk, 3).substr(221, 11), bytes({2 | 0x40}) + "n$" + std::string(8, '\0'));
  const DiskReport report = analyseDisk(disk);
  expectNoProblems(report);
  EXPECT_EQ(fileInSlot(report, 1).record.screenMode, 4);
  EXPECT_EQ(fileInSlot(report, 2).record.arrayName, "scores");
  EXPECT_EQ(fileInSlot(report, 3).record.arrayName, "n$");
  EXPECT_EQ(fileInSlot(report, 3).body(), "numeric array");
}

// ---- Reading back

TEST(DiskEdit, FilesWrittenReadBackWholeOnEveryDos) {
  // Functions rather than finished images, so each disk is made inside its own trace and a failure
  // in making it is reported under its name.
  const std::vector<std::pair<const char*, std::function<DiskImage()>>> disks = {
      {"samdos", [] { return formatted(); }},
      {"masterdos", [] { return masterDos(4, "LABELLED"); }},
      {"masterdos, 6 tracks", [] { return masterDos(6); }},
      {"bdos", [] { return bdos(); }},
  };
  std::vector<NewFile> files;
  // Sizes about the sector bounds: 9 + 501 bytes fill one sector exactly.
  for (std::size_t length : {0, 1, 501, 502, 1011, 1012, 100'000}) {
    // The 9 header bytes shift the bounds: 501 makes 510 and fits one sector, 502 needs two, 1,011
    // makes 1,020 and fits two, 1,012 needs three. The empty file still takes one sector for its
    // header.
    NewFile file = code("C" + std::to_string(length), patterned(length, static_cast<int>(length)));
    file.exec = 32768;
    // The last minute of the latest year a record can hold; the screen further down is dated at
    // the first minute of the earliest.
    file.date = DateTime{2079, 12, 31, 23, 59};
    files.push_back(file);
  }
  NewFile screen;
  screen.type = layout::type::kScreen;
  screen.name = "SCREEN";
  screen.screenMode = 1;
  screen.body = patterned(screen_format::minimumBodySize(1), 3);
  screen.date = DateTime{1980, 1, 1, 0, 0};
  files.push_back(screen);
  NewFile driver = code("DRIVER", "driver");
  driver.type = layout::type::kDriverApp;
  files.push_back(driver);

  for (const auto& [name, make] : disks) {
    SCOPED_TRACE(name);
    const DiskImage empty = make();
    // Noted before any file is written, because the first file's record shares its 256 bytes with
    // the marks that tell the DOS, the label and the number of directory tracks.
    const DosInfo before = readDirectory(empty).dos;
    DiskImage disk = empty;
    for (const NewFile& file : files) disk = done(writeFile(disk, file)).disk;
    const DiskReport report = analyseDisk(disk);
    expectNoProblems(report);
    // Writing a record into slot 1 must leave these marks as they were. If they were overwritten,
    // the disk would be read as another DOS or with a shorter directory, and files in later slots
    // could be lost.
    EXPECT_EQ(report.directory.dos.dos, before.dos);
    EXPECT_EQ(report.directory.dos.label, before.label);
    EXPECT_EQ(report.directory.dos.directoryTracks, before.directoryTracks);
    ASSERT_EQ(report.files.size(), files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
      const FileReport& read = report.files[k];
      const NewFile& file = files[k];
      SCOPED_TRACE(file.name);
      EXPECT_EQ(read.record.slot, static_cast<int>(k) + 1);
      EXPECT_EQ(read.record.type, file.type);
      // The name read back is padded to ten bytes, so only its first part is compared.
      EXPECT_EQ(read.record.name.substr(0, file.name.size()), file.name);
      EXPECT_EQ(read.body(), file.body);
      // SAVE SCREEN$ puts a screen at page 30; everything else loads at 32768.
      EXPECT_EQ(read.record.start, file.type == layout::type::kScreen ? 507'904 : 32768);
      EXPECT_EQ(read.record.exec, file.exec);
      EXPECT_EQ(read.record.date.has_value(), file.date.has_value());
      if (file.date) {
        EXPECT_EQ(read.record.date->year, file.date->year);
        EXPECT_EQ(read.record.date->minute, file.date->minute);
      }
      // Rounds up to whole sectors: for a body of 501 bytes (9 + 501 + 509) / 510 is 1, and for
      // 502 it is 2.
      EXPECT_EQ(read.record.sectors, static_cast<int>((9 + file.body.size() + 509) / 510));
    }
  }
}

// ---- Allocation

TEST(DiskEdit, AnErasedSlotAndItsSectorsAreTakenFirstInMapOrder) {
  // B leaves a hole of three sectors between A and C. A file of four sectors must fill it and then
  // go on past C, which shows that a chain need not be contiguous.
  DiskImage disk = formatted();
  disk = done(writeFile(disk, code("A", patterned(1000)))).disk;  // 2 sectors: 4/1, 4/2
  disk = done(writeFile(disk, code("B", patterned(1020)))).disk;  // 3: 4/3-4/5
  disk = done(writeFile(disk, code("C", "c"))).disk;              // 1: 4/6
  disk = done(eraseFile(disk, "B")).disk;
  // D needs 4 sectors: B's three, then the first after C.
  const EditedDisk edited = done(writeFile(disk, code("D", patterned(1600, 1))));
  EXPECT_EQ(edited.slot, 2);
  const DiskReport report = analyseDisk(edited.disk);
  expectNoProblems(report);
  // 4/6 is skipped because C holds it. The 1,609 bytes of D need four sectors.
  const std::vector<SectorAddress> expected = {{4, 3}, {4, 4}, {4, 5}, {4, 7}};
  EXPECT_EQ(fileInSlot(report, 2).chain, expected);
  EXPECT_EQ(fileInSlot(report, 2).body(), patterned(1600, 1));
}

TEST(DiskEdit, AHoleLeftByAnErasedFileIsFilledBeforeSectorsAfterTheLast) {
  DiskImage disk = formatted();
  // The files take 4/1-4/2, 4/3-4/4, 4/5-4/6 and 4/7-4/8 in turn, so erasing A and C opens two
  // holes with live files between them.
  for (const char* name : {"A", "B", "C", "D"}) {
    disk = done(writeFile(disk, code(name, patterned(1000)))).disk;  // 2 sectors each
  }
  disk = done(eraseFile(disk, "A")).disk;  // 4/1-4/2 free
  disk = done(eraseFile(disk, "C")).disk;  // 4/5-4/6 free
  // Two slots are free; E takes the first, and 5 sectors in map order.
  const EditedDisk edited = done(writeFile(disk, code("E", patterned(2500))));
  EXPECT_EQ(edited.slot, 1);
  const DiskReport report = analyseDisk(edited.disk);
  expectNoProblems(report);
  // 2,509 bytes need five sectors: two from the hole of A, two from that of C, and 4/9 as the
  // first after D.
  const std::vector<SectorAddress> expected = {{4, 1}, {4, 2}, {4, 5}, {4, 6}, {4, 9}};
  EXPECT_EQ(fileInSlot(report, 1).chain, expected);
  // C's record is still there, erased, and F goes into it.
  EXPECT_TRUE(fileInSlot(report, 3).record.erased);
  EXPECT_EQ(done(writeFile(edited.disk, code("F", "f"))).slot, 3);
}

TEST(DiskEdit, SideOneFollowsTrackSeventyNineAndTheDiskFillsToItsLastSector) {
  // 9 + 507,904 bytes: 996 sectors; 564 of the 1,560 are left.
  DiskImage disk = done(writeFile(formatted(), code("BIG", patterned(507'904)))).disk;
  // The report is kept in a variable because `chain` below is a reference into it.
  const DiskReport first = analyseDisk(disk);
  const std::vector<SectorAddress>& chain = fileInSlot(first, 1).chain;
  ASSERT_EQ(chain.size(), 996u);
  // Side 0 has 76 data tracks, 4 to 79, and so 760 sectors: index 759 is its last and 760 the
  // first of side 1, whose tracks are numbered from 128. Index 995 is 235 sectors into side 1,
  // which is track 23, sector 6.
  EXPECT_EQ(chain[759], (SectorAddress{79, 10}));
  EXPECT_EQ(chain[760], (SectorAddress{128, 1}));
  EXPECT_EQ(chain[995], (SectorAddress{128 + 23, 6}));  // linear track 103

  // The largest body that fits in what is left: 564 sectors of 510 bytes, less the 9 of the
  // header. One byte more needs a 565th sector.
  const long fits = 564L * 510 - 9;
  EditRefusal refusal = refusalOf(writeFile(disk, code("REST", patterned(fits + 1))));
  EXPECT_EQ(refusal.reason, Reason::kNoRoom);
  // The refusal carries the name padded as on disk, while the message shows it without the blanks.
  EXPECT_EQ(refusal.name, "REST      ");
  EXPECT_EQ(refusal.freeSectors, 564);
  EXPECT_EQ(refusal.neededSectors, 565);
  EXPECT_EQ(refusalMessage(refusal), "no room for REST: it needs 565 sectors and 564 are free");

  disk = done(writeFile(disk, code("REST", patterned(fits, 2)))).disk;
  const DiskReport full = analyseDisk(disk);
  expectNoProblems(full);
  // 207 is 128 + 79, the last track of side 1, so no sector is left unused at the end of the disk.
  EXPECT_EQ(fileInSlot(full, 2).chain.back(), (SectorAddress{207, 10}));
  EXPECT_EQ(fileInSlot(full, 2).body(), patterned(fits, 2));

  // Even an empty body needs a sector for its header. This also checks the wording for one sector
  // and for none free.
  refusal = refusalOf(writeFile(disk, code("EMPTY", "")));
  EXPECT_EQ(refusal.freeSectors, 0);
  EXPECT_EQ(refusal.neededSectors, 1);
  EXPECT_EQ(refusalMessage(refusal), "no room for EMPTY: it needs 1 sector and none are free");
}

TEST(DiskEdit, MasterDosExtraDirectoryTracksAreNeverGivenToAFile) {
  // 6 directory tracks: 118 slots, the data after track 4 sector 1 from 6/1.
  DiskImage disk = masterDos(6);
  disk = done(writeFile(disk, code("FIRST", patterned(1200)))).disk;  // 3 sectors
  const DiskReport report = analyseDisk(disk);
  // 1,209 bytes need three sectors. The chain takes 4/1, then jumps over 4/2 to 5/10, which hold
  // directory records on this disk.
  const std::vector<SectorAddress> expected = {{4, 1}, {6, 1}, {6, 2}};
  EXPECT_EQ(fileInSlot(report, 1).chain, expected);

  // Slots 81 on lie past track 4 sector 1: slot 81 is the first record of 4/2.
  disk = withFiles(disk, 80);
  const EditedDisk edited = done(writeFile(disk, code("EIGHTY2", "x")));
  EXPECT_EQ(edited.slot, 82);
  // FIRST has slot 1, so F0 is in slot 2 and F79 in slot 81. The next check reads the same record
  // directly from the sector it must be in, without help from slotPlace.
  EXPECT_EQ(recordInSlot(edited.disk, 81).substr(1, 3), "F79");
  EXPECT_EQ(sectorData(edited.disk, {4, 2}).substr(1, 3), "F79");
  const DiskReport all = analyseDisk(edited.disk);
  expectNoProblems(all);
  EXPECT_EQ(all.files.size(), 82u);
  for (const FileReport& file : all.files) {
    for (SectorAddress a : file.chain) {
      // The only sector below track 6 that a file may own is 4/1. Any other would be overwritten
      // by, or would overwrite, a directory record.
      EXPECT_FALSE(a.track < 6 && !(a == SectorAddress{4, 1})) << a.track << "/" << a.sector;
    }
  }
}

TEST(DiskEdit, EightyFilesFillASamdosDirectoryAndTheNextIsRefused) {
  // Four tracks of 20 records give 80 slots. One sector per file leaves most of the 1,560 data
  // sectors free, so the refusal below can only come from the directory.
  const DiskImage disk = withFiles(formatted(), 80);
  const DiskReport report = analyseDisk(disk);
  expectNoProblems(report);
  ASSERT_EQ(report.files.size(), 80u);
  EXPECT_EQ(report.files.back().record.name, "F79       ");
  // The 80th data sector: eight tracks from track 4 on, so the last sector of track 11.
  EXPECT_EQ(report.files.back().chain, (std::vector<SectorAddress>{{11, 10}}));

  const EditRefusal refusal = refusalOf(writeFile(disk, code("ONE MORE", "x")));
  EXPECT_EQ(refusal.reason, Reason::kNoFreeSlot);
  EXPECT_EQ(refusal.name, "ONE MORE  ");
  EXPECT_EQ(refusal.limit, 80);
  EXPECT_EQ(refusalMessage(refusal),
            "no free slot for ONE MORE: all 80 slots of the directory are used");
}

// A chain sector the map forgets is a warning; it is still never handed out.
TEST(DiskEdit, ASectorOnlyAChainNamesStaysTheFilesOwn) {
  DiskImage disk = done(writeFile(formatted(), code("A", patterned(1000)))).disk;
  ByteString slotOne(disk.sector({0, 1}).bytes);
  // Only the map is changed. The link in 4/1 still names 4/2, and the record's count still says
  // two sectors.
  slotOne[15] = 0x01;  // the map keeps 4/1 and forgets 4/2
  disk.setSector({0, 1}, slotOne, SectorState::kPresent);
  // Fixes the starting point: the disk must have a warning but no damage, since a damaged disk
  // would be refused and the allocation never tried.
  ASSERT_FALSE(analyseDisk(disk).damaged());
  ASSERT_TRUE(analyseDisk(disk).hasWarnings());

  const DiskReport report = analyseDisk(done(writeFile(disk, code("B", "b"))).disk);
  EXPECT_FALSE(report.damaged());
  // B gets 4/3 and not 4/2, so a sector counts as free only when neither a map nor a chain names
  // it.
  EXPECT_EQ(fileInSlot(report, 2).chain, (std::vector<SectorAddress>{{4, 3}}));
}

// What is written where the image holds no whole sector could not be read
// back: a sector missing, short or with a CRC error is passed over.
TEST(DiskEdit, ASectorTheImageDoesNotHoldWholeIsNeverGiven) {
  DiskImage disk = formatted();
  // Three ways in which an image can lack a whole sector, placed right after the first data sector
  // so that the next file runs into them at once.
  disk.setSector({4, 2}, "", SectorState::kMissing);
  disk.setSector({4, 3}, std::string(100, 'x'), SectorState::kShort);
  disk.setSector({4, 4}, std::string(512, '\0'), SectorState::kCrcError);
  const DiskReport report = analyseDisk(done(writeFile(disk, code("A", patterned(1000)))).disk);
  EXPECT_EQ(fileInSlot(report, 1).chain, (std::vector<SectorAddress>{{4, 1}, {4, 5}}));
  // Of 1,560 data sectors the file uses 2, and the 3 that cannot be used are not counted as free
  // either.
  EXPECT_EQ(report.freeSectors, 1560 - 2 - 3);
}

// ---- Names, replacing, erasing

TEST(DiskEdit, ANameTakenIsRefusedUnlessReplacedInTheSameNewDisk) {
  // A takes 4/1 to 4/3 and B takes 4/4, which the checks on slots and chains below rely on.
  DiskImage disk = formatted();
  disk = done(writeFile(disk, code("A", patterned(1200)))).disk;  // 3 sectors
  disk = done(writeFile(disk, code("B", "b"))).disk;

  // Trailing blanks are padding; case is part of the name.
  for (const char* same : {"A", "A         "}) {
    const EditRefusal refusal = refusalOf(writeFile(disk, code(same, "new")));
    EXPECT_EQ(refusal.reason, Reason::kNameTaken);
    EXPECT_EQ(refusal.name, "A         ");
    EXPECT_EQ(refusal.slot, 1);
    EXPECT_EQ(refusalMessage(refusal), "there is a file A already (slot 1)");
  }
  EXPECT_EQ(done(writeFile(disk, code("a", "new"))).slot, 3);

  // Replaced: A is erased first, so its slot and first sector are reused.
  const EditedDisk replaced = done(writeFile(disk, code("A", "new"), {.replace = true}));
  // The new body fits one sector, so the file returns to slot 1 and 4/1, and the other two sectors
  // of the old A become free.
  EXPECT_EQ(replaced.slot, 1);
  const DiskReport report = analyseDisk(replaced.disk);
  expectNoProblems(report);
  EXPECT_EQ(fileInSlot(report, 1).body(), "new");
  EXPECT_EQ(fileInSlot(report, 1).chain, (std::vector<SectorAddress>{{4, 1}}));
  EXPECT_EQ(fileInSlot(report, 2).body(), "b");

  // A replacement that does not fit even in the old file's room is refused
  // with the old file's sectors counted free, and the old file stays.
  DiskImage nearlyFull = done(writeFile(disk, code("FILL1", patterned(507'904)))).disk;
  // Fills the disk to the last sector: 3 for A, 1 for B, 996 for FILL1 and 560 for FILL2 make
  // 1,560.
  nearlyFull = done(writeFile(nearlyFull, code("FILL2", patterned(560L * 510 - 9)))).disk;
  const EditRefusal refusal =
      refusalOf(writeFile(nearlyFull, code("A", patterned(3 * 510)), {.replace = true}));
  // 1,530 bytes and the header need four sectors, and only the three of the old A could be
  // released.
  EXPECT_EQ(refusal.reason, Reason::kNoRoom);
  EXPECT_EQ(refusal.freeSectors, 3);
  EXPECT_EQ(refusal.neededSectors, 4);
  // The erase that comes first in a replacement is done on the new disk, so after a refusal the
  // caller's image still has the old file.
  EXPECT_EQ(fileInSlot(analyseDisk(nearlyFull), 1).body(), patterned(1200));
}

TEST(DiskEdit, ErasingKeepsTheRecordAndFreesItsSlotAndSectors) {
  DiskImage disk = formatted();
  disk = done(writeFile(disk, code("KEEP", "k"))).disk;
  disk = done(writeFile(disk, code("GONE", patterned(700)))).disk;
  const std::string before = recordInSlot(disk, 2);

  const EditedDisk erased = done(eraseFile(disk, "GONE"));
  EXPECT_EQ(erased.slot, 2);
  const std::string after = recordInSlot(erased.disk, 2);
  // Clearing the type byte is the whole of an erase. Keeping the other 255 bytes is what lets
  // undeleteFile find the name, the chain and the length again.
  EXPECT_EQ(after[0], '\0');
  EXPECT_EQ(after.substr(1), before.substr(1));
  // Its sectors keep their bytes; only the record says they are free.
  EXPECT_EQ(erased.disk.mgtBytes().substr(512), disk.mgtBytes().substr(512));
  const DiskReport report = analyseDisk(erased.disk);
  expectNoProblems(report);
  EXPECT_TRUE(fileInSlot(report, 2).record.erased);

  // 609 bytes need two sectors, just as the 709 of GONE did, so both its slot and its sectors are
  // taken over.
  const EditedDisk again = done(writeFile(erased.disk, code("NEW", patterned(600))));
  EXPECT_EQ(again.slot, 2);
  EXPECT_EQ(fileInSlot(analyseDisk(again.disk), 2).chain,
            (std::vector<SectorAddress>{{4, 2}, {4, 3}}));

  // By slot too; a slot with no file, an erased one, a name not there.
  EXPECT_EQ(done(eraseFileInSlot(disk, 1)).slot, 1);
  // 0 and 81 lie outside the directory, 2 is erased and 3 was never used. All four give the same
  // reason and name the slot asked for.
  for (int slot : {0, 2, 3, 81}) {
    const EditRefusal refusal = refusalOf(eraseFileInSlot(erased.disk, slot));
    EXPECT_EQ(refusal.reason, Reason::kFileNotFound);
    EXPECT_EQ(refusal.slot, slot);
  }
  EditRefusal refusal = refusalOf(eraseFile(erased.disk, "GONE"));
  EXPECT_EQ(refusal.reason, Reason::kFileNotFound);
  EXPECT_EQ(refusal.name, "GONE      ");
  EXPECT_EQ(refusalMessage(refusal), "no file GONE");
  // A name that is too long gets its own reason instead of being reported as not found.
  EXPECT_EQ(refusalOf(eraseFile(disk, "ELEVEN CHAR")).reason, Reason::kNameTooLong);
}

TEST(DiskEdit, OnMasterDosOnlyNamesInOneDirectoryClash) {
  // Byte 254 of a MasterDOS record is the number of the directory the file is in. A name is taken
  // only if a file of the same directory has it.
  DiskImage disk = masterDos();
  // FILE in directory 3, put back from its record.
  NewFile inSubdirectory = code("FILE", "sub");
  // The record is made on a scratch disk and then changed, because a file written with writeFile
  // goes into the root.
  ByteString record = recordInSlot(done(writeFile(formatted(), inSubdirectory)).disk, 1);
  record[254] = 3;
  disk = done(restoreFile(disk, {record, "sub", std::nullopt, std::nullopt})).disk;
  // The root's FILE is another file; a second one in directory 3 is not.
  disk = done(writeFile(disk, code("FILE", "root"))).disk;
  // The slot in the refusal tells which FILE clashed: slot 1 for the one in directory 3, slot 2
  // for the one in the root.
  EXPECT_EQ(refusalOf(restoreFile(disk, {record, "sub", std::nullopt, std::nullopt})).slot, 1);
  EXPECT_EQ(refusalOf(writeFile(disk, code("FILE", "root"))).slot, 2);
}

// A Spectrum file keeps bytes of its own at 254: however they read, it is
// in the root, where a new file of its name clashes with it.
TEST(DiskEdit, ASpectrumFilesByte254PutsItInNoDirectory) {
  // F0 takes slot 1, so FILE is in slot 2 and its record starts at offset 256 of the sector
  // changed below.
  DiskImage disk = done(writeFile(withFiles(masterDos(), 1), code("FILE", "zx"))).disk;
  ByteString sector(disk.sector({0, 1}).bytes);
  sector[256] = 4;  // ZX CODE: its length at 210 and 212-213, as the header copy has it
  // The same value would put a SAM file in directory 3, as in the test before this one.
  sector[256 + 254] = 3;
  disk.setSector({0, 1}, sector, SectorState::kPresent);
  const DiskReport report = analyseDisk(disk);
  // Must hold first, since a damaged disk would be refused with another reason before the names
  // are compared.
  ASSERT_FALSE(report.damaged());
  EXPECT_FALSE(fileInSlot(report, 2).record.parentDirectory);
  const EditRefusal refusal = refusalOf(writeFile(disk, code("FILE", "sam")));
  EXPECT_EQ(refusal.reason, Reason::kNameTaken);
  EXPECT_EQ(refusal.slot, 2);
}

// Slot 0 of a MasterDOS disk holds its serial beside the first file's
// record; writing, replacing and putting back that record keep it.
TEST(DiskEdit, TheMasterDosSerialOutlivesTheRecordsOfSlotZero) {
  // The serial is in bytes 252-253 of slot 0, the same 256 bytes that recordInSlot returns for
  // slot 1.
  const auto serialOf = [](const DiskImage& disk) { return recordInSlot(disk, 1).substr(252, 2); };
  const std::string serial = bytes({0xEF, 0xBE});
  DiskImage disk = formatted({NewDiskDos::kMasterdos, ByteString("SERIAL"), 0xBEEF});
  disk = done(writeFile(disk, code("A", "a"))).disk;
  EXPECT_EQ(serialOf(disk), serial);
  EXPECT_EQ(readDirectory(disk).dos.serial, 0xBEEF);
  // A replacement erases and rewrites the record, so the serial has to survive both steps.
  disk = done(writeFile(disk, code("A", "again"), {.replace = true})).disk;
  EXPECT_EQ(serialOf(disk), serial);
  ByteString record = recordInSlot(disk, 1);
  // A record taken from another disk brings that disk's serial with it. Put into slot 1 it must
  // not replace the serial of the disk it goes to.
  record.replace(252, 2, bytes({0x11, 0x22}));  // another disk's serial
  disk = done(eraseFile(disk, "A")).disk;
  disk = done(restoreFile(disk, {record, "again", std::nullopt, 1})).disk;
  EXPECT_EQ(serialOf(disk), serial);
  // The label at 210-219 shares the record in the same way and is kept too.
  EXPECT_EQ(readDirectory(disk).dos.label, "SERIAL");
}

// ---- Damage

TEST(DiskEdit, ADamagedDiskIsGivenNoSectorButMayBeErasedFrom) {
  // Allocation depends on knowing which sectors are in use. A broken chain hides some of them, so
  // writing is refused while erasing, which takes no sector, is still allowed.
  DiskImage disk = formatted();
  disk = done(writeFile(disk, code("A", "a"))).disk;
  disk = done(writeFile(disk, code("B", patterned(1000)))).disk;  // 4/2, 4/3
  DiskImage damaged = disk;
  ByteString sector(damaged.sector({4, 2}).bytes);
  // Breaks the link in B's first sector. The undamaged `disk` is kept as the source of the record
  // for the restore and for the cases further down.
  sector[510] = 90;  // a link to no track of the disk
  damaged.setSector({4, 2}, sector, SectorState::kPresent);

  for (const EditResult& result :
       {writeFile(damaged, code("C", "c")),
        restoreFile(damaged, {recordInSlot(disk, 1), "a", std::nullopt, std::nullopt},
                    {.replace = true})}) {
    const EditRefusal refusal = refusalOf(result);
    EXPECT_EQ(refusal.reason, Reason::kDamagedDisk);
    // Checked with an assertion that stops the test, because the next line dereferences the
    // optional.
    ASSERT_TRUE(refusal.damage);
    EXPECT_EQ(refusal.damage->code, ProblemCode::kLinkOffDisk);
    EXPECT_EQ(refusal.damagedSlot, 2);
    EXPECT_TRUE(refusalMessage(refusal).starts_with(
        "the disk has damage, so its free space cannot be trusted: slot 2: link-off-disk: "));
  }

  // Erasing gives no sector away: the damaged file itself goes, and the
  // disk is whole again.
  EXPECT_EQ(done(eraseFile(damaged, "A")).slot, 1);
  // Slot 2 is the damaged file itself. Once it is erased its broken chain no longer counts, and
  // the slot can be given to C.
  const DiskImage mended = done(eraseFileInSlot(damaged, 2)).disk;
  EXPECT_FALSE(analyseDisk(mended).damaged());
  EXPECT_EQ(done(writeFile(mended, code("C", "c"))).slot, 2);

  // A directory sector lost from the container is damage of no one file.
  DiskImage lost = disk;
  // Track 1 is inside the directory, so records are lost and no single file can be named. That is
  // why the refusal has no slot.
  lost.setSector({1, 1}, "", SectorState::kMissing);
  const EditRefusal refusal = refusalOf(writeFile(lost, code("C", "c")));
  EXPECT_EQ(refusal.damage->code, ProblemCode::kDirectorySectorMissing);
  EXPECT_FALSE(refusal.damagedSlot);

  // One sector counted too few, as one real tool writes: a warning only.
  DiskImage warned = disk;
  ByteString slotOne(warned.sector({0, 1}).bytes);
  // Offset 256 starts slot 2, and byte 12 is the low half of its count. The chain itself is
  // intact, so the used sectors are still known and writing may go on.
  slotOne[256 + 12] = 1;  // B's count: 2 sectors, said to be 1
  warned.setSector({0, 1}, slotOne, SectorState::kPresent);
  ASSERT_TRUE(analyseDisk(warned).hasWarnings());
  EXPECT_EQ(done(writeFile(warned, code("C", "c"))).slot, 3);
}

// ---- Refusals of the file itself

TEST(DiskEdit, ABadFileIsRefusedWithTheFiguresAtFault) {
  // Turns any body into a BASIC file, with a valid name, so that the one field a case then spoils
  // is the only thing wrong with it.
  const auto basic = [](std::string body) {
    NewFile file = code("PROG", std::move(body));
    file.type = layout::type::kBasic;
    return file;
  };
  const auto screen = [](std::optional<int> mode, std::size_t length) {
    NewFile file = code("PIC", std::string(length, '\0'));
    file.type = layout::type::kScreen;
    file.screenMode = mode;
    return file;
  };
  // A well-formed program of one line, for the cases where something other than the body is at
  // fault.
  const std::string program = programWithNoVariables(bytes({0, 10, 2, 0, 0xB7, 0x0D}));
  // `given` and `limit` are the figures the refusal must report. Their meaning depends on the
  // reason: a length, an address or, where a field does not suit the file, the type number.
  struct Case {
    const char* what;
    std::function<NewFile()> file;
    Reason reason;
    long given, limit;
  };
  // Range cases use the first value outside each bound, so a comparison that is off by one shows
  // up as a file accepted or a wrong figure.
  const std::vector<Case> cases = {
      {"name too long", [] { return code("ELEVEN CHAR", "x"); }, Reason::kNameTooLong, 11, 10},
      {"blank name", [] { return code("   ", "x"); }, Reason::kUnusableName, 0, 0},
      {"name from byte 0", [] { return code(std::string("\0A", 2), "x"); }, Reason::kUnusableName,
       0, 0},
      {"ZX type",
       [] {
         NewFile f = code("ZX", "x");
         f.type = 4;
         return f;
       },
       Reason::kTypeNotWritable, 4, 0},
      {"DIR",
       [] {
         NewFile f = code("DIR", "");
         f.type = 21;
         return f;
       },
       Reason::kTypeNotWritable, 21, 0},
      {"exec on BASIC",
       [&] {
         NewFile f = basic(program);
         f.exec = 0;
         return f;
       },
       Reason::kFieldNotForType, 16, 0},
      {"autorun on CODE",
       [] {
         NewFile f = code("C", "x");
         f.autorun = 1;
         return f;
       },
       Reason::kFieldNotForType, 19, 0},
      {"body too long",
       [] {
         NewFile f = code("C", std::string(507'905, 'x'));
         // A low start is needed here: 16,384 + 507,905 still ends inside memory, so the length is
         // the only rule broken.
         f.start = 16384;
         return f;
       },
       Reason::kBodyTooLong, 507'905, 507'904},
      {"start too low",
       [] {
         NewFile f = code("C", "x");
         f.start = 16'383;
         return f;
       },
       Reason::kStartOutOfRange, 16'383, 16'384},
      {"start too high",
       [] {
         NewFile f = code("C", "");
         // The body is empty, yet a start at the very end of memory is refused: the highest
         // allowed is the last byte, 540,671.
         f.start = 540'672;
         return f;
       },
       Reason::kStartOutOfRange, 540'672, 540'671},
      {"end past memory",
       [] {
         NewFile f = code("C", "xx");
         // The start is allowed by itself, but two bytes from there end at 540,673, one past the
         // limit. An end of exactly 540,672 is accepted.
         f.start = 540'671;
         return f;
       },
       Reason::kEndOutOfRange, 540'673, 540'672},
      {"exec below 0",
       [] {
         NewFile f = code("C", "x");
         f.exec = -1;
         return f;
       },
       Reason::kExecOutOfRange, -1, 524'287},
      {"exec too high",
       [] {
         NewFile f = code("C", "x");
         f.exec = 524'288;
         return f;
       },
       Reason::kExecOutOfRange, 524'288, 524'287},
      {"autorun too high",
       [&] {
         NewFile f = basic(program);
         f.autorun = 65'280;
         return f;
       },
       Reason::kAutorunOutOfRange, 65'280, 65'279},
      {"no screen mode", [&] { return screen(std::nullopt, 30'000); }, Reason::kBadScreenMode, 0,
       0},
      {"screen mode 5", [&] { return screen(5, 30'000); }, Reason::kBadScreenMode, 5, 0},
      {"screen too short", [&] { return screen(2, 14'376); }, Reason::kScreenTooShort, 14'376,
       14'377},
      {"array name too long",
       [] {
         NewFile f = code("A", "x");
         f.type = 17;
         f.arrayName = "elevenbytes";
         return f;
       },
       Reason::kArrayNameTooLong, 11, 10},
      {"areas out of order",
       [&] {
         NewFile f = basic(program);
         // The second end lies before the first. The areas must not run backwards, and the figure
         // reported is the size of the body.
         f.basicAreas = NewFile::BasicAreas{7, 6, 8};
         return f;
       },
       Reason::kBadBasicAreas, static_cast<long>(program.size()), 0},
      {"areas past the body",
       [&] {
         // Here the order is right but the last end, 2, lies beyond a body of one byte.
         NewFile f = basic("\xFF");
         f.basicAreas = NewFile::BasicAreas{1, 1, 2};
         return f;
       },
       Reason::kBadBasicAreas, 1, 0},
      {"lines with no end",
       [&] {
         return basic(bytes({0, 10, 2, 0, 0xB7, 0x0D}));
       },
       Reason::kBasicStructure, 6, 6},
      {"date past 2079",
       [] {
         NewFile f = code("C", "x");
         f.date = DateTime{2080, 1, 1, 0, 0};
         return f;
       },
       Reason::kBadDate, 0, 0},
      {"no 13th month",
       [] {
         NewFile f = code("C", "x");
         f.date = DateTime{2000, 13, 1, 0, 0};
         return f;
       },
       Reason::kBadDate, 0, 0},
  };
  // Each file goes to a fresh, empty disk, so neither a lack of room nor a name already taken can
  // be the cause of a refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NewFile file = c.file();
    const EditRefusal refusal = refusalOf(writeFile(formatted(), file));
    EXPECT_EQ(refusal.reason, c.reason);
    EXPECT_EQ(refusal.given, c.given);
    EXPECT_EQ(refusal.limit, c.limit);
    EXPECT_FALSE(refusalMessage(refusal).empty());
  }
}

// Checks that a refusal carries the field, mode, areas or date at fault, and the exact text made
// from some of them.
TEST(DiskEdit, RefusalsOfAFileNameTheirFields) {
  NewFile file = code("C", "x");
  file.autorun = 1;
  EditRefusal refusal = refusalOf(writeFile(formatted(), file));
  EXPECT_EQ(refusal.field, RecordField::kAutorun);
  EXPECT_EQ(refusalMessage(refusal), "an auto-RUN line is for BASIC programs, not CODE");

  // The name comes back whole, neither cut nor padded to ten bytes, so that the message can show
  // what was asked for.
  refusal = refusalOf(writeFile(formatted(), code("TWELVE BYTES", "x")));
  EXPECT_EQ(refusal.name, "TWELVE BYTES");
  EXPECT_EQ(refusalMessage(refusal),
            "the name TWELVE BYTES is 12 bytes; a SAM name has at most 10");

  NewFile screen = code("PIC", std::string(100, '\0'));
  screen.type = layout::type::kScreen;
  screen.screenMode = 3;
  refusal = refusalOf(writeFile(formatted(), screen));
  EXPECT_EQ(refusal.mode, 3);
  EXPECT_EQ(refusalMessage(refusal),
            "a mode 3 SCREEN$ needs at least 24617 bytes; this one has 100");

  // One line of 6 bytes with nothing after it. The 0xFF that must follow the last line is missing,
  // and the refusal says so through its structure break.
  NewFile program = code("PROG", bytes({0, 10, 2, 0, 0xB7, 0x0D}));
  program.type = layout::type::kBasic;
  refusal = refusalOf(writeFile(formatted(), program));
  ASSERT_TRUE(refusal.basicBreak);
  EXPECT_EQ(refusal.basicBreak->kind, BasicStructureBreak::Kind::kNoEndMarker);

  // Adding the marker makes the program valid at 7 bytes. What is left wrong is the second area
  // end, 3, which lies before the first, 7.
  NewFile areas = program;
  areas.body += '\xFF';
  areas.basicAreas = NewFile::BasicAreas{7, 3, 7};
  refusal = refusalOf(writeFile(formatted(), areas));
  EXPECT_EQ(refusal.t1, 7);
  EXPECT_EQ(refusal.t2, 3);
  EXPECT_EQ(refusal.t3, 7);

  NewFile dated = code("C", "x");
  // One minute before the earliest date allowed, the counterpart to the case of 2080 in the test
  // above.
  dated.date = DateTime{1979, 12, 31, 23, 59};
  refusal = refusalOf(writeFile(formatted(), dated));
  EXPECT_EQ(refusal.date->year, 1979);
  EXPECT_EQ(refusalMessage(refusal),
            "1979-12-31 23:59 is no date a SAM disk can hold (the years 1980-2079)");
}

// ---- Putting back a record

TEST(DiskEdit, APutBackRecordKeepsEveryByteButItsChainsOwn) {
  // The file as it stood: slot 3 of a disk, sectors 4/5 on, odd bytes where
  // a real record may hold them, a compressed SAVE's bits in 220.
  DiskImage old = done(writeFile(formatted(), code("F0", patterned(1000)))).disk;
  // F0 and F1 take two sectors each, so GAME starts at 4/5 on this disk. On the disks it is put
  // back to it starts elsewhere, and its count, first sector and map have to be made anew.
  old = done(writeFile(old, code("F1", patterned(1000)))).disk;
  NewFile original = code("GAME", patterned(1500));
  original.exec = 40000;
  original.date = DateTime{1999, 5, 6, 7, 8};
  ByteString record = recordInSlot(done(writeFile(old, original)).disk, 3);
  record[0] = static_cast<char>(0x33);  // CODE with bit 5 of the type byte set
  record[220] = static_cast<char>(0x20 | 0x04 | 0x02);
  // With the header copy in the record blanked, the header of the data can only be built from the
  // start and length fields at 236-241.
  record.replace(211, 9, std::string(9, '\0'));
  // Values with no meaning for the test beyond being unusual: they show that such bytes are
  // carried over and not reset.
  record[230] = 0x5A;
  record[250] = 0x77;

  // In its old slot on a disk of two 1-sector files.
  EditedDisk put =
      done(restoreFile(withFiles(formatted(), 2), {record, original.body, std::nullopt, 3}));
  EXPECT_EQ(put.slot, 3);
  const std::string written = recordInSlot(put.disk, 3);
  EXPECT_EQ(written.substr(0, 11), record.substr(0, 11));
  EXPECT_EQ(written.substr(11, 4), bytes({0, 3, 4, 3}));  // 3 sectors from 4/3
  // Bits 2, 3 and 4 of the map: sectors 4/3 to 4/5, after the two files of one sector. Nothing of
  // the old map may remain, or sectors of the new disk would seem taken.
  EXPECT_EQ(written.substr(15, 195), bytes({0x1C}) + std::string(194, '\0'));
  EXPECT_EQ(written.substr(210, 10), record.substr(210, 10));
  EXPECT_EQ(written[220], 0x20 | 0x02);  // the compression bits cleared
  EXPECT_EQ(written.substr(221), record.substr(221));
  // The header made from the record's own fields, the plain type first.
  EXPECT_EQ(sectorData(put.disk, {4, 3}).substr(0, 9),
            bytes({0x33 & 0x1F}) + record.substr(240, 2) + record.substr(237, 2) +
                bytes({0xFF, 0xFF}) + record.substr(239, 1) + record.substr(236, 1));
  DiskReport report = analyseDisk(put.disk);
  // Only damage is ruled out here, not warnings, because the record has odd bytes on purpose.
  EXPECT_FALSE(report.damaged());
  EXPECT_EQ(fileInSlot(report, 3).body(), original.body);

  // The old slot taken, or one the DOS would not see after never-used
  // slots: the first free one. A header given goes in as it is.
  const std::string header = bytes({0x13, 0xDC, 0x05, 0x34, 0x92, 0x00, 0x00, 0x00, 0x01});
  // Three files fill slots 1 to 3, so the slot asked for is taken and the record goes to slot 4,
  // with its data from 4/4. This header differs from the record in its start and in the bytes
  // after it, and is still written unchanged.
  put = done(restoreFile(withFiles(formatted(), 3, "G"), {record, original.body, header, 3}));
  EXPECT_EQ(put.slot, 4);
  EXPECT_EQ(sectorData(put.disk, {4, 4}).substr(0, 9), header);
  EXPECT_EQ(fileInSlot(analyseDisk(put.disk), 4).body(), original.body);
  // With one file, slot 2 was never used and ends the directory. A record in slot 3 would not be
  // seen, so slot 2 is used instead.
  put = done(restoreFile(withFiles(formatted(), 1, "G"), {record, original.body, header, 3}));
  EXPECT_EQ(put.slot, 2);
  expectNoProblems(analyseDisk(put.disk));
}

TEST(DiskEdit, APutBackRecordKeepsTheDiskItsDos) {
  // Slot 0 of a MasterDOS disk: its label at 210-219, its serial.
  ByteString record = recordInSlot(done(writeFile(masterDos(4, "FROM"), code("A", "a"))).disk, 1);
  // Makes sure that the record really carries the other disk's label, as otherwise the test would
  // prove nothing.
  ASSERT_EQ(record.substr(210, 5), "FROM ");
  // Put back in slot 1 of a SAMDOS disk, it stays SAMDOS.
  EditedDisk put = done(restoreFile(formatted(), {record, "a", std::nullopt, 1}));
  EXPECT_EQ(put.slot, 1);
  // The record brings a MasterDOS label into the slot that tells the DOS. The disk must go on
  // reading as SAMDOS although, as the next line shows, bytes 211-219 are kept.
  EXPECT_EQ(readDirectory(put.disk).dos.dos, Dos::kSamdos);
  EXPECT_EQ(recordInSlot(put.disk, 1).substr(211, 9), record.substr(211, 9));
  // On a BDOS disk its mark and label stay.
  put = done(restoreFile(bdos(), {record, "a", std::nullopt, 1}));
  // Here the target has marks of its own, and they win over the bytes of the record: both halves
  // of the label are as bdos() wrote them.
  const DosInfo dos = readDirectory(put.disk).dos;
  EXPECT_EQ(dos.dos, Dos::kBdos);
  EXPECT_EQ(dos.label, "BDOS DISK LABEL");
  EXPECT_FALSE(analyseDisk(put.disk).damaged());
}

TEST(DiskEdit, ADirEntryGoesBackWithNoDataPointingAtItsOwnSector) {
  ByteString record(256, '\0');
  // Type 21 is a directory entry, which writeFile refuses to make, so the record is built by hand.
  record[0] = 21;
  record.replace(1, 10, "SUBDIR    ");
  // A count of 9 and a start at 7/7 that fit nothing on the disk, so that the check below can tell
  // they were replaced.
  record.replace(11, 4, bytes({0, 9, 7, 7}));  // made anew
  record[250] = 3;
  const EditedDisk put =
      done(restoreFile(withFiles(masterDos(), 3), {record, "", std::nullopt, 4}));
  EXPECT_EQ(put.slot, 4);
  const std::string written = recordInSlot(put.disk, 4);
  EXPECT_EQ(written.substr(11, 4), bytes({0, 0, 0, 2}));  // slot 4: track 0 sector 2
  // An entry without data must claim no sectors in the map, or free space would be lost.
  EXPECT_EQ(written.substr(15, 195), std::string(195, '\0'));
  const DiskReport report = analyseDisk(put.disk);
  expectNoProblems(report);
  // Byte 250 is read as the number of the directory that this entry stands for.
  EXPECT_EQ(fileInSlot(report, 4).record.dirNumber, 3);
}

TEST(DiskEdit, ARecordThatCannotGoBackIsRefused) {
  // A valid record of a three-byte file. The cases change one thing each, so the reason given
  // belongs to that change.
  const ByteString record = recordInSlot(done(writeFile(formatted(), code("A", "abc"))).disk, 1);
  ByteString spectrum = record;
  // A header can be built from the fields of a SAM record. For a Spectrum type it has to be
  // supplied, so leaving it out counts as a header of 0 bytes where 9 are needed.
  spectrum[0] = 4;  // ZX CODE
  ByteString unnamed = record;
  unnamed.replace(1, 10, std::string(10, ' '));
  // The same pattern as for written files: `given` is the size found and `limit` the size
  // required, with 0 for both where no size is involved.
  struct Case {
    const char* what;
    RestoredFile file;
    Reason reason;
    long given, limit;
  };
  const std::vector<Case> cases = {
      {"short record",
       {record.substr(0, 255), "abc", std::nullopt, std::nullopt},
       Reason::kRecordSize,
       255,
       256},
      {"ZX type without its own header",
       {spectrum, "abc", std::nullopt, std::nullopt},
       Reason::kHeaderSize,
       0,
       9},
      {"blank name", {unnamed, "abc", std::nullopt, std::nullopt}, Reason::kUnusableName, 0, 0},
      {"body longer than its record",
       {record, "abcd", std::nullopt, std::nullopt},
       Reason::kBodyLengthDiffers,
       4,
       3},
      {"header short", {record, "abc", "12345678", std::nullopt}, Reason::kHeaderSize, 8, 9},
  };
  // The body has to match the length in the record exactly: 4 bytes for a record that says 3 is
  // refused, since the file would otherwise read back cut short.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EditRefusal refusal = refusalOf(restoreFile(formatted(), c.file));
    EXPECT_EQ(refusal.reason, c.reason);
    EXPECT_EQ(refusal.given, c.given);
    EXPECT_EQ(refusal.limit, c.limit);
  }
}

}  // namespace
}  // namespace samdsk::disk
