// End-to-end runs of the command line: the real executable on fixture files
// of every format, in a pipe, as a script would run it.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fixture_disks.hpp"
#include "image_containers.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using imaging::gzipBytes;
using imaging::toEdsk;
using imaging::toSad;
using imaging::zipArchive;
using testing::ProcessResult;
using testing::TemporaryDirectory;

// The command may be several words, so the arguments go after all of them. It runs in the
// temporary directory, which is why the tests name files without a path and expect them so in the
// output.
ProcessResult samdskWith(const std::vector<std::string>& arguments, const TemporaryDirectory& dir) {
  std::vector<std::string> command = testing::samdskCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::runProcess(command, "", dir.path());
}

// The same command through a shell, with `redirect` after it.
ProcessResult shellWith(const std::string& script, const std::vector<std::string>& arguments,
                        const TemporaryDirectory& dir) {
  // After the script, bash takes the next word as $0. The second "bash" fills that place, so "$@"
  // in the script is exactly the command and its arguments, with no quoting to get wrong.
  std::vector<std::string> command = {"bash", "-c", script, "bash"};
  for (const std::string& word : testing::samdskCommand()) command.push_back(word);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::runProcess(command, "", dir.path());
}

// Expects one document on each line. A line that is not JSON, an empty one included, makes the
// parser throw and so fails the test.
std::vector<nlohmann::json> jsonLines(const std::string& output) {
  std::vector<nlohmann::json> documents;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    documents.push_back(nlohmann::json::parse(line));
  return documents;
}

// An image file and what ls --json has to say of it. The containers run from the outermost
// inwards: a gzipped image inside a zip is "zip", "gzip".
struct Form {
  std::string file;
  std::string bytes;
  std::string format;
  std::vector<std::string> containers;
};

// Every entry holds the same disk, so that their listings can be compared with each other. The
// order counts: other tests take the first entry as the reference and the one at index 3 as the
// skewed EDSK.
std::vector<Form> everyForm() {
  imaging::ImageBuilder builder = imaging::cleanSamDisk();
  // The label also changes the DOS that is reported: with it ls says bdos, while the clean disk
  // without it is listed as SAMDOS.
  builder.setBdosLabel("EVERY FORM");
  const std::string mgt = builder.bytes();
  imaging::EdskOptions skewed;
  // The sectors of a track are stored out of number order, so a reader that went by position
  // instead of by sector number would mix up the data.
  skewed.sectorOrder = {10, 8, 6, 4, 2, 9, 7, 5, 3, 1};
  imaging::EdskOptions plain;
  plain.plain = true;
  return {
      {"disk.mgt", mgt, "mgt", {}},
      {"disk.img", imaging::toImgOrder(mgt), "img", {}},
      {"disk.sad", toSad(mgt), "sad", {}},
      {"disk-edsk.dsk", toEdsk(mgt, skewed), "edsk", {}},
      {"disk-plain.dsk", toEdsk(mgt, plain), "dsk", {}},
      {"disk.mgt.gz", gzipBytes(mgt, "disk.mgt"), "mgt", {"gzip"}},
      {"disk.img.gz", gzipBytes(imaging::toImgOrder(mgt)), "img", {"gzip"}},
      {"disk.zip", zipArchive({{"DISK.MGT", mgt}}), "mgt", {"zip"}},
      {"disk-edsk.zip",
       zipArchive({{"disk.dsk.gz", gzipBytes(toEdsk(mgt, skewed))}}),
       "edsk",
       {"zip", "gzip"}},
      {"disk-nested.zip",
       zipArchive({{"inner.zip", zipArchive({{"disk.sad", toSad(mgt)}})}}),
       "sad",
       {"zip", "zip"}},
  };
}

