#include "image/directory_scan.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/console.hpp"
#include "fakes.hpp"

namespace samdsk {
namespace {

using testing::FakeDisplay;
using testing::FakeFileSystem;
using testing::FakeKeyboard;

std::size_t recordOffset(int record) {
  return 10240 * static_cast<std::size_t>((record - 1) / 20) +
         256 * static_cast<std::size_t>((record - 1) % 20);
}

// Writes record k's type and name field (the name's bytes as given, padded
// with spaces to 10 bytes) into an image.
void putRecord(std::string& image, int record, int type, std::string_view name) {
  std::string field(name);
  if (field.size() < 10) field.resize(10, ' ');
  image[recordOffset(record)] = static_cast<char>(type);
  image.replace(recordOffset(record) + 1, field.size(), field);
}

// Where the reader stands after a match at record k: no skip follows it.
int unitsAfterMatchAt(int record) {
  return record + 20 * ((record - 1) / 20);
}

class DirectoryScanTest : public ::testing::Test {
 protected:
  DirectoryScanTest() { console.start(); }

  ScanOutcome scan(const std::string& image, std::string_view answer) {
    fs.files["DISK.DSK"] = image;
    reader.openImage("disk");
    return DirectoryScan(reader, console).scanDirectory(answer);
  }

  // Row r of the screen as text.
  std::string row(int r) const {
    std::string text;
    for (const Cell& cell : console.screen().row(r)) text += static_cast<char>(cell.character);
    return text;
  }

