// The Linux file layer against real directories: every condition is made in
// a fresh temporary directory, which is also the working directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "host/host.hpp"
#include "image/image_reader.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's in place, so it needs the string's own writable buffer. The old
  // working directory is noted before the change, for TearDown to return to.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "samdsk-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    previous = fs::current_path();
    fs::current_path(root);
  }
  // The order matters: the working directory is left before it is deleted, and locked entries get
  // their permissions back first, since remove_all cannot empty a directory it may not enter.
  void TearDown() override {
    fs::current_path(previous);
    for (const fs::path& locked : lockedPaths) fs::permissions(locked, fs::perms::owner_all);
    fs::remove_all(root);
  }

  void writeFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void lock(const fs::path& path) {
    fs::permissions(path, fs::perms::none);
    // Kept as an absolute path, because TearDown has already left root when it uses it.
    lockedPaths.push_back(root / path);
  }

  // Asks for the open alone, without a findEntry before it, so a test decides for itself whether a
  // check precedes the open.
  std::optional<FileFailure> openFailure(std::string_view name) {
    return files->openForReading(name).failure;
  }

  // The whole content of the named file, read in 100-byte pieces.
  std::string readAll(std::string_view name) {
    FileSystem::OpenResult opened = files->openForReading(name);
    if (!opened.file) return "<not opened>";
    std::string content;
    std::vector<std::uint8_t> buffer(100);
    for (;;) {
      ReadableFile::ReadResult result = opened.file->read(buffer);
      if (result.failure) return "<read failed>";
      content.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.count));
      // A short count means the end of the file. Content of exactly 100 bytes takes a second read,
      // which returns 0.
      if (result.count < buffer.size()) return content;
    }
  }

  static bool runningAsRoot() { return ::geteuid() == 0; }

  // One object serves the whole test and remembers the last findEntry for the next open, so the
  // order of calls in a test can change its result.
  std::unique_ptr<FileSystem> files = makePosixFileSystem();
  fs::path root;
  fs::path previous;
  std::vector<fs::path> lockedPaths;
};

TEST_F(PosixFileSystemTest, EveryPartIsMatchedWithoutRegardToLetterCase) {
  writeFile("Games/Sub Dir/adventure.dsk", "the adventure");
  for (const char* name : {"GAMES/SUB DIR/ADVENTURE.DSK", "games\\sub dir\\Adventure.Dsk",
                           "GAMES\\SUB DIR/ADVENTURE.DSK"}) {
    // findEntry returns a failure, so nullopt means that the entry exists.
    EXPECT_EQ(files->findEntry(name), std::nullopt) << name;
    EXPECT_EQ(readAll(name), "the adventure") << name;
  }
}

// Needs a file system that tells letter case apart, as these names would otherwise be one file.
// Capitals come first in byte order: A is 0x41, a is 0x61.
TEST_F(PosixFileSystemTest, ExactSpellingWinsElseTheFirstMatchInByteOrder) {
  writeFile("game.dsk", "small");
  writeFile("Game.dsk", "mixed");
  writeFile("GAME.DSK", "exact");
  writeFile("dir/x.dsk", "small dir");
  writeFile("DiR/x.dsk", "mixed dir");
  EXPECT_EQ(readAll("GAME.DSK"), "exact");
  EXPECT_EQ(readAll("game.dsk"), "small");
  EXPECT_EQ(readAll("gAME.DSK"), "exact");  // "GAME.DSK" sorts first
  fs::remove("GAME.DSK");
  EXPECT_EQ(readAll("GAME.DSK"), "mixed");  // "Game.dsk" sorts before "game.dsk"
  // The rule holds for directories too: neither is spelled DIR, and "DiR" sorts before "dir"
  // because D is 0x44 and d is 0x64.
  EXPECT_EQ(readAll("DIR/X.DSK"), "mixed dir");
}

// The open that follows an existence check opens the entry that the check
// found, even where a better match has appeared since; a name not checked
// first is looked up afresh.
TEST_F(PosixFileSystemTest, TheOpenAfterTheCheckOpensTheEntryTheCheckFound) {
  writeFile("game.dsk", "small");
  ASSERT_EQ(files->findEntry("GAME.DSK"), std::nullopt);
  writeFile("Game.dsk", "mixed");  // sorts before "game.dsk"
  EXPECT_EQ(readAll("GAME.DSK"), "small");
  EXPECT_EQ(readAll("GAME.DSK"), "mixed");  // the check was used up

  // This check finds "Game.dsk", the first match while no exact spelling exists.
  ASSERT_EQ(files->findEntry("GAME.DSK"), std::nullopt);
  writeFile("GAME.DSK", "exact");
  EXPECT_EQ(readAll("game.DSK"), "exact");  // another name: found afresh
  // Not "mixed": the open of the other name in between has discarded the remembered check, so this
  // name is looked up afresh as well.
  EXPECT_EQ(readAll("GAME.DSK"), "exact");

  // An entry gone since the check is a missing file, as it would be anyway.
  writeFile("only.dsk", "only");
  ASSERT_EQ(files->findEntry("ONLY.DSK"), std::nullopt);
  fs::remove("only.dsk");
  EXPECT_EQ(openFailure("ONLY.DSK"), FileFailure::kNotFound);
}

