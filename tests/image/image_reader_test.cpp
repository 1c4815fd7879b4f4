/*
 * Checks how an image reader finds, opens and walks through a disk image, using a fake file system
 * in place of a real disk. The images carry their own unit numbers, so the content of a block
 * proves which position it came from. The counters and recorded seeks of the fake then show how
 * the reader got there: how many bytes it fetched, how far it reached and whether it moved back.
 * Expected failures are compared by error number.
 */
#include "image/image_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "disk/record/layout.hpp"
#include "fakes.hpp"

namespace samdsk {
namespace {

using testing::FakeFileSystem;

// An image whose every 256-byte unit is filled with its own unit number (mod
// 256), so that any block read shows where it came from.
std::string numberedImage(std::size_t length) {
  std::string bytes(length, '\0');
  // Numbers repeat every 65536 bytes, so a full image of 3200 units holds each one more than once.
  // Tests that need certainty about the position also check unitsRead or the fake's counters.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i / 256) % 256);
  return bytes;
}

// The unit number a block read from a numbered image starts with.
int unitOf(const ByteString& block) {
  // byteAt counts from 1 and gives -1 behind the last byte, so a block that came back empty is not
  // mistaken for unit 0.
  return byteAt(block, 1);
}

// Gives -1 when the action raises no Failure, which matches no expected number. Exceptions of
// other types pass through and fail the test.
int errorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.errorNumber();
  }
  return -1;
}

class ImageReaderTest : public ::testing::Test {
 protected:
  // The file is stored under the formed name, since opening "disk" looks up "DISK.DSK".
  void openWith(std::string bytes) {
    fs.addFile("DISK.DSK", std::move(bytes));
    reader.openImage("disk");
  }
  // Must stay declared before the reader, which is constructed from it; members are built in
  // declaration order and destroyed in reverse.
  FakeFileSystem fs;
  ImageReader reader{fs};
};

TEST(ImageReader, FormFileNameAppendsDskCutsAt255AndCapitalisesOnlyAsciiLetters) {
  struct Case {
    std::string answer;
    std::string name;
  };
  // 251 characters plus the four of ".DSK" make exactly 255, the longest answer that keeps its
  // whole extension. One more leaves ".DS", and 300 leave none of it.
  const std::string long251(251, 'a');
  const Case cases[] = {
      {"game", "GAME.DSK"},
      {"", ".DSK"},
      {"game.dsk", "GAME.DSK.DSK"},
      {" Disk 1 ", " DISK 1 .DSK"},
      {"sub/dir\\Zx_9", "SUB/DIR\\ZX_9.DSK"},
      {"\x87t\xe9", "\x87T\xe9.DSK"},  // code page 437 letters stay as typed
      {long251, std::string(251, 'A') + ".DSK"},
      {long251 + "b", std::string(251, 'A') + "B.DS"},
      {std::string(300, 'z'), std::string(255, 'Z')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageReader::formFileName(c.answer), c.name) << c.answer;
  }
}

TEST_F(ImageReaderTest, WildcardInTheNameRaises64WithoutAskingTheFileSystem) {
  // Files with these literal names exist, so for "a*" and "?" the error cannot come from a failed
  // search.
  fs.addFile("A*.DSK", "x");
  fs.addFile("?.DSK", "x");
  for (const char* answer : {"a*", "?", "x?y*z", "*"}) {
    EXPECT_EQ(errorNumberOf([&] { reader.openImage(answer); }), error::kBadFileName) << answer;
  }
  EXPECT_EQ(fs.lookups, 0);
  EXPECT_EQ(fs.opened, 0);
  EXPECT_FALSE(reader.isOpen());
}

TEST_F(ImageReaderTest, OpenLooksUpTheFormedNameAndStartsAtUnitZero) {
  openWith(numberedImage(2048));
  EXPECT_EQ(fs.lastLookup, "DISK.DSK");
  EXPECT_TRUE(reader.isOpen());
  EXPECT_EQ(reader.unitsRead(), 0);
  EXPECT_EQ(unitOf(reader.readBytes(256)), 0);
}

