// End-to-end runs of cat, basic and get: the real executable on images we
// build, writing real files, in a pipe and on a terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "file_contents.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;
using imaging::SamFile;
using testing::ProcessResult;
using testing::readFile;
using testing::TemporaryDirectory;

// Runs the built program in the temporary directory with an empty standard input, so relative
// names such as "disk.mgt" resolve there and appear unchanged in the messages. The words of
// `before` go in front of the program's own, so a wrapper given there has to execute the words
// that follow it.
ProcessResult samdskIn(const TemporaryDirectory& dir, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& before = {}) {
  std::vector<std::string> command = before;
  for (const std::string& word : testing::samdskCommand()) command.push_back(word);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::runProcess(command, "", dir.path());
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // directory_iterator gives no order, and the tests compare the result with lists written out in
  // full.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CommandRuns, CatAndGetGiveEveryBodyByteForByteFromEveryForm) {
  TemporaryDirectory dir;
  const std::vector<SamFile> files = imaging::cleanSamDiskFiles();
  const std::string mgt = imaging::cleanSamDisk().bytes();
  // One disk in four wrappings, the last an image in another sector order inside a zip inside a
  // zip. The bodies expected are the same for all of them, so a failure under one name points to
  // that container's reading.
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"disk.mgt", mgt},
      {"disk.sad", imaging::toSad(mgt)},
      {"disk.dsk.gz", imaging::gzipBytes(imaging::toEdsk(mgt))},
      {"disk.zip",
       imaging::zipArchive(
           {{"inner.zip", imaging::zipArchive({{"D.IMG", imaging::toImgOrder(mgt)}})}})},
  };
  for (const auto& [name, bytes] : forms) {
    SCOPED_TRACE(name);
    dir.write(name, bytes);
    for (const SamFile& file : files) {
      const ProcessResult cat = samdskIn(dir, {"cat", name, file.name});
      EXPECT_EQ(cat.exitStatus, 0) << cat.errors;
      EXPECT_EQ(cat.output, file.body) << file.name;
    }
    // With no file named, get takes the whole disk. Each form has its own output folder, since get
    // without --force leaves files that already exist and fails.
    const ProcessResult get = samdskIn(dir, {"get", name, "-C", "out/" + name});
    EXPECT_EQ(get.exitStatus, 0) << get.errors;
    EXPECT_EQ(get.output + get.errors, "");
    for (const SamFile& file : files)
      EXPECT_EQ(readFile(dir.path() / "out" / name / file.name), file.body) << file.name;
    const auto manifest =
        nlohmann::json::parse(readFile(dir.path() / "out" / name / "samdsk.json"));
    EXPECT_EQ(manifest["path"], name);
    // Index 3 is the fourth entry of the manifest. The file is hidden on the disk, yet it is
    // extracted like the others, and the manifest keeps the flag.
    EXPECT_EQ(manifest["files"][3]["file"], "SECRET");
    EXPECT_EQ(manifest["files"][3]["hidden"], true);
  }
}

// The text without its blanks: the keyword spacing aside, what was written.
std::string withoutBlanks(std::string text) {
  // Line ends stay, so the division into lines is still compared. Blanks inside strings go too: a
  // difference there passes unseen.
  std::erase(text, ' ');
  return text;
}

TEST(CommandRuns, BasicListsTheSamplesProgramsAsTheyWereWritten) {
  const fs::path samples = fs::path(SAMDSK_SOURCE_DIR) / "samples";
  TemporaryDirectory dir;
  dir.write("games.edsk.gz", readFile(samples / "games.edsk.gz"));
  for (const auto& [file, source] :
       {std::pair{"LOADER", "program.bas"}, {"BOOTSTRAP", "prog2.bas"}}) {
    SCOPED_TRACE(file);
    const ProcessResult run = samdskIn(dir, {"basic", "games.edsk.gz", file});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(withoutBlanks(run.output), withoutBlanks(readFile(samples / source)));
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      // The number right-aligned in five columns, then one blank.
      ASSERT_GT(line.size(), 6u);
      EXPECT_EQ(line[5], ' ') << line;
      EXPECT_NE(line[4], ' ') << line;
    }
  }
}

