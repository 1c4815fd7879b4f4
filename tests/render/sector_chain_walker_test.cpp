#include "render/sector_chain_walker.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "image/directory_scan.hpp"
#include "image/image_reader.hpp"
#include "render_harness.hpp"
#include "screen_text.hpp"

namespace {

using samdsk::DirectoryEntry;
using samdsk::Failure;
using samdsk::ImageReader;
using samdsk::OutputSwitches;
using samdsk::SectorChainWalker;
using samdsk::testing::FakeDisplay;
using samdsk::testing::FakeFileSystem;
using samdsk::testing::FakeKeyboard;
using samdsk::testing::FakePacer;
using samdsk::testing::FakePrinterPort;
using samdsk::testing::indented;
using samdsk::testing::kBannerAttribute;
using samdsk::testing::kMirrored;
using samdsk::testing::kNormalAttribute;
using samdsk::testing::kPaced;
using samdsk::testing::kScreenOnly;
using samdsk::testing::rowAttributes;
using samdsk::testing::rowIsBlank;
using samdsk::testing::rowText;

constexpr std::size_t kImageBytes = 819200;
const std::string kHeader = "*** F I L E   F O U N D ***";
const std::string kWarning = "*** Warning this is not an open type file ***";

// A raw disk laid out by hand: cylinder by cylinder, side 0 then side 1, ten
// 512-byte sectors a side; track bytes of 128 and up are side 1.
struct Disk {
  static std::size_t offsetOf(int track, int sector) {
    const int side = track >= 128 ? 1 : 0;
    return static_cast<std::size_t>(((track - 128 * side) * 2 + side) * 5120 + (sector - 1) * 512);
  }
  // A sector whose data is `data` (zeros after it) and whose link is the pair
  // given; bytes of the link that lie past a cut image are not written.
  Disk& sector(int track, int sector, std::string_view data, int nextTrack, int nextSector) {
    const std::size_t at = offsetOf(track, sector);
    for (std::size_t i = 0; i < data.size(); ++i) bytes[at + i] = data[i];
    if (at + 510 < bytes.size()) bytes[at + 510] = static_cast<char>(nextTrack);
    if (at + 511 < bytes.size()) bytes[at + 511] = static_cast<char>(nextSector);
    return *this;
  }
  Disk& cutAt(std::size_t length) {
    bytes.resize(length);
    return *this;
  }
  std::string bytes = std::string(kImageBytes, '\0');
};

// A directory record of `type` whose file starts at the pair given.
DirectoryEntry entryFor(int type, int track, int sector) {
  std::string record(256, '\0');
  record[0] = static_cast<char>(type);
  record.replace(1, 10, "FILE      ");
  record[13] = static_cast<char>(track);
  record[14] = static_cast<char>(sector);
  return DirectoryEntry{record};
}

// Whether the screen had changes its display was not shown, counted at each
// moment the program may wait: the display clears the marks at every wait.
struct UnshownChanges {
  explicit UnshownChanges(const samdsk::Screen& screen) : screen_(screen) {}
  void look() {
    if (!screen_.changedRows().empty()) ++count;
  }
  int count = 0;

 private:
  const samdsk::Screen& screen_;
};

// A port that notes whether the image was still open when the job ended, and
// whether the screen was shown before each byte and the job's end.
class WatchedPort : public FakePrinterPort {
 public:
  WatchedPort(const FakeFileSystem& files, const samdsk::Screen& screen)
      : unshown(screen), files_(files) {}
  std::uint8_t sendByte(std::uint8_t byte) override {
    unshown.look();
    return FakePrinterPort::sendByte(byte);
  }
  std::uint8_t endJob() override {
    unshown.look();
    openFilesAtEndJob = files_.openFiles;
    return FakePrinterPort::endJob();
  }
  int openFilesAtEndJob = -1;
  UnshownChanges unshown;

 private:
  const FakeFileSystem& files_;
};

// A pacer that notes whether the screen was shown before each pause.
class WatchedPacer : public FakePacer {
 public:
  explicit WatchedPacer(const samdsk::Screen& screen) : unshown(screen) {}
  void pauseAfterByte() override {
    unshown.look();
    FakePacer::pauseAfterByte();
  }
  UnshownChanges unshown;
};

// The walker over a real reader of an image in a fake file system, with the
// console cleared in the normal colours and the cursor at row 1, column 1.
struct WalkerUnderTest {
  explicit WalkerUnderTest(OutputSwitches switches = kMirrored) : switches(switches) {
    console.start();
    console.setColours(samdsk::kNormalColours);
    console.clearScreen();
  }

  void walk(const Disk& disk, const DirectoryEntry& entry) {
    files.addFile("DISK.DSK", disk.bytes);
    reader.openImage("disk");
    walker.walkChain(entry, switches);
  }
  // The text rendered from the margin on, when the file's text begins on `row`.
  std::string fileText(int row = 5) const {
    const std::string text = rowText(console.screen(), row);
    return text.size() > 9 ? text.substr(9) : "";
  }

