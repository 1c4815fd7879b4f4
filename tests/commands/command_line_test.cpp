/*
 * Runs the samdsk command line inside the test process and compares its exit status, output, error
 * text and written files with what is expected. A test fills a FakeCommandIo with files, folders,
 * standard input or a failure to come, calls run() with the arguments, then reads back what the
 * command left in the same object. The disks start from cleanSamDisk(), changed by poking
 * directory records or wrapped in containers, some with sectors missing or damaged. Where one io
 * serves several runs, its output or errors are cleared when the next comparison is of one run's
 * text alone.
 */
#include "commands/command_line.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "command_line_run.hpp"
#include "common/printable.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/record/layout.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk::commands {
namespace {

using testing::FakeCommandIo;
using testing::run;

// Free space counts 510 data bytes in each of the 1,560 sectors outside the directory: the three
// files take 2 + 3 + 1 = 6, and 1,554 x 510 = 792,540 bytes is 773 KB, rounded down. The slots are
// 80 - 3 = 77, the erased one being free again.
TEST(CommandLine, LsShowsEveryRecordInAlignedColumns) {
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  // The label is what has the disk listed as MasterDOS; without it the same disk shows as SAMDOS
  // in the tests below.
  disk.setMasterDosLabel("GAMES 1");
  disk.pokeRecord(3, 0, std::string(1, '\0'));  // PICTURE erased
  FakeCommandIo io;
  io.files["games.mgt"] = disk.bytes();
  EXPECT_EQ(run(io, {"ls", "games.mgt"}), 0);
  EXPECT_EQ(io.output,
            "games.mgt: mgt, MasterDOS, label \"GAMES 1\", 3 files, 77 slots and 773 KB free\n"
            "SLOT  NAME     TYPE   FL  SECT  LENGTH  START  RUN      DATE\n"
            "   1  PROGRAM  BASIC         2     528  23765  line 10  2004-09-07 12:02\n"
            "   2  GAME     CODE          3    1200  32768  32768    1999-12-31 23:59\n"
            "   4  SECRET   CODE   hp     1      10  32768           2001-03-24 17:45\n");
  // Erasing changed only the first byte of the record, so its name and its 14 sectors are still
  // there for -a to show.
  io.output.clear();
  EXPECT_EQ(run(io, {"ls", "-a", "games.mgt"}), 0);
  EXPECT_NE(io.output.find("   3  PICTURE  erased        14\n"), std::string::npos) << io.output;
  EXPECT_EQ(io.errors, "");
}

// Track 0 sector 1 holds slots 1 and 2 (PROGRAM, GAME), sector 2 slots 3
// and 4 (PICTURE, SECRET). Lost from the container, a sector's slots cannot
// be read: ls lists them as such among the records, they are not free (80 -
// 2 files - 2), and neither are they files: their 5 sectors are free (1,545,
// 787,950 bytes, 769 KB). With a CRC error the records are read as they
// stand, marked. Either way check names the sector and its slots.
TEST(CommandLine, ADirectorySectorLostOrWithACrcErrorIsMarkedAndChecked) {
  FakeCommandIo io;
  const std::string clean = imaging::cleanSamDisk().bytes();
  imaging::EdskOptions lost;
  lost.missing = {{0, 1}};
  imaging::EdskOptions crc;
  crc.crcErrors = {{0, 2}};
  io.files["lost.dsk"] = imaging::toEdsk(clean, lost);
  io.files["crc.dsk"] = imaging::toEdsk(clean, crc);
  // An unreadable slot does not fail ls, which shows what it can; check returns 1 for the same
  // images below.
  EXPECT_EQ(run(io, {"ls", "lost.dsk", "crc.dsk"}), 0);
  // The mark has a column of its own in all rows of such an image: a row without a ? holds a blank
  // there, so the names stay aligned.
  EXPECT_EQ(
      io.output,
      "lost.dsk: edsk, SAMDOS, 2 files, 76 slots and 769 KB free\n"
      "SLOT   NAME     TYPE              FL  SECT  LENGTH  START  RUN  DATE\n"
      "   1 ?          unreadable\n"
      "   2 ?          unreadable\n"
      "   3   PICTURE  SCREEN$ (mode 1)        14    6953  32768\n"
      "   4   SECRET   CODE              hp     1      10  32768       2001-03-24 17:45\n"
      "\n"
      "crc.dsk: edsk, SAMDOS, 4 files, 76 slots and 766 KB free\n"
      "SLOT   NAME     TYPE              FL  SECT  LENGTH  START  RUN      DATE\n"
      "   1   PROGRAM  BASIC                    2     528  23765  line 10  2004-09-07 12:02\n"
      "   2   GAME     CODE                     3    1200  32768  32768    1999-12-31 23:59\n"
      "   3 ? PICTURE  SCREEN$ (mode 1)        14    6953  32768\n"
      "   4 ? SECRET   CODE              hp     1      10  32768           2001-03-24 17:45\n");
  io.output.clear();
  EXPECT_EQ(run(io, {"check", "lost.dsk", "crc.dsk"}), 1);
  EXPECT_EQ(io.output,
            "lost.dsk: directory-sector-missing: track 0 sector 1 is missing from the image: "
            "slots 1 and 2 cannot be read\n"
            "crc.dsk: directory-sector-missing: track 0 sector 2 was stored with a CRC error: "
            "slots 3 and 4 are read as they stand\n");
  io.output.clear();
  EXPECT_EQ(run(io, {"ls", "--json", "lost.dsk"}), 0);
  EXPECT_EQ(nlohmann::json::parse(io.output)["problems"],
            nlohmann::json::parse(R"([{"code": "directory-sector-missing", "severity": "damage",
      "message": "track 0 sector 1 is missing from the image: slots 1 and 2 cannot be read",
      "track": 0, "sector": 1, "slots": [1, 2]}])"));
}

