/*
 * Checks DirectoryScan's lookup and listing of the 80 directory records, with a real ImageReader
 * on an in-memory file system. Tests place records with putRecord, and the fixture's find and list
 * then store the image, open it and run one scan. The results are compared together with the
 * reader's unit count, which shows how far the scan went and whether it passed over the gaps
 * between record groups. Opening starts that count at 0 again, while the file system's
 * bytesDelivered is set back by hand between two scans.
 */
#include "image/directory_scan.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "fakes.hpp"

namespace samdsk {
namespace {

using testing::FakeFileSystem;

// Records are numbered from 1 and lie in groups of 20, which fill 5120 bytes; the groups start
// 10240 bytes apart. Record 20 is at 4864, record 21 at 10240, and record 80 at 3 * 10240 + 19 *
// 256 = 35584.
std::size_t recordOffset(int record) {
  return 10240 * static_cast<std::size_t>((record - 1) / 20) +
         256 * static_cast<std::size_t>((record - 1) % 20);
}

// Writes record k's type and name field (the name's bytes as given, padded
// with spaces to 10 bytes) into an image.
void putRecord(std::string& image, int record, int type, std::string_view name) {
  std::string field(name);
  // Only pads: a longer name is written whole and runs on into the bytes behind the name field.
  if (field.size() < 10) field.resize(10, ' ');
  // The image must already reach this record, since writing past the end of a string by index is
  // undefined.
  image[recordOffset(record)] = static_cast<char>(type);
  image.replace(recordOffset(record) + 1, field.size(), field);
}

// Where the reader stands after a match at record k: no skip follows it.
int unitsAfterMatchAt(int record) {
  // Each full group of 20 passed adds a skip of 20 units: record 21 gives 21 + 20 = 41, record 80
  // gives 80 + 60 = 140.
  return record + 20 * ((record - 1) / 20);
}

class DirectoryScanTest : public ::testing::Test {
 protected:
  std::optional<DirectoryEntry> find(const std::string& image, std::string_view typedName) {
    fs.files["DISK.DSK"] = image;
    reader.openImage("disk");
    return DirectoryScan(reader).findFile(typedName);
  }

  // The name fields of the records the listing handed on, in order.
  std::vector<std::string> list(const std::string& image) {
    fs.files["DISK.DSK"] = image;
    reader.openImage("disk");
    std::vector<std::string> names;
    DirectoryScan(reader).listDirectory(
        [&names](const DirectoryEntry& entry) { names.emplace_back(entry.name()); });
    return names;
  }

  FakeFileSystem fs;
  ImageReader reader{fs};
  // A type byte of 0 marks a free record, so a scan of this image meets only the records a test
  // puts in.
  std::string fullImage = std::string(819200, '\0');
};

// Records 2, 3 and 11 begin alike, so the length of the answer decides: ABC stops at 2, ABCD at 3,
// ABCDE at 11. The empty answer fits any used record and so finds 2, record 1 being free.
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
  // An eleventh character is compared with this byte, so ABCDEFGHIJK finds the record and
  // ABCDEFGHIJL does not.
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
    const std::optional<DirectoryEntry> found = find(fullImage, c.answer);
    if (!c.record) {
      EXPECT_FALSE(found) << c.answer;
      // A failed lookup passes all 80 records and a skip after each group, the last one included:
      // 80 + 4 * 20 = 160.
      EXPECT_EQ(reader.unitsRead(), 160) << c.answer;
      continue;
    }
    ASSERT_TRUE(found) << c.answer;
    EXPECT_EQ(found->record, fullImage.substr(recordOffset(*c.record), 256)) << c.answer;
    EXPECT_EQ(reader.unitsRead(), unitsAfterMatchAt(*c.record)) << c.answer;
  }
}

TEST_F(DirectoryScanTest, MatchAtRecord20LeavesUnits20AndAtRecord21Units41) {
  putRecord(fullImage, 20, 10, "LAST0");
  putRecord(fullImage, 21, 10, "FIRST1");
  EXPECT_TRUE(find(fullImage, "LAST0"));
  EXPECT_EQ(reader.unitsRead(), 20);
  EXPECT_EQ(fs.bytesDelivered, 20u * 256);
  fs.bytesDelivered = 0;
  EXPECT_TRUE(find(fullImage, "FIRST1"));
  EXPECT_EQ(reader.unitsRead(), 41);
  // The 5120 bytes between the groups are read and discarded, not seeked over, so they count as
  // delivered.
  EXPECT_EQ(fs.bytesDelivered, 21u * 256 + 5120);
}

