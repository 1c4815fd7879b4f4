// End-to-end runs over archives made by the standard archivers and the test
// kit's stored writers: a folder of them catalogued and unpacked, and the
// dialogue opened on a member of a 7z.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "archivers.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"
#include "stored_archives.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::archivedBy;
using testing::ProcessResult;
using testing::TemporaryDirectory;

// Appends the arguments to the command from samdskCommand() and runs it in the test's temporary
// directory, so relative paths such as "c" or "out" resolve there and appear unchanged in the
// expected output. The input stays empty except where a test drives the dialogue.
ProcessResult samdskRun(const TemporaryDirectory& dir, std::vector<std::string> arguments,
                        const std::string& input = "") {
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::runProcess(command, input, dir.path(), {}, std::chrono::seconds(60));
}

TEST(ArchiveRuns, AFolderOfEveryArchiveIsListedAndUnpackedImageByImage) {
  TemporaryDirectory dir;
  const std::string mgt = imaging::cleanSamDisk().bytes();
  const std::string sad = imaging::toSad(mgt);
  const testing::ArchiveMembers two = {{"a.mgt", mgt}, {"b.sad", sad}};
  dir.write("c/two.7z", archivedBy("7z a -bd -bso0 o.7z", two, "o.7z"));
  dir.write("c/one.tar.bz2", archivedBy("tar -cjf o", {{"a.mgt", mgt}}, "o"));
  // The xz format stores no member name, so this image can only be listed under the archive's own
  // path. With -c the result goes to standard output, which leaves no output file to name.
  dir.write("c/d.mgt.xz", archivedBy("xz -c", {{"a.mgt", mgt}}, ""));
  dir.write("c/r.rar", imaging::rar5Archive({{"a.mgt", mgt, {}}, {"b.sad", sad, {}}}));
  dir.write("c/l.lzh", imaging::lhaArchive({{"A.MGT", mgt, {}}}));

  const ProcessResult listed = samdskRun(dir, {"ls", "-r", "--json", "c"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
  std::vector<std::string> found;
  std::istringstream lines(listed.output);
  // The JSON listing holds one document per line, so each line is parsed by itself.
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json image = nlohmann::json::parse(line);
    std::string containers;
    // Containers are joined from the outermost inwards: one.tar.bz2 gives "bzip2 tar".
    for (const auto& c : image["containers"]) containers += " " + c.get<std::string>();
    found.push_back(image["path"].get<std::string>() + containers);
  }
  // The comparison includes order. An archive holding one image is listed by its path alone, even
  // when the member has a name, as in l.lzh; two images add ":member".
  EXPECT_EQ(found,
            (std::vector<std::string>{"c/d.mgt.xz xz", "c/l.lzh lha", "c/one.tar.bz2 bzip2 tar",
                                      "c/r.rar:a.mgt rar", "c/r.rar:b.sad rar", "c/two.7z:a.mgt 7z",
                                      "c/two.7z:b.sad 7z"}));

  const ProcessResult unpacked = samdskRun(dir, {"get", "--each", "-r", "c", "-C", "out"});
  EXPECT_EQ(unpacked.exitStatus, 0) << unpacked.errors;
  // Folders drop the archive's endings, so one.tar.bz2 becomes "one"; an archive of two images
  // gets a subfolder for each, such as r/a.
  for (const char* folder : {"d", "l", "one", "r/a", "r/b", "two/a", "two/b"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / folder / "PROGRAM")) << folder;
  }
}

// Member names are shown as ls shows names and never followed as paths:
// their folders are folders under DIR, "..", "/" and bytes past ASCII made
// safe.
TEST(ArchiveRuns, MemberNamesStayUnderTheFolderGetWritesInto) {
  TemporaryDirectory dir;
  const std::string mgt = imaging::cleanSamDisk().bytes();
  dir.write("in/r.rar",
            imaging::rar4Archive(
                {{"../../up.mgt", mgt, {}}, {"/games/x.mgt", mgt, {}}, {"bad\xFF.mgt", mgt, {}}}));
  const ProcessResult listed = samdskRun(dir, {"ls", "in/r.rar"});
  EXPECT_NE(listed.output.find("in/r.rar:bad\\xFF.mgt: mgt in rar"), std::string::npos)
      << listed.output;
  const ProcessResult unpacked = samdskRun(dir, {"get", "--each", "in/r.rar", "-C", "out"});
  EXPECT_EQ(unpacked.exitStatus, 0) << unpacked.errors;
  std::vector<std::string> written;
  // The walk starts above "out" so that escapes are caught too: followed literally, "../../up.mgt"
  // under out/r would land beside "out".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.path().filename() == "PROGRAM") {
      written.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    }
  }
  // Directory iteration has no specified order, so the paths are sorted before comparing.
  std::sort(written.begin(), written.end());
  // Each ".." turns into "_..", the leading "/" is dropped and the byte 0xFF becomes "_".
  EXPECT_EQ(written, (std::vector<std::string>{"out/r/_../_../up/PROGRAM", "out/r/bad_/PROGRAM",
                                               "out/r/games/x/PROGRAM"}));
}

// A member of a 7z opens the dialogue as the raw image does.
TEST(ArchiveRuns, AMemberOfA7zOpensTheDialogue) {
  TemporaryDirectory dir;
  const std::string mgt = imaging::cleanSamDisk().bytes();
  dir.write("disk.mgt", mgt);
  // Both members hold the same bytes as disk.mgt, so only the image name may differ between the
  // two transcripts.
  dir.write("two.7z", archivedBy("7z a -bd -bso0 o.7z", {{"A.MGT", mgt}, {"B.MGT", mgt}}, "o.7z"));
  const std::string listing = samdskRun(dir, {"disk.mgt"}, "$\n").output;
  const ProcessResult member = samdskRun(dir, {"two.7z:B.MGT"}, "$\n");
  EXPECT_EQ(member.exitStatus, 0) << member.errors;
  std::string expected = listing;
  const std::string typed = "Disk Image Name ? disk.mgt\n";
  // This must stop the test on failure, because replace() throws when given npos as its position.
  ASSERT_NE(expected.find(typed), std::string::npos) << listing;
  expected.replace(expected.find(typed), typed.size(), "Disk Image Name ? two.7z:B.MGT\n");
  EXPECT_EQ(member.output, expected);
}

}  // namespace
}  // namespace samdsk