TEST(CommandLine, PathsAreShownWithTheirControlBytesEscaped) {
  // The valid UTF-8 pair C3 A9 passes unchanged, while the escape byte and the lone FF, which is
  // no UTF-8, become \x1B and \xFF as visible text.
  EXPECT_EQ(terminalPath("caf\xc3\xa9/\x1b[2J\xff.mgt"), "caf\xc3\xa9/\\x1B[2J\\xFF.mgt");
}

TEST(CommandLine, JsonCarriesEveryFieldAndADigestOfEachBody) {
  FakeCommandIo io;
  io.files["disk.dsk.gz"] = imaging::gzipBytes(imaging::toEdsk(imaging::cleanSamDisk().bytes()));
  ASSERT_EQ(run(io, {"ls", "--json", "disk.dsk.gz"}), 0);
  ASSERT_EQ(io.output.back(), '\n');
  ASSERT_EQ(io.output.find('\n'), io.output.size() - 1);  // one document, one line
  const auto json = nlohmann::json::parse(io.output);
  EXPECT_EQ(json["path"], "disk.dsk.gz");
  EXPECT_EQ(json["format"], "edsk");
  EXPECT_EQ(json["containers"], nlohmann::json::array({"gzip"}));
  EXPECT_EQ(json["dos"], "samdos");
  EXPECT_TRUE(json["label"].is_null());
  EXPECT_EQ(json["problems"], nlohmann::json::array());
  ASSERT_EQ(json["files"].size(), 4u);
  // The files stand in slot order from index 0, so [3] is slot 4. Its name_hex shows all ten bytes
  // of the name field, including the four trailing spaces (20) that name leaves off.
  const auto& secret = json["files"][3];
  EXPECT_EQ(secret, nlohmann::json::parse(
                        R"({"slot": 4, "name": "SECRET", "name_hex": "53454352455420202020",
      "type": 19, "type_name": "CODE", "hidden": true, "protected": true, "erased": false,
      "sectors": 1, "track": 5, "sector": 10, "length": 10, "start": 32768, "exec": null,
      "autorun": null, "date": "2001-03-24T17:45",
      "sha256": "9d3b319476557b164750a707e93274a48268f689d9ffa41433e9e573a2b85d9f",
      "compression": null, "screen_mode": null, "dir": null, "dir_number": null,
      "type_flag": false, "problems": []})"));
  EXPECT_EQ(json["files"][0]["autorun"], 10);
  EXPECT_EQ(json["files"][1]["exec"], 32768);
}

// The second GAME is a warning naming the first; a SPECIAL file, whose
// record gives no length, is as long as its map's sectors, in the listing
// and the JSON alike.
TEST(CommandLine, CheckNamesTheEarlierFileOfANameAndLsGivesEveryBodyALength) {
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  // A name field is ten bytes padded with spaces, so the whole field is overwritten: poking GAME
  // alone over SECRET would give GAMEET.
  disk.pokeRecord(4, 1, "GAME      ");
  const std::vector<imaging::SectorAddress> special = disk.allocateSectors(2);
  disk.setRecord(5, 8, "CPM", special.front());
  // The sector count, 2, high byte first. The length is given because the string starts with a
  // zero byte, where a plain literal would end.
  disk.pokeRecord(5, 11, std::string("\0\x02", 2));
  // One bit for each sector outside the directory: 195 x 8 = 1,560.
  std::string map(195, '\0');
  for (const imaging::SectorAddress& sector : special) {
    const int bit = imaging::ImageBuilder::mapBit(sector);
    // Bits count from the lowest of each byte: bit 20 would be byte 2, value 16. Both sectors may
    // fall in one byte, so the bit is added with |= rather than stored.
    map[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(1 << (bit % 8));
  }
  disk.pokeRecord(5, 15, map);
  FakeCommandIo io;
  io.files["twice.mgt"] = disk.bytes();
  // A duplicate name is only a warning, so it takes --strict to turn it into status 1; the same
  // disk returns 0 below without it.
  EXPECT_EQ(run(io, {"check", "--strict", "twice.mgt"}), 1);
  EXPECT_EQ(io.output,
            "twice.mgt: slot 4 GAME: warning: duplicate-name: slot 2 has the same name: the DOS "
            "loads that file, not this one\n");
  io.output.clear();
  ASSERT_EQ(run(io, {"check", "--json", "twice.mgt"}), 0);
  const auto json = nlohmann::json::parse(io.output);
  EXPECT_EQ(json["files"][3]["problems"],
            nlohmann::json::parse(R"([{"code": "duplicate-name", "severity": "warning",
      "message": "slot 2 has the same name: the DOS loads that file, not this one",
      "other_slot": 2}])"));
  // Two sectors of 512 bytes each: the map's sectors count whole, not as the 510 data bytes of a
  // chained file.
  EXPECT_EQ(json["files"][4]["length"], 1024);
  io.output.clear();
  ASSERT_EQ(run(io, {"ls", "twice.mgt"}), 0);
  EXPECT_NE(io.output.find("   5  CPM      SPECIAL                  2    1024\n"),
            std::string::npos)
      << io.output;
}