TEST(CommandRuns, EveryFormatInEveryContainerListsTheSameFilesAndFields) {
  TemporaryDirectory dir;
  std::vector<std::string> arguments = {"ls", "--json"};
  const std::vector<Form> forms = everyForm();
  for (const Form& form : forms) {
    dir.write(form.file, form.bytes);
    arguments.push_back(form.file);
  }
  const ProcessResult run = samdskWith(arguments, dir);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::vector<nlohmann::json> documents = jsonLines(run.output);
  ASSERT_EQ(documents.size(), forms.size());
  const nlohmann::json& reference = documents[0];
  ASSERT_EQ(reference["files"].size(), 4u);
  // The disk's digest is the one of its bytes in MGT order, whatever holds them.
  const ProcessResult sum = testing::runProcess({"sha256sum", "disk.mgt"}, "", dir.path());
  ASSERT_EQ(sum.exitStatus, 0) << sum.errors;
  const std::string diskSha256 = sum.output.substr(0, 64);
  for (std::size_t k = 0; k < forms.size(); ++k) {
    SCOPED_TRACE(forms[k].file);
    EXPECT_EQ(documents[k]["disk_sha256"], diskSha256);
    // 20 of the 1,560 data sectors used: 1,540 free, 785,400 bytes, 766 KB.
    EXPECT_EQ(documents[k]["free_slots"], 76);
    EXPECT_EQ(documents[k]["free_sectors"], 1540);
    EXPECT_EQ(documents[k]["free_kb"], 766);
    EXPECT_EQ(documents[k]["bootable"], false);
    EXPECT_EQ(documents[k]["path"], forms[k].file);
    EXPECT_EQ(documents[k]["format"], forms[k].format);
    EXPECT_EQ(documents[k]["containers"], nlohmann::json(forms[k].containers));
    EXPECT_EQ(documents[k]["dos"], "bdos");
    EXPECT_EQ(documents[k]["label"], "EVERY FORM");
    EXPECT_EQ(documents[k]["files"], reference["files"]);
    EXPECT_EQ(documents[k]["problems"], nlohmann::json::array());
  }
  // The digest of GAME's body, 1,200 bytes "c", as sha256sum gives it.
  EXPECT_EQ(reference["files"][1]["sha256"],
            "dabc3f7a4b2f59f7f3b9fbf9df69c9a75577dc68b54e1385c6ee7f909361828c");
}

// One run each for the clean forms and for the problem disks, so that the
// test stays quick under valgrind too.
TEST(CommandRuns, CheckFindsEveryProblemCodeAndIsSilentOnCleanDisks) {
  TemporaryDirectory dir;
  std::vector<std::string> clean = {"check"};
  // The clean images are checked in one run, and both the status and the empty output speak for
  // all of them; a failure prints the output, which names the image.
  for (const Form& form : everyForm()) {
    dir.write(form.file, form.bytes);
    clean.push_back(form.file);
  }
  const ProcessResult cleanRun = samdskWith(clean, dir);
  EXPECT_EQ(cleanRun.exitStatus, 0) << cleanRun.output;
  EXPECT_EQ(cleanRun.output, "");

  std::vector<std::string> check = {"check"};
  std::vector<std::string> ls = {"ls"};
  for (const imaging::ProblemDisk& disk : imaging::problemDisks()) {
    dir.write(disk.name, gzipBytes(disk.bytes));
    check.push_back(disk.name);
    ls.push_back(disk.name);
  }
  const ProcessResult checked = samdskWith(check, dir);
  EXPECT_EQ(checked.exitStatus, 1);
  const ProcessResult listed = samdskWith(ls, dir);
  // The same damaged disks give status 1 from check but 0 from ls, for which damage is a mark in
  // the listing and not a failure.
  EXPECT_EQ(listed.exitStatus, 0);
  for (const imaging::ProblemDisk& disk : imaging::problemDisks()) {
    SCOPED_TRACE(disk.name);
    const bool damage = disk.severity == "damage";
    // Slot 0 stands for a problem that belongs to no slot, so only the disk's name is expected
    // before it.
    const std::string where =
        disk.slot == 0 ? disk.name + ": " : disk.name + ": slot " + std::to_string(disk.slot);
    std::string lines;  // this disk's problems, a line each
    std::istringstream all(checked.output);
    // The run covers all the problem disks, so the lines are picked by the name they begin with;
    // rfind from position 0 matches at the start of the line only.
    for (std::string line; std::getline(all, line);) {
      if (line.rfind(disk.name + ": ", 0) == 0) lines += line + "\n";
    }
    EXPECT_NE(lines.find(where), std::string::npos) << checked.output;
    // Damage has its code straight after a colon, while a warning has the word "warning" in
    // between. The surrounding colons keep a code from matching inside a longer one.
    EXPECT_NE(lines.find((damage ? ": " : ": warning: ") + disk.code + ": "), std::string::npos)
        << lines;
    // ls marks a file with damage; a warning leaves it unmarked.
    if (disk.slot != 0) {
      const std::size_t from = listed.output.find(disk.name + ": ");
      ASSERT_NE(from, std::string::npos);
      // A blank line ends each listing but the last. For the last one find gives npos, and npos
      // less the start is still more than what is left, so substr takes everything to the end.
      const std::string listing =
          listed.output.substr(from, listed.output.find("\n\n", from) - from);
      // Slot numbers are set to the right in four columns: slot 7 is three blanks and "7 ! ", slot
      // 12 two blanks and "12 ! ". The newline ties the match to the start of a line.
      const std::string marked =
          "\n" + std::string(disk.slot < 10 ? "   " : "  ") + std::to_string(disk.slot) + " ! ";
      // Compares two truths, so it fails both when damage goes unmarked and when a warning gets a
      // mark.
      EXPECT_EQ(listing.find(marked) != std::string::npos, damage) << listing;
    }
  }
}

