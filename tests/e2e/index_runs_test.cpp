// End-to-end runs of index and find on a folder of our fixtures: every
// answer of find is checked against what `ls -r --json` of the same folder
// says, worked out here from that JSON; changes between runs, an index
// interrupted, two at once, and the databases index and find refuse.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "fixture_disks.hpp"
#include "image_containers.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using nlohmann::json;
using testing::ProcessResult;
using testing::TemporaryDirectory;
namespace fs = std::filesystem;

ProcessResult samdskIn(const TemporaryDirectory& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::runProcess(command, "", dir.path(), {}, std::chrono::seconds(100));
}

std::vector<json> jsonLines(const std::string& output) {
  std::vector<json> documents;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) documents.push_back(json::parse(line));
  }
  return documents;
}

std::vector<std::string> linesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file as find and ls name it: its image's path and its slot.
using FileKey = std::pair<std::string, int>;

// The files of `ls -r --json`, each with its image's path added, as find's
// JSON gives them.
std::vector<json> filesOfListing(const std::vector<json>& images) {
  std::vector<json> files;
  for (const json& image : images) {
    if (!image.contains("files")) continue;
    for (json file : image["files"]) {
      file["path"] = image["path"];
      files.push_back(std::move(file));
    }
  }
  return files;
}

std::set<FileKey> keysWhere(const std::vector<json>& files,
                            const std::function<bool(const json&)>& holds) {
  std::set<FileKey> keys;
  for (const json& file : files) {
    if (holds(file)) keys.emplace(file["path"].get<std::string>(), file["slot"].get<int>());
  }
  return keys;
}

std::set<FileKey> keysOf(const std::vector<json>& found) {
  return keysWhere(found, [](const json&) { return true; });
}

const char* const kNotes =
    "Notes of the tape\r\nLoad SAMPLAY first, then the tunes.\r\nEnjoy the music!\r\n";

// A folder of our disks in several containers: the clean disk in three
// forms (MGT, gzipped MGT in a subfolder, EDSK), a zip of two disks (one
// with a text file and a copy of the clean disk's GAME), a damaged disk,
// and a file that is no image.
class IndexedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    clean = imaging::cleanSamDisk().bytes();
    dir.write("coll/a.mgt", clean);
    dir.write("coll/sub/a-copy.mgt.gz", imaging::gzipBytes(clean));
    dir.write("coll/sub/deeper/a.edsk", imaging::toEdsk(clean));
    std::vector<imaging::SamFile> files = imaging::cleanSamDiskFiles();
    imaging::SamFile notes;
    notes.name = "NOTES";
    notes.body = kNotes;
    imaging::SamFile game = files[1];
    imaging::ImageBuilder tunes = imaging::samDiskOf({notes, game});
    tunes.setBdosLabel("TUNES");
    imaging::SamFile other;
    other.name = "OTHER";
    other.body = std::string(700, '\x01');
    dir.write(
        "coll/pack.zip",
        imaging::zipArchive({{"tunes.mgt", tunes.bytes()},
                             {"other.sad", imaging::toSad(imaging::samDiskOf({other}).bytes())}}));
    for (const imaging::ProblemDisk& problem : imaging::problemDisks()) {
      if (problem.severity == "damage" && problem.slot != 0) {
        dir.write("coll/damaged.mgt", problem.bytes);
        break;
      }
    }
    dir.write("coll/readme.txt", "no disk here\n");
    folder = (dir.path() / "coll").string();
    db = (dir.path() / "index.sqlite").string();
  }

  ProcessResult index(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> arguments = {"index", "--db", db, "-r", folder};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return samdskIn(dir, arguments);
  }
  ProcessResult find(std::vector<std::string> filters) const {
    filters.insert(filters.begin(), {"find", "--db", db});
    return samdskIn(dir, filters);
  }
  std::vector<json> listing() const {
    return jsonLines(samdskIn(dir, {"ls", "-r", "--json", folder}).output);
  }

  // find --json with `filters` gives exactly the files `holds` picks from
  // the listing, and its text form the same files as `ls -rp` lines.
  void expectFound(const std::vector<std::string>& filters,
                   const std::function<bool(const json&)>& holds) const {
    SCOPED_TRACE(::testing::PrintToString(filters));
    const std::vector<json> files = filesOfListing(listing());
    const std::set<FileKey> expected = keysWhere(files, holds);
    std::vector<std::string> withJson = filters;
    withJson.push_back("--json");
    const ProcessResult run = find(withJson);
    EXPECT_EQ(run.exitStatus, expected.empty() ? 1 : 0) << run.errors;
    const std::vector<json> found = jsonLines(run.output);
    EXPECT_EQ(keysOf(found), expected);
    EXPECT_EQ(found.size(), expected.size());
    // Each file object is ls's own, with its path.
    for (const json& file : found) {
      for (const json& listed : files) {
        if (listed["path"] == file["path"] && listed["slot"] == file["slot"]) {
          EXPECT_EQ(listed, file);
        }
      }
    }
    const std::vector<std::string> lsLines =
        linesOf(samdskIn(dir, {"ls", "-r", "-p", folder}).output);
    const std::vector<std::string> text = linesOf(find(filters).output);
    EXPECT_EQ(text.size(), expected.size());
    for (const std::string& line : text) {
      EXPECT_NE(std::find(lsLines.begin(), lsLines.end(), line), lsLines.end()) << line;
    }
  }

  TemporaryDirectory dir;
  std::string clean;
  std::string folder;
  std::string db;
};