TEST_F(DirectoryScanTest, FoundRecordCarriesItsFirstSector) {
  putRecord(fullImage, 4, 10, "PROG");
  fullImage[recordOffset(4) + 13] = static_cast<char>(129);
  fullImage[recordOffset(4) + 14] = 7;
  const std::optional<DirectoryEntry> found = find(fullImage, "PROG");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->type(), 10);
  EXPECT_EQ(found->firstTrack(), 129);
  EXPECT_EQ(found->firstSector(), 7);
}

TEST_F(DirectoryScanTest, ListingHandsOnTheUsedRecordsInDirectoryOrder) {
  const int records[] = {1, 2, 20, 21, 40, 41, 80};
  const char* names[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
  for (int i = 0; i < 7; ++i) putRecord(fullImage, records[i], 10, names[i]);
  putRecord(fullImage, 3, 0, "HIDDEN");
  // Any type other than 0 is used, even 255. Being record 4, it is expected between TWO and THREE.
  putRecord(fullImage, 4, 255, "ANY TYPE");

  EXPECT_EQ(list(fullImage),
            (std::vector<std::string>{"ONE       ", "TWO       ", "ANY TYPE  ", "THREE     ",
                                      "FOUR      ", "FIVE      ", "SIX       ", "SEVEN     "}));
  // Only the directory area is read.
  EXPECT_EQ(fs.bytesDelivered, 40960u);
  EXPECT_EQ(reader.unitsRead(), 160);
}

TEST_F(DirectoryScanTest, ListingHandsOnAllTenNameBytesAsStored) {
  // The explicit length is needed because the second byte is zero and would otherwise end the
  // string.
  const std::string name("A\0\x1b\xc8Z56789", 10);
  putRecord(fullImage, 1, 10, name);
  EXPECT_EQ(list(fullImage), std::vector<std::string>{name});
}

TEST_F(DirectoryScanTest, ReadFailingPartWayHasHandedOnEveryRecordBeforeIt) {
  putRecord(fullImage, 1, 10, "ONE");
  putRecord(fullImage, 2, 10, "TWO");
  putRecord(fullImage, 3, 10, "THREE");
  fs.files["DISK.DSK"] = fullImage;
  reader.openImage("disk");
  // Records 1 and 2 fill bytes 0 to 511, so both can be handed on before the read that throws.
  fs.failAtByte = 512;  // in record 3
  std::vector<std::string> names;
  EXPECT_THROW(DirectoryScan(reader).listDirectory(
                   [&names](const DirectoryEntry& entry) { names.emplace_back(entry.name()); }),
               Failure);
  EXPECT_EQ(names, (std::vector<std::string>{"ONE       ", "TWO       "}));
}

TEST_F(DirectoryScanTest, EmptyImageListsEightyEmptyNames) {
  // A missing type byte is not taken for 0, so no record counts as free.
  EXPECT_EQ(list(""), std::vector<std::string>(80, ""));
  EXPECT_EQ(reader.unitsRead(), 160);
}

TEST_F(DirectoryScanTest, EmptyImageFindsAnEmptyRecord1ForTheEmptyNameOnly) {
  const std::optional<DirectoryEntry> found = find("", "");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->record.empty());
  EXPECT_EQ(found->firstTrack(), -1);
  EXPECT_EQ(reader.unitsRead(), 1);
  EXPECT_FALSE(find("", "A"));
}

TEST_F(DirectoryScanTest, RecordCutShortByTheEndOfTheImageComparesOnlyWhatItHolds) {
  // The literal is in two pieces because A to D are hex digits and would be drawn into the escape.
  const std::string image(
      "\x0a"
      "ABCD",
      5);
  EXPECT_TRUE(find(image, "ABCD"));
  EXPECT_FALSE(find(image, "ABCDE"));
  // The listing hands on the four name bytes there are, then the records
  // past the end as empty used ones.
  std::vector<std::string> expected(80, "");
  expected.front() = "ABCD";
  EXPECT_EQ(list(image), expected);
}

TEST_F(DirectoryScanTest, ImageEndingInsideTheDirectoryStillCountsEveryRecordAndSkip) {
  // The image ends right behind record 23, at 10240 + 768 = 11008. The match leaves 23 + 20 = 43
  // units.
  std::string image = fullImage.substr(0, 10240 + 3 * 256);
  putRecord(image, 23, 10, "LATE");
  EXPECT_TRUE(find(image, "LATE"));
  EXPECT_EQ(reader.unitsRead(), 43);
  EXPECT_FALSE(find(image, "NONE"));
  EXPECT_EQ(reader.unitsRead(), 160);
}

}  // namespace
}  // namespace samdsk
