// cat, basic and get on disks we build, with the host faked: every body
// byte for byte, every way of naming a file, the listings, and what get
// writes where.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_line_run.hpp"
#include "commands/command_line.hpp"
#include "commands/manifest.hpp"
#include "common/hex.hpp"
#include "common/printable.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk::commands {
namespace {

using imaging::SamFile;
using testing::FakeCommandIo;
using testing::run;
using Folder = std::map<std::string, std::string>;

// The default type 19 is the one `basic` refuses as CODE; type 16 marks a BASIC program and alone
// gets a start address here. The body goes in as given: its length, like the rest of the directory
// record, is left to whichever builder takes the file.
SamFile samFile(std::string name, std::string body, int type = 19) {
  SamFile file;
  file.name = std::move(name);
  file.type = type;
  file.body = std::move(body);
  if (type == 16) file.start = 23765;
  return file;
}

// The bytes at an offset of an image, in hex.
std::string hexAt(const std::string& image, std::size_t offset, std::size_t length) {
  // The view spares a copy of the whole image. An offset past the image's end throws, while a
  // length that runs past it is cut short, so a truncated image would show up as shorter hex
  // rather than as a crash.
  return hexOf(std::string_view(image).substr(offset, length));
}

// Each disk is read bare, as a gzipped EDSK and as a SAD inside a zip, and all must give the same
// bodies. The files are asked for by slot number, because several of the awkward names could not
// be typed as they stand; file k sits in slot k + 1 since neither disk has an erased entry before
// it.
TEST(FileCommands, CatWritesEveryBodyByteForByteFromEveryContainer) {
  struct Disk {
    std::vector<SamFile> files;
    std::string mgt;
  };
  const std::vector<Disk> disks = {
      {imaging::cleanSamDiskFiles(), imaging::cleanSamDisk().bytes()},
      {imaging::awkwardNameFiles(), imaging::samDiskOf(imaging::awkwardNameFiles()).bytes()}};
  for (const Disk& disk : disks) {
    FakeCommandIo io;
    io.files = {{"d.mgt", disk.mgt},
                {"d.dsk.gz", imaging::gzipBytes(imaging::toEdsk(disk.mgt))},
                {"d.zip", imaging::zipArchive({{"D.SAD", imaging::toSad(disk.mgt)}})}};
    // `cat` leaves the fake's files alone, so the map can be walked while the commands read from
    // it.
    for (const auto& [path, bytes] : io.files) {
      for (std::size_t k = 0; k < disk.files.size(); ++k) {
        io.output.clear();
        EXPECT_EQ(run(io, {"cat", path, "#" + std::to_string(k + 1)}), 0);
        EXPECT_EQ(io.output, disk.files[k].body) << path << " slot " << k + 1;
      }
    }
    // The errors are not cleared between runs, so this one check covers every file in every
    // container of the disk.
    EXPECT_EQ(io.errors, "");
  }
}

// A type without the 9-byte header stores no length that `cat` could cut at, so the 21 characters
// of text come out with the zeros that fill their sector.
TEST(FileCommands, CatGivesOtherTypesTheirWholeData) {
  imaging::ImageBuilder disk;
  const int slot = disk.addFile("NOTES", "plain text, no header", 10);
  // The two bytes are the sector count, high byte first. The explicit length matters: built from
  // the literal alone, the string would stop at its leading zero and poke nothing.
  disk.pokeRecord(slot, 11, std::string("\0\1", 2));  // one sector used: track 128 sector 1,
  // The map starts at byte 15 of the record and has one bit per sector from track 4 on. Tracks 4
  // to 79 take 76 * 10 = 760 bits, so bit 760 is the first sector of the second side, track 128;
  // it is bit 0 of map byte 760 / 8 = 95, record byte 110.
  disk.pokeRecord(slot, 15 + 760 / 8, "\x01");        // bit 760 of the sector map
  FakeCommandIo io;
  io.files["d.mgt"] = disk.bytes();
  EXPECT_EQ(run(io, {"cat", "d.mgt", "NOTES"}), 0);
  std::string sector = "plain text, no header";
  // A sector of 512 bytes gives up its last two to the link to the next one, which leaves 510 of
  // data.
  sector.resize(510, '\0');
  EXPECT_EQ(io.output, sector);
  EXPECT_EQ(io.errors, "");
}

// The names on the command line are in the form `ls` prints, escapes such as \x00 included, and
// not the raw bytes of the directory. The four files added after the awkward ones take slots 13 to
// 16, and each body says which slot it came from, so a wrong match shows in the output.
TEST(FileCommands, FileIsNamedAsLsShowsIt) {
  std::vector<SamFile> files = imaging::awkwardNameFiles();  // slots 1-12
  files.push_back(samFile("Game", "13"));
  files.push_back(samFile("GAME", "14"));
  files.push_back(samFile("GAME", "15"));
  files.push_back(samFile("OLD", "16"));
  imaging::ImageBuilder disk = imaging::samDiskOf(files);
  // Byte 0 of a record is the file's type, and zero there means an erased entry. The rest of the
  // record stays, yet neither the name nor #16 may find it.
  disk.pokeRecord(16, 0, std::string(1, '\0'));  // OLD erased
  struct Case {
    std::vector<std::string> arguments;
    std::string body;  // empty: no such file
  };
  // Without -i only the exact name counts, trailing spaces aside. With it, `game` has no exact
  // match and takes the first folded one in slot order, Game in 13, whereas `GAME` has an exact
  // match in 14 and must not fall to the earlier Game.
  const std::vector<Case> cases = {
      {{"GAME"}, "14"},  // the first in slot order
      {{"GAME      "}, "14"},
      {{"game"}, ""},
      {{"-i", "game"}, "13"},
      {{"-i", "GAME"}, "14"},  // an exact match before a folded one
      {{"GAM"}, ""},
      {{"#13"}, "13"},
      {{"#1"}, "body of file 1"},
      {{"#16"}, ""},  // erased
      {{"OLD"}, ""},
      {{"#99"}, ""},
      {{"#x"}, ""},
      {{"../escape"}, "body of file 1"},
      {{"a\\x00b\\x1Bc"}, "body of file 6"},
      {{"\u00A3ok\u00A9"}, "body of file 10"},
      {{"`ok\\x7f"}, "body of file 10"},
      {{"hi\\x80\\xFF"}, "body of file 11"},
      {{""}, "body of file 12"},  // a blank name
  };
  // A new host for each case, so that output and errors can be compared whole without clearing
  // them.
  for (const Case& c : cases) {
    FakeCommandIo io;
    io.files["d.mgt"] = disk.bytes();
    std::vector<std::string> arguments = {"cat", "d.mgt"};
    // The case's arguments follow the image, so the ones with -i also show that an option is
    // accepted after a positional argument.
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const int status = run(io, arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    if (c.body.empty()) {
      EXPECT_EQ(status, 1) << shown;
      // A name found only without regard to case gets a hint.
      const bool otherCase = c.arguments.back() == "game";
      // The path goes through terminalPath because the message does too: a name with unprintable
      // characters must not reach the terminal raw.
      EXPECT_EQ(io.errors,
                otherCase
                    ? "samdsk: d.mgt: no file game (there is Game: -i ignores case)\n"
                    : "samdsk: d.mgt: " + terminalPath(c.arguments.back()) + ": no such file\n")
          << shown;
    } else {
      EXPECT_EQ(status, 0) << shown;
      EXPECT_EQ(io.output, c.body) << shown;
    }
  }
}

// The refusal comes before a byte is written and counts as a failure, exit 1. -f lifts it for the
// same file, and the output then holds the body alone, which shows that the first run left nothing
// behind.
TEST(FileCommands, CatRefusesATerminalUnlessForced) {
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::cleanSamDisk().bytes();
  io.terminal = true;
  EXPECT_EQ(run(io, {"cat", "d.mgt", "SECRET"}), 1);
  EXPECT_EQ(io.output, "");
  EXPECT_EQ(io.errors,
            "samdsk: standard output is a terminal: redirect it to a file or a pipe, or give -f\n");
  io.errors.clear();
  EXPECT_EQ(run(io, {"cat", "-f", "d.mgt", "SECRET"}), 0);
  EXPECT_EQ(io.output, "top secret");
}

// Damage does not withhold the data: both `cat` and `get` deliver what the chain gave before it
// broke, and the exit status and the message tell that it is incomplete.
TEST(FileCommands, ADamagedFileComesOutAsFarAsItsChainGoes) {
  FakeCommandIo io;
  for (const imaging::ProblemDisk& damaged : imaging::problemDisks())
    io.files[damaged.name] = damaged.bytes;
  // GAME's second sector links back to its first: two sectors of data.
  EXPECT_EQ(run(io, {"cat", "chain-loops.mgt", "GAME"}), 1);
  // Two sectors of 510 data bytes less the 9 of the header in the first: 1,011 bytes of the file's
  // 1,200. The loop must stop the reading, or the first two sectors would come out again.
  EXPECT_EQ(io.output, std::string(2 * 510 - 9, 'c'));
  EXPECT_EQ(
      io.errors,
      "samdsk: chain-loops.mgt: slot 2 GAME: chain-loops: sector 2 of the chain links back to "
      "track 4 sector 3, already in the chain\n");
  io.output.clear();
  io.errors.clear();
  EXPECT_EQ(run(io, {"get", "chain-loops.mgt", "GAME", "-C", "out"}), 1);
  EXPECT_EQ(io.folders["out"]["GAME"], std::string(2 * 510 - 9, 'c'));
  EXPECT_NE(io.errors.find("slot 2 GAME: chain-loops"), std::string::npos) << io.errors;
}

// A colon parts an archive from its member, and again for an archive inside an archive. A bare
// archive will do when it holds one image; with more, the error lists names that can be pasted
// back as arguments.
TEST(FileCommands, ImagesOfAZipAreNamedAsArchiveAndMember) {
  const std::string disk = imaging::cleanSamDisk().bytes();
  std::string other = imaging::samDiskOf({samFile("GAME", "other")}).bytes();
  FakeCommandIo io;
  io.files["set.zip"] = imaging::zipArchive(
      {{"one.mgt", disk}, {"in.zip", imaging::zipArchive({{"two.mgt", other}})}});
  io.files["single.zip"] = imaging::zipArchive({{"ONE.MGT", other}});
  io.files["a:b.mgt"] = other;
  struct Case {
    std::string image;
    std::string output, errors;
  };
  // a:b.mgt is a file whose own name has a colon, so a path that exists must be taken whole before
  // it is split. missing.mgt:x has no file on either reading, and the error names it as it was
  // typed.
  const std::vector<Case> cases = {
      {"set.zip:in.zip:two.mgt", "other", ""},
      {"set.zip:one.mgt", std::string(1200, 'c'), ""},
      {"single.zip", "other", ""},
      {"single.zip:ONE.MGT", "other", ""},
      {"a:b.mgt", "other", ""},
      {"set.zip", "",
       "samdsk: set.zip: holds 2 disk images: name one as ls lists it, ARCHIVE:MEMBER\n"
       "samdsk: set.zip:   set.zip:one.mgt\n"
       "samdsk: set.zip:   set.zip:in.zip:two.mgt\n"},
      {"set.zip:three.mgt", "", "samdsk: set.zip:three.mgt: no such member in set.zip\n"},
      {"missing.mgt:x", "", "samdsk: missing.mgt:x: No such file or directory\n"},
  };
  // All cases share one host, as they only read from it; hence the clearing of output and errors
  // before each.
  for (const Case& c : cases) {
    io.output.clear();
    io.errors.clear();
    EXPECT_EQ(run(io, {"cat", c.image, "GAME"}), c.errors.empty() ? 0 : 1) << c.image;
    EXPECT_EQ(io.output, c.output) << c.image;
    EXPECT_EQ(io.errors, c.errors) << c.image;
  }
}

TEST(FileCommands, BasicListsOurProgramsAsTheyWereWritten) {
  // 10[=40] builds a number whose digits read 10 but whose stored value is 40. The plain listing
  // shows the digits only; --numbers brings out the difference.
  imaging::BasicProgram loop = imaging::BasicProgramBuilder()
                                   .lines(
                                       "5 REM tab{9}and `{127}\n"
                                       "10 FOR n=1 TO 3\n"
                                       "20 PRINT \"N=\";n\n"
                                       "30 NEXT n: GOTO 10[=40]\n")
                                   .build();
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  disk.addSamFile(samFile("LOOP", loop.body, 16));
  FakeCommandIo io;
  io.files["d.mgt"] = disk.bytes();
  EXPECT_EQ(run(io, {"basic", "d.mgt", "LOOP"}), 0);
  EXPECT_EQ(io.output,
            "    5 REM tab{9}and \u00A3\u00A9\n"
            "   10 FOR n=1 TO 3\n"
            "   20 PRINT \"N=\";n\n"
            "   30 NEXT n:GOTO 10\n");
  io.output.clear();
  EXPECT_EQ(run(io, {"basic", "--numbers", "d.mgt", "LOOP"}), 0);
  EXPECT_NE(io.output.find("   30 NEXT n:GOTO 10[=40]\n"), std::string::npos) << io.output;
  io.output.clear();
  EXPECT_EQ(run(io, {"basic", "d.mgt", "PROGRAM"}), 0);
  // The subtraction below is unsigned: with fewer than 34 characters it would wrap round and
  // substr would throw. The two last lines are 20 and 14 characters long with their newlines, and
  // being strictly greater means that something is listed before them.
  ASSERT_GT(io.output.size(), 34u);
  EXPECT_EQ(io.output.substr(io.output.size() - 34),
            "   20 PRINT \"HELLO\"\n"
            "   30 GOTO 20\n");
  EXPECT_EQ(io.errors, "");
}

TEST(FileCommands, BasicRefusesOtherTypesAndSaysWhereLinesBreak) {
  imaging::BasicProgram broken = imaging::BasicProgramBuilder()
                                     .lines("10 PRINT 1\n")
                                     .lineWithLength(20, "PRINT 2", 200)
                                     .build();
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  disk.addSamFile(samFile("BROKEN", broken.body, 16));
  FakeCommandIo io;
  io.files["d.mgt"] = disk.bytes();
  // GAME has a good body, so only its type can make the command refuse, and it does so without
  // listing anything.
  EXPECT_EQ(run(io, {"basic", "d.mgt", "GAME"}), 1);
  EXPECT_EQ(io.output, "");
  EXPECT_EQ(io.errors, "samdsk: d.mgt: GAME: not a BASIC program (type CODE)\n");
  io.errors.clear();
  EXPECT_EQ(run(io, {"basic", "d.mgt", "BROKEN"}), 1);
  EXPECT_EQ(io.output.substr(0, 17), "   10 PRINT 1\n   ") << io.output;
  EXPECT_EQ(io.errors,
            "samdsk: d.mgt: slot 5 BROKEN: basic-structure: the program's line 20 at byte 13 runs "
            "past the file's 27 bytes\n");
}

// The manifest is checked in two halves: the fields that `get` adds are compared with bytes taken
// straight from the image, then removed, and what remains must equal the `ls --json` document.
TEST(FileCommands, GetWritesEveryFileAndAManifestOfAllTheDirectoryKnew) {
  const imaging::ImageBuilder disk = imaging::cleanSamDisk();
  const std::vector<SamFile> files = imaging::cleanSamDiskFiles();
  FakeCommandIo io;
  io.files["d.mgt"] = disk.bytes();
  ASSERT_EQ(run(io, {"get", "d.mgt", "-C", "out"}), 0) << io.errors;
  Folder& out = io.folders["out"];
  // One more than the files, for samdsk.json. The size is checked before the names are looked up,
  // because indexing the map would add an entry for any that is missing.
  ASSERT_EQ(out.size(), files.size() + 1);
  for (const SamFile& file : files) EXPECT_EQ(out[file.name], file.body) << file.name;

  // `get` must have written nothing to standard output, or the text parsed next would not be JSON.
  ASSERT_EQ(run(io, {"ls", "--json", "d.mgt"}), 0);
  const auto listed = nlohmann::json::parse(io.output);
  auto manifest = nlohmann::json::parse(out["samdsk.json"]);
  for (std::size_t k = 0; k < files.size(); ++k) {
    // A reference, so that the erasing at the end of the loop changes the manifest itself and not
    // a copy.
    auto& entry = manifest["files"][k];
    const int slot = entry["slot"];
    EXPECT_EQ(entry["file"], files[k].name);
    // The header is the first 9 bytes of the file's first sector, so one step of the chain is
    // enough to find it.
    const auto chain = imaging::chainOf(disk, slot, 1);
    EXPECT_EQ(entry["header_hex"],
              hexAt(disk.bytes(), imaging::ImageBuilder::sectorOffset(chain[0]), 9));
    EXPECT_EQ(entry["record_hex"],
              hexAt(disk.bytes(), imaging::ImageBuilder::slotOffset(slot), 256));
    EXPECT_TRUE(entry["salvaged"].is_null());
    const int sectors = static_cast<int>(entry["sectors"]);
    nlohmann::json chainPairs = nlohmann::json::array();
    // The chain is followed in the image for as many sectors as the entry claims, and so checks
    // the manifest's list without relying on the program's own reading of the links.
    for (const auto& sector : imaging::chainOf(disk, slot, sectors)) {
      chainPairs.push_back({sector.track, sector.sector});
    }
    EXPECT_EQ(entry["chain"], chainPairs);
    // The pair 0, 0 is the link that ends an undamaged chain.
    EXPECT_EQ(entry["last_link"], nlohmann::json::array({0, 0}));
    EXPECT_TRUE(entry["stored_file"].is_null());
    // This has to come after the checks above, as it removes the very fields they read.
    for (const char* added : manifest::kAddedFields) entry.erase(added);
  }
  // Every directory sector: the 80 slots of tracks 0-3, side 0.
  std::string directory;
  // 4 tracks of 10 sectors with two 256-byte records each make the 80 slots. Unused slots are in
  // the dump too, so it is the directory as stored and not only the files listed.
  for (int slot = 1; slot <= 80; ++slot) {
    directory += hexAt(disk.bytes(), imaging::ImageBuilder::slotOffset(slot), 256);
  }
  EXPECT_EQ(manifest["directory_hex"], directory);
  manifest.erase("directory_hex");
  EXPECT_EQ(manifest, listed);  // otherwise the ls --json document
}

// Slashes, control characters and leading dots or dashes are made harmless with an underscore, and
// a blank name becomes a lone one. Where two names end up alike, the later slot gets ~2, then ~3,
// so no file overwrites another from the same disk.
TEST(FileCommands, GetGivesEveryFileASafeNameOfItsOwn) {
  const std::vector<SamFile> files = imaging::awkwardNameFiles();
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::samDiskOf(files).bytes();
  ASSERT_EQ(run(io, {"get", "d.mgt", "-C", "out"}), 0) << io.errors;
  const std::vector<std::string> names = {"_.._escape", "_etc_x",         "_..",  "_.",
                                          "_-rf",       "a_b_c",          "A_B",  "A_B~2",
                                          "A_B~3",      "\u00A3ok\u00A9", "hi__", "_"};
  Folder& out = io.folders["out"];
  const auto manifest = nlohmann::json::parse(out["samdsk.json"]);
  ASSERT_EQ(out.size(), names.size() + 1);
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(out[names[k]], files[k].body) << names[k];
    EXPECT_EQ(manifest["files"][k]["file"], names[k]);
  }
}

// A file in the way costs only itself: the others and the manifest are still written, and the exit
// status is 1.
TEST(FileCommands, GetLeavesWhatExistsUnlessForced) {
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::cleanSamDisk().bytes();
  io.folders["out"]["GAME"] = "mine";
  EXPECT_EQ(run(io, {"get", "d.mgt", "-C", "out"}), 1);
  EXPECT_EQ(io.errors, "samdsk: out/GAME: already exists, left as it is (--force replaces it)\n");
  EXPECT_EQ(io.folders["out"]["GAME"], "mine");
  EXPECT_EQ(io.folders["out"]["SECRET"], "top secret");
  // Index 1 is GAME in slot 2. Its entry stays in the manifest, but with a null file name, since
  // the GAME in the folder did not come from this disk.
  EXPECT_TRUE(
      nlohmann::json::parse(io.folders["out"]["samdsk.json"])["files"][1]["file"].is_null());
  io.errors.clear();
  // By now the files of the first run are in the folder as well, and so is its manifest; --force
  // must replace them all without a word.
  EXPECT_EQ(run(io, {"get", "--force", "d.mgt", "-C", "out"}), 0);
  EXPECT_EQ(io.errors, "");
  EXPECT_EQ(io.folders["out"]["GAME"], std::string(1200, 'c'));
}

TEST(FileCommands, GetOfNamedFilesAndItsFailures) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> written;
    std::string errors;
  };
  // The arguments --space=530 and --unopenable are not the program's: the loop below turns them
  // into settings of the fake host. After PROGRAM's 528 bytes, 2 of the 530 are left, too few even
  // for SECRET's 10.
  const std::vector<Case> cases = {
      {{"GAME", "#4"}, 0, {"GAME", "SECRET", "samdsk.json"}, ""},
      {{"-i", "game", "GAME"}, 0, {"GAME", "samdsk.json"}, ""},  // once, though named twice
      {{"NOPE", "GAME"}, 1, {"GAME", "samdsk.json"}, "samdsk: d.mgt: NOPE: no such file\n"},
      // Room for PROGRAM (528 bytes) alone: the rest are not written at all.
      {{"--space=530"},
       1,
       {"PROGRAM"},
       "samdsk: out/GAME: No space left on device\n"
       "samdsk: out/PICTURE: No space left on device\n"
       "samdsk: out/SECRET: No space left on device\n"
       "samdsk: out/samdsk.json: No space left on device\n"},
      {{"--unopenable"}, 1, {}, "samdsk: out: Permission denied\n"},
  };
  for (const Case& c : cases) {
    FakeCommandIo io;
    io.files["d.mgt"] = imaging::cleanSamDisk().bytes();
    std::vector<std::string> arguments = {"get", "d.mgt", "-C", "out"};
    for (const std::string& argument : c.arguments) {
      if (argument == "--space=530") {
        io.spaceLeft = 530;
      } else if (argument == "--unopenable") {
        io.folderFailure = "Permission denied";
      } else {
        arguments.push_back(argument);
      }
    }
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run(io, arguments), c.status) << shown;
    std::vector<std::string> written;
    // The folder is a sorted map, so the expected names must stand in byte order, with capitals
    // before samdsk.json. Asking for a folder that was never opened yields an empty one, which
    // suits the case that writes nothing.
    for (const auto& [name, bytes] : io.folders["out"]) written.push_back(name);
    EXPECT_EQ(written, c.written) << shown;
    EXPECT_EQ(io.errors, c.errors) << shown;
  }
}

}  // namespace
}  // namespace samdsk::commands