// basic, then basic --tokenise (from standard input and from a file), then
// basic again on a disk holding the body: the listing comes back.
TEST(CommandRuns, BasicTokeniseGivesBackTheProgramOfAListing) {
  // The listing is compared with itself after a round trip, not with the source text, so here the
  // blanks have to match as well.
  const fs::path samples = fs::path(SAMDSK_SOURCE_DIR) / "samples";
  TemporaryDirectory dir;
  dir.write("games.edsk.gz", readFile(samples / "games.edsk.gz"));
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  std::vector<std::string> listings;
  for (const char* file : {"LOADER", "BOOTSTRAP"}) {
    SCOPED_TRACE(file);
    const ProcessResult listing = samdskIn(dir, {"basic", "--numbers", "games.edsk.gz", file});
    ASSERT_EQ(listing.exitStatus, 0) << listing.errors;
    // Put together by hand because samdskIn gives an empty standard input, and here the listing
    // has to arrive through it.
    std::vector<std::string> command = testing::samdskCommand();
    command.insert(command.end(), {"basic", "--tokenise"});
    const ProcessResult piped = testing::runProcess(command, listing.output, dir.path());
    EXPECT_EQ(piped.exitStatus, 0) << piped.errors;
    EXPECT_EQ(piped.errors, "");
    dir.write("listing.txt", listing.output);
    const ProcessResult named = samdskIn(dir, {"basic", "--tokenise", "listing.txt"});
    EXPECT_EQ(named.exitStatus, 0) << named.errors;
    EXPECT_EQ(named.output, piped.output);
    // The lines and the end marker, then 92 bytes of variables and 512 of gap.
    const auto linesEnd = static_cast<long>(piped.output.size()) - 92 - 512;
    SamFile back;
    // `listings` grows at the end of each pass, so the names are BACK1 and BACK2. The loop that
    // reads them back builds the same names from its index.
    back.name = "BACK" + std::to_string(listings.size() + 1);
    back.type = 16;
    back.start = 23765;
    back.body = piped.output;
    // Three running offsets from the start of the body, the last equal to its size. A body of
    // 1,000 bytes would give 1,000 - 92 - 512 = 396, then 488, then 1,000.
    back.programAreas = {{linesEnd, linesEnd + 92, linesEnd + 92 + 512}};
    disk.addSamFile(back);
    listings.push_back(listing.output);
  }
  dir.write("back.mgt", disk.bytes());
  // No output means check found nothing to report in the entries built above, before their
  // listings are compared.
  EXPECT_EQ(samdskIn(dir, {"check", "back.mgt"}).output, "");
  for (std::size_t k = 0; k < listings.size(); ++k) {
    const std::string name = "BACK" + std::to_string(k + 1);
    const ProcessResult back = samdskIn(dir, {"basic", "--numbers", "back.mgt", name});
    EXPECT_EQ(back.exitStatus, 0) << back.errors;
    EXPECT_EQ(back.output, listings[k]) << name;
  }
  // A compressed image is no listing: it is refused at its first line, with nothing written to
  // standard output.
  const ProcessResult broken = samdskIn(dir, {"basic", "--tokenise", "games.edsk.gz"});
  EXPECT_EQ(broken.exitStatus, 1);
  EXPECT_EQ(broken.output, "");
  // The first 30 characters run up to the colon after the line number; the reason that follows is
  // left open.
  EXPECT_EQ(broken.errors.substr(0, 30), "samdsk: games.edsk.gz: line 1:") << broken.errors;
}

TEST(CommandRuns, GetWritesOnlyInsideItsFolderWhateverIsPlantedThere) {
  TemporaryDirectory dir;
  dir.write("awkward.mgt", imaging::samDiskOf(imaging::awkwardNameFiles()).bytes());
  dir.write("victim", "keep");
  fs::create_directories(dir.path() / "out");
  // Both links lead out of the folder to `victim`. A write that followed either of them would
  // change its "keep".
  fs::create_symlink("../victim", dir.path() / "out" / "A_B");
  fs::create_symlink("../victim", dir.path() / "out" / "samdsk.json");

  const ProcessResult left = samdskIn(dir, {"get", "awkward.mgt", "-C", "out"});
  EXPECT_EQ(left.exitStatus, 1);
  EXPECT_EQ(left.errors,
            "samdsk: out/A_B: already exists, left as it is (--force replaces it)\n"
            "samdsk: out/samdsk.json: already exists, left as it is (--force replaces it)\n");
  EXPECT_EQ(readFile(dir.path() / "victim"), "keep");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out" / "A_B"));

  // --force replaces the links themselves, so the file they point to still holds its text
  // afterwards.
  const ProcessResult forced = samdskIn(dir, {"get", "--force", "awkward.mgt", "-C", "out"});
  EXPECT_EQ(forced.exitStatus, 0) << forced.errors;
  EXPECT_EQ(readFile(dir.path() / "victim"), "keep");
  // The parent folder has gained nothing, so no name on the disk led a file out of `out`.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"awkward.mgt", "out", "victim"}));
  const std::vector<std::string> names = namesIn(dir.path() / "out");
  // Names that become the same host name are told apart by ~2 and ~3. The order is by bytes, which
  // puts the pound sign, not ASCII, last.
  EXPECT_EQ(names, (std::vector<std::string>{"A_B", "A_B~2", "A_B~3", "_", "_-rf", "_.", "_..",
                                             "_.._escape", "_etc_x", "a_b_c", "hi__", "samdsk.json",
                                             "\u00A3ok\u00A9"}));
  for (const std::string& name : names) {
    // symlink_status looks at the entry itself; plain status would follow a link left in place and
    // report a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "out" / name))) << name;
  }
  EXPECT_EQ(readFile(dir.path() / "out" / "A_B"), "body of file 7");
}