TEST(CommandRuns, BadInputIsReportedAndTheRunGoesOn) {
  TemporaryDirectory dir;
  const std::string mgt = imaging::cleanSamDisk().bytes();
  const std::string gz = gzipBytes(mgt);
  std::string absurd = toEdsk(mgt);
  for (std::size_t k = 0x30; k < 0x100; ++k) absurd[k] = '\xff';
  dir.write("empty.mgt", "");
  dir.write("cut.mgt.gz", gz.substr(0, gz.size() - 100));
  dir.write("huge.gz", gzipBytes(std::string(20 * 1024 * 1024, '\0')));
  dir.write("notes.zip", zipArchive({{"notes.txt", "no disk here"}}));
  dir.write("absurd.dsk", absurd);
  // An empty folder holds no image, and says nothing.
  std::filesystem::create_directory(dir.path() / "folder");
  dir.write("clean.mgt", mgt);
  const ProcessResult run = samdskWith({"ls", "empty.mgt", "cut.mgt.gz", "huge.gz", "notes.zip",
                                        "absurd.dsk", "folder", "gone.mgt", "clean.mgt"},
                                       dir);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "samdsk: empty.mgt: not a SAM disk image\n"
            "samdsk: cut.mgt.gz: truncated gzip data\n"
            "samdsk: huge.gz: gzip data inflates past 16 MiB: too large for a disk image\n"
            "samdsk: notes.zip: no SAM disk image in the zip\n"
            "samdsk: absurd.dsk: not a SAM disk image (a disk of 127 cylinders and 127 sides)\n"
            "samdsk: gone.mgt: No such file or directory\n");
  EXPECT_EQ(run.output.rfind("clean.mgt: mgt, SAMDOS, 4 files, 76 slots and 766 KB free\n", 0), 0u)
      << run.output;
}

// A dump cut short after 85 sectors, through track 4 sector 5: PROGRAM and
// GAME are whole, PICTURE (from 4/6) and SECRET (5/10) lie past the end. No
// sector past it is free, since none could be written: only side 1 of
// cylinders 0-3 is, 40 sectors of 510 bytes, 19 KB.
TEST(CommandRuns, ADumpCutShortListsWhatItHolds) {
  TemporaryDirectory dir;
  dir.write("short.mgt", imaging::cleanSamDisk().truncate(85 * 512).bytes());
  const ProcessResult listed = samdskWith({"ls", "short.mgt"}, dir);
  EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
  EXPECT_EQ(
      listed.output,
      "short.mgt: mgt, SAMDOS, 4 files, 76 slots and 19 KB free\n"
      "SLOT   NAME     TYPE              FL  SECT  LENGTH  START  RUN      DATE\n"
      "   1   PROGRAM  BASIC                    2     528  23765  line 10  2004-09-07 12:02\n"
      "   2   GAME     CODE                     3    1200  32768  32768    1999-12-31 23:59\n"
      "   3 ! PICTURE  SCREEN$ (mode 1)        14    6953  32768\n"
      "   4 ! SECRET   CODE              hp     1      10  32768           2001-03-24 17:45\n");
  const ProcessResult checked = samdskWith({"check", "short.mgt"}, dir);
  EXPECT_EQ(checked.exitStatus, 1);
  EXPECT_EQ(checked.output,
            "short.mgt: warning: image-short: the image holds 85 of the disk's 1600 sectors: "
            "1515 sectors past its end are missing\n"
            "short.mgt: slot 3 PICTURE: sector-missing: track 4 sector 6 is missing from the "
            "image\n"
            "short.mgt: slot 4 SECRET: sector-missing: track 5 sector 10 is missing from the "
            "image\n");
  const ProcessResult game = samdskWith({"cat", "short.mgt", "GAME"}, dir);
  EXPECT_EQ(game.exitStatus, 0) << game.errors;
  EXPECT_EQ(game.output, std::string(1200, 'c'));

  // Changed in place, it stays as short as it was: its missing sectors are
  // not turned into zeros that would read as the files' data.
  const ProcessResult erased = samdskWith({"rm", "short.mgt", "GAME"}, dir);
  EXPECT_EQ(erased.exitStatus, 0) << erased.errors;
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "short.mgt"), 85U * 512U);
  const ProcessResult again = samdskWith({"check", "short.mgt"}, dir);
  EXPECT_EQ(again.output, checked.output);
}