  OutputSwitches switches;
  FakeDisplay display;
  FakeKeyboard keyboard;
  samdsk::Console console{display, keyboard};
  FakeFileSystem files;
  WatchedPort port{files, console.screen()};
  samdsk::PrinterOutput printer{port};
  WatchedPacer pacer{console.screen()};
  ImageReader reader{files};
  SectorChainWalker walker{reader, console, printer, pacer};
};

TEST(SectorChainWalker, HeaderBandThenTwoEmptyRowsForTheOpenType) {
  WalkerUnderTest w;
  w.walk(Disk().sector(4, 1, "HELLO", 0, 0), entryFor(10, 4, 1));
  const samdsk::Screen& screen = w.console.screen();

  EXPECT_TRUE(rowIsBlank(screen, 1, kNormalAttribute));
  EXPECT_EQ(rowText(screen, 2), indented(22, kHeader));
  std::vector<std::uint8_t> band(70, kBannerAttribute);
  band.resize(80, kNormalAttribute);  // columns 71 to 80 keep what they held
  EXPECT_EQ(rowAttributes(screen, 2), band);
  EXPECT_TRUE(rowIsBlank(screen, 3, kNormalAttribute));
  EXPECT_TRUE(rowIsBlank(screen, 4, kNormalAttribute));
  EXPECT_EQ(rowText(screen, 5), indented(10, "HELLO"));
  EXPECT_EQ(rowAttributes(screen, 5), std::vector<std::uint8_t>(80, kNormalAttribute));
  EXPECT_EQ(w.console.cursor().row, 5);
  EXPECT_EQ(w.console.cursor().column, 15) << "no line end after the last byte";
  EXPECT_EQ(w.console.attribute(), kNormalAttribute);
  EXPECT_FALSE(w.reader.isOpen());
}

TEST(SectorChainWalker, OtherTypesGetTheWarningAndArePrintedAllTheSame) {
  WalkerUnderTest w;
  w.walk(Disk().sector(4, 1, "HELLO", 0, 0), entryFor(16, 4, 1));
  const samdsk::Screen& screen = w.console.screen();

  EXPECT_EQ(rowText(screen, 2), indented(22, kHeader));
  EXPECT_TRUE(rowIsBlank(screen, 3, kNormalAttribute));
  EXPECT_EQ(rowText(screen, 4), indented(13, kWarning));
  EXPECT_EQ(rowAttributes(screen, 4), std::vector<std::uint8_t>(80, kNormalAttribute));
  EXPECT_TRUE(rowIsBlank(screen, 5, kNormalAttribute));
  EXPECT_EQ(rowText(screen, 6), indented(10, "HELLO"));
  EXPECT_EQ(w.port.received, std::string(9, ' ') + "HELLO");
}

TEST(SectorChainWalker, HeaderStartedOnTheBottomRowIsBandedAcrossTheWholeRow) {
  WalkerUnderTest w;
  for (int row = 1; row < samdsk::kTextRows; ++row) w.console.newLine();
  w.walk(Disk().sector(4, 1, "HELLO", 0, 0), entryFor(10, 4, 1));
  // The band's own line end scrolled its row in; the three line ends after it
  // left it three rows above the text.
  const samdsk::Screen& screen = w.console.screen();
  EXPECT_EQ(rowText(screen, 24), indented(10, "HELLO"));
  EXPECT_EQ(rowText(screen, 21), indented(22, kHeader));
  EXPECT_EQ(rowAttributes(screen, 21), std::vector<std::uint8_t>(80, kBannerAttribute));
}

TEST(SectorChainWalker, PrinterGetsTheMarginAndTextAndTheJobEndsBeforeTheClose) {
  WalkerUnderTest w(kMirrored);
  w.walk(Disk().sector(4, 1, "HI", 4, 2).sector(4, 2, "\rYO", 0, 0), entryFor(16, 4, 1));
  EXPECT_EQ(w.port.received, std::string(9, ' ') + "HI\r\n" + std::string(9, ' ') + "YO");
  EXPECT_EQ(w.port.jobsEnded, 1);
  EXPECT_EQ(w.port.openFilesAtEndJob, 1);
  EXPECT_EQ(w.files.openFiles, 0);
  EXPECT_EQ(w.pacer.pauses, 0);
}

TEST(SectorChainWalker, AnswerNPausesAfterEveryTextByteOfEverySector) {
  WalkerUnderTest w(kPaced);
  w.walk(Disk().sector(4, 1, "HI", 4, 2).sector(4, 2, "", 0, 0), entryFor(10, 4, 1));
  EXPECT_EQ(w.pacer.pauses, 2 * 510);
  EXPECT_EQ(w.port.received, "");
  EXPECT_EQ(w.port.jobsEnded, 0);
  EXPECT_EQ(w.fileText(), "HI");
}

// A printer, or the pause, may keep the program waiting: the screen is shown
// before every byte, every pause and the job's end.
TEST(SectorChainWalker, EveryPrinterByteAndPauseFindsTheScreenShown) {
  for (const OutputSwitches switches : {kMirrored, kPaced}) {
    WalkerUnderTest w(switches);
    w.walk(Disk().sector(4, 1, "HI\r\x17\x05\x00YO \xbb", 4, 2).sector(4, 2, "\rA\xff\x3e", 0, 0),
           entryFor(16, 4, 1));
    EXPECT_GT(w.port.received.size() + static_cast<std::size_t>(w.pacer.pauses), 20u);
    EXPECT_EQ(w.port.unshown.count, 0) << (switches.mirrorToPrinter ? "mirrored" : "paced");
    EXPECT_EQ(w.pacer.unshown.count, 0) << (switches.mirrorToPrinter ? "mirrored" : "paced");
  }
}

TEST(SectorChainWalker, ScreenOnlyNeitherPausesNorPrints) {
  WalkerUnderTest w(kScreenOnly);
  w.walk(Disk().sector(4, 1, "HI", 0, 0), entryFor(10, 4, 1));
  EXPECT_EQ(w.pacer.pauses, 0);
  EXPECT_EQ(w.port.received, "");
  EXPECT_EQ(w.port.jobsEnded, 0);
  EXPECT_EQ(w.fileText(), "HI");
}

struct ChainCase {
  const char* name;
  std::function<void(Disk&)> layOut;
  DirectoryEntry entry;
  std::string text;  // all the file text, on the row of the margin
};

void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.name;
}