TEST_F(ImageReaderTest, EachFailureClassRaisesItsNumberAndLeavesNoImageOpen) {
  struct Case {
    FileFailure failure;
    int number;
  };
  const Case cases[] = {
      {FileFailure::kNotFound, 53},      {FileFailure::kPathNotFound, 76},
      {FileFailure::kAccessDenied, 75},  {FileFailure::kTooManyOpenFiles, 67},
      {FileFailure::kInvalidDevice, 68}, {FileFailure::kNotReady, 71},
      {FileFailure::kMediumError, 72},   {FileFailure::kWriteProtected, 70},
      {FileFailure::kDeviceFailure, 57},
  };
  // The file exists, so each error below comes from the failure set in the fake and not from a
  // missing image.
  fs.addFile("DISK.DSK", "x");
  for (const Case& c : cases) {
    fs.findFailure = c.failure;
    // Clears what the previous round left, so that only the existence check can fail here.
    fs.openFailure.reset();
    EXPECT_EQ(errorNumberOf([&] { reader.openImage("disk"); }), c.number) << "existence check";
    // This runs again after earlier rounds had their open refused, so it relies on the fake
    // counting successful opens only.
    EXPECT_EQ(fs.opened, 0);
    fs.findFailure.reset();
    fs.openFailure = c.failure;
    EXPECT_EQ(errorNumberOf([&] { reader.openImage("disk"); }), c.number) << "open";
    EXPECT_FALSE(reader.isOpen());
  }
}

TEST_F(ImageReaderTest, MissingFileRaises53AndADirectoryPassesTheCheckButRaises75) {
  EXPECT_EQ(errorNumberOf([&] { reader.openImage("nothing"); }), error::kImageNotFound);
  fs.addDirectory("FOLDER.DSK");
  EXPECT_EQ(errorNumberOf([&] { reader.openImage("folder"); }), error::kAccessDenied);
  // One lookup for each of the two calls: the directory is not looked up again after its open
  // fails.
  EXPECT_EQ(fs.lookups, 2);
  EXPECT_FALSE(reader.isOpen());
}

TEST(ImageReader, SectorPositionWorkedValues) {
  struct Case {
    int track, sector;
    std::int64_t position;
  };
  // Below track 128 the position is track * 10240 + (sector - 1) * 512; from 128 on it is (track -
  // 128) * 10240 + 5120 + (sector - 1) * 512. So (207, 10) gives 79 * 10240 + 5120 + 4608 =
  // 818688. Nothing is clamped: (0, 11) lands on the same 5120 as (128, 1), and (-1, -1) gives
  // -10240 - 1024 = -11264.
  const Case cases[] = {
      {0, 1, 0},    {4, 1, 40960},    {128, 1, 5120},      {128, 0, 4608}, {207, 10, 818688},
      {0, 0, -512}, {-1, -1, -11264}, {255, 255, 1435648}, {0, 11, 5120},  {1, 1, 10240},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageReader::sectorPosition(c.track, c.sector), c.position)
        << "(" << c.track << ", " << c.sector << ")";
  }
}

TEST_F(ImageReaderTest, ReadsCountUnitsAlsoWhenTheImageEndsEarly) {
  openWith(numberedImage(300));
  EXPECT_EQ(reader.readBytes(256).size(), 256u);
  EXPECT_EQ(reader.unitsRead(), 1);
  const ByteString tail = reader.readBytes(512);
  EXPECT_EQ(tail.size(), 44u);
  EXPECT_EQ(unitOf(tail), 1);
  // The count follows the bytes asked for, not those received: 512 adds two units although only
  // 300 - 256 = 44 bytes were left.
  EXPECT_EQ(reader.unitsRead(), 3);
  EXPECT_TRUE(reader.readBytes(5120).empty());
  EXPECT_EQ(reader.unitsRead(), 23);
  EXPECT_TRUE(reader.readBytes(256).empty());
  EXPECT_EQ(reader.unitsRead(), 24);
}

