// The command line's file reads against real files: whole, once, to the
// end whatever the size the file system states.

#include "host/command_io.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace samdsk {
namespace {

namespace fs = std::filesystem;

TEST(CommandIo, FilesAreReadWholeOrRefusedWithTheSystemsReason) {
  std::string pattern = (fs::temp_directory_path() / "samdsk-command-io-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const std::string image(819'200 + 3, '\x5a');
  std::ofstream(root / "image.mgt", std::ios::binary) << image;
  std::ofstream(root / "empty.mgt", std::ios::binary);
  fs::create_directory(root / "folder");
  const auto io = makePosixCommandIo();

  auto read = [&](const fs::path& path, std::size_t limit = 1 << 20) {
    return io->readWholeFile(path.string(), limit);
  };
  EXPECT_TRUE(read(root / "image.mgt").bytes == image);
  EXPECT_FALSE(read(root / "image.mgt").failure);
  EXPECT_EQ(read(root / "empty.mgt").bytes, "");
  EXPECT_FALSE(read(root / "empty.mgt").failure);
  EXPECT_EQ(read(root / "folder").failure, "Is a directory");
  EXPECT_EQ(read(root / "gone.mgt").failure, "No such file or directory");
  EXPECT_EQ(read(root / "image.mgt", 1000).failure, "too large for a disk image");
  // A file whose stated size is 0 is read to its end all the same.
  const auto status = read("/proc/self/status");
  EXPECT_FALSE(status.failure);
  EXPECT_NE(status.bytes.find("Name:"), std::string::npos);
  EXPECT_TRUE(io->exists((root / "folder").string()));
  EXPECT_FALSE(io->exists((root / "gone.mgt").string()));
  fs::remove_all(root);
}

}  // namespace
}  // namespace samdsk