// JSON must be UTF-8, so each stray byte becomes U+FFFD in path, and path_hex carries the exact
// bytes, e9 and e0 among them, by which the file can still be found. The line on standard error
// escapes them instead, as \xE9 and \xE0.
TEST(CommandLine, PathsThatAreNotUtf8AreReplacedAndGivenInHex) {
  FakeCommandIo io;
  const std::string path = "d\xe9j\xe0.mgt";
  io.files[path] = "not a disk";
  EXPECT_EQ(run(io, {"ls", "--json", path}), 1);
  EXPECT_EQ(nlohmann::json::parse(io.output),
            nlohmann::json::parse(R"({"path": "d\ufffdj\ufffd.mgt", "path_hex": "64e96ae02e6d6774",
                                       "error": "not a SAM disk image"})"));
  EXPECT_EQ(io.errors, "samdsk: d\\xE9j\\xE0.mgt: not a SAM disk image\n");
}

TEST(CommandLine, CheckReportsDamageAndStaysSilentOnCleanDisks) {
  FakeCommandIo io;
  io.files["clean.mgt"] = imaging::cleanSamDisk().bytes();
  EXPECT_EQ(run(io, {"check", "clean.mgt"}), 0);
  EXPECT_EQ(io.output, "");
  for (const imaging::ProblemDisk& damaged : imaging::problemDisks())
    io.files[damaged.name] = damaged.bytes;
  // The clean disk comes first and last and must add nothing in either place. Status 1 comes from
  // the looping chain, as a warning like the one for slot 4 counts only with --strict.
  EXPECT_EQ(
      run(io, {"check", "clean.mgt", "chain-loops.mgt", "after-end-of-directory.mgt", "clean.mgt"}),
      1);
  EXPECT_EQ(
      io.output,
      "chain-loops.mgt: slot 2 GAME: chain-loops: sector 2 of the chain links back to track 4 "
      "sector 3, already in the chain\n"
      "after-end-of-directory.mgt: slot 4 SECRET: warning: after-end-of-directory: the directory "
      "ends at "
      "slot 3: the DOS will not see this record\n");
  EXPECT_EQ(io.errors, "");
}

TEST(CommandLine, AZipOfSeveralImagesListsEachAsArchiveAndMember) {
  FakeCommandIo io;
  const std::string disk = imaging::cleanSamDisk().bytes();
  io.files["set.zip"] = imaging::zipArchive({{"one.mgt", disk}, {"two.sad", imaging::toSad(disk)}});
  EXPECT_EQ(run(io, {"ls", "--json", "set.zip"}), 0);
  const std::size_t lineEnd = io.output.find('\n');
  EXPECT_EQ(nlohmann::json::parse(io.output.substr(0, lineEnd))["path"], "set.zip:one.mgt");
  // All that follows the first newline must parse as one document, so a third line in the output
  // would fail here.
  EXPECT_EQ(nlohmann::json::parse(io.output.substr(lineEnd + 1))["path"], "set.zip:two.sad");
}

