// End-to-end runs of `samdsk IMAGE` and of the dialogue on images in
// containers: the real executable in a pipe, its transcript compared with
// the one the plain raw image gives when its name is typed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture_disks.hpp"
#include "image_containers.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::ProcessResult;
using testing::TemporaryDirectory;

ProcessResult samdskOn(const TemporaryDirectory& dir, const std::string& image,
                       const std::string& answers) {
  std::vector<std::string> command = testing::samdskCommand();
  command.push_back(image);
  return testing::runProcess(command, answers, dir.path(), {}, std::chrono::seconds(30));
}

// The transcript of a typed run with the first answer replaced.
std::string withFirstAnswer(std::string transcript, const std::string& typed,
                            const std::string& shown) {
  const std::string line = "Disk Image Name ? " + typed + "\n";
  const std::size_t at = transcript.find(line);
  EXPECT_NE(at, std::string::npos) << transcript;
  return transcript.replace(at, line.size(), "Disk Image Name ? " + shown + "\n");
}

std::string cleanDisk() {
  return imaging::cleanSamDisk().bytes();
}

// The listing and a file of every form, opened by path, are those of the
// raw image opened by name.
TEST(GivenImage, EveryFormOpensAtItsExactPathAndShowsWhatTheRawImageShows) {
  TemporaryDirectory dir;
  const std::string mgt = cleanDisk();
  dir.write("RAW.DSK", mgt);
  const std::string listing = testing::samdsk("raw\n$\n", dir.path()).output;
  const std::string program = testing::samdsk("raw\nPROGRAM\n\n", dir.path()).output;
  imaging::EdskOptions skewed, plain;
  skewed.sectorOrder = {2, 4, 6, 8, 10, 1, 3, 5, 7, 9};
  plain.plain = true;
  struct Case {
    std::string file, bytes;
  } cases[] = {
      {"disk.mgt", mgt},
      {"Disk.IMG", imaging::toImgOrder(mgt)},
      {"d/disk.sad.gz", imaging::gzipBytes(imaging::toSad(mgt))},
      {"disk.edsk", imaging::toEdsk(mgt, skewed)},
      {"disk,1.zip", imaging::zipArchive({{"x.dsk", imaging::toEdsk(mgt, plain)}})},
  };
  for (const Case& c : cases) {
    dir.write(c.file, c.bytes);
    const ProcessResult run = samdskOn(dir, c.file, "$\n");
    EXPECT_EQ(run.exitStatus, 0) << c.file << run.errors;
    EXPECT_EQ(run.output, withFirstAnswer(listing, "raw", c.file)) << c.file;
    EXPECT_EQ(samdskOn(dir, c.file, "PROGRAM\n\n").output, withFirstAnswer(program, "raw", c.file))
        << c.file;
  }
}

// A member of a zip, a FIFO and a process substitution are images like any
// other file.
TEST(GivenImage, AMemberOfAZipAndAProcessSubstitutionOpenTheDialogue) {
  TemporaryDirectory dir;
  const std::string mgt = cleanDisk();
  dir.write("disk.mgt", mgt);
  dir.write("two.zip", imaging::zipArchive({{"A.MGT", mgt}, {"B.MGT", mgt}}));
  const std::string listing = samdskOn(dir, "disk.mgt", "$\n").output;
  const ProcessResult member = samdskOn(dir, "two.zip:B.MGT", "$\n");
  EXPECT_EQ(member.exitStatus, 0) << member.errors;
  EXPECT_EQ(member.output, withFirstAnswer(listing, "disk.mgt", "two.zip:B.MGT"));

  std::vector<std::string> command = {"bash", "-c", "\"$@\" <(cat disk.mgt)", "bash"};
  for (const std::string& word : testing::samdskCommand()) command.push_back(word);
  const ProcessResult substituted = testing::runProcess(command, "$\n", dir.path());
  EXPECT_EQ(substituted.exitStatus, 0) << substituted.errors;
  EXPECT_NE(substituted.output.find("SECRET"), std::string::npos) << substituted.output;
}

TEST(GivenImage, AnImageThatCannotBeOpenedIsReportedBeforeAnyScreen) {
  TemporaryDirectory dir;
  const std::string mgt = cleanDisk();
  const std::string gz = imaging::gzipBytes(mgt);
  dir.write("notes.txt", "no disk here\n");
  dir.write("cut.gz", gz.substr(0, gz.size() / 2));
  dir.write("two.zip", imaging::zipArchive({{"A.MGT", mgt}, {"B.MGT", mgt}}));
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    std::string file, message;
  } cases[] = {
      {"notes.txt", "not a SAM disk image"},
      {"cut.gz", "truncated gzip data"},
      {"two.zip",
       "holds 2 disk images: name one as ls lists it, ARCHIVE:MEMBER\n"
       "samdsk: two.zip:   two.zip:A.MGT\nsamdsk: two.zip:   two.zip:B.MGT"},
      {"two.zip:C.MGT", "no such member in two.zip"},
      {"folder", "Is a directory"},
      {"gone.mgt", "No such file or directory"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = samdskOn(dir, c.file, "$\n");
    EXPECT_FALSE(run.timedOut) << c.file;
    EXPECT_EQ(run.exitStatus, 1) << c.file;
    EXPECT_EQ(run.errors, "samdsk: " + c.file + ": " + c.message + "\n");
    EXPECT_EQ(run.output, "") << c.file;
  }
}

// The dialogue's own lookup (NAME.dsk, any case) reads a container as the
// raw image it holds; a file that only begins like one is read as it
// always was, its first bytes a directory record like any other.
TEST(GivenImage, TheDialogueReadsANamedContainerAndLeavesALookalikeAsItIs) {
  TemporaryDirectory dir;
  const std::string mgt = cleanDisk();
  dir.write("RAW.DSK", mgt);
  dir.write("games.dsk", imaging::gzipBytes(mgt));
  std::string lookalike = mgt;
  lookalike.replace(0, 16, "EXTENDED CPC DSK");
  dir.write("ODD.DSK", lookalike);

  const ProcessResult raw = testing::samdsk("raw\n$\n", dir.path());
  const ProcessResult games = testing::samdsk("GAMES\n$\n", dir.path());
  EXPECT_EQ(games.exitStatus, 0);
  EXPECT_EQ(games.output, withFirstAnswer(raw.output, "raw", "GAMES"));

  const ProcessResult odd = testing::samdsk("odd\n$\n", dir.path());
  EXPECT_EQ(odd.exitStatus, 0);
  EXPECT_NE(odd.output.find("XTENDED CP    GAME"), std::string::npos) << odd.output;
}

}  // namespace
}  // namespace samdsk