TEST_F(IndexedFolder, EveryFilterAnswersAsTheListingSays) {
  const ProcessResult run = index();
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(
      std::regex_match(run.errors, std::regex("6 images: 6 new, 0 changed, 0 gone, [0-9.]+ s\n")))
      << run.errors;
  const std::vector<json> files = filesOfListing(listing());
  std::string gameSha;
  for (const json& file : files) {
    if (file["name"] == "GAME") gameSha = file["sha256"];
  }
  std::map<std::string, std::set<std::string>> imagesOfBody;
  for (const json& file : files) {
    if (file["length"].is_number() && file["length"] > 0 && file["sha256"].is_string())
      imagesOfBody[file["sha256"]].insert(file["path"].get<std::string>());
  }
  const auto damaged = [](const json& file) {
    for (const json& problem : file["problems"]) {
      if (problem["severity"] == "damage") return true;
    }
    return false;
  };
  expectFound({}, [](const json&) { return true; });
  expectFound({"--name", "P*"},
              [](const json& f) { return f["name"].get<std::string>()[0] == 'P'; });
  expectFound({"--name", "g?me", "-i"}, [](const json& f) { return f["name"] == "GAME"; });
  expectFound({"--name", "g?me"}, [](const json&) { return false; });
  expectFound({"--type", "code"}, [](const json& f) { return f["type_name"] == "CODE"; });
  expectFound({"--type", "20"}, [](const json& f) { return f["type"] == 20; });
  expectFound({"--sha256", gameSha}, [&](const json& f) { return f["sha256"] == gameSha; });
  expectFound({"--damaged"}, damaged);
  const auto duplicate = [&](const json& f) {
    return f["length"].is_number() && f["length"] > 0 && f["sha256"].is_string() &&
           imagesOfBody[f["sha256"]].size() > 1;
  };
  expectFound({"--duplicates"}, duplicate);
  // Words of PROGRAM's listing, a phrase and a prefix; the text file by a word.
  const auto program = [](const json& f) { return f["name"] == "PROGRAM" && f["type"] == 16; };
  expectFound({"--text", "quick fox"}, program);
  expectFound({"--text", "\"brown fox\""}, program);
  expectFound({"--text", "laz*"}, program);
  expectFound({"--text", "samplay"}, [](const json& f) { return f["name"] == "NOTES"; });
  expectFound({"--text", "samplay", "--type", "BASIC"}, [](const json&) { return false; });
  // Filters combine: the damaged disk's GAME is no copy of the others.
  expectFound({"--duplicates", "--name", "GAME", "--type", "CODE"},
              [&](const json& f) { return f["name"] == "GAME" && duplicate(f); });
}

TEST_F(IndexedFolder, SameDiskGroupsTheOneDiskInEveryFormAndContainer) {
  ASSERT_EQ(index().exitStatus, 0);
  std::map<std::string, std::vector<std::string>> byDisk;
  for (const json& image : listing()) {
    if (image["disk_sha256"].is_string()) byDisk[image["disk_sha256"]].push_back(image["path"]);
  }
  std::string expected;
  for (auto& [digest, paths] : byDisk) {
    if (paths.size() < 2) continue;
    std::sort(paths.begin(), paths.end());
    expected += expected.empty() ? "" : "\n";
    for (const std::string& path : paths) expected += path + " " + digest + "\n";
  }
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 3) << expected;
  const ProcessResult run = find({"--same-disk"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, expected);
  const std::vector<json> grouped = jsonLines(find({"--same-disk", "--json"}).output);
  ASSERT_EQ(grouped.size(), 3u);
  for (const json& line : grouped) EXPECT_EQ(line.size(), 2u) << line;
  EXPECT_EQ(find({"--same-disk", "--name", "NOTES"}).exitStatus, 1);
}