// 0 is success, 1 means that an image was damaged or could not be read, 2 that the arguments were
// wrong. One bad image among good ones is enough for 1, and a first word that is no command is
// taken as an image for the dialogue.
TEST(CommandLine, ExitStatusesMeanOneThingEach) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string errorsStartWith;
  };
  const std::vector<Case> cases = {
      {{"ls", "clean.mgt"}, 0, ""},
      {{"ls", "clean.mgt", "missing.mgt", "clean.mgt"},
       1,
       "samdsk: missing.mgt: No such file or directory\n"},
      {{"ls", "empty.mgt"}, 1, "samdsk: empty.mgt: not a SAM disk image\n"},
      {{"check", "chain-short.mgt"}, 1, ""},
      {{"ls"}, 2, "samdsk: IMAGE|DIR is required\nTry 'samdsk ls --help'.\n"},
      {{"ls", "--colour", "clean.mgt"}, 2, "samdsk: "},
      {{"check", "-a", "clean.mgt"}, 2, "samdsk: "},
      {{"nonsense", "more"},
       2,
       "samdsk: nonsense: an image opens the dialogue and takes no further arguments\n"},
      {{"-"}, 2, "samdsk: -: the dialogue reads its keys from standard input"},
      {{"-V"}, 0, ""},
      {{"clean.mgt", "$"},
       2,
       "samdsk: clean.mgt: an image opens the dialogue and takes no further arguments\n"},
      {{"convert", "clean.mgt"}, 2, "samdsk: OUT is required\n"},
      {{"--nonsense"}, 2, "samdsk: "},
      {{"--help"}, 0, ""},
      {{"ls", "--help"}, 0, ""},
      {{"--version"}, 0, ""},
  };
  for (const Case& c : cases) {
    FakeCommandIo io;
    io.files["clean.mgt"] = imaging::cleanSamDisk().bytes();
    io.files["empty.mgt"] = "";
    for (const imaging::ProblemDisk& damaged : imaging::problemDisks())
      io.files[damaged.name] = damaged.bytes;
    EXPECT_EQ(run(io, c.arguments), c.status) << ::testing::PrintToString(c.arguments);
    // Only the start is compared, so a message may go on after it; an empty prefix matches
    // whatever the errors are, which is why status 0 checks for silence separately.
    EXPECT_EQ(io.errors.substr(0, c.errorsStartWith.size()), c.errorsStartWith);
    if (c.status == 0) {
      EXPECT_EQ(io.errors, "");
    }
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  FakeCommandIo io;
  EXPECT_EQ(run(io, {"--version"}), 0);
  // SAMDSK_VERSION has to be a string literal: the compiler joins it to the text on either side.
  EXPECT_EQ(io.output, "samdsk " SAMDSK_VERSION "\n");
  io.output.clear();
  EXPECT_EQ(run(io, {"check", "--help"}), 0);
  EXPECT_NE(io.output.find("Usage: samdsk check [OPTIONS] IMAGE|DIR..."), std::string::npos)
      << io.output;
  EXPECT_NE(io.output.find("after-end-of-directory"), std::string::npos);
}

TEST(CommandLine, OutputThatCannotBeWrittenEndsTheRunWith74) {
  FakeCommandIo io;
  io.files["clean.mgt"] = imaging::cleanSamDisk().bytes();
  // The first write goes through and the next one fails. The run stops there with 74, not 1, and
  // missing.mgt, named last, gets no message because it is not reached.
  io.writesBeforeFailure = 1;
  EXPECT_EQ(run(io, {"ls", "clean.mgt", "clean.mgt", "missing.mgt"}), 74);
  EXPECT_EQ(io.errors, "samdsk: cannot write the output: No space left on device\n");
}

// What the walk found but could not be read is reported in its place, and
// the run goes on: an entry that is no regular file, and one that has gone
// by the time it is read.
TEST(CommandLine, AFolderReportsWhatItCannotReadInItsPlaceAndGoesOn) {
  FakeCommandIo io;
  io.files["dir/a.mgt"] = imaging::cleanSamDisk().bytes();
  io.files["dir/c.mgt"] = imaging::cleanSamDisk().bytes();
  // A walk entry holds a path and, where the walk already knows that it cannot be read, the
  // reason. b.gone has neither a reason nor a file in io.files, so its failure shows up only on
  // reading.
  io.walks["dir"] = {{"dir/a.mgt", std::nullopt},
                     {"dir/b.fifo", "not a regular file (a FIFO)"},
                     {"dir/b.gone", std::nullopt},
                     {"dir/c.mgt", std::nullopt}};
  // dir/a.mgt is found by the walk and named again as an argument; it is listed both times, not
  // merged.
  EXPECT_EQ(run(io, {"ls", "--json", "dir", "dir/a.mgt"}), 1);
  EXPECT_EQ(io.errors,
            "samdsk: dir/b.fifo: not a regular file (a FIFO)\n"
            "samdsk: dir/b.gone: No such file or directory\n");
  // The two failed entries also have a line of JSON with their path, which is what makes their
  // place in the order visible here.
  std::vector<std::string> paths;
  std::istringstream lines(io.output);
  for (std::string line; std::getline(lines, line);)
    paths.push_back(nlohmann::json::parse(line)["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"dir/a.mgt", "dir/b.fifo", "dir/b.gone", "dir/c.mgt",
                                             "dir/a.mgt"}));
}

