// End-to-end runs that print a file: the real executable, piped answers, the
// transcript compared whole.

#include <gtest/gtest.h>

#include "image_builder.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::kSourceDir;
using testing::ProcessResult;
using testing::questions;
using testing::readFile;
using testing::samdsk;
using testing::TemporaryDirectory;

// Builds small images, writes them as DISK.DSK in a temporary folder and runs the program there
// with its answers piped in, one per line: the image, the file, then whether to use the printer.
// The expected transcript is pieced together from questions(), which stands for the dialogue, and
// the constants below, which stand for what is printed around a file's text. The sample program is
// compared with a stored transcript instead.
const std::string kHeader = "\n\n" + std::string(21, ' ') + "*** F I L E   F O U N D ***\n\n";
// Expected only for the file added with 16 as its last argument; those added without it print no
// warning.
const std::string kWarning =
    std::string(12, ' ') + "*** Warning this is not an open type file ***\n\n";
// Parentheses matter: braces would make a string of two characters, code 9 and a blank, not nine
// blanks.
const std::string kMargin(9, ' ');

TEST(Printing, SampleProgramMatchesItsGoldenTranscript) {
  ProcessResult run = samdsk("samples/demo\nPROGRAM\nq\n", kSourceDir);
  EXPECT_EQ(run.output, readFile(kSourceDir / "tests/e2e/golden/demo_program.txt"));
  EXPECT_EQ(run.exitStatus, 0);
}

TEST(Printing, OpenTypeFileShowsTextAndKeywordsAfterTheHeader) {
  TemporaryDirectory dir;
  imaging::ImageBuilder image;
  // "HI", a line break, a TAB to file column 5, "GOTO" (entry 48), the
  // prefixed "<>", then a loop back to its own sector.
  image.addFile("NOTE", std::string("HI\x0d\x17\x05\x00X\xb4\xff\x81", 10));
  // The length 10 is given because the data holds a zero byte, where a plain literal would end
  // after five.
  dir.write("DISK.DSK", image.bytes());
  ProcessResult run = samdsk("disk\nNOTE\n\n", dir.path());
  EXPECT_EQ(run.output, questions("disk", "NOTE", "") + kHeader + "\n" + kMargin + "HI\n" +
                            kMargin + "     XGOTO <>\n");
  EXPECT_EQ(run.exitStatus, 0);
}

TEST(Printing, ChainsThatLoopOrLeaveTheImageEndQuietly) {
  struct Case {
    const char* name;
    imaging::SectorAddress next;
  };
  for (Case c : {Case{"itself", {4, 1}}, Case{"pastTheEnd", {100, 1}}, Case{"inFront", {0, 0}},
                 Case{"directory", {0, 7}}}) {
    TemporaryDirectory dir;
    imaging::ImageBuilder image;
    // link comes after writeChain, so that it replaces the address the chain was written with.
    image.setRecord(1, 10, "LOOP", {4, 1}).writeChain({{4, 1}}, "A").link({4, 1}, c.next);
    if (c.next.track == 0 && c.next.sector == 0) image.link({4, 1}, {255, 255});  // position < 0
    dir.write("DISK.DSK", image.bytes());
    ProcessResult run = samdsk("disk\nLOOP\n\n", dir.path());
    EXPECT_EQ(run.exitStatus, 0) << c.name;
    // A chain followed round without end would show up as a timeout.
    EXPECT_FALSE(run.timedOut) << c.name;
    // Only the text before the first "A" that ends a line is compared.
    EXPECT_EQ(run.output.substr(0, run.output.find("A\n")),
              questions("disk", "LOOP", "") + kHeader + "\n" + kMargin)
        << c.name;
  }
}

TEST(Printing, NoPrinterAndNoSpoolerEndsInTheReportUnderTheHeader) {
  // With a real device the run could print instead of failing.
  if (std::filesystem::exists("/dev/lp0") || std::filesystem::exists("/dev/usb/lp0"))
    GTEST_SKIP() << "this machine has a printer device";
  TemporaryDirectory dir;
  imaging::ImageBuilder image;
  image.addFile("NOTE", "HELLO", 16);
  dir.write("DISK.DSK", image.bytes());
  // An empty PATH: no lp to hand a job to.
  ProcessResult run = samdsk("disk\nNOTE\ny\n", dir.path(), {"PATH=" + dir.path().string()});
  // Header and warning come out before the printer fails, and the report follows them on standard
  // output.
  EXPECT_EQ(run.output, questions("disk", "NOTE", "y") + kHeader + kWarning +
                            "\n"  // the margin row, cut short by the failure
                            "--- E R R O R   A B O R T  ---\n"
                            "--- File not found ---\n");
  EXPECT_EQ(run.exitStatus, 1);
}

TEST(Printing, TheImageIsNeverChanged) {
  TemporaryDirectory dir;
  imaging::ImageBuilder image;
  image.addFile("NOTE", "HELLO");
  std::filesystem::path file = dir.write("DISK.DSK", image.bytes());
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // Taken once, before the first run, so a change made by any of them shows. The read-only mode
  // alone would not stop a run as root.
  const auto before = std::filesystem::last_write_time(file);
  // A listing, a file shown without the printer, and a name the image does not hold.
  for (const char* answers : {"disk\n$\n", "disk\nNOTE\nn\n", "disk\nNONE\ny\n"}) {
    samdsk(answers, dir.path());
    EXPECT_EQ(readFile(file), image.bytes()) << answers;
    EXPECT_EQ(std::filesystem::last_write_time(file), before) << answers;
  }
}

}  // namespace
}  // namespace samdsk