TEST(CommandRuns, OutputThatCannotBeWrittenIsStatus74AndAGoneReaderIsSigpipe) {
  TemporaryDirectory dir;
  dir.write("clean.mgt", imaging::cleanSamDisk().bytes());
  // The device /dev/full refuses every write with "no space left", which gives a full disk without
  // filling one. Status 74 is EX_IOERR of sysexits.h.
  const ProcessResult full = shellWith("\"$@\" > /dev/full", {"ls", "clean.mgt"}, dir);
  EXPECT_EQ(full.exitStatus, 74);
  EXPECT_EQ(full.errors, "samdsk: cannot write the output: No space left on device\n");

  std::vector<std::string> many = {"ls", "--json"};
  // The output has to outgrow the pipe's buffer. A single listing could be written whole before
  // head is gone, and the command would never notice.
  for (int k = 0; k < 200; ++k) many.push_back("clean.mgt");
  // PIPESTATUS[0] is the status of the command itself; the pipeline's own status would be that of
  // head.
  const ProcessResult gone =
      shellWith("\"$@\" | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}", many, dir);
  // 141 is 128 + 13, the way the shell reports a process ended by SIGPIPE, which is signal 13.
  EXPECT_EQ(gone.exitStatus, 141);
  EXPECT_EQ(gone.errors, "");

  // Started with SIGPIPE ignored, a gone reader is a write that failed.
  const ProcessResult ignored =
      shellWith("trap '' PIPE; \"$@\" | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}", many, dir);
  // A signal that the shell ignores stays ignored in the programs it starts. The write then
  // returns an error instead of ending the process, and is reported like the full device above.
  EXPECT_EQ(ignored.exitStatus, 74);
  EXPECT_EQ(ignored.errors, "samdsk: cannot write the output: Broken pipe\n");
}

// Every form converted, bare and gzipped, lists as the same disk: every
// field but where it came from.
TEST(CommandRuns, ConvertRoundTripsEveryFormToTheSameDisk) {
  TemporaryDirectory dir;
  std::vector<std::string> listed = {"ls", "--json"};
  for (const Form& form : everyForm()) {
    dir.write(form.file, form.bytes);
    listed.push_back(form.file);
    for (const std::string& out : {form.file + ".out.mgt", form.file + ".out.mgt.gz"}) {
      const ProcessResult convert = samdskWith({"convert", form.file, out}, dir);
      // Asserted, as one missing conversion would shift the groups of three that the comparisons
      // below count on.
      ASSERT_EQ(convert.exitStatus, 0) << form.file << convert.errors;
      EXPECT_EQ(convert.output + convert.errors, "");
      listed.push_back(out);
    }
    // The bare result must be the built image byte for byte, whatever sector order or container
    // the source had.
    EXPECT_EQ(testing::readFile(dir.path() / (form.file + ".out.mgt")),
              imaging::cleanSamDisk().setBdosLabel("EVERY FORM").bytes());
  }
  // Each form, then its two conversions.
  std::vector<nlohmann::json> documents = jsonLines(samdskWith(listed, dir).output);
  // The first two words of the list are "ls" and "--json", so document k belongs to listed[k + 2].
  ASSERT_EQ(documents.size(), listed.size() - 2);
  for (std::size_t k = 0; k < documents.size(); k += 3) {
    EXPECT_EQ(documents[k + 1]["format"], "mgt");
    EXPECT_EQ(documents[k + 2]["containers"], nlohmann::json::array({"gzip"}));
    // These fields are taken out of all three documents, so that comparing them whole covers every
    // other field, also one that is added to the output later.
    for (std::size_t j = k; j < k + 3; ++j) {
      for (const char* field : {"path", "format", "containers"}) documents[j].erase(field);
    }
    EXPECT_EQ(documents[k], documents[k + 1]) << listed[k + 2];
    EXPECT_EQ(documents[k], documents[k + 2]) << listed[k + 2];
  }
}

