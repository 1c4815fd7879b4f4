// End-to-end runs of ls and check on folders: what the walk finds and passes
// over, and the order and memory of a run over many images.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "archivers.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::ProcessResult;
using testing::TemporaryDirectory;
namespace fs = std::filesystem;

ProcessResult samdskIn(const TemporaryDirectory& dir, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {}) {
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::runProcess(command, "", dir.path(), environment, std::chrono::seconds(60));
}

std::vector<nlohmann::json> jsonLines(const std::string& output) {
  std::vector<nlohmann::json> documents;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    documents.push_back(nlohmann::json::parse(line));
  return documents;
}

std::vector<std::string> pathsOf(const std::vector<nlohmann::json>& documents) {
  std::vector<std::string> paths;
  for (const nlohmann::json& document : documents) paths.push_back(document["path"]);
  return paths;
}

std::string labelled(const std::string& label) {
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  disk.setBdosLabel(label);
  return disk.bytes();
}

void makeSocket(const fs::path& at) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = at.string();
  ASSERT_LT(name.size(), sizeof address.sun_path);
  name.copy(address.sun_path, name.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// A folder of images in every form beside everything that is not one: the
// walk reads the images, passes over the files that are no image, reports
// what is no file without opening it (a FIFO or a device opened would hang
// the run or read forever), and never follows a link to a folder, so that a
// loop cannot make it go round.
class MixedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string mgt = imaging::cleanSamDisk().bytes();
    fs::create_directories(dir.path() / "top/sub/deeper");
    dir.write("top/b.sad.gz", imaging::gzipBytes(imaging::toSad(mgt)));
    dir.write("top/a.dsk", mgt);
    dir.write("top/empty", "");
    dir.write("top/notes.txt", "no disk here\n");
    dir.write("top/sub/c.edsk", imaging::toEdsk(mgt));
    dir.write("top/sub/deeper/d", imaging::gzipBytes(mgt));
    ASSERT_EQ(::mkfifo((dir.path() / "top/fifo").c_str(), 0644), 0);
    makeSocket(dir.path() / "top/socket");
    fs::create_symlink("/dev/null", dir.path() / "top/null");
    fs::create_symlink("loop", dir.path() / "top/loop");
    fs::create_symlink("gone", dir.path() / "top/dangling");
    fs::create_symlink("..", dir.path() / "top/sub/up");
    fs::create_symlink("../a.dsk", dir.path() / "top/sub/link.dsk");
  }
  TemporaryDirectory dir;
};