TEST_F(IndexedFolder, ChangedAddedAndRemovedImagesAreFollowedAndNothingElseIsRead) {
  ASSERT_EQ(index().exitStatus, 0);
  const std::regex unchanged("6 images: 0 new, 0 changed, 0 gone, [0-9.]+ s\n");
  EXPECT_TRUE(std::regex_match(index().errors, unchanged));

  imaging::ImageBuilder relabelled = imaging::cleanSamDisk();
  relabelled.setBdosLabel("CHANGED");
  dir.write("coll/a.mgt", relabelled.bytes());
  dir.write("coll/sub/new.mgt", clean);
  fs::remove(dir.path() / "coll/sub/deeper/a.edsk");
  // The zip now holds no image: its two images are gone too.
  dir.write("coll/pack.zip", imaging::zipArchive({{"notes.txt", "nothing"}}));
  const ProcessResult run = index({"-v"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_NE(run.errors.find(folder + "/a.mgt: changed\n"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(folder + "/sub/new.mgt: new\n"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(folder + "/sub/deeper/a.edsk: gone\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(run.errors, std::regex("\n4 images: 1 new, 1 changed, 3 gone, ")))
      << run.errors;
  expectFound({}, [](const json&) { return true; });

  // Without -r a folder covers its own files only: the subfolder's stay.
  fs::remove(dir.path() / "coll/sub/new.mgt");
  const ProcessResult flat = samdskIn(dir, {"index", "--db", db, folder});
  EXPECT_TRUE(std::regex_search(flat.errors, std::regex("0 gone")));
  EXPECT_EQ(find({"--name", "GAME"}).output.find("new.mgt") != std::string::npos, true);
  EXPECT_TRUE(std::regex_search(index().errors, std::regex("1 gone")));
}

pid_t startIndex(const std::string& db, const std::string& folder) {
  std::vector<std::string> words = {SAMDSK_EXECUTABLE, "index", "--db", db, "-r", folder};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Many small disks, each of its own label, so that a run writes many batches.
void writeManyDisks(const TemporaryDirectory& dir, int count) {
  for (int k = 0; k < count; ++k) {
    imaging::ImageBuilder disk = imaging::cleanSamDisk();
    disk.setBdosLabel("D" + std::to_string(k));
    dir.write("many/" + std::to_string(k / 100) + "/d" + std::to_string(k) + ".mgt", disk.bytes());
  }
}

// Images in the index, by --same-disk --json's lines: every disk is on one
// image here, so a disk counted is an image.
std::size_t imagesFound(const TemporaryDirectory& dir, const std::string& db) {
  const ProcessResult run = samdskIn(dir, {"find", "--db", db, "--name", "PROGRAM", "--json"});
  EXPECT_NE(run.exitStatus, 2) << run.errors;
  return jsonLines(run.output).size();
}

TEST(IndexRuns, AnInterruptedIndexLeavesWholeBatchesAndTheNextRunCompletes) {
  TemporaryDirectory dir;
  constexpr int kDisks = 1500;
  writeManyDisks(dir, kDisks);
  const std::string db = (dir.path() / "index.sqlite").string();
  const std::string folder = (dir.path() / "many").string();
  const pid_t pid = startIndex(db, folder);
  // Once the first batch is in, the run is stopped in the middle of others.
  const auto anyIndexed = [&] {
    return samdskIn(dir, {"find", "--db", db, "--name", "PROGRAM"}).exitStatus == 0;
  };
  for (int wait = 0; wait < 2000 && !anyIndexed(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::size_t kept = imagesFound(dir, db);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(kept % 256, 0u) << "a batch written in part";
    EXPECT_LT(kept, std::size_t{kDisks});
  }
  EXPECT_GT(kept, 0u);
  const ProcessResult again = samdskIn(dir, {"index", "--db", db, "-r", folder});
  ASSERT_EQ(again.exitStatus, 0) << again.errors;
  // Only the images the first run did not keep are read again.
  std::string added = std::to_string(kDisks - kept);
  if (added.size() > 3) added.insert(added.size() - 3, ",");
  EXPECT_TRUE(
      std::regex_search(again.errors, std::regex("^1,500 images: " + added + " new, 0 changed")))
      << again.errors;
  EXPECT_EQ(imagesFound(dir, db), std::size_t{kDisks});
}

TEST(IndexRuns, TwoRunsAtOnceLeaveEachImageOnce) {
  TemporaryDirectory dir;
  constexpr int kDisks = 600;
  writeManyDisks(dir, kDisks);
  const std::string db = (dir.path() / "index.sqlite").string();
  const std::string folder = (dir.path() / "many").string();
  const pid_t first = startIndex(db, folder);
  const pid_t second = startIndex(db, folder);
  for (const pid_t pid : {first, second}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(imagesFound(dir, db), std::size_t{kDisks});
  EXPECT_TRUE(std::regex_search(samdskIn(dir, {"index", "--db", db, "-r", folder}).errors,
                                std::regex("^600 images: 0 new, 0 changed, 0 gone")));
}

// Databases that are not an index we can use are refused by both commands
// and left byte for byte as they were.
TEST(IndexRuns, ADatabaseNotOursNewerOrCorruptIsRefusedAndLeftAsItIs) {
  TemporaryDirectory dir;
  dir.write("d.mgt", imaging::cleanSamDisk().bytes());
  ASSERT_EQ(samdskIn(dir, {"index", "--db", "ours.sqlite", "d.mgt"}).exitStatus, 0);
  const std::string ours = testing::readFile(dir.path() / "ours.sqlite");
  // Another program's: the same file with its application_id (offset 68)
  // changed; a newer schema: user_version (offset 60) raised.
  std::string other = ours;
  other[71] = static_cast<char>(other[71] ^ 1);
  std::string newer = ours;
  newer[63] = 9;
  std::string corrupt = ours;
  for (std::size_t at = 100; at < corrupt.size(); ++at) corrupt[at] = '\x5A';
  const struct {
    std::string name, bytes, reason;
  } cases[] = {
      {"other", other, "not a samdsk index (another program's database), left as it is"},
      {"newer", newer, "an index of a newer samdsk (schema 9, this one knows 1), left as it is"},
      {"corrupt", corrupt, "database disk image is malformed, left as it is"},
      {"text", "just some text, not a database at all, long enough\n",
       "file is not a database, left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, c.bytes);
    const ProcessResult index = samdskIn(dir, {"index", "--db", c.name, "d.mgt"});
    EXPECT_EQ(index.exitStatus, 1);
    EXPECT_EQ(index.errors, "samdsk: " + c.name + ": " + c.reason + "\n");
    const ProcessResult find = samdskIn(dir, {"find", "--db", c.name});
    EXPECT_EQ(find.exitStatus, 2);
    EXPECT_EQ(find.errors, "samdsk: " + c.name + ": " + c.reason + "\n");
    EXPECT_EQ(testing::readFile(dir.path() / c.name), c.bytes);
  }
  const ProcessResult unread = samdskIn(dir, {"index", "--db", "ours.sqlite", "gone.mgt"});
  EXPECT_EQ(unread.exitStatus, 1);
  EXPECT_EQ(
      unread.errors.rfind(
          "samdsk: " + (dir.path() / "gone.mgt").string() + ": No such file or directory\n", 0),
      0u)
      << unread.errors;
  const ProcessResult missing = samdskIn(dir, {"find", "--db", "none.sqlite"});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.errors, "samdsk: none.sqlite: no index there ('samdsk index' makes one)\n");
  EXPECT_FALSE(fs::exists(dir.path() / "none.sqlite"));

  const ProcessResult refused = samdskIn(dir, {"find", "--db", "ours.sqlite", "--text", "AND"});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.errors, "samdsk: --text: fts5: syntax error near \"AND\"\n");
}

// A read-only index still answers; index says why it cannot add to it. Root
// writes any file, so as root the runs are made as nobody.
TEST(IndexRuns, AReadOnlyIndexIsReadAndNotWritten) {
  TemporaryDirectory dir;
  dir.write("d.mgt", imaging::cleanSamDisk().bytes());
  fs::create_directories(dir.path() / "ro");
  ASSERT_EQ(samdskIn(dir, {"index", "--db", "ro/i.sqlite", "d.mgt"}).exitStatus, 0);
  fs::permissions(dir.path() / "ro/i.sqlite",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.path() / "d.mgt", fs::perms::all);
  std::vector<std::string> as;
  if (::geteuid() == 0) as = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const auto run = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> command = as;
    for (const std::string& word : testing::samdskCommand()) command.push_back(word);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing::runProcess(command, "", dir.path(), {}, std::chrono::seconds(60));
  };
  const std::string before = testing::readFile(dir.path() / "ro/i.sqlite");
  const ProcessResult index = run({"index", "--db", "ro/i.sqlite", "d.mgt"});
  EXPECT_EQ(index.exitStatus, 1);
  EXPECT_EQ(index.errors, "samdsk: ro/i.sqlite: cannot write the index: the file is read-only\n");
  const ProcessResult find = run({"find", "--db", "ro/i.sqlite", "--name", "GAME"});
  EXPECT_EQ(find.exitStatus, 0) << find.errors;
  EXPECT_NE(find.output.find("GAME"), std::string::npos);
  EXPECT_EQ(testing::readFile(dir.path() / "ro/i.sqlite"), before);
}

}  // namespace
}  // namespace samdsk