TEST_F(PosixFileSystemTest, CodePage437BytesMatchTheirUtf8NamesOnDisk) {
  writeFile("Z\xc3\xbcrich/Caf\xc3\xa9.dsk", "cafe");  // Zürich/Café.dsk
  // In code page 437, 0x81 is ü and 0x82 is é, each a single typed byte against two bytes of UTF-8
  // on disk.
  EXPECT_EQ(readAll("Z\x81RICH/CAF\x82.DSK"), "cafe");
  // Letter case is ASCII's only: É (0x90) is not é.
  EXPECT_EQ(files->findEntry("Z\x81RICH/CAF\x90.DSK"), FileFailure::kNotFound);
  // 0x9A is Ü, which does not match ü. The mismatch is in a directory part, hence kPathNotFound
  // where a mismatch in the last part gives kNotFound.
  EXPECT_EQ(files->findEntry("Z\x9aRICH/CAF\x82.DSK"), FileFailure::kPathNotFound);
}

TEST_F(PosixFileSystemTest, DotPartsEmptyPartsAndAbsoluteNamesBehaveAsOnTheCommandLine) {
  writeFile("sub/inner/disk.dsk", "inner");
  writeFile("disk.dsk", "top");
  struct Case {
    std::string name;
    std::string content;
  };
  // Each .. goes up one real directory. In the last case SUB/INNER/../../../ climbs from inner to
  // sub, to root and to root's parent, from where root's own name leads back down.
  const Case cases[] = {
      {"./DISK.DSK", "top"},
      {"SUB/../DISK.DSK", "top"},
      {"SUB/INNER/./../INNER/DISK.DSK", "inner"},
      {"SUB//INNER\\\\DISK.DSK", "inner"},
      {"\\DISK.DSK", "top"},  // only '/' starts from the root
      {(root / "SUB/INNER/DISK.DSK").string(), "inner"},
      {"SUB/INNER/../../../" + root.filename().string() + "/DISK.DSK", "top"},
  };
  for (const Case& c : cases) EXPECT_EQ(readAll(c.name), c.content) << c.name;
  // A part must exist even if the .. after it would cancel it, so the name is not simply shortened
  // as text.
  EXPECT_EQ(files->findEntry("NOPE/../DISK.DSK"), FileFailure::kPathNotFound);
}

TEST_F(PosixFileSystemTest, EachFailureClassComesFromItsOwnCondition) {
  writeFile("plain.dsk", "data");
  fs::create_directories("folder.dsk");
  fs::create_directories("empty dir");
  struct Case {
    std::string name;
    std::optional<FileFailure> existence;
    std::optional<FileFailure> open;
  };
  // The name with a NUL needs its length of 9 spelled out, or the string would end after PL. The
  // 250 X's make 254 bytes, which fits Linux's limit of 255 for one name. The 85 bytes of 0xDB are
  // block characters of three UTF-8 bytes each, so that name grows to 255 + 4 = 259 and exceeds
  // it, yet both count as not found.
  const Case cases[] = {
      {"MISSING.DSK", FileFailure::kNotFound, FileFailure::kNotFound},
      {"EMPTY DIR/MISSING.DSK", FileFailure::kNotFound, FileFailure::kNotFound},
      {"NODIR/PLAIN.DSK", FileFailure::kPathNotFound, FileFailure::kPathNotFound},
      {"PLAIN.DSK/X.DSK", FileFailure::kPathNotFound, FileFailure::kPathNotFound},
      {"FOLDER.DSK", std::nullopt, FileFailure::kAccessDenied},
      {"FOLDER.DSK/", std::nullopt, FileFailure::kAccessDenied},
      {std::string("PL\0IN.DSK", 9), FileFailure::kNotFound, FileFailure::kNotFound},
      {std::string(250, 'X') + ".DSK", FileFailure::kNotFound, FileFailure::kNotFound},
      {std::string(85, '\xdb') + ".DSK", FileFailure::kNotFound, FileFailure::kNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files->findEntry(c.name), c.existence) << c.name;
    EXPECT_EQ(openFailure(c.name), c.open) << c.name;
  }
}

TEST_F(PosixFileSystemTest, UnreadableFileAndUnsearchableDirectoryAreAccessDenied) {
  writeFile("locked.dsk", "secret");
  writeFile("closed/inside.dsk", "secret");
  // Locked only after both files are written, since nothing could be created inside "closed"
  // afterwards.
  lock("locked.dsk");
  lock("closed");
  auto check = [&] {
    // Finding a file takes access to its directory only, so an unreadable file still exists.
    // Inside a closed directory even the check is refused.
    EXPECT_EQ(files->findEntry("LOCKED.DSK"), std::nullopt);
    EXPECT_EQ(openFailure("LOCKED.DSK"), FileFailure::kAccessDenied);
    EXPECT_EQ(files->findEntry("CLOSED/INSIDE.DSK"), FileFailure::kAccessDenied);
    EXPECT_EQ(openFailure("CLOSED/INSIDE.DSK"), FileFailure::kAccessDenied);
  };
  if (!runningAsRoot()) {
    check();
    return;
  }

  // Permission bits do not stop root: the checks run in a child that has
  // become the unprivileged user nobody, for whom the working directory is
  // opened up.
  constexpr uid_t kNobody = 65534;
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    // Exit code 2 tells the parent to skip the test.
    if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(2);
    }
    // The child then leaves through _exit, so it never runs TearDown on the directory the parent
    // still uses. Its exit code carries the result.
    check();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code below has a meaning only if the child exited by itself.
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "root here cannot become the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks failed as the user nobody (above)";
}

