// The command line's file reads against real files: whole, once, to the
// end whatever the size the file system states; and its file writes, whole
// or not at all.

#include "host/posix_command_io.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Without leave to replace, the rename itself refuses a name taken since
// the command looked, a dangling symbolic link too; nothing temporary stays.
TEST(CommandIo, AFileIsWrittenWholeAndNeverOverAnotherUnlessAllowed) {
  std::string pattern = (fs::temp_directory_path() / "samdsk-command-io-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  std::ofstream(root / "taken.png", std::ios::binary) << "keep";
  fs::create_symlink(root / "nowhere", root / "dangling.png");
  const auto io = makePosixCommandIo();
  const auto write = [&](const char* name, bool replace) {
    return io->writeWholeFile((root / name).string(), "picture", replace);
  };
  const auto contents = [&](const char* name) {
    std::ifstream in(root / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  EXPECT_EQ(write("new.png", false), std::nullopt);
  EXPECT_EQ(contents("new.png"), "picture");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(root / "new.png").permissions()), 0666 & ~mask);
  EXPECT_EQ(write("taken.png", false), "File exists");
  EXPECT_EQ(contents("taken.png"), "keep");
  EXPECT_EQ(write("dangling.png", false), "File exists");
  EXPECT_TRUE(fs::is_symlink(root / "dangling.png"));
  EXPECT_EQ(write("taken.png", true), std::nullopt);
  EXPECT_EQ(contents("taken.png"), "picture");
  EXPECT_EQ(write("missing/new.png", false), "No such file or directory");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling.png", "new.png", "taken.png"}));
  fs::remove_all(root);
}

}  // namespace
}  // namespace samdsk
