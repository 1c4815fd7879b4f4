// The command line's file reads against real files: whole, once, to the
// end whatever the size the file system states; and its file writes, whole
// or not at all.

#include "host/posix_command_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.hpp"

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

// True when some open file description other than this one holds a flock
// on the file at `path`.
bool lockedElsewhere(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

TEST(CommandIo, AnImageLockWaitsForItsHolderThenGivesUp) {
  testing::TemporaryDirectory dir;
  const fs::path image = dir.write("disk.mgt", "old");
  const auto io = makePosixCommandIo();
  const int holder = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  const auto start = std::chrono::steady_clock::now();
  commands::CommandIo::LockedImage refused =
      io->lockImage(image.string(), std::chrono::milliseconds(300));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(refused.inUse);
  EXPECT_EQ(refused.failure, "in use by another samdsk");
  EXPECT_EQ(refused.lock, nullptr);
  EXPECT_TRUE(io->lockImage(image.string(), std::chrono::milliseconds(0)).inUse);

  // Let go while the second waits: it takes the lock, and holds it until
  // the lock is destroyed.
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(holder);
  });
  commands::CommandIo::LockedImage locked =
      io->lockImage(image.string(), std::chrono::milliseconds(5'000));
  release.join();
  ASSERT_NE(locked.lock, nullptr);
  EXPECT_FALSE(locked.failure);
  EXPECT_TRUE(lockedElsewhere(image));
  locked.lock.reset();
  EXPECT_FALSE(lockedElsewhere(image));
}

// A writer that renamed its new image over the path while this one waited:
// the file this one then locks is no longer the image, so it locks the one
// there now.
TEST(CommandIo, AnImageRenamedOverWhileLockedIsLockedAgain) {
  testing::TemporaryDirectory dir;
  const fs::path image = dir.write("disk.mgt", "old");
  const fs::path replacement = dir.write("new.mgt", "new");
  const auto io = makePosixCommandIo();
  const int holder = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fs::rename(replacement, image);
    ::close(holder);
  });
  commands::CommandIo::LockedImage locked =
      io->lockImage(image.string(), std::chrono::milliseconds(5'000));
  writer.join();
  ASSERT_NE(locked.lock, nullptr);
  EXPECT_TRUE(lockedElsewhere(image));
}

TEST(CommandIo, OnlyARegularFileIsLockedAndAMissingOneSaysWhy) {
  testing::TemporaryDirectory dir;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  const auto io = makePosixCommandIo();
  // No reader or writer at the other end: an open that waited would hang.
  commands::CommandIo::LockedImage fifo =
      io->lockImage((dir.path() / "pipe").string(), std::chrono::milliseconds(0));
  EXPECT_EQ(fifo.lock, nullptr);
  EXPECT_FALSE(fifo.failure);
  commands::CommandIo::LockedImage missing =
      io->lockImage((dir.path() / "gone.mgt").string(), std::chrono::milliseconds(0));
  EXPECT_EQ(missing.failure, "No such file or directory");
  EXPECT_FALSE(missing.inUse);
}

// The link stays a link, to a file replaced in the link's target's own
// folder, with no temporary left in either folder; a link to a link too.
TEST(CommandIo, AnImageRewrittenThroughALinkReplacesTheFileItNames) {
  testing::TemporaryDirectory dir;
  const fs::path target = dir.write("store/disk.mgt", "old");
  fs::create_directory(dir.path() / "work");
  fs::create_symlink("../store/disk.mgt", dir.path() / "work/first.mgt");
  fs::create_symlink("first.mgt", dir.path() / "work/second.mgt");
  const auto io = makePosixCommandIo();
  EXPECT_EQ(io->rewriteFileInPlace((dir.path() / "work/second.mgt").string(), "new"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "work/first.mgt"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "work/second.mgt"));
  EXPECT_EQ(testing::readFile(target), "new");
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    names.push_back(entry.path().lexically_relative(dir.path()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"store", "store/disk.mgt", "work", "work/first.mgt",
                                             "work/second.mgt"}));
}

TEST(CommandIo, AFolderThatCannotBeWrittenSaysSoAndKeepsTheImage) {
  // The superuser writes into any folder whatever its mode, as CI runs.
  if (::geteuid() == 0) GTEST_SKIP() << "run as root, which a folder's mode does not stop";
  testing::TemporaryDirectory dir;
  const fs::path image = dir.write("locked/disk.mgt", "old");
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const auto io = makePosixCommandIo();
  EXPECT_EQ(io->rewriteFileInPlace(image.string(), "new"), "Permission denied");
  EXPECT_EQ(testing::readFile(image), "old");
}

}  // namespace
}  // namespace samdsk