class Chains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Chains, EndQuietlyByTheLinkRules) {
  const ChainCase& c = GetParam();
  Disk disk;
  c.layOut(disk);
  WalkerUnderTest w;
  ASSERT_NO_THROW(w.walk(disk, c.entry));
  EXPECT_EQ(w.fileText(), c.text);
  EXPECT_EQ(w.console.cursor().row, 5);
  EXPECT_FALSE(w.reader.isOpen());
  EXPECT_EQ(w.port.jobsEnded, 1);
}

constexpr std::size_t kLastSectorOffset = kImageBytes - 512;  // track 79 side 1, sector 10

INSTANTIATE_TEST_SUITE_P(
    Links, Chains,
    ::testing::Values(
        ChainCase{"ZeroZeroEndsAfterOneSector",
                  [](Disk& d) { d.sector(4, 1, "A", 0, 0).sector(4, 2, "B", 0, 0); },
                  entryFor(10, 4, 1), "A"},
        ChainCase{"LinksAreFollowedForwardAndBack",
                  [](Disk& d) {
                    d.sector(4, 1, "A", 132, 5).sector(132, 5, "B", 4, 2).sector(4, 2, "C", 0, 0);
                  },
                  entryFor(10, 4, 1), "ABC"},
        ChainCase{"ZeroOnEitherSideOfThePairContinues",
                  [](Disk& d) {
                    d.sector(4, 1, "A", 0, 5).sector(0, 5, "B", 5, 0).sector(5, 0, "C", 0, 0);
                  },
                  entryFor(10, 4, 1), "ABC"},
        ChainCase{"LinkIntoTheDirectoryRendersIt",
                  [](Disk& d) { d.sector(4, 1, "A", 0, 7).sector(0, 7, "D", 0, 0); },
                  entryFor(10, 4, 1), "AD"},
        ChainCase{"LoopStopsAtTheFirstSectorMetAgain",
                  [](Disk& d) {
                    d.sector(4, 1, "A", 4, 2).sector(4, 2, "B", 4, 3).sector(4, 3, "C", 4, 2);
                  },
                  entryFor(10, 4, 1), "ABC"},
        ChainCase{"SectorLinkedToItselfIsRenderedOnce", [](Disk& d) { d.sector(4, 1, "A", 4, 1); },
                  entryFor(10, 4, 1), "A"},
        ChainCase{"LoopThroughAnotherPairOfTheSamePositionStops",
                  // Sector 11 of track 4 side 0 is where sector 1 of side 1 lies.
                  [](Disk& d) { d.sector(4, 1, "A", 132, 1).sector(132, 1, "B", 4, 11); },
                  entryFor(10, 4, 1), "AB"},
        ChainCase{"LinkPastTheEndOfTheImageEndsAfterAnEmptySector",
                  [](Disk& d) { d.sector(4, 1, "A", 100, 1); }, entryFor(10, 4, 1), "A"},
        ChainCase{"FirstPairZeroZeroLiesInFrontOfTheImage",
                  [](Disk& d) { d.sector(4, 1, "A", 0, 0); }, entryFor(10, 0, 0), ""},
        ChainCase{"EntryCutShortBeforeItsFirstPair", [](Disk& d) { d.sector(4, 1, "A", 0, 0); },
                  DirectoryEntry{std::string(13, '\x0a')}, ""},
        ChainCase{
            "ImageCutShortInsideTheLastSector",
            [](Disk& d) {
              d.sector(4, 1, "A", 207, 10).sector(207, 10, "BC", 4, 2).cutAt(kLastSectorOffset + 2);
            },
            entryFor(10, 4, 1), "ABC"},
        ChainCase{"OneMissingLinkByteWithTheOtherTwoOrMoreContinues",
                  // (5, -1) lies where track 4 side 1, sector 9 does.
                  [](Disk& d) {
                    d.sector(4, 1, "A", 207, 10)
                        .sector(207, 10, "B", 5, 99)
                        .sector(132, 9, "Z", 0, 0)
                        .cutAt(kImageBytes - 1);
                  },
                  entryFor(10, 4, 1), "ABZ"},
        ChainCase{"OneMissingLinkByteWithTheOtherOneEnds",
                  [](Disk& d) {
                    d.sector(4, 1, "A", 207, 10).sector(207, 10, "B", 1, 99).cutAt(kImageBytes - 1);
                  },
                  entryFor(10, 4, 1), "AB"},
        ChainCase{"OneMissingLinkByteEndsThoughThePairNamesASectorWithText",
                  // (1, -1) sums to 0; read as a sector it would be track 0
                  // side 1, sector 9, which holds text here.
                  [](Disk& d) {
                    d.sector(128, 9, "Z", 0, 0)
                        .sector(4, 1, "A", 207, 10)
                        .sector(207, 10, "B", 1, 99)
                        .cutAt(kImageBytes - 1);
                  },
                  entryFor(10, 4, 1), "AB"}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

TEST(SectorChainWalker, ChainThroughEverySectorThatComesBackStopsAfterOnePass) {
  Disk disk;
  std::vector<std::pair<int, int>> order;
  for (int cylinder = 0; cylinder < 80; ++cylinder)
    for (int side = 0; side < 2; ++side)
      for (int sector = 1; sector <= 10; ++sector)
        order.emplace_back(cylinder + 128 * side, sector);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& next = order[(i + 1) % order.size()];  // the last links back to the first
    disk.sector(order[i].first, order[i].second, "", next.first, next.second);
  }
  WalkerUnderTest w(kPaced);
  w.walk(disk, entryFor(10, 0, 1));
  EXPECT_EQ(w.pacer.pauses, 1600 * 510);
  EXPECT_FALSE(w.reader.isOpen());
}

TEST(SectorChainWalker, TabLeftAtTheEndOfASectorTakesTheEmptySectorAfterIt) {
  std::string data(510, '\0');
  data[0] = 'A';
  data[509] = 23;
  WalkerUnderTest w;
  w.walk(Disk().sector(4, 1, data, 100, 1), entryFor(10, 4, 1));
  // The missing first byte of the sector past the end is the column: -1 + 10.
  EXPECT_EQ(w.fileText(), "A");
  EXPECT_EQ(w.console.cursor().row, 6);
  EXPECT_EQ(w.console.cursor().column, 9);
}

TEST(SectorChainWalker, PrinterFailingAtTheMarginStopsBeforeAnySectorIsRead) {
  WalkerUnderTest w(kMirrored);
  w.port.failAfter = 0;
  w.files.addFile("DISK.DSK", Disk().sector(4, 1, "HELLO", 0, 0).bytes);
  w.reader.openImage("disk");
  const int readsBefore = w.files.reads;
  try {
    w.walker.walkChain(entryFor(10, 4, 1), kMirrored);
    FAIL() << "the printer failure was not raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber(), samdsk::error::kPrinterOutOfPaper);
  }
  EXPECT_EQ(w.files.reads, readsBefore);
  EXPECT_EQ(rowText(w.console.screen(), 2), indented(22, kHeader));
  EXPECT_TRUE(w.reader.isOpen()) << "the error trap closes the image, not the walker";
  EXPECT_EQ(w.port.jobsEnded, 0);
}

TEST(SectorChainWalker, SpoolerRefusingTheJobFailsAfterTheWholeText) {
  WalkerUnderTest w(kMirrored);
  w.port.endJobStatus = samdsk::printer_status::kIoError;
  try {
    w.walk(Disk().sector(4, 1, "HELLO", 0, 0), entryFor(10, 4, 1));
    FAIL() << "the refused job was not raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber(), samdsk::error::kDeviceFailure);
  }
  EXPECT_EQ(w.port.received, std::string(9, ' ') + "HELLO");
  EXPECT_TRUE(w.reader.isOpen());
}

}  // namespace