// convert writes the disk in MGT order whatever it came in, and never
// leaves anything behind it should not: nothing over an existing file,
// nothing when the write fails, and no silence about a disk that was not
// whole.
TEST(CommandLine, ConvertWritesTheRawImageOnlyWhereNothingIs) {
  const std::string mgt = imaging::cleanSamDisk().bytes();
  FakeCommandIo io;
  io.files["disk.edsk.gz"] = imaging::gzipBytes(imaging::toEdsk(mgt));
  EXPECT_EQ(run(io, {"convert", "disk.edsk.gz", "out.mgt"}), 0);
  EXPECT_EQ(io.files["out.mgt"], mgt);
  EXPECT_EQ(io.errors, "");

  // The source is no longer a disk image, yet the error is about out.mgt: an existing OUT is
  // refused before the image is decoded.
  io.files["disk.edsk.gz"] = "changed";
  EXPECT_EQ(run(io, {"convert", "disk.edsk.gz", "out.mgt"}), 1);
  EXPECT_EQ(io.errors, "samdsk: out.mgt: already exists (it is never overwritten)\n");
  EXPECT_EQ(io.files["out.mgt"], mgt);

  io.errors.clear();
  io.files["two.zip"] = imaging::zipArchive({{"A.MGT", mgt}, {"sub/B.SAD", imaging::toSad(mgt)}});
  EXPECT_EQ(run(io, {"convert", "two.zip", "two.mgt"}), 1);
  EXPECT_EQ(io.errors,
            "samdsk: two.zip: holds 2 disk images: name one as ls lists it, ARCHIVE:MEMBER\n"
            "samdsk: two.zip:   two.zip:A.MGT\nsamdsk: two.zip:   two.zip:sub/B.SAD\n");
  // count() and not [], which would add an empty entry for the name it asks about.
  EXPECT_EQ(io.files.count("two.mgt"), 0u);

  io.errors.clear();
  io.files["disk.sad"] = imaging::toSad(mgt);
  // From here on writing a file fails; the last check is that no partial full.mgt stays behind.
  io.fileWriteFailure = "No space left on device";
  EXPECT_EQ(run(io, {"convert", "disk.sad", "full.mgt"}), 1);
  EXPECT_EQ(io.errors, "samdsk: full.mgt: No space left on device\n");
  EXPECT_EQ(io.files.count("full.mgt"), 0u);
}

TEST(CommandLine, ConvertFillsMissingSectorsWithZerosAndSaysSo) {
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  const std::string mgt = disk.bytes();
  imaging::EdskOptions holes;
  holes.missing = {{4, 2}, {5, 1}};
  holes.crcErrors = {{4, 3}};
  FakeCommandIo io;
  io.files["holes.dsk"] = imaging::toEdsk(mgt, holes);
  // The file is written although the status is 1: what the format could not keep is reported as a
  // loss.
  EXPECT_EQ(run(io, {"convert", "holes.dsk", "holes.mgt.gz"}), 1);
  EXPECT_EQ(io.errors,
            "samdsk: holes.dsk: 2 sectors missing (written as zeros), 1 sector with CRC errors "
            "(written as stored): mgt cannot keep them, edsk can\n");
  std::string expected = mgt;
  // Side 0 tracks: MGT order puts track T's sector S at (T x 20 + S - 1) x 512.
  for (std::size_t at : {(4 * 20 + 1) * 512, (5 * 20 + 0) * 512}) {
    // Track 4 sector 2 starts at 81 x 512 = 41,472 and track 5 sector 1 at 100 x 512 = 51,200. The
    // sector with a CRC error is not touched here, since it is written as stored.
    expected.replace(at, 512, std::string(512, '\0'));
  }
  // The output is gzipped: read it back through the library.
  ASSERT_EQ(run(io, {"ls", "--json", "holes.mgt.gz"}), 0);
  const nlohmann::json listed = nlohmann::json::parse(io.output);
  EXPECT_EQ(listed["format"], "mgt");
  EXPECT_EQ(listed["containers"], nlohmann::json::array({"gzip"}));
  io.files["plain.mgt"] = expected;
  io.output.clear();
  ASSERT_EQ(run(io, {"ls", "--json", "plain.mgt"}), 0);
  nlohmann::json plain = nlohmann::json::parse(io.output);
  // Path and containers are the two expected differences; with them made equal, every other field
  // must match, the digests of the bodies included.
  plain["path"] = listed["path"];
  plain["containers"] = listed["containers"];
  EXPECT_EQ(listed, plain);
}

