/*
 * Checks the disk image builder and the BASIC tokeniser byte for byte against values written out
 * by hand. The ImageBuilder tests settle the offsets of sectors and records first; the chain
 * helpers below rest on those offsets, so when an offset test fails, failures in the chain tests
 * may follow from it. The SamFile tests save one file on a fresh disk and compare the record and
 * header with literal bytes, or with the image of a plain file plus a few changed bytes. The
 * TokeniseBasic tests build their expected lines from token constants and two small encoders, line
 * and whole.
 */
#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_string.hpp"

namespace samdsk::imaging {
namespace {

using testing::bytes;

// The cast keeps bytes from 128 up positive where char is signed; side 1 track bytes start at 128,
// so without it their addresses would come out negative. An offset beyond the image throws
// std::out_of_range through at().
int byteOf(const ImageBuilder& image, std::size_t offset) {
  return static_cast<unsigned char>(image.bytes().at(offset));
}

// Follows the links of a chain as the viewer would, collecting its sectors.
std::vector<std::pair<int, int>> chainOf(const ImageBuilder& image, SectorAddress first) {
  std::vector<std::pair<int, int>> sectors;
  SectorAddress at = first;
  // Only the pair (0, 0) ends a chain, so both bytes are tested: (1, 0) is a usable address. The
  // cap stops a chain that loops; at 2,000 it lies above the 1,560 data sectors, so no chain
  // without a loop is cut short.
  while ((at.track != 0 || at.sector != 0) && sectors.size() < 2000) {
    sectors.emplace_back(at.track, at.sector);
    // The link pair is the last two of the 512 bytes, at 510 and 511 counted from 0: track byte,
    // then sector byte.
    const std::size_t link = ImageBuilder::sectorOffset(at) + 510;
    at = {byteOf(image, link), byteOf(image, link + 1)};
  }
  return sectors;
}

// The first sector follows the type (byte 0), the name (1-10) and the sector count (11-12), so its
// track is at 13 and its sector at 14.
SectorAddress firstSectorOfRecord(const ImageBuilder& image, int record) {
  const std::size_t offset = ImageBuilder::recordOffset(record);
  return {byteOf(image, offset + 13), byteOf(image, offset + 14)};
}

// 80 tracks x 2 sides x 10 sectors x 512 bytes make 819,200.
TEST(ImageBuilder, StartsAsAFormattedDiskOfZeros) {
  const ImageBuilder image;
  ASSERT_EQ(image.bytes().size(), 819'200u);
  EXPECT_EQ(image.bytes(), std::string(819'200, '\0'));
}

// A directory track holds 20 records of 256 bytes on side 0, but the tracks start 10,240 bytes
// apart because side 1 lies between them. So record 20 ends at 5,120 and record 21 starts at
// 10,240; record 80 is 3 x 10,240 + 19 x 256 = 35,584.
TEST(ImageBuilder, RecordsLieOnSideZeroOfTheFirstFourTracks) {
  const std::vector<std::pair<int, std::size_t>> cases = {
      {1, 0}, {2, 256}, {20, 4'864}, {21, 10'240}, {40, 15'104}, {41, 20'480}, {80, 35'584}};
  for (const auto& [record, offset] : cases) {
    EXPECT_EQ(ImageBuilder::recordOffset(record), offset) << "record " << record;
  }
  EXPECT_THROW(ImageBuilder::recordOffset(0), std::out_of_range);
  EXPECT_THROW(ImageBuilder::recordOffset(81), std::out_of_range);
}

// The offset is track x 10,240, plus 5,120 for side 1, plus (sector - 1) x 512. For (129, 3) that
// is 10,240 + 5,120 + 1,024 = 16,384. Sector 0 gives the sector just in front: (128, 0) lands on
// 4,608, the last of side 0, while (0, 0) would be -512 and has to throw.
TEST(ImageBuilder, SectorOffsetsFollowTheTrackByteAndSide) {
  struct Case {
    SectorAddress sector;
    std::size_t offset;
  };
  const std::vector<Case> cases = {
      {{0, 1}, 0},       {{0, 10}, 4'608},   {{4, 1}, 40'960},    {{128, 1}, 5'120},
      {{128, 0}, 4'608}, {{129, 3}, 16'384}, {{79, 10}, 813'568}, {{207, 10}, 818'688},
      {{1, 11}, 15'360},  // sector bytes past 10 run on into the next track side
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageBuilder::sectorOffset(c.sector), c.offset)
        << "(" << c.sector.track << ", " << c.sector.sector << ")";
  }
  EXPECT_THROW(ImageBuilder::sectorOffset({0, 0}), std::out_of_range);
}

TEST(ImageBuilder, SetRecordWritesTypeSpacePaddedNameAndFirstSector) {
  ImageBuilder image;
  image.setRecord(21, 16, "PROG", {130, 7});
  const std::string record = image.bytes().substr(10'240, 256);
  EXPECT_EQ(record.substr(0, 15), bytes({16}) + "PROG      " + bytes({0, 0, 130, 7}));
  // Nothing past the first sector pair is written: setRecord leaves the map and the rest of the
  // record at zero.
  EXPECT_EQ(record.substr(15), std::string(241, '\0'));

  // Twelve letters are cut to ten; the two bytes after them belong to the sector count and must
  // stay zero rather than take K and L.
  image.setRecord(2, 10, "ABCDEFGHIJKL", {4, 1});
  EXPECT_EQ(image.bytes().substr(256 + 1, 12), std::string("ABCDEFGHIJ") + bytes({0, 0}));
}

TEST(ImageBuilder, WriteChainFillsFiveHundredTenBytesPerSectorAndLinksThem) {
  ImageBuilder image;
  std::string data(600, 'x');
  data[509] = 'L';  // the last data byte of the first sector
  data[510] = 'F';  // the first of the second
  image.writeChain({{4, 2}, {131, 9}}, data);

  const std::size_t first = 40'960 + 512;
  // Track byte 131 is side 1 of track 3, and sector 9 has eight sectors in front of it.
  const std::size_t second = 3 * 10'240 + 5'120 + 8 * 512;
  EXPECT_EQ(image.bytes().substr(first, 510), data.substr(0, 510));
  EXPECT_EQ(image.bytes().substr(first + 510, 2), bytes({131, 9}));
  EXPECT_EQ(image.bytes().substr(second, 90), data.substr(510));
  // 600 bytes leave 90 for the second sector, so 420 zeros pad it up to the link pair.
  EXPECT_EQ(image.bytes().substr(second + 90, 420), std::string(420, '\0'));
  EXPECT_EQ(image.bytes().substr(second + 510, 2), bytes({0, 0}));

  // One byte more than a sector's 510 needs a second sector, and only one is given.
  EXPECT_THROW(image.writeChain({{4, 3}}, std::string(511, 'y')), std::invalid_argument);
}

TEST(ImageBuilder, AddFileTakesSideOneOfTracksZeroToThreeFirstThenTrackFourOn) {
  ImageBuilder image;
  // 40 sectors: exactly side 1 of tracks 0-3.
  const int first = image.addFile("BIG", std::string(40 * 510, 'b'));
  // Eleven sectors are one more than side 0 of track 4 holds, so the last goes to side 1 of the
  // same track, 132/1, and not to track 5.
  const int second = image.addFile("NEXT", std::string(11 * 510, 'n'));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);

  std::vector<std::pair<int, int>> expected;
  for (int track = 128; track <= 131; ++track) {
    for (int sector = 1; sector <= 10; ++sector) expected.emplace_back(track, sector);
  }
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 1)), expected);

  expected.clear();
  for (int sector = 1; sector <= 10; ++sector) expected.emplace_back(4, sector);
  expected.emplace_back(132, 1);
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 2)), expected);

  // The directory area holds nothing but the two records.
  for (int track = 0; track < 4; ++track) {
    const std::string side0 = image.bytes().substr(10'240 * track, 5'120);
    // Two records of 256 bytes fill the first 512 bytes of track 0; the other directory tracks
    // must be untouched.
    const std::size_t used = track == 0 ? 512 : 0;
    EXPECT_EQ(side0.substr(used), std::string(5'120 - used, '\0')) << "track " << track;
  }
}

TEST(ImageBuilder, AddFilePassesOverRecordsAndSectorsAlreadyTaken) {
  ImageBuilder image;
  image.setRecord(1, 0, "FREE", {0, 0});  // a free record with a name is still taken
  image.writeChain({{128, 1}, {128, 3}}, "abc");
  // 1,020 bytes fill exactly two sectors. With 128/1 and 128/3 taken, the file gets 128/2 and
  // 128/4, so a chain need not be contiguous.
  const int record = image.addFile("AFTER", std::string(1'020, 'a'), 5);
  EXPECT_EQ(record, 2);
  // Sector byte 0 of track 1 is the last sector of side 1 of track 0: a chain
  // written there takes it, so the next file passes over it.
  image.writeChain({{1, 0}}, "z");
  // Eight sectors from 128/5 on: five up to 128/9, then 129/1 to 129/3 because 128/10 is taken.
  // Had (1, 0) not been recognised as 128/10, the chain would end at 129/2.
  EXPECT_EQ(image.addFile("LAST", std::string(8 * 510, 'l')), 3);
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 3)).back(), (std::pair<int, int>{129, 3}));
  EXPECT_EQ(byteOf(image, 256), 5);
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 2)),
            (std::vector<std::pair<int, int>>{{128, 2}, {128, 4}}));
}

