#include "image/container_files.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk {
namespace {

using testing::FakeFileSystem;

std::string readAll(ReadableFile& file) {
  std::string bytes(1 << 21, '\0');
  const ReadableFile::ReadResult got =
      file.read({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_FALSE(got.failure);
  bytes.resize(got.count);
  return bytes;
}

// What the dialogue's reader is served for each kind of file: a container
// holding one disk is the disk's raw bytes; everything else the file itself,
// from its first byte, however much of it was looked at to decide.
TEST(ContainerReading, AContainerIsItsRawImageAndAnythingElseTheFileItself) {
  imaging::ImageBuilder builder = imaging::cleanSamDisk();
  const std::string mgt = builder.bytes();
  const std::string gz = imaging::gzipBytes(mgt);
  std::string likeEdsk = mgt;
  likeEdsk.replace(0, 16, "EXTENDED CPC DSK");
  imaging::EdskOptions plain;
  plain.plain = true;
  struct Case {
    std::string name, stored, served;
  } cases[] = {
      {"gzip", gz, mgt},
      {"zip of gzip of EDSK",
       imaging::zipArchive({{"a", imaging::gzipBytes(imaging::toEdsk(mgt))}}), mgt},
      {"SAD", imaging::toSad(mgt), mgt},
      {"DSK", imaging::toEdsk(mgt, plain), mgt},
      {"raw MGT", mgt, mgt},
      {"raw IMG, read as it is", imaging::toImgOrder(mgt), imaging::toImgOrder(mgt)},
      {"truncated gzip", gz.substr(0, gz.size() / 2), gz.substr(0, gz.size() / 2)},
      {"only begins like an EDSK", likeEdsk, likeEdsk},
      {"zip of two disks", imaging::zipArchive({{"a", mgt}, {"b", mgt}}),
       imaging::zipArchive({{"a", mgt}, {"b", mgt}})},
      {"short text", "GZ", "GZ"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    auto inner = std::make_unique<FakeFileSystem>();
    inner->addFile("X.DSK", c.stored);
    FakeFileSystem& files = *inner;
    const std::unique_ptr<FileSystem> reading = makeContainerReadingFileSystem(std::move(inner));
    EXPECT_FALSE(reading->findEntry("X.DSK")) << c.name;
    FileSystem::OpenResult opened = reading->openForReading("X.DSK");
    ASSERT_TRUE(opened.file) << c.name;
    EXPECT_EQ(readAll(*opened.file), c.served) << c.name;
    EXPECT_EQ(files.lookups, 1) << c.name;
  }
}

TEST(ContainerReading, FailuresOfTheFileSystemComeThroughUnchanged) {
  auto inner = std::make_unique<FakeFileSystem>();
  inner->addFile("X.DSK", imaging::gzipBytes(imaging::cleanSamDisk().bytes()));
  inner->openFailure = FileFailure::kAccessDenied;
  const std::unique_ptr<FileSystem> reading = makeContainerReadingFileSystem(std::move(inner));
  EXPECT_EQ(reading->findEntry("Y.DSK"), FileFailure::kNotFound);
  EXPECT_EQ(reading->openForReading("X.DSK").failure, FileFailure::kAccessDenied);
}

// A read that fails while the file is looked at leaves it to the reader,
// which meets the failure itself where it always did.
TEST(ContainerReading, AFailedLookAheadServesTheFileAsItIs) {
  auto inner = std::make_unique<FakeFileSystem>();
  inner->addFile("X.DSK", imaging::gzipBytes(imaging::cleanSamDisk().bytes()));
  inner->failAtByte = 100;  // past the first look at the signature
  FakeFileSystem& files = *inner;
  const std::unique_ptr<FileSystem> reading = makeContainerReadingFileSystem(std::move(inner));
  FileSystem::OpenResult opened = reading->openForReading("X.DSK");
  ASSERT_TRUE(opened.file);
  EXPECT_EQ(files.seeks, std::vector<std::uint64_t>{0});
}

// The image named on the command line: a raw MGT image is the file itself,
// any other form its disk in memory, and bytes that hold no one disk say why.
TEST(GivenImageFiles, ARawMgtImageIsTheFileItselfAndAnyOtherFormItsDisk) {
  const std::string mgt = imaging::cleanSamDisk().bytes();
  struct Case {
    std::string name, contents;
    bool fileItself;
    std::optional<std::string> failure;
  } cases[] = {
      {"raw MGT", mgt, true, std::nullopt},
      {"gzip", imaging::gzipBytes(mgt), false, std::nullopt},
      {"raw IMG", imaging::toImgOrder(mgt), false, std::nullopt},
      {"no disk", "GZ", false, "not a SAM disk image"},
  };
  for (const Case& c : cases) {
    auto itself = std::make_unique<FakeFileSystem>();
    itself->addFile("ANY", "the file itself");
    const FileSystem* itselfAddress = itself.get();
    ImageFileSystem image = fileSystemOfImage(c.contents, std::move(itself));
    EXPECT_EQ(image.failure, c.failure) << c.name;
    if (c.failure) {
      EXPECT_FALSE(image.fileSystem) << c.name;
      continue;
    }
    ASSERT_TRUE(image.fileSystem) << c.name;
    EXPECT_EQ(image.fileSystem.get() == itselfAddress, c.fileItself) << c.name;
    if (!c.fileItself) {
      FileSystem::OpenResult opened = image.fileSystem->openForReading("ANY");
      ASSERT_TRUE(opened.file) << c.name;
      EXPECT_EQ(readAll(*opened.file), mgt) << c.name;
    }
  }
}

}  // namespace
}  // namespace samdsk
