// End-to-end runs of new, put, put --from and rm: disks built from nothing
// in every format, read back by our own ls, check and cat; get and put
// --from giving back every record; and writes that a signal cannot leave
// half done.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "fixture_disks.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TemporaryDirectory;

// Drives the samdsk executable as a separate process and judges it by exit status, printed text
// and the files it leaves. Each test owns a fresh temporary folder, the working directory of its
// runs, so commands name images by bare relative names and share nothing between tests. Most steps
// go through samdskIn, which waits for the end and gives empty standard input; the signal test
// uses startSamdsk instead, because it must act while the program still runs. Setup steps use
// ASSERT, since later checks read what they produced.
ProcessResult samdskIn(const TemporaryDirectory& dir, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {}) {
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::runProcess(command, "", dir.path(), environment);
}

// Repeatable filler in which a misplaced byte shows. As 131 is odd, any 256 bytes in a row hold
// every value once: seed 7 gives 7, 138, 13 (269 - 256) and so on. A shift by one 510-byte sector
// changes every byte, so neighbouring sectors that changed places would not compare equal.
std::string bodyOf(std::size_t n, unsigned seed) {
  std::string body(n, '\0');
  for (std::size_t k = 0; k < n; ++k) body[k] = static_cast<char>((k * 131 + seed) % 256);
  return body;
}