// A disk whose first file fits in one sector, with no header copy in its
// first record, as a real disk of four tunes holds: nothing of the first
// file tells MGT from IMG. What convert writes of it, in every format and
// container, lists as the same files.
TEST(CommandRuns, ConvertOfADiskWhoseFirstFileTellsNoOrderReadsBackAsTheSameFiles) {
  TemporaryDirectory dir;
  dir.write("tunes.mgt", imaging::oneSectorFirstFileDisk().bytes());
  std::vector<std::string> listed = {"ls", "--json", "tunes.mgt"};
  for (const char* out : {"out.img", "out.img.gz", "out.sad", "out.dsk", "out.mgt.gz"}) {
    const ProcessResult convert = samdskWith({"convert", "tunes.mgt", out}, dir);
    ASSERT_EQ(convert.exitStatus, 0) << out << convert.errors;
    listed.push_back(out);
  }
  const ProcessResult ls = samdskWith(listed, dir);
  EXPECT_EQ(ls.exitStatus, 0) << ls.errors;
  std::vector<nlohmann::json> documents = jsonLines(ls.output);
  ASSERT_EQ(documents.size(), listed.size() - 2);
  EXPECT_EQ(documents[1]["format"], "img");
  EXPECT_EQ(documents[0]["files"].size(), 4u);
  for (std::size_t k = 1; k < documents.size(); ++k) {
    EXPECT_EQ(documents[k]["files"], documents[0]["files"]) << listed[k + 2];
  }
}

// Every format, by --format and by OUT's ending, lists as the disk it was
// made from: the same listing, its first line naming the new format.
TEST(CommandRuns, ConvertWritesEveryFormatByNameOrByEnding) {
  TemporaryDirectory dir;
  const Form source = everyForm()[3];  // a skewed EDSK
  dir.write(source.file, source.bytes);
  const ProcessResult original = samdskWith({"ls", source.file}, dir);
  ASSERT_EQ(original.exitStatus, 0) << original.errors;
  const std::string firstLineHead = source.file + ": edsk, ";
  ASSERT_EQ(original.output.rfind(firstLineHead, 0), 0u) << original.output;
  const std::string rest = original.output.substr(firstLineHead.size());
  struct Run {
    std::vector<std::string> arguments;
    std::string out;
    std::string format;  // as ls names it
  };
  std::vector<Run> runs;
  for (const std::string name : {"mgt", "img", "sad", "edsk", "dsk"}) {
    for (const bool gz : {false, true}) {
      const std::string named = name + (gz ? ".gz" : "");
      const std::string format = name + (gz ? " in gzip" : "");
      runs.push_back({{"convert", "--format", named, source.file, "as-" + named + ".out"},
                      "as-" + named + ".out",
                      format});
      if (name != "dsk") {
        // Plain DSK has no ending of its own: .dsk is raw MGT.
        const std::string ending = "." + name;
        const std::string out = "by-ending" + ending + (gz ? ".gz" : "");
        runs.push_back({{"convert", source.file, out}, out, format});
      }
    }
  }
  std::vector<std::string> ls = {"ls"};
  std::string expected;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.out);
    const ProcessResult convert = samdskWith(run.arguments, dir);
    ASSERT_EQ(convert.exitStatus, 0) << convert.errors;
    EXPECT_EQ(convert.output + convert.errors, "");
    ls.push_back(run.out);
    expected += (expected.empty() ? "" : "\n") + run.out + ": " + run.format + ", " + rest;
  }
  // Every result listed in one run, as the source lists but for its format.
  const ProcessResult listing = samdskWith(ls, dir);
  EXPECT_EQ(listing.exitStatus, 0) << listing.errors;
  EXPECT_EQ(listing.output, expected);
}

