// Files written whole beside their name, against a real folder whose calls
// fail, or meet a signal, at each step in turn; and the sweep of the
// temporaries a killed writer leaves.

#include "host/file_writes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "faulty_file_calls.hpp"
#include "process_runner.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileCalls;
using Call = FaultyFileCalls::Call;

// Every entry of the folder, with its bytes.
std::map<std::string, std::string> held(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found[entry.path().filename()] = testing::readFile(entry.path());
  }
  return found;
}

const std::string kNewBytes(5'000, 'n');

// A folder holding "image" with old bytes, open for writing.
struct Folder {
  Folder() {
    dir.write("image", "old");
    fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~Folder() { ::close(fd); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  testing::TemporaryDirectory dir;
  int fd = -1;
};

// The calls a write makes when nothing goes wrong, in writes of 1,000
// bytes so that it takes several.
std::vector<Call> callsOfAWrite(const std::string& name, bool replace) {
  Folder folder;
  signals::EndingDeferral deferral([](int) {});
  FaultyFileCalls calls(&deferral);
  calls.mostWritten = 1'000;
  EXPECT_EQ(writeFileBeside(calls, deferral, folder.fd, name, kNewBytes, replace).error, 0);
  return calls.made;
}

struct Target {
  const char* name;
  bool replace;
};
constexpr Target kTargets[] = {{"image", true}, {"fresh", false}};

TEST(FileWrites, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
  for (const Target& target : kTargets) {
    const std::vector<Call> steps = callsOfAWrite(target.name, target.replace);
    ASSERT_GE(steps.size(), 9U);
    for (int error : {ENOSPC, EIO}) {
      for (std::size_t at = 0; at < steps.size(); ++at) {
        SCOPED_TRACE(std::string(target.name) + " errno " + std::to_string(error) + " at call " +
                     std::to_string(at));
        Folder folder;
        signals::EndingDeferral deferral([](int) { ADD_FAILURE() << "no signal came"; });
        FaultyFileCalls calls(&deferral);
        calls.mostWritten = 1'000;
        calls.faults = {{at, error, 0}};
        const FileWritten written =
            writeFileBeside(calls, deferral, folder.fd, target.name, kNewBytes, target.replace);
        std::map<std::string, std::string> expected = {{"image", "old"}};
        // A close comes after the rename, of bytes already flushed.
        if (steps[at] == Call::kClose) {
          EXPECT_EQ(written.error, 0);
          expected[target.name] = kNewBytes;
        } else {
          EXPECT_EQ(written.error, error);
        }
        EXPECT_FALSE(written.existed);
        EXPECT_EQ(held(folder.dir.path()), expected);
      }
    }
  }
}

// An end asked for at any step waits until the new file is whole in place
// and its temporary gone; one asked for before the write ends the run
// before anything is touched.
TEST(FileWrites, ASignalAtAnyStepEndsTheRunOnlyOnceTheFolderIsWhole) {
  for (const Target& target : kTargets) {
    const std::vector<Call> steps = callsOfAWrite(target.name, target.replace);
    for (std::size_t at = 0; at < steps.size(); ++at) {
      SCOPED_TRACE(std::string(target.name) + " signal at call " + std::to_string(at));
      Folder folder;
      std::vector<std::map<std::string, std::string>> seenAtEnd;
      signals::EndingDeferral deferral([&](int signal) {
        EXPECT_EQ(signal, SIGTERM);
        seenAtEnd.push_back(held(folder.dir.path()));
      });
      FaultyFileCalls calls(&deferral);
      calls.mostWritten = 1'000;
      calls.faults = {{at, 0, SIGTERM}};
      EXPECT_EQ(
          writeFileBeside(calls, deferral, folder.fd, target.name, kNewBytes, target.replace).error,
          0);
      std::map<std::string, std::string> expected = {{"image", "old"}};
      expected[target.name] = kNewBytes;
      ASSERT_EQ(seenAtEnd.size(), 1U);
      EXPECT_EQ(seenAtEnd[0], expected);
    }
  }

  Folder folder;
  std::vector<std::map<std::string, std::string>> seenAtEnd;
  signals::EndingDeferral deferral([&](int) { seenAtEnd.push_back(held(folder.dir.path())); });
  deferral.arrived(SIGINT);  // no write in progress: the end comes at once
  FaultyFileCalls calls(&deferral);
  writeFileBeside(calls, deferral, folder.fd, "image", kNewBytes, true);
  ASSERT_GE(seenAtEnd.size(), 2U);
  EXPECT_EQ(seenAtEnd[1], (std::map<std::string, std::string>{{"image", "old"}}));
}

// A signal during a write that then fails: the end comes once the
// temporary is gone, the old file there.
TEST(FileWrites, ASignalDuringAFailingWriteEndsTheRunWithTheOldFileInPlace) {
  Folder folder;
  std::vector<std::map<std::string, std::string>> seenAtEnd;
  signals::EndingDeferral deferral([&](int) { seenAtEnd.push_back(held(folder.dir.path())); });
  FaultyFileCalls calls(&deferral);
  calls.mostWritten = 1'000;
  calls.faults = {{2, 0, SIGHUP}, {5, ENOSPC, 0}};
  EXPECT_EQ(writeFileBeside(calls, deferral, folder.fd, "image", kNewBytes, true).error, ENOSPC);
  ASSERT_EQ(seenAtEnd.size(), 1U);
  EXPECT_EQ(seenAtEnd[0], (std::map<std::string, std::string>{{"image", "old"}}));
}

TEST(FileWrites, WithoutTheNoReplaceRenameAHardLinkStillNeverReplaces) {
  Folder folder;
  signals::EndingDeferral deferral([](int) {});
  const std::vector<Call> steps = callsOfAWrite("fresh", false);
  const std::size_t rename = std::find(steps.begin(), steps.end(), Call::kRename) - steps.begin();
  for (const char* name : {"fresh", "image"}) {
    FaultyFileCalls calls(&deferral);
    calls.faults = {{rename, EINVAL, 0}};
    const FileWritten written = writeFileBeside(calls, deferral, folder.fd, name, "new", false);
    EXPECT_EQ(written.existed, std::string(name) == "image") << name;
    EXPECT_EQ(written.error, 0) << name;
  }
  EXPECT_EQ(held(folder.dir.path()),
            (std::map<std::string, std::string>{{"image", "old"}, {"fresh", "new"}}));
}

// The end waits for the last of several writes in progress at once.
TEST(EndingDeferral, TheRunEndsAtOnceOrAsTheLastWriteLeaves) {
  std::vector<int> ended;
  signals::EndingDeferral deferral([&](int signal) { ended.push_back(signal); });
  deferral.enter();
  deferral.enter();
  deferral.arrived(SIGTERM);
  deferral.arrived(SIGINT);  // the first one asked is the one that ends it
  deferral.leave();
  EXPECT_EQ(ended, std::vector<int>{});
  deferral.leave();
  EXPECT_EQ(ended, std::vector<int>{SIGTERM});

  signals::EndingDeferral idle([&](int signal) { ended.push_back(signal); });
  idle.arrived(SIGHUP);
  EXPECT_EQ(ended, (std::vector<int>{SIGTERM, SIGHUP}));
}

TEST(FileWrites, TheSweepRemovesOnlyOldTemporariesThatNoOneHolds) {
  testing::TemporaryDirectory dir;
  const std::time_t now = std::time(nullptr);
  const auto aged = [&](const std::string& name, std::time_t age) {
    const fs::path path = dir.write(name, "partial");
    const timespec times[2] = {{now - age, 0}, {now - age, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  };
  aged(".samdsk-0badf00d.tmp", 120);
  aged(".samdsk-00000001.tmp", 61);
  aged(".samdsk-0000young.tmp", 30);
  aged("samdsk-other.tmp", 120);
  aged(".samdsk-0notmine.txt", 120);
  const int heldOne = ::open(aged(".samdsk-000held.tmp", 120).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(heldOne, LOCK_EX), 0);
  fs::create_directory(dir.path() / ".samdsk-folder.tmp");

  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  sweepTemporaries(folder, now);
  ::close(folder);
  ::close(heldOne);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".samdsk-0000young.tmp", ".samdsk-000held.tmp",
                                            ".samdsk-0notmine.txt", ".samdsk-folder.tmp",
                                            "samdsk-other.tmp"}));
}

}  // namespace
}  // namespace samdsk
