// End-to-end runs of `samdsk screen`: the real executable on SCREEN$ files of
// every mode made by our own builder, its PNG read back with libpng and
// compared pixel for pixel with the picture the test works out itself.

#include <gtest/gtest.h>
#include <pty.h>

#include "compressed_files.hpp"
#include "image_containers.hpp"
#include "screen_scene.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::ProcessResult;
using testing::TemporaryDirectory;

using testing::commandLineIn;

// A disk holding a random scene of each mode as MODE1 to MODE4, and files
// that are no picture to be shown.
struct ScreenDisk {
  // Held so a test can work out the expected pixels from the same scenes that went into the image.
  // Mode m sits at index m - 1.
  std::vector<testing::Scene> scenes;  // mode 1 first
  std::string bytes;
};

// Files go in one after another, so the slots are fixed: MODE1 to MODE4 take 1 to 4, PACKED 5,
// SHORT 6, MODE5 7 and GAME 8. The refusal test relies on this order: its message names slot 5 for
// PACKED, and #9 must be the first slot with no file. Adding or moving a file here means changing
// those cases.
ScreenDisk screenDisk() {
  ScreenDisk disk;
  imaging::ImageBuilder image;
  for (int mode = 1; mode <= 4; ++mode) {
    disk.scenes.push_back(testing::randomScene(mode, 2000u + static_cast<unsigned>(mode)));
    imaging::addScreenFile(image, "MODE" + std::to_string(mode), mode,
                           testing::bodyOf(disk.scenes.back()));
  }
  // The last of the four scenes, reused for the next three files so that each differs from a good
  // mode 4 screen in one respect: the flag, the length or the mode number.
  const std::string mode4 = testing::bodyOf(disk.scenes[3]);
  // Flagged as byte runs, but stored as it stands: no stream expands to it.
  imaging::addScreenFile(image, "PACKED", 4, mode4, 0x04);
  // A mode 4 picture has 256 x 192 pixels at two to a byte, 24,576 bytes before anything that
  // follows them, so 24,000 bytes stop inside the pixels themselves.
  imaging::addScreenFile(image, "SHORT", 4, mode4.substr(0, 24'000));
  // The body has the full mode 4 length, so the mode number is what must get this file refused,
  // not missing data.
  imaging::addScreenFile(image, "MODE5", 5, mode4);
  // The type is left at its default, which the refusal test expects to read as CODE, type 19.
  imaging::SamFile code;
  code.name = "GAME";
  code.body = "code";
  image.addSamFile(code);
  disk.bytes = image.bytes();
  return disk;
}

// The n-th sector (from 1) of the file in `record`'s chain, followed along
// its links.
imaging::SectorAddress sectorOfChain(const std::string& bytes, int record, int n) {
  // The cast keeps byte values of 128 and more from turning negative where char is signed, and
  // at() throws on an offset outside the image instead of reading past it.
  const auto byte = [&bytes](std::size_t at) { return static_cast<std::uint8_t>(bytes.at(at)); };
  const std::size_t entry = imaging::ImageBuilder::recordOffset(record);
  // Bytes 13 and 14 of the directory record give the track and sector where the chain starts. That
  // is already the answer for n = 1.
  imaging::SectorAddress sector{byte(entry + 13), byte(entry + 14)};
  // Takes n - 1 links, so n = 20 follows 19 of them. Nothing here looks for the 0, 0 that ends a
  // chain, so n must lie between 1 and the number of sectors in the file.
  for (int k = 1; k < n; ++k) {
    // The last two bytes of a 512-byte sector, 510 and 511, hold the next track and sector. That
    // leaves 510 bytes of file data in a sector, the figure the cut-chain tests count with.
    const std::size_t link = imaging::ImageBuilder::sectorOffset(sector) + 510;
    sector = {byte(link), byte(link + 1)};
  }
  return sector;
}

// Draws the four scenes twice, without and with --flash, and compares the decoded PNG with pixels
// computed from the scene, so the expected picture never comes from the program under test.
TEST(CommandRuns, ScreenWritesEveryModeAndFrameAsThePngOfItsPixels) {
  TemporaryDirectory dir;
  const ScreenDisk disk = screenDisk();
  dir.write("screens.mgt", disk.bytes);
  for (const testing::Scene& scene : disk.scenes) {
    for (bool alternate : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(scene.mode) + (alternate ? ", --flash" : ""));
      std::vector<std::string> arguments = {"screen", "screens.mgt",
                                            "MODE" + std::to_string(scene.mode)};
      // Goes in after the subcommand and before the image name, as --flash is an option of screen.
      if (alternate) arguments.insert(arguments.begin() + 1, "--flash");
      const ProcessResult run = commandLineIn(dir, arguments);
      // Fatal, because without a picture on standard output there is nothing for readPng to
      // decode. The size is asserted before the pixels for a like reason: the two buffers are only
      // comparable row by row when the widths agree.
      ASSERT_EQ(run.exitStatus, 0) << run.errors;
      EXPECT_EQ(run.errors, "");
      const testing::RgbPicture read = testing::readPng(run.output);
      ASSERT_EQ(read.width, scene.width);
      ASSERT_EQ(read.height, 192);
      const std::vector<std::uint8_t> want = testing::expectedPicture(scene, alternate);
      EXPECT_TRUE(read.rgb == want) << testing::firstDifference(read.rgb, want, scene.width);
    }
  }
}

TEST(CommandRuns, ScreenToAFileIsWrittenWholeAndNeverOverAnotherUnlessForced) {
  TemporaryDirectory dir;
  // An EDSK image inside gzip under an .mgt.gz name, so this test also takes the picture through
  // both containers, and the inner format does not match the name.
  dir.write("screens.mgt.gz", imaging::gzipBytes(imaging::toEdsk(screenDisk().bytes)));
  // The bytes from standard output are the reference for the rest of the test: -o, --force and "-o
  // -" must all give exactly these.
  const ProcessResult piped = commandLineIn(dir, {"screen", "screens.mgt.gz", "MODE3"});
  ASSERT_EQ(piped.exitStatus, 0) << piped.errors;

  const ProcessResult written =
      commandLineIn(dir, {"screen", "screens.mgt.gz", "MODE3", "-o", "a.png"});
  EXPECT_EQ(written.exitStatus, 0) << written.errors;
  EXPECT_EQ(written.output, "");
  EXPECT_EQ(testing::readFile(dir.path() / "a.png"), piped.output);

  // Recognisable old contents show that a refusal leaves the file untouched, not merely that it
  // reports an error.
  dir.write("old.png", "keep me");
  const ProcessResult refused =
      commandLineIn(dir, {"screen", "screens.mgt.gz", "MODE3", "-o", "old.png"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.errors, "samdsk: old.png: already exists (--force replaces it)\n");
  EXPECT_EQ(testing::readFile(dir.path() / "old.png"), "keep me");
  const ProcessResult forced =
      commandLineIn(dir, {"screen", "--force", "screens.mgt.gz", "MODE3", "-o", "old.png"});
  EXPECT_EQ(forced.exitStatus, 0) << forced.errors;
  EXPECT_EQ(testing::readFile(dir.path() / "old.png"), piped.output);

  // A lone dash stands for standard output. The directory listing at the end also shows that no
  // file named "-" was made.
  const ProcessResult dash = commandLineIn(dir, {"screen", "screens.mgt.gz", "MODE3", "-o", "-"});
  EXPECT_EQ(dash.output, piped.output);

  struct Case {
    std::string out, errors;
  };
  // Two ways for the target's folder to fail: it does not exist, or a part of the path is a device
  // and not a directory. The expected texts are the system's own for ENOENT and ENOTDIR.
  for (const Case& c : std::vector<Case>{
           {"missing/b.png", "samdsk: missing/b.png: No such file or directory\n"},
           {"/dev/full/b.png", "samdsk: /dev/full/b.png: Not a directory\n"},
       }) {
    const ProcessResult failed =
        commandLineIn(dir, {"screen", "screens.mgt.gz", "MODE3", "-o", c.out});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.errors, c.errors);
  }
  // Nothing half-written is left beside the pictures.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared. The
  // exact list would show up a leftover temporary file as well as a stray output.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "old.png", "screens.mgt.gz"}));
}

// Every case must exit with 1, write nothing to standard output and match standard error in full,
// so an extra line or a changed word fails the test.
TEST(CommandRuns, ScreenRefusesWhatIsNoPictureItCanShow) {
  TemporaryDirectory dir;
  const std::string disk = screenDisk().bytes;
  dir.write("screens.mgt", disk);
  dir.write("notes.txt", "no disk here");
  // Both members hold the same disk, so the refusal must come from there being two images, not
  // from a difference between them.
  dir.write("two.zip", imaging::zipArchive({{"a.mgt", disk}, {"b.mgt", disk}}));
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  // The cases go from names that match no file, through files that are not a drawable SCREEN$, to
  // inputs that are not one single disk image. Slot #9 is free because the disk holds eight files.
  const std::vector<Case> cases = {
      {{"screens.mgt", "NOTHERE"}, "samdsk: screens.mgt: NOTHERE: no such file\n"},
      {{"screens.mgt", "mode1"},
       "samdsk: screens.mgt: no file mode1 (there is MODE1: -i ignores case)\n"},
      {{"screens.mgt", "#9"}, "samdsk: screens.mgt: #9: no such file\n"},
      {{"screens.mgt", "GAME"},
       "samdsk: screens.mgt: GAME: is a CODE file (type 19), not a SCREEN$ (type 20)\n"},
      {{"screens.mgt", "PACKED"},
       "samdsk: screens.mgt: slot 5 PACKED: bad-compression: a block of the compressed stream "
       "has a bad head byte at byte 0 of the stream\n"},
      {{"screens.mgt", "SHORT"},
       "samdsk: screens.mgt: SHORT: a mode 4 SCREEN$ needs 24,617 bytes, this one has 24,000\n"},
      {{"screens.mgt", "MODE5"},
       "samdsk: screens.mgt: MODE5: screen mode 5 is not one of 1 to 4\n"},
      {{"notes.txt", "MODE1"}, "samdsk: notes.txt: not a SAM disk image\n"},
      {{"gone.mgt", "MODE1"}, "samdsk: gone.mgt: No such file or directory\n"},
      {{"two.zip", "MODE1"},
       "samdsk: two.zip: holds 2 disk images: name one as ls lists it, ARCHIVE:MEMBER\n"
       "samdsk: two.zip:   two.zip:a.mgt\nsamdsk: two.zip:   two.zip:b.mgt\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"screen"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = commandLineIn(dir, arguments);
    EXPECT_EQ(run.exitStatus, 1) << c.errors;
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
  }
  // Leaving out the file is a mistake in the command line, which exits with 2 and points to the
  // help. The cases above are well-formed commands that fail on their input and exit with 1.
  const ProcessResult usage = commandLineIn(dir, {"screen", "screens.mgt"});
  EXPECT_EQ(usage.exitStatus, 2);
  EXPECT_EQ(usage.errors, "samdsk: FILE is required\nTry 'samdsk screen --help'.\n");
}

TEST(CommandRuns, AScreenWithWarningsIsShownSilentlyAndADamagedOneSaidToBe) {
  TemporaryDirectory dir;
  const testing::Scene scene = testing::randomScene(2, 77);
  imaging::ImageBuilder image;
  // addScreenFile returns the directory record's number, which pokeRecord and sectorOfChain need
  // later to find the file again.
  const int mapped = imaging::addScreenFile(image, "UNMAPPED", 2, testing::bodyOf(scene));
  const int cut = imaging::addScreenFile(image, "CUT", 2, testing::bodyOf(scene));
  // The first's sector map is blank; the second's chain ends after two
  // sectors.
  image.pokeRecord(mapped, 15, std::string(195, '\0'));
  // A link of 0, 0 ends the chain, so writing it into the second sector leaves two readable ones:
  // 2 x 510 bytes less the 9-byte header is the 1,011 expected below. The sectors are looked up in
  // the finished image, after both files have been placed.
  image.link(sectorOfChain(image.bytes(), cut, 2), {0, 0});
  dir.write("damaged.mgt", image.bytes());

  // A blank map is bookkeeping gone wrong, a warning: the picture is whole.
  const ProcessResult shown = commandLineIn(dir, {"screen", "damaged.mgt", "UNMAPPED"});
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_EQ(shown.errors, "");
  EXPECT_TRUE(testing::readPng(shown.output).rgb == testing::expectedPicture(scene, false));

  // Two sectors hold none of mode 2's attributes: drawn as far as it reads,
  // that is all black, with the damage named.
  const ProcessResult short_ = commandLineIn(dir, {"screen", "damaged.mgt", "CUT"});
  // Damage gives exit status 1 although a PNG is still written, so a script can tell a partial
  // picture from a whole one.
  EXPECT_EQ(short_.exitStatus, 1);
  EXPECT_TRUE(testing::readPng(short_.output).rgb ==
              testing::expectedCutPicture(scene, 1'011, false));
  // rfind with position 0 tests for a prefix: file, slot, name and problem code are fixed, while
  // the wording after them may change.
  EXPECT_EQ(short_.errors.rfind("samdsk: damaged.mgt: slot 2 CUT: chain-short: ", 0), 0u)
      << short_.errors;
  // The first newline must be the last character, so the damage is told in exactly one line. Empty
  // output would also pass this comparison, as both sides become npos, but the prefix check above
  // catches that.
  EXPECT_EQ(short_.errors.find('\n'), short_.errors.size() - 1) << short_.errors;
}

// A SCREEN$ whose chain breaks is drawn as far as its data reads, the rest
// black, exit 1; --salvage reads on along the sector map to the whole
// picture, and says how much came from there, or refuses and writes
// nothing where the map cannot be trusted.
TEST(CommandRuns, ADamagedScreenIsDrawnAsFarAsItReadsOrSalvagedFromItsMap) {
  TemporaryDirectory dir;
  const testing::Scene scene = testing::randomScene(4, 78);
  const std::string body = testing::bodyOf(scene);
  imaging::ImageBuilder image;
  image.allocateAsDos();  // each chain in map order, as salvage needs
  const int broken = imaging::addScreenFile(image, "BROKEN", 4, body);
  // Gets the same picture and the same cut as BROKEN. The blank map is the one difference between
  // them, so it alone decides whether salvage succeeds or refuses.
  const int unmapped = imaging::addScreenFile(image, "UNMAPPED", 4, body);
  // Each chain ends after 20 sectors: 20 x 510 bytes less the 9-byte header.
  image.link(sectorOfChain(image.bytes(), broken, 20), {0, 0});
  image.link(sectorOfChain(image.bytes(), unmapped, 20), {0, 0});
  // The map is 195 bytes at offset 15 of the record, one bit for each of 195 x 8 = 1,560 data
  // sectors. Zeroed, it no longer lists even the 20 sectors the chain still reaches.
  image.pokeRecord(unmapped, 15, std::string(195, '\0'));
  dir.write("broken.mgt", image.bytes());
  // 10,191 bytes. At 128 bytes a row in mode 4 that covers 79 whole rows (10,112 bytes) and 79
  // bytes, or 158 pixels, of the next one.
  const std::size_t read = 20 * 510 - 9;

  const ProcessResult drawn = commandLineIn(dir, {"screen", "broken.mgt", "BROKEN"});
  EXPECT_EQ(drawn.exitStatus, 1);
  EXPECT_EQ(drawn.errors.rfind("samdsk: broken.mgt: slot 1 BROKEN: chain-short: ", 0), 0u)
      << drawn.errors;
  ASSERT_FALSE(drawn.output.empty()) << drawn.errors;
  const testing::RgbPicture picture = testing::readPng(drawn.output);
  const std::vector<std::uint8_t> expected = testing::expectedCutPicture(scene, read, false);
  EXPECT_TRUE(picture.rgb == expected) << testing::firstDifference(picture.rgb, expected, 256);

  const ProcessResult salvaged =
      commandLineIn(dir, {"screen", "--salvage", "broken.mgt", "BROKEN"});
  // Still 1, even though the picture comes out whole: the disk is damaged, and salvaging does not
  // hide that.
  EXPECT_EQ(salvaged.exitStatus, 1);
  ASSERT_FALSE(salvaged.output.empty()) << salvaged.errors;
  EXPECT_TRUE(testing::readPng(salvaged.output).rgb == testing::expectedPicture(scene, false));
  // The leading newline in the searched text requires the message to start a line and to have
  // another line before it, so salvaging adds to the earlier report and does not replace it. The
  // byte count is whatever the 20 sectors did not supply.
  EXPECT_NE(salvaged.errors.find("\nsamdsk: broken.mgt: slot 1 BROKEN: salvaged: " +
                                 std::to_string(body.size() - read) +
                                 " bytes read on along the sector map\n"),
            std::string::npos)
      << salvaged.errors;

  const ProcessResult refused =
      commandLineIn(dir, {"screen", "--salvage", "broken.mgt", "UNMAPPED"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.output, "");
  EXPECT_NE(refused.errors.find("\nsamdsk: broken.mgt: slot 2 UNMAPPED: cannot salvage: its "
                                "sector map does not begin with the sectors its chain read; "
                                "nothing written\n"),
            std::string::npos)
      << refused.errors;
}

// The PNG carries the shape of the SAM's pixels (mode 3's half as wide as
// they are high); --scale N draws each as N x N square pixels (mode 3's as
// N/2 x N) and drops the aspect, and an odd N for mode 3 is a usage error.
TEST(CommandRuns, ScreenPicturesKeepTheSamsShapeOrAreScaledToSquarePixels) {
  TemporaryDirectory dir;
  const ScreenDisk disk = screenDisk();
  dir.write("screens.mgt", disk.bytes);
  // One run with its expected size. The scale arguments are kept as separate words, empty for
  // none, and an empty aspect means the PNG must carry no pixel shape at all.
  struct Case {
    std::string file;
    std::vector<std::string> scale;
    int width, height;
    int across, down;  // host pixels of one SAM pixel
    std::optional<testing::PixelsPerUnit> aspect;
  };
  // An aspect of 2 to 1 means twice as many pixels to a unit across as down, so each is half as
  // wide as it is high. For MODE3 at scale 8 a pixel becomes 4 x 8, giving 512 x 4 = 2,048 by 192
  // x 8 = 1,536.
  const std::vector<Case> cases = {
      {"MODE3", {}, 512, 192, 1, 1, testing::PixelsPerUnit{2, 1, 0}},
      {"MODE4", {}, 256, 192, 1, 1, testing::PixelsPerUnit{1, 1, 0}},
      {"MODE3", {"--scale", "2"}, 512, 384, 1, 2, std::nullopt},
      {"MODE3", {"--scale", "8"}, 2048, 1536, 4, 8, std::nullopt},
      {"MODE1", {"--scale", "3"}, 768, 576, 3, 3, std::nullopt},
      {"MODE2", {"--scale", "1"}, 256, 192, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"screen", "screens.mgt", c.file};
    arguments.insert(arguments.end(), c.scale.begin(), c.scale.end());
    const ProcessResult run = commandLineIn(dir, arguments);
    const std::string what = c.file + (c.scale.empty() ? "" : " --scale " + c.scale[1]);
    ASSERT_EQ(run.exitStatus, 0) << what << run.errors;
    EXPECT_EQ(testing::pngAspect(run.output), c.aspect) << what;
    const testing::RgbPicture picture = testing::readPng(run.output);
    ASSERT_EQ(picture.width, c.width) << what;
    ASSERT_EQ(picture.height, c.height) << what;
    // The last character of the name picks the scene: '3' - '1' is index 2, mode 3. A new case
    // must therefore name a file ending in a digit from 1 to 4.
    const testing::Scene& scene = disk.scenes[static_cast<std::size_t>(c.file.back() - '1')];
    const std::vector<std::uint8_t> sam = testing::expectedPicture(scene, false);
    bool same = true;
    // Walks the output picture and maps each pixel back to the SAM pixel it should come from,
    // stopping at the first mismatch. The sizes asserted above keep both indices inside their
    // buffers.
    for (int y = 0; y < c.height && same; ++y) {
      for (int x = 0; x < c.width && same; ++x) {
        // Three bytes of RGB to a pixel. Integer division undoes the scaling: for MODE3 at scale
        // 8, x = 2047 and y = 1535 come from column 2047 / 4 = 511 and row 1535 / 8 = 191, the
        // last pixel of the scene.
        const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 3;
        const std::size_t from =
            (static_cast<std::size_t>(y / c.down) * scene.width + x / c.across) * 3;
        same = std::equal(sam.begin() + from, sam.begin() + from + 3, picture.rgb.begin() + at);
      }
    }
    EXPECT_TRUE(same) << what;
  }

  // Scale 3 would make a mode 3 pixel one and a half host pixels wide. MODE1 takes the same scale
  // above, so the refusal depends on the picture's mode and not on the number alone.
  const ProcessResult odd = commandLineIn(dir, {"screen", "--scale", "3", "screens.mgt", "MODE3"});
  EXPECT_EQ(odd.exitStatus, 2);
  EXPECT_EQ(odd.output, "");
  EXPECT_EQ(odd.errors,
            "samdsk: --scale 3: a mode 3 picture's pixels are half as wide as they are high, so "
            "its scale must be even\nTry 'samdsk screen --help'.\n");
  // One below the smallest scale accepted above, one past the largest, and a word that is no
  // number. All are usage errors, with exit status 2.
  for (const std::string scale : {"0", "9", "two"}) {
    const ProcessResult bad =
        commandLineIn(dir, {"screen", "--scale", scale, "screens.mgt", "MODE1"});
    EXPECT_EQ(bad.exitStatus, 2) << scale;
    EXPECT_EQ(bad.output, "") << scale;
  }
}

// Standard output on a pseudo-terminal, standard error in a pipe.
ProcessResult runOnTerminal(const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory) {
  // The program gets the slave side as its standard output, so it sees a real terminal there,
  // while this process reads what arrives from the master side.
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  int err[2];
  // Close-on-exec keeps both pipe ends from leaking into the program under their own numbers. The
  // copy that dup2 makes as descriptor 2 does not carry the flag and stays open.
  if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The master comes from openpty without close-on-exec, so it has to be closed in the child by
  // hand.
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of command, so command must not change or go away before the
  // spawn call. The null pointer added next ends the list, as exec requires.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp returns the error number itself, with 0 for success, and does not report through
  // errno.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  // This process must give up its own write end, or the read loop below would never see end of
  // file on the pipe.
  close(err[1]);
  if (spawned != 0) throw std::runtime_error("posix_spawn");
  ProcessResult result;
  char buffer[4096];
  // Standard error is drained before waiting for the exit, so a long message cannot fill the pipe
  // and block the program while this process waits for it.
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
    result.errors.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  // What reached the terminal: its side reads EIO once the program is gone.
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(n));
  close(master);
  close(err[0]);
  // WEXITSTATUS means something only after a normal exit. Death by a signal is given as 128 plus
  // its number, as shells do, so it cannot be taken for the expected 0 or 1.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(CommandRuns, ScreenRefusesToWriteItsPngToATerminal) {
  TemporaryDirectory dir;
  dir.write("screens.mgt", screenDisk().bytes);
  const std::string refusal =
      "samdsk: standard output is a terminal: redirect it to a file or a pipe\n";
  // Standard output can be chosen by leaving -o out or by naming it with a dash, and the refusal
  // must be the same for both. The empty output shows that no PNG bytes reached the terminal
  // first.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"screen", "screens.mgt", "MODE1"},
        std::vector<std::string>{"screen", "screens.mgt", "MODE1", "-o", "-"}}) {
    const ProcessResult run = runOnTerminal(arguments, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.errors, refusal);
    EXPECT_EQ(run.output, "");
  }
  // Once -o names a real file, a terminal on standard output is no obstacle.
  const ProcessResult toFile =
      runOnTerminal({"screen", "screens.mgt", "MODE1", "-o", "m.png"}, dir.path());
  EXPECT_EQ(toFile.exitStatus, 0) << toFile.errors;
  EXPECT_EQ(toFile.output, "");
  EXPECT_EQ(testing::readPng(testing::readFile(dir.path() / "m.png")).width, 256);
}

// The README's picture is what samdsk makes of the sample now:
//   samdsk screen samples/sunset.dsk SUNSET -o doc/sunset.png
TEST(CommandRuns, TheReadmePictureIsWhatSamdskMakesOfTheSample) {
  // Built by hand and run from the source directory, because the sample's path is relative to it.
  // The other tests work in a temporary folder.
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), {"screen", "samples/sunset.dsk", "SUNSET"});
  const ProcessResult run = testing::runProcess(command, "", testing::kSourceDir);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const testing::RgbPicture now = testing::readPng(run.output);
  const testing::RgbPicture committed =
      testing::readPng(testing::readFile(testing::kSourceDir / "doc/sunset.png"));
  EXPECT_EQ(committed.width, now.width);
  EXPECT_EQ(committed.height, now.height);
  // Compares decoded pixels and not file bytes, since another libpng or zlib may compress the same
  // picture differently.
  EXPECT_TRUE(committed.rgb == now.rgb)
      << "make it again: samdsk screen samples/sunset.dsk SUNSET -o doc/sunset.png --force";
}

}  // namespace
}  // namespace samdsk