// A disk whose EDSK lacks sectors, holds one short and one with a CRC
// error, converted to EDSK and DSK, is listed and checked as the original
// is; the same disk as a raw image lacks what only EDSK can say.
TEST(CommandRuns, ConvertToEdskKeepsDamageAsItWas) {
  TemporaryDirectory dir;
  imaging::EdskOptions holes;
  holes.missing = {{4, 2}};
  holes.crcErrors = {{5, 1}};
  holes.shortSectors = {{1, 4}};
  dir.write("holes.dsk", toEdsk(imaging::cleanSamDisk().bytes(), holes));
  auto withoutPath = [](const std::string& text, const std::string& path) {
    std::string out = text;
    for (std::size_t at = out.find(path); at != std::string::npos; at = out.find(path, at))
      out.replace(at, path.size(), "IMAGE");
    return out;
  };
  auto afterFirstLine = [](const std::string& text) { return text.substr(text.find('\n')); };
  const ProcessResult check = samdskWith({"check", "holes.dsk"}, dir);
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_NE(check.output.find("sector-missing"), std::string::npos) << check.output;
  const ProcessResult listing = samdskWith({"ls", "holes.dsk"}, dir);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"convert", "holes.dsk", "copy.edsk.gz"},
        std::vector<std::string>{"convert", "--format", "edsk", "holes.dsk", "copy.edsk"}}) {
    const std::string& out = arguments.back();
    SCOPED_TRACE(out);
    const ProcessResult convert = samdskWith(arguments, dir);
    EXPECT_EQ(convert.exitStatus, 0);
    EXPECT_EQ(convert.errors, "");
    const ProcessResult copyCheck = samdskWith({"check", out}, dir);
    EXPECT_EQ(copyCheck.exitStatus, 1);
    EXPECT_EQ(withoutPath(copyCheck.output, out), withoutPath(check.output, "holes.dsk"));
    const ProcessResult copyListing = samdskWith({"ls", out}, dir);
    EXPECT_EQ(afterFirstLine(copyListing.output), afterFirstLine(listing.output));
  }
  const ProcessResult raw = samdskWith({"convert", "holes.dsk", "copy.mgt"}, dir);
  EXPECT_EQ(raw.exitStatus, 1);
  EXPECT_EQ(raw.errors,
            "samdsk: holes.dsk: 1 sector missing (written as zeros), 1 sector short (the rest "
            "written as zeros), 1 sector with CRC errors (written as stored): mgt cannot keep "
            "them, edsk can\n");
}

// A write that fails part way (the file size limit here, as a full disk
// would) leaves nothing behind, not even the temporary; nor does one into
// a folder that is not there.
TEST(CommandRuns, AConvertThatFailsLeavesNothing) {
  TemporaryDirectory dir;
  dir.write("disk.mgt", imaging::cleanSamDisk().bytes());
  // In bash the limit counts blocks of 1,024 bytes, so 100 is well below the 819,200 bytes of an
  // MGT image. Going past it sends SIGXFSZ, which would end the process; ignored, it lets the
  // write fail with an error instead. The limit and the ignored signal both carry over through
  // exec.
  const ProcessResult limited = shellWith("ulimit -f 100; trap '' XFSZ; exec \"$@\"",
                                          {"convert", "disk.mgt", "out.mgt"}, dir);
  EXPECT_EQ(limited.exitStatus, 1);
  EXPECT_EQ(limited.errors, "samdsk: out.mgt: File too large\n");
  const ProcessResult nowhere = samdskWith({"convert", "disk.mgt", "gone/out.mgt"}, dir);
  EXPECT_EQ(nowhere.exitStatus, 1);
  EXPECT_EQ(nowhere.errors, "samdsk: gone/out.mgt: No such file or directory\n");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename());
  // Looks at the whole directory, so a temporary file would be found whatever its name. With a
  // single entry expected, the unspecified order of the iterator does not matter.
  EXPECT_EQ(left, std::vector<std::string>{"disk.mgt"});
}

}  // namespace
}  // namespace samdsk

namespace samdsk {
namespace {

// The README's and the manual page's examples, run on the committed samples.
TEST(CommandRuns, TheExamplesOfTheSampleImagesHoldTrue) {
  const std::filesystem::path samples = testing::kSourceDir / "samples";
  std::vector<std::string> ls = testing::samdskCommand();
  ls.insert(ls.end(), {"ls", "games.edsk.gz"});
  const ProcessResult listing = testing::runProcess(ls, "", samples);
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_EQ(listing.output,
            testing::readFile(testing::kSourceDir / "tests/e2e/golden/games_ls.txt"));
  std::vector<std::string> check = testing::samdskCommand();
  check.insert(check.end(), {"check", "damaged.mgt.gz"});
  const ProcessResult damage = testing::runProcess(check, "", samples);
  EXPECT_EQ(damage.exitStatus, 1);
  EXPECT_EQ(damage.output,
            testing::readFile(testing::kSourceDir / "tests/e2e/golden/damaged_check.txt"));
}

}  // namespace
}  // namespace samdsk
