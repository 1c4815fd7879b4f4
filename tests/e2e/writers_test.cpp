// Writers with others around, run as a person runs them: many writers of
// one image at once, a writer meeting another's lock, an image named
// through a link, signals during get --each, and the temporaries a killed
// writer leaves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixture_disks.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TemporaryDirectory;

using testing::commandLineIn;

// Starts samdsk in `dir` without waiting for it, its output thrown away;
// its process id.
pid_t startSamdsk(const TemporaryDirectory& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {SAMDSK_EXECUTABLE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"SOURCE_DATE_EPOCH=0"};
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::set<std::string> namesOn(const TemporaryDirectory& dir, const std::string& image) {
  const ProcessResult listed = commandLineIn(dir, {"ls", "--json", image});
  const nlohmann::json document = nlohmann::json::parse(listed.output);
  std::set<std::string> names;
  for (const auto& file : document["files"]) {
    names.insert(file["name"].get<std::string>());
  }
  return names;
}

// Every temporary under `folder`, at any depth.
std::vector<std::string> temporariesUnder(const fs::path& folder) {
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".samdsk-") && name.ends_with(".tmp")) found.push_back(entry.path());
  }
  return found;
}

TEST(Writers, ManyWritersOfOneImageAtOnceLoseNothing) {
  TemporaryDirectory dir;
  dir.write("par.mgt", imaging::samDiskOf({}).bytes());
  dir.write("h.bin", std::string(3'000, 'h'));
  std::vector<pid_t> writers;
  std::set<std::string> expected;
  for (int k = 1; k <= 20; ++k) {
    const std::string name = "P" + std::to_string(k);
    expected.insert(name);
    writers.push_back(startSamdsk(dir, {"put", "par.mgt", "h.bin", "--name", name}));
  }
  for (pid_t writer : writers) EXPECT_EQ(waitFor(writer), 0);
  EXPECT_EQ(namesOn(dir, "par.mgt"), expected);
  EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
}

// A writer that holds the lock (here the test itself, as another samdsk
// would): the second gives up at once with --no-wait, after the time the
// variable gives without it, and writes once the lock is let go.
TEST(Writers, ASecondWriterWaitsThenGivesUpSayingWhy) {
  TemporaryDirectory dir;
  const fs::path image = dir.write("d.mgt", imaging::cleanSamDisk().bytes());
  const std::string before = testing::readFile(image);
  const int holder = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  const ProcessResult atOnce = commandLineIn(dir, {"rm", "--no-wait", "d.mgt", "GAME"});
  EXPECT_EQ(atOnce.exitStatus, 1);
  EXPECT_EQ(atOnce.errors, "samdsk: d.mgt: in use by another samdsk\n");
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult waited =
      commandLineIn(dir, {"rm", "d.mgt", "GAME"}, {"SAMDSK_LOCK_TIMEOUT=0.4"});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(waited.exitStatus, 1);
  EXPECT_EQ(waited.errors, "samdsk: d.mgt: in use by another samdsk\n");
  EXPECT_EQ(testing::readFile(image), before);
  // -o OUT only reads IMAGE: no lock is needed.
  EXPECT_EQ(commandLineIn(dir, {"rm", "d.mgt", "GAME", "-o", "o.mgt", "--no-wait"}).exitStatus, 0);

  const pid_t patient = startSamdsk(dir, {"rm", "d.mgt", "GAME"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::close(holder);
  EXPECT_EQ(waitFor(patient), 0);
  EXPECT_EQ(namesOn(dir, "d.mgt").count("GAME"), 0U);
}

TEST(Writers, AnImageNamedThroughALinkStaysALinkToTheChangedFile) {
  TemporaryDirectory dir;
  const fs::path target = dir.write("store/d.mgt", imaging::cleanSamDisk().bytes());
  fs::create_symlink("store/d.mgt", dir.path() / "d.mgt");
  ASSERT_EQ(commandLineIn(dir, {"rm", "d.mgt", "GAME"}).exitStatus, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "d.mgt"));
  EXPECT_EQ(namesOn(dir, "store/d.mgt").count("GAME"), 0U);
  EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>{});
}

// What SIGKILL leaves: the next writer in that folder removes it once it is
// a minute old and no one holds it; a young one, or one held, stays.
TEST(Writers, TheNextWriterRemovesATemporaryAKilledOneLeft) {
  TemporaryDirectory dir;
  dir.write("d.mgt", imaging::cleanSamDisk().bytes());
  const auto aged = [&](const std::string& name, int seconds) {
    const fs::path path = dir.write(name, "half an image");
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(seconds));
    return path;
  };
  aged(".samdsk-deadbeef.tmp", 300);
  aged(".samdsk-00young0.tmp", 5);
  const int holder = ::open(aged(".samdsk-0000held.tmp", 300).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  ASSERT_EQ(commandLineIn(dir, {"rm", "d.mgt", "GAME"}).exitStatus, 0);
  ::close(holder);
  std::vector<std::string> left = temporariesUnder(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{(dir.path() / ".samdsk-0000held.tmp").string(),
                                            (dir.path() / ".samdsk-00young0.tmp").string()}));
}

// A file system too small for a second image, and one mounted read-only
// (which stops root too, as a folder's mode does not): the rewrite fails
// with the system's reason, the image as it was, no temporary. The tmpfs is
// mounted in a mount namespace of the run's own, where the machine allows
// one.
TEST(Writers, AFullOrReadOnlyFileSystemLeavesTheImageAsItWas) {
  struct Case {
    const char* afterCopy;  // run once the files are on the tmpfs
    const char* reason;
  };
  const Case cases[] = {{"true", "No space left on device"},
                        {"mount -o remount,ro small", "Read-only file system"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TemporaryDirectory dir;
    const std::string image = imaging::cleanSamDisk().bytes();
    dir.write("d.mgt", image);
    dir.write("h.bin", std::string(100'000, 'h'));
    fs::create_directory(dir.path() / "small");
    std::string samdsk;
    for (const std::string& word : testing::samdskCommand()) samdsk += word + " ";
    const std::string script =
        "mount -t tmpfs -o size=1200k tmpfs small || exit 77; "
        "cp d.mgt h.bin small/ && " +
        std::string(c.afterCopy) + " && " + samdsk +
        "put small/d.mgt small/h.bin; echo \"status $?\"; "
        "cat small/d.mgt > kept.mgt; ls -A small";
    ProcessResult run;
    try {
      run = testing::runProcess({"unshare", "-rm", "sh", "-c", script}, "", dir.path());
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no unshare(1) here to mount a tmpfs with";
    }
    if (run.exitStatus != 0) GTEST_SKIP() << "no tmpfs can be mounted here: " << run.errors;
    EXPECT_EQ(run.output, "status 1\nd.mgt\nh.bin\n");
    EXPECT_EQ(run.errors, "samdsk: small/d.mgt: " + std::string(c.reason) + "\n");
    EXPECT_TRUE(testing::readFile(dir.path() / "kept.mgt") == image);
  }
}

// Every file under `folder` with its bytes, by path below it.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
  std::map<std::string, std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      found[entry.path().lexically_relative(folder)] = testing::readFile(entry.path());
    }
  }
  return found;
}

// Twelve images of twelve files each in three folders under src.
void writeImagesToGet(const TemporaryDirectory& dir) {
  for (int image = 0; image < 12; ++image) {
    std::vector<imaging::SamFile> files;
    for (int k = 0; k < 12; ++k) {
      imaging::SamFile file;
      file.name = "F" + std::to_string(k);
      file.body = std::string(20'000, static_cast<char>('a' + (image + k) % 26));
      files.push_back(file);
    }
    dir.write("src/" + std::to_string(image % 3) + "/disk" + std::to_string(image) + ".mgt",
              imaging::samDiskOf(files).bytes());
  }
}

// get --each decodes on several threads while it writes on one: a signal
// taken by any thread leaves each file it wrote whole, and no temporary.
TEST(Writers, ASignalDuringGetEachLeavesWholeFilesAndNoTemporary) {
  TemporaryDirectory dir;
  writeImagesToGet(dir);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(commandLineIn(dir, {"get", "--each", "-r", "-C", "whole", "src"}).exitStatus, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::map<std::string, std::string> whole = filesUnder(dir.path() / "whole");
  ASSERT_EQ(whole.size(), 12U * 13U);

  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int killed = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dir.path() / "out");
    const pid_t pid = startSamdsk(dir, {"get", "--each", "-r", "-C", "out", "src"});
    // Spread over the run's life, so that most arrive while it writes.
    std::this_thread::sleep_for(took * round / 10);
    kill(pid, signals[round % 3]);
    const int status = waitFor(pid);
    if (status != 0) {
      EXPECT_EQ(status, 128 + signals[round % 3]);
      ++killed;
    }
    EXPECT_EQ(temporariesUnder(dir.path() / "out"), std::vector<std::string>{});
    for (const auto& [path, bytes] : filesUnder(dir.path() / "out")) {
      EXPECT_TRUE(whole.count(path) == 1 && whole.at(path) == bytes) << path << " is not whole";
    }
  }
  EXPECT_GT(killed, 0);
}

// Started with SIGINT and SIGHUP ignored (a background job, nohup), samdsk
// leaves them ignored: they do not end the run.
TEST(Writers, SignalsIgnoredAtStartStayIgnored) {
  TemporaryDirectory dir;
  writeImagesToGet(dir);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousInt {};
  struct sigaction previousHup {};
  sigaction(SIGINT, &ignore, &previousInt);
  sigaction(SIGHUP, &ignore, &previousHup);
  const pid_t pid = startSamdsk(dir, {"get", "--each", "-r", "-C", "out", "src"});
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGHUP, &previousHup, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGINT);
  kill(pid, SIGHUP);
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_EQ(filesUnder(dir.path() / "out").size(), 12U * 13U);
}

}  // namespace
}  // namespace samdsk