// The temporaries a write leaves behind if it is cut short.
std::vector<std::string> temporariesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    // Both ends of the name must match, and subfolders are not searched.
    if (name.starts_with(".samdsk-") && name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

TEST(DiskChangeRuns, ADiskBuiltFromNothingReadsBackInEveryFormat) {
  TemporaryDirectory dir;
  const std::string code = bodyOf(30'000, 7);
  const std::string screen = bodyOf(24'617, 3);  // mode 4 with its palette
  dir.write("game.bin", code);
  dir.write("title", screen);
  for (const std::string format :
       {"mgt", "img", "sad", "edsk", "dsk", "mgt.gz", "img.gz", "sad.gz", "edsk.gz", "dsk.gz"}) {
    SCOPED_TRACE(format);
    const std::string image = "disk." + format;
    ProcessResult run = samdskIn(dir, {"new", "--format", format, image});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    run = samdskIn(dir, {"put", image, "game.bin", "--code", "32768", "--exec", "32800"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output + run.errors, "");
    run = samdskIn(dir, {"put", image, "title", "--screen", "4", "--name", "TITLE"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;

    run = samdskIn(dir, {"ls", "--json", image});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const auto listing = nlohmann::json::parse(run.output);
    // Without a dot, find gives npos and substr keeps the whole name, so "mgt" stays "mgt" while
    // "mgt.gz" becomes "mgt". Compression is expected as a container around the format, not as a
    // format of its own.
    const std::string base = format.substr(0, format.find('.'));
    EXPECT_EQ(listing["format"], base);
    EXPECT_EQ(listing["containers"].size(), format.ends_with(".gz") ? 1u : 0u);
    ASSERT_EQ(listing["files"].size(), 2u);
    // Files are listed in the order they were put: the code file first, then the screen.
    EXPECT_EQ(listing["files"][0]["exec"], 32800);
    EXPECT_EQ(listing["files"][1]["screen_mode"], 4);
    run = samdskIn(dir, {"check", "--strict", image});
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
    EXPECT_EQ(run.output + run.errors, "");
    EXPECT_EQ(samdskIn(dir, {"cat", image, "game.bin"}).output, code);
    EXPECT_EQ(samdskIn(dir, {"cat", image, "TITLE"}).output, screen);
  }
}

TEST(DiskChangeRuns, GetThenPutFromOntoANewDiskGivesBackEveryRecordByteButTheChains) {
  TemporaryDirectory dir;
  dir.write("clean.mgt", imaging::cleanSamDisk().bytes());
  ASSERT_EQ(samdskIn(dir, {"get", "clean.mgt", "-C", "one"}).exitStatus, 0);
  ASSERT_EQ(samdskIn(dir, {"new", "copy.dsk"}).exitStatus, 0);
  ProcessResult run = samdskIn(dir, {"put", "copy.dsk", "--from", "one"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output + run.errors, "");
  EXPECT_EQ(samdskIn(dir, {"check", "--strict", "copy.dsk"}).exitStatus, 0);
  ASSERT_EQ(samdskIn(dir, {"get", "copy.dsk", "-C", "two"}).exitStatus, 0);
  const auto before = nlohmann::json::parse(testing::readFile(dir.path() / "one/samdsk.json"));
  const auto after = nlohmann::json::parse(testing::readFile(dir.path() / "two/samdsk.json"));
  // Must stop the test on a mismatch, because the loop indexes both lists by the same k.
  ASSERT_EQ(before["files"].size(), after["files"].size());
  // The chain's bytes: the sector count, the first sector and the map.
  auto unchained = [](std::string hex) { return hex.replace(22, 2 * (210 - 11), ""); };
  for (std::size_t k = 0; k < before["files"].size(); ++k) {
    const auto& was = before["files"][k];
    const auto& is = after["files"][k];
    EXPECT_EQ(is["slot"], was["slot"]);
    // The cut starts at hex digit 22 and takes 398 digits, two for each of bytes 11 to 209. The
    // copy may lay its files on other sectors, so those bytes may differ; everything on either
    // side of them must not.
    EXPECT_EQ(unchained(is["record_hex"]), unchained(was["record_hex"])) << was["name"];
    EXPECT_EQ(is["header_hex"], was["header_hex"]);
    EXPECT_EQ(testing::readFile(dir.path() / "two" / std::string(is["file"])),
              testing::readFile(dir.path() / "one" / std::string(was["file"])));
  }
}

TEST(DiskChangeRuns, RmLeavesTheErasedRecordForLsA) {
  TemporaryDirectory dir;
  dir.write("clean.mgt", imaging::cleanSamDisk().bytes());
  ProcessResult run = samdskIn(dir, {"rm", "clean.mgt", "GAME"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output + run.errors, "");
  // A plain listing must hide the erased file; only -a below may show it.
  EXPECT_EQ(samdskIn(dir, {"ls", "clean.mgt"}).output.find("GAME"), std::string::npos);
  run = samdskIn(dir, {"ls", "-a", "clean.mgt"});
  EXPECT_NE(run.output.find("   2  GAME     erased"), std::string::npos) << run.output;
  EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

TEST(DiskChangeRuns, RewritingInPlaceKeepsTheImagesPermissions) {
  TemporaryDirectory dir;
  const fs::path image = dir.write("private.mgt", imaging::cleanSamDisk().bytes());
  // Narrower than the mode a new file usually gets, so an image replaced by a newly created file
  // would show the difference.
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(samdskIn(dir, {"rm", "private.mgt", "GAME"}).exitStatus, 0);
  // The mask keeps the nine read, write and execute bits and drops the set-id and sticky bits.
  EXPECT_EQ(fs::status(image).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Starts samdsk without waiting for it; its process id.
pid_t startSamdsk(const TemporaryDirectory& dir, const std::vector<std::string>& arguments) {
  // Spawned directly, with no shell between, so the returned id is samdsk's own and a signal sent
  // to it reaches the program. The caller must reap it with waitpid.
  std::vector<std::string> words = {SAMDSK_EXECUTABLE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // This is the child's whole environment. The fixed time matches the reference put in the signal
  // test, whose image is compared byte for byte.
  std::vector<std::string> environment = {"SOURCE_DATE_EPOCH=0"};
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes directory in the child only; the test process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST(DiskChangeRuns, ASignalDuringAWriteLeavesTheOldImageOrTheWholeNewOneAndNoTemporary) {
  TemporaryDirectory dir;
  dir.write("big.bin", bodyOf(500'000, 1));
  ASSERT_EQ(samdskIn(dir, {"new", "empty.dsk"}).exitStatus, 0);
  // The two images a put may leave: this one, untouched, or the finished one read below.
  const std::string before = testing::readFile(dir.path() / "empty.dsk");
  fs::copy_file(dir.path() / "empty.dsk", dir.path() / "whole.dsk");
  ASSERT_EQ(samdskIn(dir, {"put", "whole.dsk", "big.bin"}, {"SOURCE_DATE_EPOCH=0"}).exitStatus, 0);
  const std::string after = testing::readFile(dir.path() / "whole.dsk");
  ASSERT_EQ(samdskIn(dir, {"convert", "whole.dsk", "whole.sad.gz"}).exitStatus, 0);
  const std::string converted = testing::readFile(dir.path() / "whole.sad.gz");

  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int killed = 0;
  // Command goes by round % 2 and signal by round % 3, so six rounds cover every pairing and sixty
  // cover each ten times.
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    fs::copy_file(dir.path() / "empty.dsk", dir.path() / "d.dsk",
                  fs::copy_options::overwrite_existing);
    // Removed so that a file found after the run was made in this round.
    fs::remove(dir.path() / "c.sad.gz");
    const bool put = round % 2 == 0;
    const pid_t pid = put ? startSamdsk(dir, {"put", "d.dsk", "big.bin"})
                          : startSamdsk(dir, {"convert", "whole.dsk", "c.sad.gz"});
    // Spread over the run's life, so that some arrive while it writes.
    std::this_thread::sleep_for(std::chrono::microseconds(500 * (round / 2)));
    // A child that has already finished stays a zombie until waitpid, so its id cannot have passed
    // to another process. The delay before this grows from 0 to 14.5 ms (500 * 29 microseconds),
    // the same for a put and the convert after it.
    kill(pid, signals[round % 3]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Cleaning up must not hide the signal: the run either dies by the very one sent or had
    // finished with success.
    if (WIFSIGNALED(status)) {
      ++killed;
      EXPECT_EQ(WTERMSIG(status), signals[round % 3]);
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    if (put) {
      const std::string image = testing::readFile(dir.path() / "d.dsk");
      // Compared inside EXPECT_TRUE so that a failure does not print whole disk images.
      EXPECT_TRUE(image == before || image == after) << "a half-written image";
    } else if (fs::exists(dir.path() / "c.sad.gz")) {
      // A missing output is accepted, a partial one is not.
      EXPECT_EQ(testing::readFile(dir.path() / "c.sad.gz"), converted);
    }
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
  }
  // Guards against a vacuous pass in which every run ended before its signal came.
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace samdsk

namespace samdsk {
namespace {

// The dialogue reads a disk samdsk made: its directory, and a text file put
// on it, shown after the file's 9-byte header.
TEST(DiskChangeRuns, TheDialogueListsADiskWeMadeAndPrintsATextFilePutOnIt) {
  TemporaryDirectory dir;
  dir.write("notes.txt", "HELLO FROM A DISK SAMDSK MADE\r");
  dir.write("loader.txt", "10 PRINT \"HI\"\n");
  ASSERT_EQ(samdskIn(dir, {"new", "made.dsk"}).exitStatus, 0);  // EDSK, by its ending
  ASSERT_EQ(samdskIn(dir, {"new", "raw.mgt"}).exitStatus, 0);
  for (const std::string image : {"made.dsk", "raw.mgt"}) {
    ASSERT_EQ(samdskIn(dir, {"put", image, "notes.txt", "--name", "NOTES"}).exitStatus, 0);
    ASSERT_EQ(samdskIn(dir, {"put", image, "loader.txt", "--basic", "--name", "LOADER"}).exitStatus,
              0);
  }
  std::vector<std::string> command = testing::samdskCommand();
  command.push_back("made.dsk");
  // Calls runProcess directly because the dialogue needs answers on standard input, which samdskIn
  // leaves empty. The image is named on the command line, so the first answer already goes to the
  // file question.
  const ProcessResult listed = testing::runProcess(command, "$\n", dir.path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
  // Both names must stand on one row in the order they were put, with this exact spacing.
  EXPECT_NE(listed.output.find("NOTES         LOADER"), std::string::npos) << listed.output;
  std::vector<std::string> byName = testing::samdskCommand();
  byName.push_back("raw.mgt");
  const ProcessResult shown = testing::runProcess(byName, "NOTES\nx\n", dir.path());
  EXPECT_EQ(shown.exitStatus, 0) << shown.errors;
  EXPECT_NE(shown.output.find("HELLO FROM A DISK SAMDSK MADE"), std::string::npos) << shown.output;
}

}  // namespace
}  // namespace samdsk