// The format is --format's, else the one OUT's ending names, whatever the
// image came in.
TEST(CommandLine, ConvertWritesTheFormatNamedOrTheOneOutsEndingNames) {
  const std::string mgt = imaging::cleanSamDisk().bytes();
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    disk::Format format;
    std::vector<disk::Container> containers;
  };
  // The ending is read without regard to case, --format wins over it, and the option may also
  // stand between the image and OUT. A .dsk ending means raw MGT, while --format dsk asks for the
  // DSK container.
  const std::vector<Case> cases = {
      {{"convert", "disk.sad", "out.img"}, "out.img", disk::Format::kImg, {}},
      {{"convert", "disk.sad", "OUT.EDSK.GZ"},
       "OUT.EDSK.GZ",
       disk::Format::kEdsk,
       {disk::Container::kGzip}},
      // .dsk is raw MGT, as nearly every real one.
      {{"convert", "disk.sad", "out.dsk"}, "out.dsk", disk::Format::kMgt, {}},
      {{"convert", "--format", "sad.gz", "disk.sad", "out.bin"},
       "out.bin",
       disk::Format::kSad,
       {disk::Container::kGzip}},
      {{"convert", "--format", "dsk", "disk.sad", "plain.dsk"},
       "plain.dsk",
       disk::Format::kDsk,
       {}},
      {{"convert", "disk.sad", "--format=mgt", "out.img"}, "out.img", disk::Format::kMgt, {}},
  };
  for (const Case& c : cases) {
    FakeCommandIo io;
    io.files["disk.sad"] = imaging::toSad(mgt);
    ASSERT_EQ(run(io, c.arguments), 0) << c.out << io.errors;
    EXPECT_EQ(io.errors, "");
    // Only the bytes are handed over, no name, so the format found is the one really written. If
    // they do not decode, std::get throws and the test fails.
    const disk::DecodeOutcome written = disk::decodeOneImage(io.files.at(c.out));
    const auto& image = std::get<disk::DecodedImage>(written);
    EXPECT_EQ(image.format, c.format) << c.out;
    EXPECT_EQ(image.place.containers, c.containers) << c.out;
    EXPECT_EQ(image.disk.mgtBytes(), mgt) << c.out;
  }
}

TEST(CommandLine, ConvertToStandardOutputNeedsAFormatAndRefusesATerminal) {
  const std::string mgt = imaging::cleanSamDisk().bytes();
  FakeCommandIo io;
  io.files["disk.mgt"] = mgt;
  EXPECT_EQ(run(io, {"convert", "--format", "img", "disk.mgt", "-"}), 0);
  EXPECT_EQ(io.output, imaging::toImgOrder(mgt));
  // As OUT, - is standard output and must not become a file of that name.
  EXPECT_EQ(io.files.count("-"), 0u);
  io.output.clear();
  io.terminal = true;
  EXPECT_EQ(run(io, {"convert", "--format", "img", "disk.mgt", "-"}), 1);
  EXPECT_EQ(io.errors, "samdsk: standard output is a terminal: redirect it to a file or a pipe\n");
  EXPECT_EQ(io.output, "");
}

// A format that cannot be told is a usage error, and nothing is read or
// written.
TEST(CommandLine, ConvertWithoutAFormatItCanTellIsAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const std::string hint = "Try 'samdsk convert --help'.\n";
  const std::vector<Case> cases = {
      {{"convert", "disk.mgt", "out.bin"},
       "samdsk: out.bin: its ending names no format (.mgt, .dsk, .img, .sad, .edsk, each also "
       "with .gz): give --format\n"},
      {{"convert", "disk.mgt", "out.dsk.zip"},
       "samdsk: out.dsk.zip: its ending names no format (.mgt, .dsk, .img, .sad, .edsk, each also "
       "with .gz): give --format\n"},
      {{"convert", "disk.mgt", "-"},
       "samdsk: standard output needs --format (mgt, img, sad, edsk or dsk, each also with .gz)\n"},
      {{"convert", "--format", "zip", "disk.mgt", "out.mgt"},
       "samdsk: --format: no format 'zip' (mgt, img, sad, edsk or dsk, each also with .gz)\n"},
      {{"convert", "--format", "", "disk.mgt", "out.mgt"},
       "samdsk: --format: no format '' (mgt, img, sad, edsk or dsk, each also with .gz)\n"},
  };
  for (const Case& c : cases) {
    FakeCommandIo io;
    io.files["disk.mgt"] = imaging::cleanSamDisk().bytes();
    EXPECT_EQ(run(io, c.arguments), 2) << c.errors;
    EXPECT_EQ(io.errors, c.errors + hint);
    // disk.mgt alone is still there: nothing was written under another name.
    EXPECT_EQ(io.files.size(), 1u);
  }
}