  FakeFileSystem fs;
  ImageReader reader{fs};
  FakeDisplay display{80};
  FakeKeyboard keyboard;
  Console console{display, keyboard};
  std::string fullImage = std::string(819200, '\0');
};

TEST_F(DirectoryScanTest, LookupFindsTheFirstUsedRecordWhoseNameBeginsWithTheAnswer) {
  putRecord(fullImage, 2, 10, "ABC");
  putRecord(fullImage, 3, 10, "ABCD");
  putRecord(fullImage, 5, 0, "FREE");
  putRecord(fullImage, 9, 19, "FREE");
  putRecord(fullImage, 10, 10, "$ X");
  putRecord(fullImage, 11, 5, "ABCDEFGHIJ");
  putRecord(fullImage, 20, 10, "TWENTY");
  putRecord(fullImage, 21, 10, "TWENTY-ONE");
  putRecord(fullImage, 80, 10, "EIGHTY");
  fullImage[recordOffset(11) + 11] = 'K';  // byte 12, past the name field

  struct Case {
    std::string answer;
    std::optional<int> record;  // none: nothing found
  };
  const Case cases[] = {
      {"ABC", 2},
      {"ABCD", 3},
      {"ABC ", 2},
      {"abc", std::nullopt},
      {"FREE", 9},
      {"", 2},
      {"$ ", 10},
      {"ABCDEFGHIJ", 11},
      {"ABCDEFGHIJK", 11},
      {"ABCDEFGHIJL", std::nullopt},
      {"ABCDE", 11},
      {"TWENTY ", 20},
      {"TWENTY-", 21},
      {"EIGHTY", 80},
      {"NINETY", std::nullopt},
  };
  for (const Case& c : cases) {
    const ScanOutcome outcome = scan(fullImage, c.answer);
    if (!c.record) {
      EXPECT_EQ(outcome.kind, ScanOutcome::Kind::kNothingFound) << c.answer;
      EXPECT_EQ(reader.unitsRead(), 160) << c.answer;
      continue;
    }
    ASSERT_EQ(outcome.kind, ScanOutcome::Kind::kRecordFound) << c.answer;
    EXPECT_EQ(outcome.entry.record, fullImage.substr(recordOffset(*c.record), 256)) << c.answer;
    EXPECT_EQ(reader.unitsRead(), unitsAfterMatchAt(*c.record)) << c.answer;
  }
}

TEST_F(DirectoryScanTest, MatchAtRecord20LeavesUnits20AndAtRecord21Units41) {
  putRecord(fullImage, 20, 10, "LAST0");
  putRecord(fullImage, 21, 10, "FIRST1");
  EXPECT_EQ(scan(fullImage, "LAST0").kind, ScanOutcome::Kind::kRecordFound);
  EXPECT_EQ(reader.unitsRead(), 20);
  EXPECT_EQ(fs.bytesDelivered, 20u * 256);
  fs.bytesDelivered = 0;
  EXPECT_EQ(scan(fullImage, "FIRST1").kind, ScanOutcome::Kind::kRecordFound);
  EXPECT_EQ(reader.unitsRead(), 41);
  EXPECT_EQ(fs.bytesDelivered, 21u * 256 + 5120);
}

TEST_F(DirectoryScanTest, FoundRecordCarriesItsFirstSector) {
  putRecord(fullImage, 4, 10, "PROG");
  fullImage[recordOffset(4) + 13] = static_cast<char>(129);
  fullImage[recordOffset(4) + 14] = 7;
  const ScanOutcome outcome = scan(fullImage, "PROG");
  EXPECT_EQ(outcome.entry.type(), 10);
  EXPECT_EQ(outcome.entry.firstTrack(), 129);
  EXPECT_EQ(outcome.entry.firstSector(), 7);
}

TEST_F(DirectoryScanTest, SevenNamesFillFiveZonesOfTheFirstRowThenTwo) {
  const int records[] = {1, 2, 20, 21, 40, 41, 80};
  const char* names[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
  for (int i = 0; i < 7; ++i) putRecord(fullImage, records[i], 10, names[i]);
  putRecord(fullImage, 3, 0, "HIDDEN");

  EXPECT_EQ(scan(fullImage, "$").kind, ScanOutcome::Kind::kListingFinished);
  std::string first = row(1);
  EXPECT_EQ(first.substr(0, 14), "ONE           ");
  EXPECT_EQ(first.substr(14, 5), "TWO  ");
  EXPECT_EQ(first.substr(28, 5), "THREE");
  EXPECT_EQ(first.substr(42, 4), "FOUR");
  EXPECT_EQ(first.substr(56, 4), "FIVE");
  EXPECT_EQ(first.find("HIDDEN"), std::string::npos);
  EXPECT_EQ(row(2).substr(0, 17), "SIX           SEV");
  EXPECT_EQ(console.cursor().row, 2);
  EXPECT_EQ(console.cursor().column, 29);
  EXPECT_EQ(reader.unitsRead(), 160);
}

TEST_F(DirectoryScanTest, ListingShowsAllTenNameBytesAsStored) {
  putRecord(fullImage, 1, 10,
            std::string("A\0\x1b\xc8"
                        "Z56789",
                        10));
  scan(fullImage, "$");
  const auto cells = console.screen().row(1);
  EXPECT_EQ(cells[1].character, 0x00);
  EXPECT_EQ(cells[2].character, 0x1b);
  EXPECT_EQ(cells[3].character, 0xc8);
  EXPECT_EQ(cells[9].character, '9');
}

TEST_F(DirectoryScanTest, DollarWithMoreBytesIsLookedUpNotListed) {
  putRecord(fullImage, 1, 10, "GAME");
  EXPECT_EQ(scan(fullImage, "$ ").kind, ScanOutcome::Kind::kNothingFound);
  EXPECT_EQ(scan(fullImage, "$$").kind, ScanOutcome::Kind::kNothingFound);
  EXPECT_EQ(row(1), std::string(80, ' '));
}

TEST_F(DirectoryScanTest, ListingAFullImageReadsOnlyTheDirectoryArea) {
  putRecord(fullImage, 1, 10, "GAME");
  scan(fullImage, "$");
  EXPECT_EQ(fs.bytesDelivered, 40960u);
  EXPECT_EQ(reader.unitsRead(), 160);
}

TEST_F(DirectoryScanTest, EmptyImageListsEightyZonesOfBlanks) {
  EXPECT_EQ(scan("", "$").kind, ScanOutcome::Kind::kListingFinished);
  for (int r = 1; r <= 17; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
  EXPECT_EQ(console.cursor().row, 17);
  EXPECT_EQ(console.cursor().column, 1);
  EXPECT_EQ(reader.unitsRead(), 160);
}

TEST_F(DirectoryScanTest, EmptyImageFindsAnEmptyRecord1ForTheEmptyAnswerOnly) {
  ScanOutcome outcome = scan("", "");
  EXPECT_EQ(outcome.kind, ScanOutcome::Kind::kRecordFound);
  EXPECT_TRUE(outcome.entry.record.empty());
  EXPECT_EQ(outcome.entry.firstTrack(), -1);
  EXPECT_EQ(reader.unitsRead(), 1);
  EXPECT_EQ(scan("", "A").kind, ScanOutcome::Kind::kNothingFound);
}

TEST_F(DirectoryScanTest, RecordCutShortByTheEndOfTheImageComparesOnlyWhatItHolds) {
  const std::string image(
      "\x0a"
      "ABCD",
      5);
  EXPECT_EQ(scan(image, "ABCD").kind, ScanOutcome::Kind::kRecordFound);
  EXPECT_EQ(scan(image, "ABCDE").kind, ScanOutcome::Kind::kNothingFound);
  // The listing shows the four name bytes there are, then records past the
  // end as empty used ones.
  scan(image, "$");
  EXPECT_EQ(row(1).substr(0, 20), "ABCD                ");
  EXPECT_EQ(console.cursor().row, 17);
}

TEST_F(DirectoryScanTest, ImageEndingInsideTheDirectoryStillCountsEveryRecordAndSkip) {
  std::string image = fullImage.substr(0, 10240 + 3 * 256);
  putRecord(image, 23, 10, "LATE");
  EXPECT_EQ(scan(image, "LATE").kind, ScanOutcome::Kind::kRecordFound);
  EXPECT_EQ(reader.unitsRead(), 43);
  EXPECT_EQ(scan(image, "NONE").kind, ScanOutcome::Kind::kNothingFound);
  EXPECT_EQ(reader.unitsRead(), 160);
}

}  // namespace
}  // namespace samdsk