namespace samdsk::commands {
namespace {

// GAME is 1,200 bytes in 3 sectors taken in map order: where its chain
// breaks after the first sector, the map still names the other two in order.
TEST(FileCommands, SalvageReadsABrokenFileOnAlongItsMapAndStillCallsItDamaged) {
  constexpr int kGame = 2;
  const imaging::ImageBuilder clean = imaging::cleanSamDisk();
  // The addresses come from an undamaged disk, because the damage done below would cut the walk
  // short.
  const std::vector<imaging::SectorAddress> game = imaging::chainOf(clean, kGame, 3);
  struct Case {
    const char* what;
    std::function<void(imaging::ImageBuilder&)> damage;
    std::string code;
  };
  // Each case rewrites only the link in GAME's first sector. All three therefore lose the same
  // data and differ just in the problem code that is reported.
  const std::vector<Case> cases = {
      {"an early 0,0",
       [&](imaging::ImageBuilder& d) {
         d.link(game[0], {0, 0});
       },
       "chain-short"},
      {"a loop", [&](imaging::ImageBuilder& d) { d.link(game[0], game[0]); }, "chain-loops"},
      {"a link off the disk",
       [&](imaging::ImageBuilder& d) {
         d.link(game[0], {90, 1});
       },
       "link-off-disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The damage changes the builder, so each case starts from a disk of its own.
    imaging::ImageBuilder disk = imaging::cleanSamDisk();
    c.damage(disk);
    FakeCommandIo io;
    io.files["d.mgt"] = disk.bytes();
    EXPECT_EQ(run(io, {"cat", "d.mgt", "GAME"}), 1);
    EXPECT_EQ(io.output, std::string(501, 'c'));  // 510 bytes, less the header
    io.output.clear();
    io.errors.clear();
    EXPECT_EQ(run(io, {"cat", "--salvage", "d.mgt", "GAME"}), 1);
    // 501 bytes come by the chain and 1,200 - 501 = 699 along the map. The three sectors could
    // hold 3 * 510 - 9 = 1,521, so the file's length still decides where the body ends. The exit
    // status stays 1 although the body is complete.
    EXPECT_EQ(io.output, std::string(1200, 'c'));
    EXPECT_NE(io.errors.find("slot 2 GAME: " + c.code + ": "), std::string::npos) << io.errors;
    EXPECT_NE(io.errors.find("samdsk: d.mgt: slot 2 GAME: salvaged: 699 bytes read on along the "
                             "sector map\n"),
              std::string::npos)
        << io.errors;

    EXPECT_EQ(run(io, {"get", "--salvage", "d.mgt", "GAME", "-C", "out"}), 1);
    EXPECT_EQ(io.folders["out"]["GAME"], std::string(1200, 'c'));
    const auto manifest = nlohmann::json::parse(io.folders["out"]["samdsk.json"]);
    // The manifest gives the number of bytes read along the map, so that someone who keeps the
    // file can tell which part was not vouched for by the chain.
    EXPECT_EQ(manifest["files"][1]["salvaged"], 699);
    EXPECT_TRUE(manifest["files"][0]["salvaged"].is_null());
    EXPECT_TRUE(manifest["files"][0]["sha256"].is_null());  // PROGRAM was not written
  }
}

// The map is trusted only when it starts with the sectors the chain did read. When it does not,
// even the good first sector is held back, unlike in a plain `cat`, which would write it.
TEST(FileCommands, SalvageRefusesAMapThatDoesNotBeginWithTheChainAndWritesNothing) {
  constexpr int kGame = 2;
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  disk.link(imaging::chainOf(disk, kGame, 1)[0], {0, 0});
  std::string map(195, '\0');
  // Byte 194 is the last of the 195, so the bit set is 194 * 8 = 1552. That is 792 past bit 760,
  // where the second side starts: track 207, sector 3.
  map[194] = 1;  // one sector far away, not the chain's first
  disk.pokeRecord(kGame, 15, map);
  FakeCommandIo io;
  io.files["d.mgt"] = disk.bytes();
  EXPECT_EQ(run(io, {"cat", "--salvage", "d.mgt", "GAME"}), 1);
  EXPECT_EQ(io.output, "");
  EXPECT_NE(io.errors.find("samdsk: d.mgt: slot 2 GAME: cannot salvage: its sector map does not "
                           "begin with the sectors its chain read; nothing written\n"),
            std::string::npos)
      << io.errors;
  // A file whose chain holds needs no salvage: it comes out as it is.
  io.errors.clear();
  EXPECT_EQ(run(io, {"cat", "--salvage", "d.mgt", "SECRET"}), 0);
  EXPECT_EQ(io.output, "top secret");
  EXPECT_EQ(io.errors, "");
}

}  // namespace
}  // namespace samdsk::commands

namespace samdsk::commands {
namespace {

// A pattern may stand for several files with `get` but must settle on one with `cat`, since two
// bodies run together on standard output could not be told apart. The error lists the matches to
// choose from.
TEST(FileCommands, PatternsNameEveryMatchForGetAndExactlyOneForCat) {
  const imaging::ImageBuilder disk =
      imaging::samDiskOf({samFile("CODE.M", "1"), samFile("DATA.M", "2"), samFile("README", "3")});
  FakeCommandIo io;
  io.files["d.mgt"] = disk.bytes();
  EXPECT_EQ(run(io, {"get", "d.mgt", "*.M", "-C", "out"}), 0) << io.errors;
  EXPECT_EQ(io.folders["out"].size(), 3u);  // the two files and the manifest
  EXPECT_EQ(io.folders["out"]["CODE.M"], "1");
  EXPECT_EQ(io.folders["out"]["DATA.M"], "2");

  EXPECT_EQ(run(io, {"cat", "d.mgt", "R*"}), 0);
  EXPECT_EQ(io.output, "3");
  EXPECT_EQ(run(io, {"cat", "d.mgt", "*.M"}), 1);
  // The comparison is with all the errors so far, so it also shows that the `get` and the `cat`
  // before it reported none.
  EXPECT_EQ(io.errors, "samdsk: d.mgt: *.M matches 2 files (CODE.M, DATA.M): name one of them\n");
  io.errors.clear();
  EXPECT_EQ(run(io, {"cat", "d.mgt", "*.X"}), 1);
  EXPECT_EQ(io.errors, "samdsk: d.mgt: no file matches *.X\n");

  // Nothing named was found: no folder is made, no manifest written.
  io.errors.clear();
  EXPECT_EQ(run(io, {"get", "d.mgt", "*.X", "NOPE", "-C", "none"}), 1);
  // Looked up with count, because indexing would create the very folder that must not exist.
  EXPECT_EQ(io.folders.count("none"), 0u);
  EXPECT_EQ(io.errors, "samdsk: d.mgt: no file matches *.X\nsamdsk: d.mgt: NOPE: no such file\n");
}

}  // namespace
}  // namespace samdsk::commands

namespace samdsk::commands {
namespace {

// The folder for an image follows its path below the argument that led to it, without the
// extensions: coll/games/x.mgt.gz goes to games/x. An archive becomes a folder with one inside it
// for each member.
TEST(FileCommands, GetEachWritesEveryImageIntoAFolderOfItsOwn) {
  const std::string disk = imaging::cleanSamDisk().bytes();
  const std::string other = imaging::samDiskOf({samFile("ONLY", "1")}).bytes();
  FakeCommandIo io;
  io.files["coll/games/x.mgt.gz"] = imaging::gzipBytes(disk);
  io.files["coll/pair.zip"] = imaging::zipArchive({{"m.dsk", other}, {"n.MGT", disk}});
  io.files["coll/notes.txt"] = "no disk";
  io.files["x.mgt"] = other;
  io.files["x.dsk"] = other;  // its folder name is taken already: x~2
  io.walks["coll"] = {{"coll/notes.txt", std::nullopt}, {"coll/pair.zip", std::nullopt}};
  io.walks["coll/games"] = {{"coll/games/x.mgt.gz", std::nullopt}};
  // The fake walks one folder at a time; -r takes the subfolder's entries.
  io.walks["coll"].insert(io.walks["coll"].begin(), {"coll/games/x.mgt.gz", std::nullopt});

  // The text file beside the images is passed over, named only with -v.
  EXPECT_EQ(run(io, {"get", "--each", "-r", "-v", "coll", "x.mgt", "x.dsk", "-C", "out"}), 0);
  EXPECT_EQ(io.errors, "samdsk: coll/notes.txt: not a SAM disk image; passed over\n");
  EXPECT_EQ(io.folders["out/games/x"]["GAME"], std::string(1200, 'c'));
  EXPECT_EQ(io.folders["out/pair/m"]["ONLY"], "1");
  EXPECT_EQ(io.folders["out/pair/n"]["SECRET"], "top secret");
  EXPECT_EQ(io.folders["out/x"]["ONLY"], "1");
  EXPECT_EQ(io.folders["out/x~2"]["ONLY"], "1");
  for (const char* folder : {"out/games/x", "out/pair/m", "out/pair/n", "out/x", "out/x~2"}) {
    EXPECT_EQ(io.folders[folder].count("samdsk.json"), 1u) << folder;
  }

  FakeCommandIo usage;
  usage.files["x.mgt"] = other;
  // Without -C the command line itself is wrong, which is exit 2; a -C that names an existing file
  // is found out only on the host and is exit 1.
  EXPECT_EQ(run(usage, {"get", "--each", "x.mgt"}), 2);
  // Searching backwards from position 0 can match only at the start, so this pins the first words
  // of the message and leaves the rest free.
  EXPECT_EQ(usage.errors.rfind("samdsk: --each needs -C DIR", 0), 0u) << usage.errors;
  usage.errors.clear();
  EXPECT_EQ(run(usage, {"get", "--each", "x.mgt", "-C", "x.mgt"}), 1);
  EXPECT_EQ(usage.errors, "samdsk: x.mgt: is not a folder\n");
}

}  // namespace
}  // namespace samdsk::commands

namespace samdsk::commands {
namespace {

// On a MasterDOS disk of 6 directory tracks, tracks 4 and 5 of side 0 hold
// directory sectors too: a map that names one of them is not salvaged.
TEST(FileCommands, SalvageRefusesAMapThatNamesADirectorySector) {
  imaging::ImageBuilder disk;
  disk.setDirectoryTracks(6);
  disk.setMasterDosLabel("SIX");
  imaging::SamFile code = samFile("GAME", std::string(1200, 'c'));
  // The slot is fixed because the record is poked by number further down.
  code.slot = 2;
  disk.addSamFile(code);
  // The file's first sector moved to track 4 sector 1, the first data sector
  // (map bit 0), its chain ending there.
  const imaging::SectorAddress first = imaging::chainOf(disk, 2, 1)[0];
  // The 510 bytes are the sector's data without its link, with the file's header at the front.
  // Moved as one piece, they keep the length of 1,200, of which the one-sector chain supplies 501,
  // so there is something to salvage.
  const std::string head = disk.bytes().substr(imaging::ImageBuilder::sectorOffset(first), 510);
  disk.writeChain({{4, 1}}, head);
  // Bytes 13 and 14 of the record hold the track and sector where the file starts; they must
  // follow the move, or the chain would still be read from the old place.
  disk.pokeRecord(2, 13, std::string{4, 1});
  std::string map(195, '\0');
  map[0] = 1;                                       // track 4 sector 1
  // Bit 10 is (5 - 4) * 10 + 0, in byte 1 as bit 2. Bit 0 matches the sector the chain read, so
  // the map passes the test of its beginning, and only this second sector can be the reason for
  // the refusal.
  map[10 / 8] |= static_cast<char>(1 << (10 % 8));  // track 5 sector 1: the directory's
  disk.pokeRecord(2, 15, map);
  FakeCommandIo io;
  io.files["d.mgt"] = disk.bytes();
  EXPECT_EQ(run(io, {"cat", "--salvage", "d.mgt", "GAME"}), 1);
  EXPECT_EQ(io.output, "");
  EXPECT_NE(io.errors.find("cannot salvage: its sector map names a directory sector; nothing "
                           "written"),
            std::string::npos)
      << io.errors;
}

}  // namespace
}  // namespace samdsk::commands