TEST_F(PosixFileSystemTest, NoFileHandleLeftIsTooManyOpenFiles) {
  writeFile("disk.dsk", "data");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // A low soft limit keeps the number of descriptors to use up small. The minimum avoids raising a
  // limit that is already lower.
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken{::open("disk.dsk", O_RDONLY)};
  ASSERT_GE(taken.front(), 0);
  // Duplicates one descriptor until the process has none left.
  for (int fd; (fd = ::dup(taken.front())) >= 0;) taken.push_back(fd);
  // The result is only stored here and compared after the descriptors are closed and the limit is
  // restored, so that a failing check can report normally.
  const std::optional<FileFailure> failure = openFailure("disk.dsk");
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(failure, FileFailure::kTooManyOpenFiles);
  EXPECT_EQ(readAll("DISK.DSK"), "data");
}

TEST_F(PosixFileSystemTest, ReadOnlyFileAndSymbolicLinkToAnImageOpenAndRead) {
  writeFile("images/real.dsk", "linked bytes");
  // With read permission alone, an open that also asked for writing would be refused to an
  // ordinary user.
  fs::permissions("images/real.dsk", fs::perms::owner_read);
  fs::create_symlink("images/real.dsk", "alias.dsk");
  EXPECT_EQ(readAll("IMAGES/REAL.DSK"), "linked bytes");
  EXPECT_EQ(readAll("ALIAS.DSK"), "linked bytes");
  EXPECT_EQ(fs::file_size("images/real.dsk"), 12u);
}

TEST_F(PosixFileSystemTest, DanglingLinkNamesNoFile) {
  fs::create_symlink("gone.dsk", "dangling.dsk");
  // The link itself is in the directory, but the check follows it to its target, which does not
  // exist.
  EXPECT_EQ(files->findEntry("DANGLING.DSK"), FileFailure::kNotFound);
  EXPECT_EQ(openFailure("DANGLING.DSK"), FileFailure::kNotFound);
}

TEST_F(PosixFileSystemTest, PipeOrCharacterDeviceIsRefusedAtOnceAsAnInvalidDevice) {
  ASSERT_EQ(::mkfifo("pipe.dsk", 0600), 0);
  fs::create_symlink("/dev/null", "null.dsk");
  // A plain open of a pipe for reading waits until a writer comes, and none does here. The time
  // limit shows that the refusal needs no writer.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(files->findEntry("PIPE.DSK"), std::nullopt);
  EXPECT_EQ(openFailure("PIPE.DSK"), FileFailure::kInvalidDevice);
  EXPECT_EQ(openFailure("NULL.DSK"), FileFailure::kInvalidDevice);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(PosixFileSystemTest, ReadsStopShortAtTheEndAndSeekBack) {
  std::string bytes(300, '\0');
  // The values wrap at 256, so byte 256 holds 0 and byte 299 holds 43.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  writeFile("short.dsk", bytes);
  FileSystem::OpenResult opened = files->openForReading("SHORT.DSK");
  ASSERT_TRUE(opened.file);
  std::vector<std::uint8_t> buffer(512);
  ReadableFile::ReadResult result = opened.file->read(buffer);
  EXPECT_EQ(result.count, 300u);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(opened.file->read(buffer).count, 0u);
  // From 256, 300 - 256 = 44 bytes are left, and the buffer then starts with byte 256 of the file.
  EXPECT_EQ(opened.file->seek(256), std::nullopt);
  result = opened.file->read(buffer);
  EXPECT_EQ(result.count, 44u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[43], 43);
  // Seeking past the end is no failure; the read after it just returns 0 bytes.
  EXPECT_EQ(opened.file->seek(1000000), std::nullopt);
  EXPECT_EQ(opened.file->read(buffer).count, 0u);
}

TEST_F(PosixFileSystemTest, ImageReaderOpensTheTypedNameWhateverItsCase) {
  std::string image(2048, '\0');
  image[512] = 'S';
  writeFile("Disks/game.dsk", image);
  ImageReader reader(*files);
  // Typed without an extension and with another case than "game.dsk", so the reader has to supply
  // .dsk and the file layer has to match the case.
  reader.openImage("disks/Game");
  // Sector 2 starts at offset 512 and position 1 is its first byte, so both count from 1.
  EXPECT_EQ(byteAt(reader.readSector(0, 2), 1), 'S');
  reader.closeImage();
  try {
    reader.openImage("disks/other");
    FAIL() << "a missing image opened";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber(), error::kImageNotFound);
  }
}

}  // namespace
}  // namespace samdsk
