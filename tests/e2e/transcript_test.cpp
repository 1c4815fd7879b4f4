// End-to-end runs of the real executable with piped answers: the transcript
// on standard output is compared whole, byte for byte.

#include <gtest/gtest.h>

#include <random>

#include "image_builder.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::firstScreen;
using testing::kSourceDir;
using testing::ProcessResult;
using testing::readFile;
using testing::samdsk;
using testing::TemporaryDirectory;

// Plays whole sessions of the question-and-answer program: the answers go in through a pipe, one
// to a line, and the text that comes back is compared in full or searched. An answer names the
// image, the next names a file or asks for the directory with $, and a further one is for the
// printer when a file is named. An image that cannot be opened is reported on standard output with
// status 1, after all the questions. When the input runs out at a question, the session ends with
// status 0.
TEST(Transcript, MissingImageEndsInTheImageNotFoundReport) {
  TemporaryDirectory dir;
  ProcessResult run = samdsk("nothere\nPROGRAM\ny\n", dir.path());
  EXPECT_EQ(run.output, firstScreen("nothere", "PROGRAM") +
                            "Printer (y or n)? y\n"
                            "\n"
                            "\n"
                            "--- E R R O R   A B O R T  ---\n"
                            "--- Image not found ---\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "");
}

// The name becomes part of the test's name, so it must be letters and digits; the answer is what
// is typed as the image name.
struct RefusedName {
  const char* name;
  const char* answer;
};

// Names the case in test listings and failure messages.
void PrintTo(const RefusedName& refused, std::ostream* out) {
  *out << refused.name;
}

// Empty because it only carries the parameter; each test body makes its own directory.
class RefusedImageName : public ::testing::TestWithParam<RefusedName> {};

// The expected report is the same for all the answers, and differs from the "Image not found" of a
// name that is simply absent.
TEST_P(RefusedImageName, EndsInTheFileNotFoundReport) {
  TemporaryDirectory dir;
  dir.write("real/DISK.DSK", imaging::ImageBuilder().bytes());
  // "folder" leads to this entry once .dsk is added, so the name exists but is no file that can be
  // read.
  std::filesystem::create_directories(dir.path() / "folder.dsk");
  const std::string answer = GetParam().answer;
  ProcessResult run = samdsk(answer + "\nX\nn\n", dir.path());
  EXPECT_EQ(run.output, firstScreen(answer, "X") +
                            "Printer (y or n)? n\n"
                            "\n"
                            "\n"
                            "--- E R R O R   A B O R T  ---\n"
                            "--- File not found ---\n");
  EXPECT_EQ(run.exitStatus, 1);
}

// "real/dis?" would fit real/DISK.DSK if wildcards were expanded, so its refusal shows that they
// are not. The last case uses an existing file as if it were a directory.
INSTANTIATE_TEST_SUITE_P(Names, RefusedImageName,
                         ::testing::Values(RefusedName{"Wildcard", "real/dis?"},
                                           RefusedName{"Asterisk", "*"},
                                           RefusedName{"Directory", "folder"},
                                           RefusedName{"MissingDirectory", "nowhere/disk"},
                                           RefusedName{"FileAsDirectory", "real/disk.dsk/disk"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transcript, ListingOfTheSampleImageMatchesItsGoldenTranscript) {
  ProcessResult run = samdsk("samples/demo\n$\n", kSourceDir);
  // The golden file holds the whole session, questions included, so any change to the first screen
  // also calls for a new golden file.
  EXPECT_EQ(run.output, readFile(kSourceDir / "tests/e2e/golden/demo_listing.txt"));
  EXPECT_EQ(run.exitStatus, 0);
}

TEST(Transcript, ImageNamesAreMatchedWithoutRegardToCase) {
  TemporaryDirectory dir;
  imaging::ImageBuilder image;
  image.setRecord(1, 10, "ALPHA", {4, 1});
  dir.write("Disks/MyDisk.dsk", image.bytes());
  // The answer has a backslash between directory and file, and both parts differ in case from the
  // names on disk.
  ProcessResult run = samdsk("disks\\mydisk\n$\n", dir.path());
  // With a line end on both sides, the name must stand alone on its line, without trailing blanks.
  EXPECT_NE(run.output.find("\nALPHA\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.exitStatus, 0);
}

// A file of no bytes is still listed as a disk. Its 80 zones go five to a row, which makes 16
// rows.
TEST(Transcript, EmptyImageListsEightyBlankZones) {
  TemporaryDirectory dir;
  dir.write("EMPTY.DSK", "");
  ProcessResult run = samdsk("empty\n$\n", dir.path());
  // 80 zones of nothing: 16 empty rows after the header, two line ends, and
  // the question again; the screen scrolled by 8 rows + 2.
  std::string expected = firstScreen("empty", "$") +
                         "\n"
                         "*** Sam Directory ***\n" +
                         std::string(1 + 16 + 2, '\n') + "Sam File Name or ($) ?\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.exitStatus, 0);
}

TEST(Transcript, ControlBytesInADiskNameAreShownAsGlyphs) {
  TemporaryDirectory dir;
  imaging::ImageBuilder image;
  // The length is given because the sixth byte is NUL: without it the string would stop after five
  // bytes.
  image.setRecord(1, 10, std::string("\x1b[2J\x07\x00\x0d\x0a\x9b\xff", 10), {4, 1});
  dir.write("CTRL.DSK", image.bytes());
  ProcessResult run = samdsk("ctrl\n$\n", dir.path());
  // ESC, [, 2, J, BEL, NUL, CR, LF, CSI (0x9B), 0xFF.
  EXPECT_NE(run.output.find("\u2190[2J\u2022 \u266a\u25d9\u00a2\u00a0\n"), std::string::npos)
      << run.output;
  // The cast makes UTF-8 bytes such as 0xE2 count as 226; as signed chars they would be negative
  // and fail the test.
  for (char c : run.output)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST(Transcript, AnAnswerOfThreeHundredBytesKeepsItsFirst255) {
  TemporaryDirectory dir;
  ProcessResult run = samdsk(std::string(300, 'a') + "\n", dir.path());
  // The answer fills row 11 from column 19 on and wraps over three more rows:
  // 62 + 80 + 80 + 33 = 255 bytes; the rest of the keys are ignored.
  std::string screen = firstScreen(std::string(62, 'a'), "");
  std::string expected = screen.substr(0, screen.rfind("Sam File")) + std::string(80, 'a') + "\n" +
                         std::string(80, 'a') + "\n" + std::string(33, 'a') + "\n" +
                         "Sam File Name or ($) ?\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.exitStatus, 0);
}

TEST(Transcript, RandomImagesAreListedWithoutACrash) {
  TemporaryDirectory dir;
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(20261222);
  // The sizes run from less than one sector, through 819,200 bytes, a full disk of 80 tracks, two
  // sides and ten sectors of 512 bytes, to 4 MiB, well beyond one.
  for (std::size_t size :
       {std::size_t{100}, std::size_t{40960}, std::size_t{819200}, std::size_t{4} << 20}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    dir.write("NOISE.DSK", bytes);
    ProcessResult run = samdsk("noise\n$\n", dir.path());
    EXPECT_EQ(run.exitStatus, 0) << size;
    // Noise can link sectors in a loop, so the run must also come to an end by itself. What it
    // lists is not predicted; only the heading is looked for.
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.output.find("*** Sam Directory ***"), std::string::npos);
  }
}

}  // namespace
}  // namespace samdsk