namespace samdsk {
namespace {

// Puts each scene on the disk three times: plain, packed as byte runs and packed as nibble runs.
// All three must draw alike, in all four modes, which makes twelve files.
TEST(CommandRuns, ACompressedScreenOfEveryModeDrawsTheSamePixelsAsItsUncompressedSave) {
  TemporaryDirectory dir;
  imaging::ImageBuilder image;
  std::vector<testing::Scene> scenes;
  for (int mode = 1; mode <= 4; ++mode) {
    scenes.push_back(testing::randomScene(mode, 3000u + static_cast<unsigned>(mode)));
    const std::string body = testing::bodyOf(scenes.back());
    imaging::addScreenFile(image, "PLAIN" + std::to_string(mode), mode, body);
    for (const auto kind :
         {imaging::SaveCompression::kByteRuns, imaging::SaveCompression::kNibbleRuns}) {
      imaging::SamFile file;
      file.name = (kind == imaging::SaveCompression::kByteRuns ? "BYTES" : "NIBBLES") +
                  std::to_string(mode);
      file.type = 20;
      file.body = body;
      file.start = 0x4000 * 2;
      imaging::addCompressedSave(image, file, kind, mode);
    }
  }
  dir.write("packed.mgt", image.bytes());
  // Silence from check shows that a properly packed file counts as no problem, unlike PACKED on
  // the other disk, whose flag promises a stream its body does not hold.
  const ProcessResult checked = commandLineIn(dir, {"check", "packed.mgt"});
  EXPECT_EQ(checked.exitStatus, 0);
  EXPECT_EQ(checked.output, "");
  for (int mode = 1; mode <= 4; ++mode) {
    const std::string plain =
        commandLineIn(dir, {"screen", "packed.mgt", "PLAIN" + std::to_string(mode)}).output;
    for (const std::string kind : {"BYTES", "NIBBLES"}) {
      const std::string name = kind + std::to_string(mode);
      const ProcessResult shown = commandLineIn(dir, {"screen", "packed.mgt", name});
      EXPECT_EQ(shown.exitStatus, 0) << name << shown.errors;
      EXPECT_TRUE(testing::readPng(shown.output).rgb ==
                  testing::expectedPicture(scenes[static_cast<std::size_t>(mode - 1)], false))
          << name;
      // Stricter than the pixel check before it: the PNG files must match byte for byte, so
      // nothing in the output may depend on how the screen was saved.
      EXPECT_EQ(shown.output, plain) << name;
      // cat writes the body as LOAD leaves it, --stored as the disk holds it.
      EXPECT_EQ(commandLineIn(dir, {"cat", "packed.mgt", name}).output,
                testing::bodyOf(scenes[static_cast<std::size_t>(mode - 1)]))
          << name;
      const std::string stored = commandLineIn(dir, {"cat", "--stored", "packed.mgt", name}).output;
      // Needed beside the next check, because empty output would differ from the body too and pass
      // there.
      EXPECT_FALSE(stored.empty()) << name;
      EXPECT_NE(stored, testing::bodyOf(scenes[static_cast<std::size_t>(mode - 1)])) << name;
    }
  }
  // The plain listing has to show the mode of a packed screen and the mark after it. BYTES4 with
  // its four blanks fills ten columns before the type, so a change to the column layout fails here
  // as well.
  const ProcessResult listed = commandLineIn(dir, {"ls", "packed.mgt"});
  EXPECT_NE(listed.output.find("BYTES4    SCREEN$ (mode 4)  c"), std::string::npos)
      << listed.output;
}

}  // namespace
}  // namespace samdsk