TEST_F(ImageReaderTest, ReadSectorMovesForwardByWholeUnitsAndBackBySeeking) {
  openWith(numberedImage(layout::kDiskBytes));
  ByteString sector = reader.readSector(0, 3);  // position 1024
  EXPECT_EQ(sector.size(), 512u);
  EXPECT_EQ(unitOf(sector), 4);
  EXPECT_EQ(byteAt(sector, 257), 5);
  // Four units passed over plus the two of the sector.
  EXPECT_EQ(reader.unitsRead(), 6);
  EXPECT_EQ(fs.bytesDelivered, 1536u);  // four discarded units, then the sector
  EXPECT_TRUE(fs.seeks.empty());

  // From track 79 side 0 back to side 1 of track 0.
  sector = reader.readSector(79, 1);
  EXPECT_EQ(unitOf(sector), (808960 / 256) % 256);
  sector = reader.readSector(128, 1);
  EXPECT_EQ(unitOf(sector), 20);
  // Going back sets the count to the target, 5120 / 256 = 20, before the sector adds its two; it
  // does not go on from 3162.
  EXPECT_EQ(reader.unitsRead(), 22);
  EXPECT_EQ(fs.seeks, (std::vector<std::uint64_t>{5120}));

  // The sector right behind the one just read needs no move at all.
  sector = reader.readSector(128, 2);
  EXPECT_EQ(unitOf(sector), 22);
  EXPECT_EQ(fs.seeks.size(), 1u);
}

TEST_F(ImageReaderTest, ALongWayForwardIsReadInBlocksOfAtMost5120BytesAndNeverPastTheSector) {
  struct Case {
    int track, sector;  // from the start of the image
    std::uint64_t position;
  };
  const Case cases[] = {
      {0, 2, 512},   {0, 10, 4608},   {128, 1, 5120},    {128, 2, 5632},
      {1, 1, 10240}, {79, 1, 808960}, {207, 10, 818688},
  };
  for (const Case& c : cases) {
    // A new file system and reader for each case, so the counters and the position both start from
    // zero.
    FakeFileSystem files;
    files.addFile("DISK.DSK", numberedImage(layout::kDiskBytes));
    ImageReader fresh(files);
    fresh.openImage("disk");
    const ByteString sector = fresh.readSector(c.track, c.sector);
    const std::string where = std::to_string(c.position);
    EXPECT_EQ(unitOf(sector), static_cast<int>(c.position / 256 % 256)) << where;
    // Every byte in front of the sector is fetched exactly once, then the sector itself.
    EXPECT_EQ(files.bytesDelivered, c.position + 512) << where;
    EXPECT_EQ(files.furthestAsked, c.position + 512) << where << ": nothing read ahead";
    EXPECT_LE(files.largestRead, static_cast<std::size_t>(ImageReader::kLargestReadBytes)) << where;
    EXPECT_EQ(fresh.unitsRead(), static_cast<int>(c.position / 256) + 2) << where;
  }
}

// A bad spot on the medium fails the one call whose bytes cover it, however
// the reader splits that call's reading, and no call before it.
TEST_F(ImageReaderTest, ABadSpotFailsTheCallThatReachesItAndNoEarlierOne) {
  // 1: sector (0, 3), 1024..1535, reached through 0..1023; 2: sector (1, 1),
  // 10240..10751, reached through 1536..10239; 3: back to sector (0, 2),
  // 512..1023; 4: the unit after it, 1024..1279. Nothing reads from 10752 on.
  const std::function<void(ImageReader&)> calls[] = {
      [](ImageReader& r) { r.readSector(0, 3); },
      [](ImageReader& r) { r.readSector(1, 1); },
      [](ImageReader& r) { r.readSector(0, 2); },
      [](ImageReader& r) { r.readBytes(256); },
  };
  struct Case {
    std::uint64_t badByte;
    int failingCall;  // 1-based; 0 for none
  };
  // The values sit on both sides of each call's limits: 1535 is the last byte call 1 reads, 1536
  // the first of call 2. Byte 1023 fails call 1 although it is only passed over. No case names
  // call 3 or 4, because call 1 has already read all their bytes.
  const Case cases[] = {
      {0, 1},    {1023, 1},  {1024, 1},  {1535, 1},  {1536, 2},
      {6000, 2}, {10239, 2}, {10751, 2}, {10752, 0}, {819199, 0},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.addFile("DISK.DSK", numberedImage(layout::kDiskBytes));
    files.failAtByte = c.badByte;
    ImageReader fresh(files);
    fresh.openImage("disk");
    int failed = 0;
    // The calls share one reader and each starts where the last one stopped, so their order
    // matters and the first failure ends the run.
    for (int call = 1; call <= 4 && failed == 0; ++call) {
      if (errorNumberOf([&] { calls[call - 1](fresh); }) == error::kMediumError) failed = call;
    }
    EXPECT_EQ(failed, c.failingCall) << "bad byte " << c.badByte;
  }
}