// EDSK holds sectors missing, short and with CRC errors as they are: EDSK
// to EDSK loses nothing and says nothing. DSK keeps all but short sectors,
// and says what it did not keep.
TEST(CommandLine, ConvertToEdskKeepsEverySectorAsItWas) {
  imaging::EdskOptions holes;
  holes.missing = {{4, 2}, {5, 1}};
  holes.crcErrors = {{4, 3}};
  // Track 133 is track 5 of side 1, whose tracks count from 128.
  holes.shortSectors = {{133, 4}};
  FakeCommandIo io;
  io.files["holes.dsk"] = imaging::toEdsk(imaging::cleanSamDisk().bytes(), holes);
  // Missing and CRC-marked sectors made the conversion to mgt return 1; here the status is 0, as
  // nothing is lost.
  EXPECT_EQ(run(io, {"convert", "holes.dsk", "copy.edsk"}), 0);
  EXPECT_EQ(io.errors, "");
  ASSERT_EQ(run(io, {"check", "--json", "holes.dsk", "copy.edsk"}), 1);
  std::istringstream lines(io.output);
  std::string originalLine, copyLine;
  std::getline(lines, originalLine);
  std::getline(lines, copyLine);
  nlohmann::json originalJson = nlohmann::json::parse(originalLine);
  nlohmann::json copyJson = nlohmann::json::parse(copyLine);
  // Makes sure that the holes do fall inside a file, GAME; with no problems on either side the
  // comparison below would show little.
  ASSERT_FALSE(originalJson["files"][1]["problems"].empty());
  copyJson["path"] = originalJson["path"];
  EXPECT_EQ(copyJson, originalJson);

  const disk::DecodeOutcome original = disk::decodeOneImage(io.files["holes.dsk"]);
  const disk::DecodeOutcome copied = disk::decodeOneImage(io.files["copy.edsk"]);
  const disk::DiskImage& was = std::get<disk::DecodedImage>(original).disk;
  const disk::DiskImage& is = std::get<disk::DecodedImage>(copied).disk;
  // The JSON need not mention a sector that no file uses, so each sector of the disk is compared
  // as well, its state and its bytes.
  for (int index = 0; index < layout::kSectorCount; ++index) {
    const layout::SectorAddress a = layout::addressOfMgtIndex(index);
    EXPECT_EQ(is.sector(a).state, was.sector(a).state) << a.track << "," << a.sector;
    EXPECT_EQ(is.sector(a).bytes, was.sector(a).bytes) << a.track << "," << a.sector;
  }

  // DSK keeps missing and CRC-marked sectors, so of the four damaged ones only the short one is
  // reported, and it alone makes the status 1.
  EXPECT_EQ(run(io, {"convert", "--format", "dsk", "holes.dsk", "plain.dsk"}), 1);
  EXPECT_EQ(io.errors,
            "samdsk: holes.dsk: 1 sector short (the rest written as zeros): dsk cannot keep them, "
            "edsk can\n");
}

namespace samdsk::commands {
namespace {

TEST(CommandLine, LsWithPathsStartsEachRowWithItsImageAsGrepDoes) {
  FakeCommandIo io;
  io.files["games/a.mgt"] = imaging::cleanSamDisk().bytes();
  ASSERT_EQ(run(io, {"ls", "-p", "games/a.mgt"}), 0);
  std::istringstream lines(io.output);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "games/a.mgt: mgt, SAMDOS, 4 files, 76 slots and 766 KB free");
  int rows = 0;
  // rfind with position 0 returns 0 only for a line that starts with the path, without searching
  // further along it.
  for (; std::getline(lines, line); ++rows) EXPECT_EQ(line.rfind("games/a.mgt:", 0), 0u) << line;
  EXPECT_EQ(rows, 5);  // the column heading and the four files
  EXPECT_NE(io.output.find("games/a.mgt:   2  GAME "), std::string::npos) << io.output;
}

TEST(CommandLine, AFolderOfFoldersWithoutRecursionSaysHowToReachItsImages) {
  FakeCommandIo io;
  io.files["big/sub/a.mgt"] = imaging::cleanSamDisk().bytes();
  io.files["big/README"] = "The disks are in sub.\n";  // passed over: still no image
  io.walks["big"] = {{"big/README", std::nullopt}};
  io.walks["big/sub"] = {{"big/sub/a.mgt", std::nullopt}};
  EXPECT_EQ(run(io, {"check", "big"}), 1);
  // README brings no error of its own; the folder as a whole fails because nothing in it is an
  // image, and sub is not read without -r.
  EXPECT_EQ(io.errors, "samdsk: big: no images in it; -r reads its subfolders\n");
  EXPECT_EQ(io.output, "");
}

}  // namespace
}  // namespace samdsk::commands