TEST(ImageBuilder, EmptyFileStillTakesOneSectorEndingTheChain) {
  ImageBuilder image;
  image.addFile("EMPTY", "");
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 1)),
            (std::vector<std::pair<int, int>>{{128, 1}}));
  // The next file starting at 128/2 shows that the empty one really used up 128/1.
  EXPECT_EQ(image.addFile("ONE", "z"), 2);
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 2)),
            (std::vector<std::pair<int, int>>{{128, 2}}));
}

TEST(ImageBuilder, RefusesAFullDirectoryAndAFullDisk) {
  ImageBuilder directory;
  // Eighty empty files take 80 of the 1,560 data sectors, so it is the directory that runs out
  // here; below, one record is used and the sectors run out.
  for (int i = 0; i < 80; ++i) directory.addFile("F", "");
  EXPECT_THROW(directory.addFile("ONE MORE", ""), std::runtime_error);

  ImageBuilder disk;
  disk.addFile("ALL", std::string(1'560 * 510, 'd'));  // every data sector
  EXPECT_THROW(disk.addFile("NO ROOM", ""), std::runtime_error);
  EXPECT_EQ(chainOf(disk, firstSectorOfRecord(disk, 1)).back(), (std::pair<int, int>{207, 10}));
}

TEST(ImageBuilder, DamageHelpersChangeOneThingEach) {
  ImageBuilder image;
  image.addFile("A", std::string(1'020, 'a'));
  // The file's sectors are 128/1 at 5,120 and 128/2 at 5,632, so the link changed here is at 5,632
  // + 510.
  image.link({128, 2}, {128, 1});  // a loop back to the start
  EXPECT_EQ(image.bytes().substr(5'120 + 512 + 510, 2), bytes({128, 1}));

  image.flipByte(5'120);
  EXPECT_EQ(byteOf(image, 5'120), 'a' ^ 0xff);

  image.poke(900'000, 0x41);  // beyond the end: the image grows with zeros
  EXPECT_EQ(image.bytes().size(), 900'001u);
  EXPECT_EQ(byteOf(image, 899'999), 0);
  EXPECT_EQ(byteOf(image, 900'000), 0x41);

  image.truncate(100);
  EXPECT_EQ(image.bytes().size(), 100u);
  // With 100 bytes left the last offset is 99, so 100 is the first one refused.
  EXPECT_THROW(image.flipByte(100), std::out_of_range);
}

// The bit is (linear track - 4) x 10 + sector - 1, side 1 counting from linear track 80. Track
// byte 128 gives 76 x 10 = 760, straight after 79/10 at 759. Unlike sectorOffset, mapBit refuses
// sector bytes outside 1-10, and also the directory tracks and track bytes such as 80 that name no
// track.
TEST(ImageBuilder, MapBitsCountDataSectorsFromTrackFourOnSideZeroThenSideOne) {
  struct Case {
    SectorAddress sector;
    int bit;
  };
  for (const Case& c : {Case{{4, 1}, 0}, Case{{4, 10}, 9}, Case{{5, 1}, 10}, Case{{79, 10}, 759},
                        Case{{128, 1}, 760}, Case{{131, 10}, 799}, Case{{207, 10}, 1'559}}) {
    EXPECT_EQ(ImageBuilder::mapBit(c.sector), c.bit) << c.sector.track << "/" << c.sector.sector;
  }
  for (const SectorAddress sector :
       {SectorAddress{3, 10}, SectorAddress{80, 1}, SectorAddress{4, 0}, SectorAddress{4, 11}}) {
    EXPECT_THROW(ImageBuilder::mapBit(sector), std::out_of_range);
  }
}

// A CODE file of 1,200 bytes at 32768, alone on a disk allocated as a DOS
// does: its record is slot 1 (offset 0), its chain track 4 sectors 1-3.
SamFile realCodeFile() {
  // The 9-byte header counts towards the chain: 1,209 bytes take three sectors, the last holding
  // 189.
  SamFile file;
  file.name = "GAME";
  file.body = std::string(1'200, 'c');
  return file;
}

// Each call starts from an empty disk, so two images can differ only by what the two files make
// different.
std::string imageOf(const SamFile& file) {
  ImageBuilder image;
  image.allocateAsDos().addSamFile(file);
  return image.bytes();
}

constexpr std::size_t kFirstSector = 40'960;  // track 4 sector 1

TEST(SamFile, IsWrittenAsADosSavesIt) {
  const std::string image = imageOf(realCodeFile());
  // Type 19; length 1,200 = 0x04B0, low byte first; offset 0x8000; the unused pair; no full 16K
  // length page; start page 1. Pages count from address 16,384, so 32,768 is page 1, offset 0, and
  // the offset is stored with bit 15 set.
  const std::string header = bytes({0x13, 0xB0, 0x04, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x01});
  EXPECT_EQ(image.substr(kFirstSector, 9), header);
  // The sector count has its high byte first (0, 3), unlike the lengths. Map bits run from the low
  // bit up, so the first three data sectors give 0x07.
  EXPECT_EQ(image.substr(0, 16), bytes({0x13}) + "GAME      " + bytes({0, 3, 4, 1, 0x07}));
  EXPECT_EQ(image.substr(16, 195), std::string(195, '\0'));
  EXPECT_EQ(image.substr(211, 9), header);
  EXPECT_EQ(image.substr(220, 22), std::string(12, '\0') + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01,
                                                                  0x00, 0x80, 0x00, 0xB0, 0x04}));
}

// Each pattern against the plain file: the bytes it sets, and no other byte
// of the image differs.
TEST(SamFile, WritesWhatRealDisksHoldAndNothingElse) {
  struct Case {
    const char* pattern;
    void (*change)(SamFile&);
    // The record is slot 1 at offset 0, so an offset into the record is also an offset into the
    // image.
    std::vector<std::pair<std::size_t, std::string>> bytesAt;
  };
  const std::vector<Case> cases = {
      {"a sector count one short", [](SamFile& f) { f.sectorCountSkew = -1; }, {{12, bytes({2})}}},
      {"nine zeros for the header copy",
       [](SamFile& f) { f.headerCopy = std::string(9, '\0'); },
       {{211, std::string(9, '\0')}}},
      {"another file's header copied",
       [](SamFile& f) {
         f.headerCopy = bytes({0x10, 0x51, 0x00, 0xD5, 0x9C, 0xFF, 0xFF, 0, 0});
       },
       {{211, bytes({0x10, 0x51, 0x00, 0xD5, 0x9C, 0xFF, 0xFF, 0, 0})}}},
      // Header byte 8, its copy and record 236; the length pages (header 7,
      // record 239) keep their zero.
      {"page bits 5-7",
       [](SamFile& f) { f.startPageHighBits = 0x60; },
       {{kFirstSector + 8, bytes({0x61})}, {219, bytes({0x61})}, {236, bytes({0x61})}}},
      // 65,792 = page 3, offset 0x0100: the header and its copy say so, the
      // record's 236-238 keep 32768.
      {"a start of its own in the header",
       [](SamFile& f) { f.headerStart = 65'792; },
       {{kFirstSector + 3, bytes({0x00, 0x81})},
        {kFirstSector + 8, bytes({0x03})},
        {214, bytes({0x00, 0x81})},
        {219, bytes({0x03})}}},
      {"header bytes 5-6",
       [](SamFile& f) {
         f.unusedHeaderBytes = {0x00, 0x12};
       },
       {{kFirstSector + 5, bytes({0x00, 0x12})}, {216, bytes({0x00, 0x12})}}},
      // The record's type byte only: the header keeps 0x13.
      {"the type flag", [](SamFile& f) { f.typeFlag = true; }, {{0, bytes({0x33})}}},
      {"flags byte 220", [](SamFile& f) { f.recordFlags = 0x20; }, {{220, bytes({0x20})}}},
      {"a map claiming the whole disk",
       [](SamFile& f) { f.mapClaimsWholeDisk = true; },
       {{15, std::string(195, '\xFF')}}},
  };
  const std::string plain = imageOf(realCodeFile());
  for (const Case& c : cases) {
    SamFile file = realCodeFile();
    c.change(file);
    std::string expected = plain;
    // Each value replaces as many bytes as it has, so nothing behind it shifts.
    for (const auto& [offset, value] : c.bytesAt) expected.replace(offset, value.size(), value);
    const std::string image = imageOf(file);
    // Equal sizes are needed before the loop below may index both strings with one counter.
    ASSERT_EQ(image.size(), expected.size()) << c.pattern;
    // Stopping at the first differing byte reports its position and both values, where comparing
    // the strings whole would print some 800 KB.
    for (std::size_t k = 0; k < image.size(); ++k) {
      if (image[k] != expected[k]) {
        ADD_FAILURE() << c.pattern << ": byte " << k << " is "
                      << static_cast<int>(static_cast<unsigned char>(image[k])) << ", not "
                      << static_cast<int>(static_cast<unsigned char>(expected[k]));
        break;
      }
    }
  }
}

TEST(SamFile, ProgramAreasAreRecordedInPageForm) {
  SamFile program;
  program.name = "P";
  program.type = 16;
  program.start = 23'765;
  program.body = std::string(20'000, '\0');
  // These are lengths, so the page is simply the value divided by 16,384: 1,000 = 0x03E8 is page
  // 0, stored as E8 83 with bit 15 set.
  program.programAreas = {{1'000, 1'092, 20'000}};
  const std::string image = imageOf(program);
  // Page, then the offset in the page with bit 15 set, low byte first:
  // 20,000 = page 1, offset 3,616.
  EXPECT_EQ(image.substr(221, 9), bytes({0x00, 0xE8, 0x83, 0x00, 0x44, 0x84, 0x01, 0x20, 0x8E}));
  // Without the three values each one falls back to the body's length, 20,000.
  program.programAreas.reset();
  EXPECT_EQ(imageOf(program).substr(221, 9),
            bytes({0x01, 0x20, 0x8E, 0x01, 0x20, 0x8E, 0x01, 0x20, 0x8E}));
}

TEST(SamFile, RefusesACountBelowZeroAndAHeaderCopyNotNineBytes) {
  SamFile tiny = realCodeFile();
  tiny.body = "x";
  tiny.sectorCountSkew = -1;
  EXPECT_EQ(imageOf(tiny).substr(11, 2), bytes({0, 0}));  // one sector counted as none
  // One sector minus two would be a count of -1, which the record cannot hold.
  tiny.sectorCountSkew = -2;
  EXPECT_THROW(imageOf(tiny), std::invalid_argument);
  SamFile copy = realCodeFile();
  copy.headerCopy = "short";
  EXPECT_THROW(imageOf(copy), std::invalid_argument);
}

// Token bytes of the two keyword lists.
constexpr int kPrint = 187, kGoto = 180, kLet = 156, kRem = 183, kIf = 215, kShortIf = 216,
              kThen = 141;
constexpr int kDefProc = 202, kLoopIf = 211, kScreen = 231, kOnError = 221, kFor = 192;
constexpr int kTo = 142, kNext = 193;
// The values after kPrefix, here and on the next line, are second bytes and mean a keyword only
// behind it: 75 alone is the letter K. The tokens above stand by themselves.
constexpr int kPrefix = 255, kInt = 94, kRnd = 60, kScreenDollar = 76, kNotEqual = 129;
constexpr int kInkeyDollar = 75, kChrDollar = 112, kLen = 107, kLessEqual = 130;

// The expected form of a stored line: number high byte first, then the length low byte first, then
// the text. The length counts the closing carriage return but not the four bytes in front:
// line(10, bytes({159})) is 0, 10, 2, 0, 159, 13.
std::string line(int number, const std::string& body) {
  const std::string text = body + "\r";
  return bytes({number >> 8, number & 0xff, static_cast<int>(text.size() & 0xff),
                static_cast<int>(text.size() >> 8)}) +
         text;
}

// The hidden form that follows a number's digits: marker 14, then five bytes with the value low
// byte first in the third and fourth. 1,000 gives 14, 0, 0, 0xE8, 3, 0. It holds 0 to 65,535.
std::string whole(int value) {
  return bytes({14, 0, 0, value & 0xff, value >> 8, 0});
}

// The digits stay as text with the hidden form behind them, and the blanks next to a keyword are
// dropped.
TEST(TokeniseBasic, StoresNumberLengthTokensAndLineEnd) {
  EXPECT_EQ(tokeniseBasic("10 PRINT \"HELLO\": GOTO 10\n"),
            line(10, bytes({kPrint}) + "\"HELLO\":" + bytes({kGoto}) + "10" + whole(10)));
}

// The last line has no newline in the source and must still be stored complete.
TEST(TokeniseBasic, LineZeroIsALineLikeAnyOther) {
  EXPECT_EQ(tokeniseBasic("0 REM title\n10 CLS"),
            line(0, bytes({kRem}) + "title") + line(10, bytes({159})));
}

TEST(TokeniseBasic, MainTokenPrefixedTokenAndNumberInOneLine) {
  EXPECT_EQ(tokeniseBasic("300 LET n=INT (RND*6)+1"),
            line(300, bytes({kLet}) + "n=" + bytes({kPrefix, kInt}) + "(" + bytes({kPrefix, kRnd}) +
                          "*6" + whole(6) + ")+1" + whole(1)));
}

// Keywords match in capitals and as whole words, so TOTAL does not begin with TO, and the longer
// SCREEN$ wins over SCREEN. Blanks around a sign such as <> stay, unlike those beside a word.
// Digits inside a name, as in x1, get no hidden form.
TEST(TokeniseBasic, MatchesWholeWordsLongestFirst) {
  struct Case {
    const char* text;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"LET TOTAL=1", bytes({kLet}) + "TOTAL=1" + whole(1)},
      {"PRINTER", "PRINTER"},
      {"print a", "print a"},
      {"SCREEN 2", bytes({kScreen}) + "2" + whole(2)},
      {"LET a$=SCREEN$", bytes({kLet}) + "a$=" + bytes({kPrefix, kScreenDollar})},
      {"DEF PROC go", bytes({kDefProc}) + "go"},
      {"LOOP IF k$=\"\"", bytes({kLoopIf}) + "k$=\"\""},
      {"ON ERROR GOTO 9", bytes({kOnError, kGoto}) + "9" + whole(9)},
      {"FOR i=1 TO 10: NEXT i", bytes({kFor}) + "i=1" + whole(1) + bytes({kTo}) + "10" + whole(10) +
                                    ":" + bytes({kNext}) + "i"},
      // THEN on the line makes the IF the short one.
      {"IF a <> b THEN",
       bytes({kShortIf}) + "a " + bytes({kPrefix, kNotEqual}) + " b" + bytes({kThen})},
      {"IF LEN a$<=3",
       bytes({kIf, kPrefix, kLen}) + "a$" + bytes({kPrefix, kLessEqual}) + "3" + whole(3)},
      {"LET k$=INKEY$+CHR$ 7", bytes({kLet}) + "k$=" + bytes({kPrefix, kInkeyDollar}) + "+" +
                                   bytes({kPrefix, kChrDollar}) + "7" + whole(7)},
      {"LET x1=x2-3", bytes({kLet}) + "x1=x2-3" + whole(3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokeniseBasic(std::string("5 ") + c.text), line(5, c.body)) << c.text;
  }
}

// Inside quotes and after REM neither keywords nor numbers are converted; just the blank after REM
// itself goes.
TEST(TokeniseBasic, KeepsStringsAndRemarksAsTyped) {
  EXPECT_EQ(tokeniseBasic("1 PRINT \"GOTO 10 AND PRINT\""),
            line(1, bytes({kPrint}) + "\"GOTO 10 AND PRINT\""));
  EXPECT_EQ(tokeniseBasic("2 REM PRINT 10 TO IF"), line(2, bytes({kRem}) + "PRINT 10 TO IF"));
}

// The first byte after the marker is the binary exponent plus 0x80, then four mantissa bytes, high
// first, whose top bit is stored as 0. 70,000 is 17 bits long, so 0x91; shifted left to fill 32
// bits it is 0x88B80000, stored as 08 B8 00 00. The value decides the form, not the spelling: 1E3
// is whole, and 65,535 is the largest whole number.
TEST(TokeniseBasic, NumbersThatAreNotWholeGetTheFloatingForm) {
  struct Case {
    const char* text;
    std::string form;
  };
  const std::vector<Case> cases = {
      {"0.5", bytes({14, 0x80, 0, 0, 0, 0})},
      {"1.5", bytes({14, 0x81, 0x40, 0, 0, 0})},
      {"70000", bytes({14, 0x91, 0x08, 0xb8, 0, 0})},
      {"65535", whole(65535)},
      {"1E3", whole(1000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokeniseBasic(std::string("1 LET a=") + c.text),
              line(1, bytes({kLet}) + "a=" + c.text + c.form))
        << c.text;
  }
}

TEST(TokeniseBasic, SkipsBlankLinesAndRefusesALineWithoutNumber) {
  EXPECT_EQ(tokeniseBasic("\n10 CLS\r\n\n20 CLS\n"),
            line(10, bytes({159})) + line(20, bytes({159})));
  EXPECT_THROW(tokeniseBasic("10 CLS\nPRINT"), std::invalid_argument);
  // A line number has two bytes, so 70,000 does not fit.
  EXPECT_THROW(tokeniseBasic("70000 CLS"), std::invalid_argument);
  EXPECT_THROW(tokeniseBasic("10 LET a=1E99999"), std::invalid_argument);
  // About 2 to the power -329, too small for the one-byte exponent; it is refused and not stored
  // as 0.
  EXPECT_THROW(tokeniseBasic("10 LET a=1E-99"), std::invalid_argument);
}

}  // namespace
}  // namespace samdsk::imaging
