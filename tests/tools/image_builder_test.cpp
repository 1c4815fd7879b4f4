/*
 * Checks the disk image builder and the BASIC tokeniser against offsets and byte strings worked
 * out by hand. The image tests first settle where records and sectors lie, then how chains are
 * written, and then how addFile picks free records and sectors. Small helpers read the results
 * back, going from a record to its first sector and on along the links. The tokeniser tests need
 * no image: they build each expected line from parts and compare it whole.
 */
#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace samdsk::imaging {
namespace {

// The cast matters where char is signed: track byte 130 would otherwise come back as -126 and
// match no expected address.
int byteOf(const ImageBuilder& image, std::size_t offset) {
  return static_cast<unsigned char>(image.bytes().at(offset));
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

// Follows the links of a chain as the viewer would, collecting its sectors.
std::vector<std::pair<int, int>> chainOf(const ImageBuilder& image, SectorAddress first) {
  std::vector<std::pair<int, int>> sectors;
  SectorAddress at = first;
  // Only the pair (0, 0) ends a chain; a single zero byte does not. The cap lies above the 1,600
  // sectors of the disk, so a looping chain gives a long wrong list instead of a hang.
  while ((at.track != 0 || at.sector != 0) && sectors.size() < 2000) {
    sectors.emplace_back(at.track, at.sector);
    const std::size_t link = ImageBuilder::sectorOffset(at) + 510;
    at = {byteOf(image, link), byteOf(image, link + 1)};
  }
  return sectors;
}

SectorAddress firstSectorOfRecord(const ImageBuilder& image, int record) {
  const std::size_t offset = ImageBuilder::recordOffset(record);
  return {byteOf(image, offset + 13), byteOf(image, offset + 14)};
}

TEST(ImageBuilder, StartsAsAFormattedDiskOfZeros) {
  const ImageBuilder image;
  ASSERT_EQ(image.bytes().size(), 819'200u);
  EXPECT_EQ(image.bytes(), std::string(819'200, '\0'));
}

TEST(ImageBuilder, RecordsLieOnSideZeroOfTheFirstFourTracks) {
  // Twenty records of 256 bytes fill one track side, and side 1 lies before the next track. Record
  // 21 therefore jumps to 10,240, and record 80 is at 3 * 10,240 + 19 * 256 = 35,584.
  const std::vector<std::pair<int, std::size_t>> cases = {
      {1, 0}, {2, 256}, {20, 4'864}, {21, 10'240}, {40, 15'104}, {41, 20'480}, {80, 35'584}};
  for (const auto& [record, offset] : cases) {
    EXPECT_EQ(ImageBuilder::recordOffset(record), offset) << "record " << record;
  }
  EXPECT_THROW(ImageBuilder::recordOffset(0), std::out_of_range);
  EXPECT_THROW(ImageBuilder::recordOffset(81), std::out_of_range);
}

TEST(ImageBuilder, SectorOffsetsFollowTheTrackByteAndSide) {
  struct Case {
    SectorAddress sector;
    std::size_t offset;
  };
  // Track bytes from 128 up mean side 1: (129, 3) is 10,240 + 5,120 + 2 * 512 = 16,384. Sector 0
  // lands one sector early, so (128, 0) equals (0, 10), while (0, 0) would fall before the image
  // and throws.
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
  EXPECT_EQ(record.substr(15), std::string(241, '\0'));

  // The name must be cut to ten letters, or K and L would land in bytes 11 and 12, which stay
  // zero.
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
  const std::size_t second = 3 * 10'240 + 5'120 + 8 * 512;
  EXPECT_EQ(image.bytes().substr(first, 510), data.substr(0, 510));
  EXPECT_EQ(image.bytes().substr(first + 510, 2), bytes({131, 9}));
  EXPECT_EQ(image.bytes().substr(second, 90), data.substr(510));
  EXPECT_EQ(image.bytes().substr(second + 90, 420), std::string(420, '\0'));
  EXPECT_EQ(image.bytes().substr(second + 510, 2), bytes({0, 0}));

  // One sector takes 510 data bytes, so data too long for its sectors is refused rather than cut.
  EXPECT_THROW(image.writeChain({{4, 3}}, std::string(511, 'y')), std::invalid_argument);
}

TEST(ImageBuilder, AddFileTakesSideOneOfTracksZeroToThreeFirstThenTrackFourOn) {
  ImageBuilder image;
  // 40 sectors: exactly side 1 of tracks 0-3.
  const int first = image.addFile("BIG", std::string(40 * 510, 'b'));
  const int second = image.addFile("NEXT", std::string(11 * 510, 'n'));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);

  std::vector<std::pair<int, int>> expected;
  for (int track = 128; track <= 131; ++track) {
    for (int sector = 1; sector <= 10; ++sector) expected.emplace_back(track, sector);
  }
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 1)), expected);

  // Eleven sectors are one more than a side holds, which shows the order: side 0 of track 4, then
  // side 1 of the same track (132 = 128 + 4), not track 5.
  expected.clear();
  for (int sector = 1; sector <= 10; ++sector) expected.emplace_back(4, sector);
  expected.emplace_back(132, 1);
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 2)), expected);