namespace samdsk::commands {
namespace {

TEST(CommandLine, ConvertNamesItsImageAsEveryCommandDoesAndRefusesAFolderAsOut) {
  const std::string disk = imaging::cleanSamDisk().bytes();
  FakeCommandIo io;
  io.files["two.zip"] = imaging::zipArchive({{"A.MGT", disk}, {"B.MGT", disk}});
  // An empty walk is enough to make the fake treat the name as a folder.
  io.walks["folder"] = {};
  EXPECT_EQ(run(io, {"convert", "two.zip:B.MGT", "b.img"}), 0) << io.errors;
  // 160 tracks (80 on each of two sides) x 10 sectors x 512 bytes.
  EXPECT_EQ(io.files["b.img"].size(), 819'200u);
  EXPECT_EQ(run(io, {"convert", "two.zip:C.MGT", "c.img"}), 1);
  EXPECT_EQ(io.errors, "samdsk: two.zip:C.MGT: no such member in two.zip\n");
  io.errors.clear();
  // The name folder has no ending that tells a format, yet the refusal is about the folder and the
  // status is 1, not 2: the folder test comes first.
  EXPECT_EQ(run(io, {"convert", "two.zip:A.MGT", "folder"}), 1);
  EXPECT_EQ(io.errors, "samdsk: folder: is a folder\n");
  io.errors.clear();
  // As the image, - is read from standard input; a raw disk comes out byte for byte.
  io.input = disk;
  EXPECT_EQ(run(io, {"convert", "-", "in.mgt"}), 0) << io.errors;
  EXPECT_EQ(io.files["in.mgt"], disk);
}

}  // namespace
}  // namespace samdsk::commands

// The refusals every command shares are the dispatcher's, worded once: a
// terminal for binary output, an OUT that exists or is a folder, standard
// input named twice. Nothing is read or written when one is refused.
TEST(CommandFrame, EachSharedRefusalHasOneWordingForEveryCommand) {
  struct Case {
    std::vector<std::string> arguments;
    bool terminal;
    int status;
    std::string errors;
  };
  // No newline at the end, because cat adds its -f hint before it.
  const std::string terminal =
      "samdsk: standard output is a terminal: redirect it to a file or a pipe";
  const std::string exists = "samdsk: taken.mgt: already exists (it is never overwritten)\n";
  const std::string folder = "samdsk: folder: is a folder\n";
  // screen words an existing OUT differently, since --force lets it replace a file; against a
  // folder --force does not help. Naming standard input twice is a usage error, status 2, where
  // the other refusals give 1.
  const std::vector<Case> cases = {
      {{"cat", "d.mgt", "GAME"}, true, 1, terminal + ", or give -f\n"},
      {{"basic", "--tokenise", "p.txt"}, true, 1, terminal + "\n"},
      {{"screen", "d.mgt", "GAME"}, true, 1, terminal + "\n"},
      {{"convert", "--format", "mgt", "d.mgt", "-"}, true, 1, terminal + "\n"},
      {{"new", "--format", "mgt", "-"}, true, 1, terminal + "\n"},
      {{"put", "d.mgt", "p.txt", "-o", "-"}, true, 1, terminal + "\n"},
      {{"rm", "d.mgt", "GAME", "-o", "-"}, true, 1, terminal + "\n"},
      {{"convert", "d.mgt", "taken.mgt"}, false, 1, exists},
      {{"new", "taken.mgt"}, false, 1, exists},
      {{"put", "d.mgt", "p.txt", "-o", "taken.mgt"}, false, 1, exists},
      {{"rm", "d.mgt", "GAME", "-o", "taken.mgt"}, false, 1, exists},
      {{"screen", "d.mgt", "GAME", "-o", "taken.mgt"},
       false,
       1,
       "samdsk: taken.mgt: already exists (--force replaces it)\n"},
      {{"convert", "--format", "mgt", "d.mgt", "folder"}, false, 1, folder},
      {{"new", "--format", "mgt", "folder"}, false, 1, folder},
      {{"rm", "d.mgt", "GAME", "-o", "folder"}, false, 1, folder},
      {{"screen", "d.mgt", "GAME", "-o", "folder", "--force"}, false, 1, folder},
      {{"ls", "-", "d.mgt", "-"},
       false,
       2,
       "samdsk: -: standard input is named twice, and can be read only once\n"
       "Try 'samdsk ls --help'.\n"},
      {{"check", "-", "-"},
       false,
       2,
       "samdsk: -: standard input is named twice, and can be read only once\n"
       "Try 'samdsk check --help'.\n"},
  };
  const std::string disk = imaging::cleanSamDisk().bytes();
  for (const Case& c : cases) {
    FakeCommandIo io;
    io.files["d.mgt"] = disk;
    io.files["p.txt"] = "10 CLS\n";
    // Contents that are no disk image: a write over taken.mgt would show in the comparison after
    // the run.
    io.files["taken.mgt"] = "mine";
    io.walks["folder"] = {};
    io.terminal = c.terminal;
    EXPECT_EQ(run(io, c.arguments), c.status) << c.arguments.front();
    EXPECT_EQ(io.errors, c.errors) << c.arguments.front();
    EXPECT_EQ(io.output, "") << c.arguments.front();
    // put and rm change a disk, so the source is compared too: a refused -o must not end in a
    // change made in place.
    EXPECT_EQ(io.files["d.mgt"], disk) << c.arguments.front();
    EXPECT_EQ(io.files["taken.mgt"], "mine") << c.arguments.front();
  }
}

}  // namespace
}  // namespace samdsk::commands