TEST(CommandRuns, GetMakesItsFolderAndNamesWhatItCannotWrite) {
  TemporaryDirectory dir;
  dir.write("disk.mgt", imaging::cleanSamDisk().bytes());
  const ProcessResult made = samdskIn(dir, {"get", "disk.mgt", "SECRET", "-C", "a/b/c"});
  EXPECT_EQ(made.exitStatus, 0) << made.errors;
  EXPECT_EQ(readFile(dir.path() / "a/b/c/SECRET"), "top secret");
  // A regular file stands where a folder is needed. The one message names the folder, not each
  // file that would have gone into it.
  dir.write("file", "");
  const ProcessResult notAFolder = samdskIn(dir, {"get", "disk.mgt", "-C", "file/x"});
  EXPECT_EQ(notAFolder.exitStatus, 1);
  EXPECT_EQ(notAFolder.errors, "samdsk: file/x: Not a directory\n");
}

// Not under valgrind, whose own files the limits below would also cut.
TEST(FileRuns, AFullDiskLeavesNoPartOfAFile) {
  TemporaryDirectory dir;
  dir.write("disk.mgt", imaging::cleanSamDisk().bytes());
  // Files of at most 5 KiB: PICTURE (6,953 bytes) cannot be written. The
  // files are named, so that the manifest holds no directory and fits.
  const ProcessResult run =
      samdskIn(dir, {"get", "disk.mgt", "PROGRAM", "GAME", "PICTURE", "SECRET", "-C", "out"},
               {"bash", "-c", "trap '' XFSZ; ulimit -f 5; exec \"$@\"", "bash"});
  EXPECT_EQ(run.exitStatus, 1);
  // The shell ignores SIGXFSZ and exec passes that on, so the write beyond 5 * 1,024 = 5,120 bytes
  // returns an error instead of killing the program.
  EXPECT_EQ(run.errors, "samdsk: out/PICTURE: File too large\n");
  // Neither a shortened PICTURE nor a temporary file remains, and SECRET, named after it, is still
  // written.
  EXPECT_EQ(namesIn(dir.path() / "out"),
            (std::vector<std::string>{"GAME", "PROGRAM", "SECRET", "samdsk.json"}));
  const auto manifest = nlohmann::json::parse(readFile(dir.path() / "out/samdsk.json"));
  // Index 2 is PICTURE, third in the order given; a null name records that it has no file on the
  // host.
  EXPECT_TRUE(manifest["files"][2]["file"].is_null());
}

// `script` runs the command on a pseudo-terminal, -e passes on its exit status and /dev/null takes
// the typescript.
TEST(FileRuns, BasicTokeniseRefusesATerminal) {
  TemporaryDirectory dir;
  dir.write("p.txt", "10 CLS\n");
  std::string command;
  // `script -c` takes one string for a shell, so the words are joined with blanks; a word that
  // needs quoting would be split.
  for (const std::string& word : testing::samdskCommand()) command += word + " ";
  const ProcessResult refused = testing::runProcess(
      {"script", "-qec", command + "basic --tokenise p.txt", "/dev/null"}, "", dir.path());
  EXPECT_EQ(refused.exitStatus, 1);
  // Searched for, not compared whole, because the terminal carries both output streams together
  // and turns line ends into "\r\n".
  EXPECT_NE(refused.output.find("samdsk: standard output is a terminal: redirect it to a file or "
                                "a pipe"),
            std::string::npos)
      << refused.output;
}

TEST(FileRuns, CatRefusesATerminalUnlessForced) {
  TemporaryDirectory dir;
  dir.write("disk.mgt", imaging::cleanSamDisk().bytes());
  std::string command;
  for (const std::string& word : testing::samdskCommand()) command += word + " ";
  command += "cat disk.mgt SECRET";
  const ProcessResult refused =
      testing::runProcess({"script", "-qec", command, "/dev/null"}, "", dir.path());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.output.find("samdsk: standard output is a terminal: redirect it to a file or "
                                "a pipe, or give -f"),
            std::string::npos)
      << refused.output;
  // The refusal comes before any of the body is shown.
  EXPECT_EQ(refused.output.find("top secret"), std::string::npos);
  // The same command with -f added, still on a terminal, so the flag alone accounts for the
  // different result.
  const ProcessResult forced =
      testing::runProcess({"script", "-qec", command + " -f", "/dev/null"}, "", dir.path());
  EXPECT_EQ(forced.exitStatus, 0);
  EXPECT_NE(forced.output.find("top secret"), std::string::npos) << forced.output;
}

}  // namespace
}  // namespace samdsk