  // The directory area holds nothing but the two records.
  for (int track = 0; track < 4; ++track) {
    const std::string side0 = image.bytes().substr(10'240 * track, 5'120);
    const std::size_t used = track == 0 ? 512 : 0;
    EXPECT_EQ(side0.substr(used), std::string(5'120 - used, '\0')) << "track " << track;
  }
}

TEST(ImageBuilder, AddFilePassesOverRecordsAndSectorsAlreadyTaken) {
  ImageBuilder image;
  image.setRecord(1, 0, "FREE", {0, 0});  // a free record with a name is still taken
  image.writeChain({{128, 1}, {128, 3}}, "abc");
  const int record = image.addFile("AFTER", std::string(1'020, 'a'), 5);
  EXPECT_EQ(record, 2);
  // Sector byte 0 of track 1 is the last sector of side 1 of track 0: a chain
  // written there takes it, so the next file passes over it.
  image.writeChain({{1, 0}}, "z");
  // Eight sectors: 5 to 9 on track byte 128, then 1 to 3 on 129. If sector 10 of 128 were still
  // counted free, the chain would end at (129, 2).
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
  // The empty file leaves its sector all zeros, yet the next file must start one further on, so
  // contents alone cannot tell whether a sector is taken.
  EXPECT_EQ(image.addFile("ONE", "z"), 2);
  EXPECT_EQ(chainOf(image, firstSectorOfRecord(image, 2)),
            (std::vector<std::pair<int, int>>{{128, 2}}));
}

TEST(ImageBuilder, RefusesAFullDirectoryAndAFullDisk) {
  ImageBuilder directory;
  // Each empty file uses one sector, so plenty of the 1,560 data sectors are left and it is the
  // directory that runs out.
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
  // Offset 100 is now one past the last byte. Unlike poke, flipByte does not grow the image, as
  // there is no byte to flip.
  EXPECT_THROW(image.flipByte(100), std::out_of_range);
}

// Token bytes of the two keyword lists.
constexpr int kPrint = 187, kGoto = 180, kLet = 156, kRem = 183, kIf = 215, kThen = 141;
constexpr int kDefProc = 202, kLoopIf = 211, kScreen = 231, kOnError = 221, kFor = 192;
constexpr int kTo = 142, kNext = 193;
constexpr int kPrefix = 255, kInt = 94, kRnd = 60, kScreenDollar = 76, kNotEqual = 129;
constexpr int kInkeyDollar = 75, kChrDollar = 112, kLen = 107, kLessEqual = 130;

std::string line(int number, const std::string& body) {
  const std::string text = body + "\r";
  return bytes({number >> 8, number & 0xff, static_cast<int>(text.size() & 0xff),
                static_cast<int>(text.size() >> 8)}) +
         text;
}

// Only 0 to 65535 fit this form, low byte first: 1000 gives 14, 0, 0, 232, 3, 0. It follows the
// typed digits, which stay in the line.
std::string whole(int value) {
  return bytes({14, 0, 0, value & 0xff, value >> 8, 0});
}

TEST(TokeniseBasic, StoresNumberLengthTokensAndLineEnd) {
  EXPECT_EQ(tokeniseBasic("10 PRINT \"HELLO\": GOTO 10\n"),
            line(10, bytes({kPrint}) + "\"HELLO\":" + bytes({kGoto}) + "10" + whole(10)));
}

TEST(TokeniseBasic, MainTokenPrefixedTokenAndNumberInOneLine) {
  EXPECT_EQ(tokeniseBasic("300 LET n=INT (RND*6)+1"),
            line(300, bytes({kLet}) + "n=" + bytes({kPrefix, kInt}) + "(" + bytes({kPrefix, kRnd}) +
                          "*6" + whole(6) + ")+1" + whole(1)));
}

TEST(TokeniseBasic, MatchesWholeWordsLongestFirst) {
  struct Case {
    const char* text;
    std::string body;
  };
  // Keywords count only in capitals and as whole words, so the TO in TOTAL stays text; the longest
  // match wins, so SCREEN$ is not SCREEN and a $. Spaces beside word tokens go, but those around
  // <> stay. Digits in a name such as x1 get no number form.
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
      {"IF a <> b THEN", bytes({kIf}) + "a " + bytes({kPrefix, kNotEqual}) + " b" + bytes({kThen})},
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

TEST(TokeniseBasic, KeepsStringsAndRemarksAsTyped) {
  EXPECT_EQ(tokeniseBasic("1 PRINT \"GOTO 10 AND PRINT\""),
            line(1, bytes({kPrint}) + "\"GOTO 10 AND PRINT\""));
  EXPECT_EQ(tokeniseBasic("2 REM PRINT 10 TO IF"), line(2, bytes({kRem}) + "PRINT 10 TO IF"));
}

TEST(TokeniseBasic, NumbersThatAreNotWholeGetTheFloatingForm) {
  struct Case {
    const char* text;
    std::string form;
  };
  // The byte after 14 is the exponent plus 128, and a sign bit of 0 replaces the leading 1 of the
  // mantissa. 1.5 is 0.75 * 2, so the exponent byte is 0x81 and binary .11 becomes 0x40.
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
  // One wrong line refuses the whole text, even after a good one. Line number 70000 does not fit
  // two bytes, and the last two values do not fit a one-byte exponent.
  EXPECT_THROW(tokeniseBasic("10 CLS\nPRINT"), std::invalid_argument);
  EXPECT_THROW(tokeniseBasic("70000 CLS"), std::invalid_argument);
  EXPECT_THROW(tokeniseBasic("10 LET a=1E99999"), std::invalid_argument);
  EXPECT_THROW(tokeniseBasic("10 LET a=1E-99"), std::invalid_argument);
}

}  // namespace
}  // namespace samdsk::imaging