TEST_F(ImageReaderTest, LastSectorOfAFullImageAndSectorsPastItsEnd) {
  openWith(numberedImage(layout::kDiskBytes));
  ByteString last = reader.readSector(207, 10);
  EXPECT_EQ(last.size(), 512u);
  EXPECT_EQ(unitOf(last), (818688 / 256) % 256);
  EXPECT_EQ(reader.unitsRead(), 3200);
  EXPECT_EQ(fs.bytesDelivered, static_cast<std::uint64_t>(layout::kDiskBytes));

  EXPECT_TRUE(reader.readSector(100, 1).empty());  // 1,024,000: past the end
  // 1,024,000 / 256 = 4000 units, plus two for the sector: the count runs on past the end of the
  // image.
  EXPECT_EQ(reader.unitsRead(), 4002);
  // Back into the image from beyond its end.
  EXPECT_EQ(unitOf(reader.readSector(1, 1)), 40);
}

TEST_F(ImageReaderTest, ShortImageReadsSectorsShortThenEmptyAndStillSeeksBack) {
  openWith(numberedImage(1000));
  const ByteString partial = reader.readSector(0, 2);  // 512..1023, image ends at 1000
  EXPECT_EQ(partial.size(), 488u);
  EXPECT_EQ(byteAt(partial, 489), -1);
  EXPECT_TRUE(reader.readSector(0, 3).empty());
  EXPECT_EQ(reader.unitsRead(), 6);
  EXPECT_EQ(unitOf(reader.readSector(0, 1)), 0);
}

TEST_F(ImageReaderTest, SectorInFrontOfTheImageIsEmptyAndReadingGoesOnFromTheStart) {
  openWith(numberedImage(8192));
  // Moves the reader off the start, so that the next call has to go backwards.
  reader.readSector(0, 5);
  EXPECT_TRUE(reader.readSector(0, 0).empty());  // position -512
  // -512 / 256 = -2, and the empty sector still counts its two units, which brings the reader to
  // 0.
  EXPECT_EQ(reader.unitsRead(), 0);
  EXPECT_EQ(unitOf(reader.readBytes(256)), 0);
  EXPECT_EQ(unitOf(reader.readBytes(256)), 1);

  // A record cut short hands the walker (-1, -1): 22 sectors in front.
  EXPECT_TRUE(reader.readSector(-1, -1).empty());
  // -11264 / 256 = -44, plus two.
  EXPECT_EQ(reader.unitsRead(), -42);
  // Forward from there runs through the front in whole units, and reads the
  // image's first sector on the way: none of its bytes is passed over.
  const std::uint64_t before = fs.bytesDelivered;
  EXPECT_EQ(unitOf(reader.readSector(0, 2)), 2);
  EXPECT_EQ(reader.unitsRead(), 4);
  // Of the 44 units from -42 to 2, the 42 in front of the image deliver nothing; the two real ones
  // give 512 bytes and the sector another 512.
  EXPECT_EQ(fs.bytesDelivered - before, 1024u);
}

TEST_F(ImageReaderTest, ReadFailureRaisesItsNumber) {
  openWith(numberedImage(4096));
  fs.failAtByte = 300;
  fs.readFailure = FileFailure::kNotReady;
  // Covers bytes 0 to 255 and so stops short of the bad byte 300, which the next read reaches.
  reader.readBytes(256);
  EXPECT_EQ(errorNumberOf([&] { reader.readBytes(256); }), error::kNotReady);
}

TEST_F(ImageReaderTest, CloseWithoutAnOpenImageDoesNothingAndReopenStartsAgain) {
  reader.closeImage();
  EXPECT_FALSE(reader.isOpen());
  openWith(numberedImage(4096));
  // Asks for more than the 4096 bytes there are, which puts the count at 20; the 0 after reopening
  // therefore shows a real reset.
  reader.readBytes(5120);
  reader.closeImage();
  EXPECT_EQ(fs.openFiles, 0);
  reader.closeImage();
  reader.openImage("DISK");
  EXPECT_EQ(reader.unitsRead(), 0);
  EXPECT_EQ(unitOf(reader.readBytes(256)), 0);
  EXPECT_EQ(fs.openFiles, 1);
}

}  // namespace
}  // namespace samdsk
