/*
 * Tests the text descriptions that disk images are built from. The fixture gives a test its own
 * folder for source files, and build hands the description and that folder to
 * buildImageFromDescription. The results are compared with the same steps made as ImageBuilder
 * calls, or with bytes spelt out by hand where the stored form itself is the point. The last tests
 * cover the image size, the messages for bad lines and a full directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image_builder.hpp"

namespace samdsk::imaging {
namespace {

// A folder of its own for the files a description names.
class DescriptionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share files.
    folder_ = std::filesystem::temp_directory_path() /
              ("samdsk_description_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run may have left, since TearDown would not have run then.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void writeFile(const std::string& name, const std::string& contents) {
    // Binary mode keeps LF and CR LF as given. The stream is a temporary, so the file is closed at
    // the end of the statement and complete before build reads it.
    std::ofstream(folder_ / name, std::ios::binary) << contents;
  }
  std::string build(const std::string& description) {
    return buildImageFromDescription(description, folder_.string());
  }

  std::filesystem::path folder_;
};

TEST_F(DescriptionFolder, EachLineDoesWhatTheBuilderCallWould) {
  writeFile("notes.txt", "ONE\nTWO\r\n");
  writeFile("prog.bas", "10 PRINT \"HI\"\n");
  // The length is given because the contents hold a zero byte, where a plain C string would end.
  writeFile("blob.bin", std::string("\n\x00\xff", 3));
  const std::string image = build(
      "# a comment line\n"
      "\n"
      "file NOTES text notes.txt        # LF and CR LF become 13\n"
      "file PROG type 16 basic prog.bas\n"
      "file \"SCREEN$\" type 20 record 30 raw blob.bin\n"
      "file RAW hex 0d 41 17 05 00\n"
      "record 5 type 3 name \"O\\x01D\" first 4 1\n"
      "link 4 1 -> 4 1\n"
      "poke 40000 0xff 7\n"
      "flip 40002\n");

  // The calls follow the order of the description, because the sectors a file gets depend on what
  // was allocated before it.
  ImageBuilder expected;
  expected.addFile("NOTES", "ONE\rTWO\r");
  // "file ... basic" stores plain tokenised lines, with no end marker or variables; samfile below
  // stores a whole program.
  expected.addFile("PROG", tokeniseBasic("10 PRINT \"HI\""), 16);
  const std::vector<SectorAddress> sectors = expected.allocateSectors(1);
  expected.writeChain(sectors, std::string("\n\x00\xff", 3));
  expected.setRecord(30, 20, "SCREEN$", sectors.front());
  // The RAW line names no type, and 10 is what it gets.
  expected.addFile("RAW", std::string("\x0d\x41\x17\x05\x00", 5), 10);
  // The literal is split because C++ would read \x01D as one hex escape; the description's own \x
  // takes two digits and leaves the D as a letter.
  expected.setRecord(5, 3,
                     "O\x01"
                     "D",
                     {4, 1});
  expected.link({4, 1}, {4, 1});
  // The poke line's two values go to 40000 and 40001. Byte 40002 is set to 0 and then flipped, as
  // the flip line finds it untouched.
  expected.poke(40'000, 0xff).poke(40'001, 7).poke(40'002, 0).flipByte(40'002);
  EXPECT_EQ(image, expected.bytes());
}

TEST_F(DescriptionFolder, SamFilesTakeWhatRealDisksHold) {
  writeFile("prog.bas", "0 REM title\n");
  const std::string image = build(
      "allocate-as-dos\n"
      "samfile GAME one-sector-short header-copy-zeros page-bits 0x60 header-start 65536 "
      "unused 0 0x12 type-flag flags 0x20 map-whole-disk hex 41 42\n"
      "samfile PROG type 16 start 23765 program-areas 20 30 40 basic prog.bas\n");
  SamFile code;
  code.name = "GAME";
  code.body = "AB";
  code.sectorCountSkew = -1;
  code.headerCopy = std::string(9, '\0');
  code.startPageHighBits = 0x60;
  code.headerStart = 65'536;
  code.unusedHeaderBytes = {0, 0x12};
  code.typeFlag = true;
  code.recordFlags = 0x20;
  code.mapClaimsWholeDisk = true;
  SamFile program;
  program.name = "PROG";
  program.type = 16;
  program.start = 23'765;
  program.programAreas = {{20, 30, 40}};
  // The PROG line has no flags word, so 0x20 is the value expected by default.
  program.recordFlags = 0x20;
  program.body = BasicProgramBuilder().lines("0 REM title\n").savedWithNoVariables().build().body;
  ImageBuilder expected;
  expected.allocateAsDos();
  expected.addSamFile(code);
  expected.addSamFile(program);
  // Compared as a truth value, so a mismatch does not print two whole images.
  EXPECT_TRUE(image == expected.bytes());
  // 0x61 also sets bit 0, which is not one of the high bits that page-bits may set.
  EXPECT_THROW(build("samfile A page-bits 0x61 hex 00\n"), std::runtime_error);
}

// A program as SAVE writes one typed in and never run, spelt out byte by
// byte: the call's slot, the end marker, 92 bytes of numeric variables and
// a gap of 512 zeros, their ends in the record; 0x20 at 220. Then a file
// with no header, and a slot erased as a DOS erases it.
TEST_F(DescriptionFolder, SamFilesAreSavedAsTheSamSavesThem) {
  writeFile("prog.bas", "10 title\n");
  writeFile("notes.txt", "HI\n");
  const std::string image = build(
      "allocate-as-dos\n"
      "samfile PROG type 16 start 23765 basic prog.bas\n"
      "opentype NOTES text notes.txt\n"
      "samfile GONE hex 00\n"
      "erase 3\n");
  // The length 12 is 5 letters, the 14 with its five bytes, and the final 13; with the 4 bytes in
  // front the line is 16 long.
  const std::string line("\x00\x0a\x0c\x00title\x0e\xfd\xfd\xfd\x00\x00\x0d", 16);
  const std::string variables =
      std::string(46, '\xff') +
      std::string(
          "\x19\x00\x03\x00\xff\xff\x02\x08\x00\x6f\x73\x00\x00\x00\x00\x00\x02\xff"
          "\xff\x72\x67\x00\x00\xc0\x00\x00\x02\x08\x00\x6f\x73\x00\x00\x00\x00\x00"
          "\x02\xff\xff\x72\x67\x00\x00\x00\x01\x00",
          46);
  // 16 for the line, 1 for the marker, 46 + 46 for the variables and 512 for the gap make 621.
  const std::string body = line + "\xff" + variables + std::string(512, '\0');
  ASSERT_EQ(body.size(), 621u);
  const std::size_t program = ImageBuilder::sectorOffset({4, 1});
  // The first sector holds 510 data bytes, 9 of them the header, so 501 bytes of the body fit.
  EXPECT_EQ(image.substr(program + 9, 510 - 9), body.substr(0, 501));
  const std::size_t record = ImageBuilder::recordOffset(1);
  // The ends are 16 + 1 = 17, 17 + 92 = 109 = 0x6d and 621 = 0x026d, stored as page, low byte, and
  // high byte with bit 7 set.
  EXPECT_EQ(image.substr(record + 220, 10),
            std::string("\x20\x00\x11\x80\x00\x6d\x80\x00\x6d\x82", 10));  // T1 17, 109, 621
  // NOTES: one sector, 4/3, and its length, 3, at 210 and 212-213.
  const std::string notes = image.substr(ImageBuilder::recordOffset(2), 256);
  // PROG takes 9 + 621 = 630 bytes and so two sectors, which is why NOTES starts at 4/3. The 15
  // bytes are type, ten of name, two of sector count, track and sector.
  EXPECT_EQ(notes.substr(0, 15), std::string("\x0aNOTES     \x00\x01\x04\x03", 15));
  EXPECT_EQ(notes[15], '\x04');  // map bit 2
  EXPECT_EQ(notes.substr(210, 4), std::string("\x00\x00\x03\x00", 4));
  EXPECT_EQ(image.substr(ImageBuilder::sectorOffset({4, 3}), 3), "HI\r");
  // GONE: type 0, its name and the rest of its record kept.
  const std::string gone = image.substr(ImageBuilder::recordOffset(3), 256);
  EXPECT_EQ(gone.substr(0, 11), std::string("\0GONE      ", 11));
  EXPECT_EQ(gone.substr(13, 2), "\x04\x04");
}

TEST_F(DescriptionFolder, ImageSizeIsAppliedLastWhereverItStands) {
  // The size line stands before the file line, yet the image ends up at exactly 6000 bytes.
  EXPECT_EQ(build("image-size 6000\nfile A hex 41\n").size(), 6'000u);
  const std::string image = build("image-size 1000\n");
  EXPECT_EQ(image, std::string(1'000, '\0'));
  EXPECT_EQ(build("image-size 0x80000\n").size(), 524'288u);
}

TEST_F(DescriptionFolder, BadLinesNameTheirLineNumber) {
  writeFile("bad.bas", "10 PRINT\nPRINT 20\n");
  // Pairs of a bad description and a part of its message. x.txt does not exist, so the surplus
  // word has to be refused before the file is read.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"frobnicate 1", "unknown command"},
      {"file", "missing file name"},
      {"file A", "missing data source"},
      {"file A type 300 hex 00", "type 300"},
      {"file A hex", "at least one byte"},
      {"file A hex 1g", "not a number"},
      {"file A text missing.txt", "cannot read"},
      {"file A basic bad.bas", "listing line 2"},
      {"file A text x.txt extra", "unexpected \"extra\""},
      {"file ELEVENBYTES hex 00", "longer than 10 bytes"},
      {"file A record 81 hex 00", "record 81"},
      {"file A squash x", "unknown data source"},
      {"record 5 first 4", "missing sector byte"},
      {"record 5 colour 3", "unexpected \"colour\""},
      {"link 4 1 4 1", "->"},
      {"poke 10", "missing byte value"},
      {"poke 10 256", "byte value 256"},
      {"flip 900000", "beyond the image"},
      {"image-size 5\nimage-size 6", "given twice"},
      {"record 1 name \"OPEN", "unterminated"},
      {"opentype A type 16 hex 00", "type 16"},
      {"erase", "missing slot"},
  };
  for (const auto& [description, message] : cases) {
    const std::string text = "# first line\n" + description + "\n";
    try {
      build(text);
      ADD_FAILURE() << "accepted: " << description;
    } catch (const std::runtime_error& error) {
      const std::string what = error.what();
      const std::string lineTag =
          description.find('\n') != std::string::npos ? "line 3: " : "line 2: ";
      // rfind with position 0 matches at the very start only, so the message has to begin with the
      // line number.
      EXPECT_EQ(what.rfind(lineTag, 0), 0u) << description << " -> " << what;
      EXPECT_NE(what.find(message), std::string::npos) << description << " -> " << what;
    }
  }
}

TEST_F(DescriptionFolder, AFullDirectoryIsAnErrorNotACrash) {
  std::string description;
  // 81 files of one byte are one more than the 80 slots, while the sectors are far from used up.
  for (int i = 0; i < 81; ++i) description += "file F hex 00\n";
  EXPECT_THROW(build(description), std::runtime_error);
}

}  // namespace
}  // namespace samdsk::imaging