TEST_F(MixedFolder, ImagesAreFoundByContentFilesThatAreNoneArePassedOverTheRestReported) {
  const ProcessResult run = samdskIn(dir, {"ls", "top"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "samdsk: top/dangling: No such file or directory\n"
            "samdsk: top/fifo: not a regular file (a FIFO)\n"
            "samdsk: top/loop: Too many levels of symbolic links\n"
            "samdsk: top/null: not a regular file (a device)\n"
            "samdsk: top/socket: not a regular file (a socket)\n");
  EXPECT_EQ(run.output.rfind("top/a.dsk: mgt, SAMDOS, 4 files, 76 slots and 766 KB free\n", 0), 0u)
      << run.output;
  EXPECT_NE(
      run.output.find("\n\ntop/b.sad.gz: sad in gzip, SAMDOS, 4 files, 76 slots and 766 KB free\n"),
      std::string::npos)
      << run.output;
}

TEST_F(MixedFolder, RecursiveWalksSubfoldersInSortedPathOrderAndJsonFollowsIt) {
  const ProcessResult run = samdskIn(dir, {"ls", "-r", "--json", "top/"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<nlohmann::json> documents = jsonLines(run.output);
  EXPECT_EQ(pathsOf(documents),
            (std::vector<std::string>{"top/a.dsk", "top/b.sad.gz", "top/dangling", "top/fifo",
                                      "top/loop", "top/null", "top/socket", "top/sub/c.edsk",
                                      "top/sub/deeper/d", "top/sub/link.dsk"}));
  for (const nlohmann::json& document : documents) {
    const bool image = document.contains("format");
    EXPECT_NE(image, document.contains("error")) << document;
  }
  EXPECT_EQ(documents[8]["containers"], nlohmann::json::array({"gzip"}));

  const ProcessResult check = samdskIn(dir, {"check", "-r", "top/sub"});
  EXPECT_EQ(check.exitStatus, 0) << check.errors;
  EXPECT_EQ(check.output + check.errors, "");
}

// A folder the walk cannot read is reported where it stands and the walk
// goes on. Root reads any folder, so as root the run is made as nobody.
TEST_F(MixedFolder, AFolderThatCannotBeReadIsReportedAndTheWalkGoesOn) {
  dir.write("top/sub/locked/e.mgt", imaging::cleanSamDisk().bytes());
  fs::permissions(dir.path() / "top/sub/locked", fs::perms::none);
  std::vector<std::string> command;
  if (::geteuid() == 0) {
    command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  for (const std::string& word : testing::samdskCommand()) command.push_back(word);
  command.insert(command.end(), {"check", "-r", "top/sub"});
  const ProcessResult run = testing::runProcess(command, "", dir.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "samdsk: top/sub/locked: Permission denied\n");
}

// A collector's folder: healthy disks in several forms beside a README, a
// cover picture, a zip of scans and a gzipped text. The walk reads the disks
// and passes over the rest with exit 0, naming it only with -v; a file that
// claims to be a disk and is none is reported, and so is any file named
// itself.
TEST(Folders, ACollectionsReadmesPicturesAndScansArePassedOver) {
  TemporaryDirectory dir;
  const std::string mgt = imaging::cleanSamDisk().bytes();
  const std::string png = "\x89PNG\r\n\x1a\nthe cover, more or less";
  fs::create_directories(dir.path() / "coll/more");
  dir.write("coll/a.mgt", mgt);
  dir.write("coll/b.dsk.gz", imaging::gzipBytes(mgt));
  dir.write("coll/more/c.edsk", imaging::toEdsk(mgt));
  dir.write("coll/pair.zip", imaging::zipArchive({{"m.dsk", mgt}, {"n.sad", imaging::toSad(mgt)}}));
  dir.write("coll/README.txt", "Games from 1992.\n");
  dir.write("coll/cover.png", png);
  dir.write("coll/more/scans.zip", imaging::zipArchive({{"front.png", png}, {"back.jpg", "jpeg"}}));
  dir.write("coll/more/notes.txt.gz", imaging::gzipBytes("typed in by hand\n"));
  dir.write("coll/more/prints.tar.xz",
            testing::archivedBy("tar -cJf -", {{"inlay.png", png}, {"notes.txt", "hand"}}, ""));
  dir.write("coll/more/tape.tar.gz", testing::archivedBy("tar -czf -", {{"e.mgt", mgt}}, ""));
  const std::vector<std::string> images = {"coll/a.mgt",          "coll/b.dsk.gz",
                                           "coll/more/c.edsk",    "coll/more/tape.tar.gz",
                                           "coll/pair.zip:m.dsk", "coll/pair.zip:n.sad"};

  const ProcessResult check = samdskIn(dir, {"check", "-r", "coll"});
  EXPECT_EQ(check.exitStatus, 0) << check.errors;
  EXPECT_EQ(check.output + check.errors, "");

  const ProcessResult listed = samdskIn(dir, {"ls", "-r", "--json", "coll"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
  EXPECT_EQ(listed.errors, "");
  const std::vector<nlohmann::json> documents = jsonLines(listed.output);
  EXPECT_EQ(pathsOf(documents), images);
  for (const nlohmann::json& document : documents) EXPECT_FALSE(document.contains("error"));

  const ProcessResult verbose = samdskIn(dir, {"ls", "-rv", "coll"});
  EXPECT_EQ(verbose.exitStatus, 0);
  EXPECT_EQ(verbose.errors,
            "samdsk: coll/README.txt: not a SAM disk image; passed over\n"
            "samdsk: coll/cover.png: not a SAM disk image; passed over\n"
            "samdsk: coll/more/notes.txt.gz: not a SAM disk image; passed over\n"
            "samdsk: coll/more/prints.tar.xz: no SAM disk image in the tar; passed over\n"
            "samdsk: coll/more/scans.zip: no SAM disk image in the zip; passed over\n");

  const ProcessResult got = samdskIn(dir, {"get", "--each", "-r", "coll", "-C", "out"});
  EXPECT_EQ(got.exitStatus, 0) << got.errors;
  EXPECT_EQ(got.errors, "");
  std::vector<std::string> folders;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out")) {
    if (entry.path().filename() == "samdsk.json") {
      folders.push_back(fs::relative(entry.path().parent_path(), dir.path() / "out").string());
    }
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders,
            (std::vector<std::string>{"a", "b", "more/c", "more/tape", "pair/m", "pair/n"}));

  // Files that claim to be disks, by an ending of their own or a member's,
  // are reported when they are none; a file named itself is always reported.
  dir.write("coll/lost.mgt", "only a note\n");
  dir.write("coll/more/junk.zip", imaging::zipArchive({{"front.png", png}, {"game.dsk", "?"}}));
  const ProcessResult claimed = samdskIn(dir, {"check", "-r", "coll", "coll/README.txt"});
  EXPECT_EQ(claimed.exitStatus, 1);
  std::istringstream lines(claimed.errors);
  std::vector<std::string> reported;
  for (std::string line; std::getline(lines, line);) {
    reported.push_back(line.substr(0, line.find(": ", std::string("samdsk: ").size())));
  }
  EXPECT_EQ(reported,
            (std::vector<std::string>{"samdsk: coll/lost.mgt", "samdsk: coll/more/junk.zip",
                                      "samdsk: coll/README.txt"}))
      << claimed.errors;
}

// Many small images, some far slower to read than the others: whatever
// order the reading threads finish in, the output is in path order and each
// document belongs to its own path.
TEST(Folders, OutputOrderIsThePathOrderWhateverTheOrderOfCompletion) {
  TemporaryDirectory dir;
  fs::create_directory(dir.path() / "many");
  std::vector<std::string> expected;
  for (int k = 0; k < 120; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "d%03d", k);
    const std::string bytes = labelled(name);
    // Every seventh a zip of a gzip of an EDSK: several times the work.
    dir.write("many/" + std::string(name),
              k % 7 == 0 ? imaging::zipArchive({{"x", imaging::gzipBytes(imaging::toEdsk(bytes))}})
                         : bytes);
    expected.push_back("many/" + std::string(name));
  }
  const ProcessResult run = samdskIn(dir, {"ls", "--json", "many"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::vector<nlohmann::json> documents = jsonLines(run.output);
  ASSERT_EQ(pathsOf(documents), expected);
  for (const nlohmann::json& document : documents) {
    EXPECT_EQ("many/" + document["label"].get<std::string>(), document["path"]);
  }
}

// Peak memory of `ls --json` over a folder of `count` images, in KiB, as
// GNU time reports it; AddressSanitizer's quarantine of freed memory, which
// would grow with the work done, is turned off.
long peakKibibytes(const TemporaryDirectory& dir, const std::string& folder) {
  const std::vector<std::string> command = {
      "bash", "-c", "/usr/bin/time -f %M -o peak.txt \"$@\" > /dev/null", "bash"};
  std::vector<std::string> full = command;
  for (const std::string& word : testing::samdskCommand()) full.push_back(word);
  full.insert(full.end(), {"ls", "--json", folder});
  const ProcessResult run =
      testing::runProcess(full, "", dir.path(),
                          {"ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  return std::stol(testing::readFile(dir.path() / "peak.txt"));
}

// No image is kept once it is printed: four times the images, some of them
// far larger once decoded than stored, take about the same memory.
TEST(Folders, MemoryStaysFlatAsTheFolderGrows) {
  TemporaryDirectory dir;
  const std::string gz = imaging::gzipBytes(imaging::cleanSamDisk().bytes());
  for (int k = 0; k < 600; ++k) {
    const std::string name = "/img" + std::to_string(k) + ".gz";
    if (k < 150) dir.write("small" + name, gz);
    dir.write("large" + name, gz);
  }
  const long small = peakKibibytes(dir, "small");
  const long large = peakKibibytes(dir, "large");
  std::cout << "peak: 150 images " << small << " KiB, 600 images " << large << " KiB\n";
  EXPECT_LT(large, small + 16 * 1024) << "150 images: " << small << " KiB, 600: " << large;
}

}  // namespace
}  // namespace samdsk
