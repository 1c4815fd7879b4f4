// new, put and rm with the host faked: what they write, in which format,
// and every refusal leaving the image as it was.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>

#include "command_line_run.hpp"
#include "commands/command_line.hpp"
#include "common/hex.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk::commands {
namespace {

using nlohmann::json;
using testing::FakeCommandIo;
using testing::run;

// The image's one `ls --json` document.
json listing(FakeCommandIo& io, const std::string& image) {
  // Output left by earlier commands goes first, so that parse sees the one document and no text
  // before it. A run that fails without printing JSON makes parse throw, which fails the test as
  // well.
  io.output.clear();
  // -a puts erased files in the document too, each with its "erased" field. The counts of files in
  // the tests below therefore include erased slots, and RmCommand reads its results from them.
  EXPECT_EQ(run(io, {"ls", "-a", "--json", image}), 0) << io.errors;
  return json::parse(io.output);
}

// Reads a body back through the program's own cat, so a test of put checks the chain of sectors as
// well as the directory record. The file may be named as any other command names it.
std::string catOf(FakeCommandIo& io, const std::string& image, const std::string& file) {
  io.output.clear();
  EXPECT_EQ(run(io, {"cat", image, file}), 0) << io.errors;
  return io.output;
}

// The bytes of a body of n bytes that no two files share.
std::string bodyOf(std::size_t n, char seed = 'a') {
  std::string body(n, '\0');
  // The product and remainder come before the sum, so byte k is seed plus (7k mod 251): k = 35
  // adds 245, k = 36 adds 252 mod 251 = 1. The pattern repeats after 251 bytes, which divides
  // neither 510 nor 512, so two sectors swapped or a body shifted by a few bytes show up as a
  // difference.
  for (std::size_t k = 0; k < n; ++k) body[k] = static_cast<char>(seed + k * 7 % 251);
  return body;
}

// A fake host holding an empty SAMDOS disk d.mgt.
FakeCommandIo withNewDisk(const std::string& image = "d.mgt",
                          std::vector<std::string> options = {}) {
  FakeCommandIo io;
  // The command word goes in front and the image last: {"--dos", "masterdos"} and m.mgt become new
  // --dos masterdos m.mgt. The vector is the function's own copy, free to change.
  options.insert(options.begin(), "new");
  options.push_back(image);
  EXPECT_EQ(run(io, options), 0) << io.errors;
  return io;
}

TEST(NewCommand, MakesAnEmptyDiskInTheFormatAskedForAndNeverOverwrites) {
  // One disk to make and what ls must say of it. format is what the image reads as, which is not
  // always what its ending says. label is json rather than a string so that a disk without one can
  // be compared with null.
  struct Case {
    std::vector<std::string> arguments;
    std::string out, format, dos;
    std::vector<std::string> containers;
    json label;
  };
  const std::vector<Case> cases = {
      {{}, "a.mgt", "mgt", "samdos", {}, nullptr},
      // An empty disk is the same in MGT and IMG order, and reads as MGT.
      {{}, "a.img", "mgt", "samdos", {}, nullptr},
      {{"--format", "sad"}, "a.disk", "sad", "samdos", {}, nullptr},
      {{}, "a.edsk.gz", "edsk", "samdos", {"gzip"}, nullptr},
      // .dsk is raw MGT, as nearly every real one.
      {{}, "a.dsk", "mgt", "samdos", {}, nullptr},
      {{"--format", "dsk"}, "a.x", "dsk", "samdos", {}, nullptr},
      {{"--dos", "masterdos"}, "m.mgt", "mgt", "masterdos", {}, nullptr},
      {{"--dos", "masterdos", "--label", "WORK \u00A31"},
       "m.sad.gz",
       "sad",
       "masterdos",
       {"gzip"},
       "WORK \u00A31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    FakeCommandIo io;
    std::vector<std::string> arguments = {"new"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back(c.out);
    // The same argument list runs twice: here it must make the disk without a word, and further
    // down it must be refused because the first run's file is there.
    EXPECT_EQ(run(io, arguments), 0) << io.errors;
    EXPECT_EQ(io.output + io.errors, "");
    const json document = listing(io, c.out);
    EXPECT_EQ(document["format"], c.format);
    // An empty vector turns into an empty JSON array, not null, so a bare image must list
    // "containers" as [].
    EXPECT_EQ(document["containers"], json(c.containers));
    EXPECT_EQ(document["dos"], c.dos);
    EXPECT_EQ(document["label"], c.label);
    EXPECT_TRUE(document["files"].empty());
    io.output.clear();
    EXPECT_EQ(run(io, {"check", c.out}), 0) << io.output;
    // A copy, not a reference: it has to hold the first run's bytes whatever the second run does
    // to the file.
    const std::string made = io.files[c.out];
    // Exit 1 is a command refused for the state of the host, here a file in the way. Wrong
    // arguments give 2, as UsageErrors checks.
    EXPECT_EQ(run(io, arguments), 1);
    EXPECT_NE(io.errors.find("already exists (it is never overwritten)"), std::string::npos)
        << io.errors;
    EXPECT_EQ(io.files[c.out], made);
  }
}

TEST(NewCommand, MasterDosDiskHasFourDirectoryTracksAndNoLabel) {
  FakeCommandIo io = withNewDisk("m.mgt", {"--dos", "masterdos"});
  // Both offsets fall in the first 256 bytes of the image, the record of slot 1, where the disk's
  // own settings share space with the file's.
  const std::string& disk = io.files["m.mgt"];
  EXPECT_EQ(disk[210], '*');   // no label
  EXPECT_EQ(disk[255], '\0');  // 4 directory tracks
}

// A build that must come out the same every time gets the same disk: the
// serial FORMAT would make up is 0 then.
TEST(NewCommand, AReproducibleMasterDosDiskHasSerialZero) {
  // Stays empty through the first round and holds that round's disk in the second. Each round has
  // a host of its own, since new would refuse to write m.mgt twice on one.
  std::string made;
  for (int run_ = 0; run_ < 2; ++run_) {
    FakeCommandIo io;
    io.environment["SOURCE_DATE_EPOCH"] = "0";
    EXPECT_EQ(run(io, {"new", "--dos", "masterdos", "m.mgt"}), 0) << io.errors;
    const std::string& disk = io.files["m.mgt"];
    // The serial is the two bytes at 252 and 253. The expected string is built by count, because a
    // literal of zero bytes would end at its first one and compare as empty.
    EXPECT_EQ(disk.substr(252, 2), std::string(2, '\0'));
    if (run_ == 1) {
      // The whole image is compared, so anything else that varied from run to run would fail here
      // too, not just the serial.
      EXPECT_EQ(disk, made);
    }
    made = disk;
  }
}

TEST(PutCommand, WritesACodeFileAsADosSavesIt) {
  FakeCommandIo io = withNewDisk();
  io.files["game.bin"] = bodyOf(1500);
  EXPECT_EQ(run(io, {"put", "d.mgt", "game.bin", "--code", "40000", "--exec", "40010"}), 0)
      << io.errors;
  EXPECT_EQ(io.output + io.errors, "");
  const json file = listing(io, "d.mgt")["files"][0];
  EXPECT_EQ(file["name"], "game.bin");
  EXPECT_EQ(file["type_name"], "CODE");
  EXPECT_EQ(file["length"], 1500);
  EXPECT_EQ(file["start"], 40000);
  EXPECT_EQ(file["exec"], 40010);
  // A sector carries 510 bytes of a file and a link of 2, and the body has a header of 9 bytes
  // before it: 1500 + 9 = 1509, which is over 2 × 510 = 1020 and fits in 3 × 510 = 1530.
  EXPECT_EQ(file["sectors"], 3);
  // No option gives a date: it is what the fake host's clock reads, so the value is fixed.
  EXPECT_EQ(file["date"], "2024-05-17T09:41");
  EXPECT_EQ(file["hidden"], false);
  EXPECT_EQ(catOf(io, "d.mgt", "game.bin"), bodyOf(1500));
  io.output.clear();
  EXPECT_EQ(run(io, {"check", "--strict", "d.mgt"}), 0) << io.output;
}

TEST(PutCommand, DefaultsToCodeAt32768NotRunAndNamesFromTheHostFilesLastPart) {
  FakeCommandIo io = withNewDisk();
  io.files["some/dir/A"] = "abc";
  io.files["\u00A3x"] = "de";
  // Two host files in one put, with the options applying to the whole command. The first name
  // loses its folders and the second begins with a character outside ASCII.
  EXPECT_EQ(run(io, {"put", "d.mgt", "some/dir/A", "\u00A3x", "--hidden", "--protected"}), 0)
      << io.errors;
  const json files = listing(io, "d.mgt")["files"];
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["name"], "A");
  EXPECT_EQ(files[0]["start"], 32768);
  // Without --exec the field is null, which is not the same as an address of 0: 0 is in the range
  // --exec takes.
  EXPECT_EQ(files[0]["exec"], nullptr);
  EXPECT_EQ(files[0]["hidden"], true);
  EXPECT_EQ(files[0]["protected"], true);
  // The pound sign is the single byte 60 on the SAM, though it is two bytes in the UTF-8 host
  // name. 78 is x, and eight blanks (20) fill the name to its 10 bytes.
  EXPECT_EQ(files[1]["name_hex"], "60782020202020202020");
}

TEST(PutCommand, WritesNoDateWhenABuildMustBeReproducible) {
  for (bool reproducible : {false, true}) {
    // The disk is made before the variable is set or the clock taken away, so put is the command
    // that meets the condition.
    FakeCommandIo io = withNewDisk();
    if (reproducible)
      io.environment["SOURCE_DATE_EPOCH"] = "0";
    else
      io.now.reset();  // a clock that cannot be read: no date either
    io.files["x"] = "1";
    EXPECT_EQ(run(io, {"put", "d.mgt", "x"}), 0) << io.errors;
    const json file = listing(io, "d.mgt")["files"][0];
    EXPECT_EQ(file["date"], nullptr);
    // The first file's record begins the image, so its offset 245 is the image's. The byte is made
    // unsigned because a plain char may be signed, and 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(io.files["d.mgt"][245]), 0xFF);
  }
}

TEST(PutCommand, ScreenAndNamedFilesAndReplace) {
  FakeCommandIo io = withNewDisk();
  // 24617 is 24576 bytes of picture (192 lines of 128 bytes) and 41 more. The same 41 on top of
  // the 6912 bytes of mode 1 give the least of 6953 that the refusal of a short SCREEN$ names.
  io.files["pic"] = bodyOf(24617, 'p');  // a mode 4 picture with its palette
  io.files["v1"] = "old";
  io.files["v2"] = "new!";
  EXPECT_EQ(run(io, {"put", "d.mgt", "pic", "--screen", "4", "--name", "PICTURE"}), 0) << io.errors;
  EXPECT_EQ(run(io, {"put", "d.mgt", "v1", "--name", "V"}), 0) << io.errors;
  // The order of these puts matters: V must be on the disk already for --replace to have something
  // to erase, and PICTURE must be there to show that the replacing leaves it alone.
  EXPECT_EQ(run(io, {"put", "d.mgt", "v2", "--name", "V", "--replace"}), 0) << io.errors;
  const json files = listing(io, "d.mgt")["files"];
  EXPECT_EQ(files[0]["type_name"], "SCREEN$");
  EXPECT_EQ(files[0]["screen_mode"], 4);
  ASSERT_EQ(files.size(), 2u);  // the old V erased first, its slot taken again
  EXPECT_EQ(files[1]["name"], "V");
  EXPECT_EQ(catOf(io, "d.mgt", "V"), "new!");
  // Read after the replacing, so a sector wrongly freed or reused when V was written again would
  // show as a changed picture.
  EXPECT_EQ(catOf(io, "d.mgt", "PICTURE"), bodyOf(24617, 'p'));
}

TEST(PutCommand, BasicGoesThroughTheTokeniserAndIsSavedWithItsAreas) {
  FakeCommandIo io = withNewDisk();
  // REM and the text after it: no names, no numbers (the blank after REM is
  // the listing's own, not stored).
  io.files["prog.txt"] = "10 REM A\n20 REM BC";
  // The host file is a text listing, and --basic has it stored as tokens. --autorun goes with
  // --basic and sets the line the program runs from when loaded.
  EXPECT_EQ(run(io, {"put", "d.mgt", "prog.txt", "--basic", "--autorun", "20", "--name", "P"}), 0)
      << io.errors;
  const json file = listing(io, "d.mgt")["files"][0];
  EXPECT_EQ(file["type_name"], "BASIC");
  EXPECT_EQ(file["autorun"], 20);
  EXPECT_EQ(file["start"], 23765);
  const std::string lines = std::string(
      "\0\x0a\x03\0\xb7"
      "A\r\0\x14\x04\0\xb7"
      "BC\r\xff",
      16);
  // The tokenised lines, then 92 bytes, then 512: 620 in all, which is why the areas begin at 16
  // and 108 and the body ends at 620.
  EXPECT_EQ(file["length"], 16 + 92 + 512);
  const std::string body = catOf(io, "d.mgt", "P");
  EXPECT_EQ(body.substr(0, 16), lines);
  // The 92 bytes are two halves of 46: this one is all ff, from 16 to 61, and the other begins at
  // 62 and runs to 107.
  EXPECT_EQ(body.substr(16, 46), std::string(46, '\xff'));
  EXPECT_EQ(hexOf(body.substr(62, 4)), "19000300");
  EXPECT_EQ(body.substr(108), std::string(512, '\0'));
  // T1, T2, T3 in page form: offsets 16, 108, 620 from 0x8000.
  const std::string record = io.files["d.mgt"].substr(0, 256);
  // Each of the three is a page byte and an address, low byte first: 00 10 80 is page 0, 0x8010,
  // or 16 past 0x8000. 108 is 0x6c, and 620 is 0x26c, which gives 6c 82. They stand one after the
  // other at bytes 221 to 229 of the record.
  EXPECT_EQ(hexOf(record.substr(221, 9)), "001080006c80006c82");
  // And it lists back as it was typed.
  io.output.clear();
  // The listing sets line numbers in a column five wide and puts the blank after REM back, so this
  // text is not byte for byte the file that was put.
  EXPECT_EQ(run(io, {"basic", "d.mgt", "P"}), 0);
  EXPECT_EQ(io.output, "   10 REM A\n   20 REM BC\n");
  io.output.clear();
  EXPECT_EQ(run(io, {"check", "--strict", "d.mgt"}), 0) << io.output;
}

TEST(PutCommand, RewritesTheImageInTheFormatAndContainerItWasReadIn) {
  for (const std::string image : {"d.mgt", "d.img", "d.sad", "d.dsk", "d.mgt.gz", "d.dsk.gz"}) {
    SCOPED_TRACE(image);
    FakeCommandIo io = withNewDisk(image);
    // What new made is the expected answer, rather than a format written out per name: d.dsk, for
    // one, is raw MGT. Only the IMG image needs its format spelled out below.
    const json before = listing(io, image);
    io.files["f"] = bodyOf(2000);
    // No -o here, so put writes over the image it read. That makes this the test of the rewriting
    // in place, container included.
    EXPECT_EQ(run(io, {"put", image, "f"}), 0) << io.errors;
    const json after = listing(io, image);
    // An empty IMG image reads as MGT; with a file on it, its order shows.
    EXPECT_EQ(after["format"], image == "d.img" ? "img" : before["format"]);
    EXPECT_EQ(after["containers"], before["containers"]);
    EXPECT_EQ(catOf(io, image, "f"), bodyOf(2000));
  }
  // A plain DSK stays a plain DSK, though its ending says EDSK.
  FakeCommandIo io = withNewDisk("p.dsk", {"--format", "dsk"});
  io.files["f"] = "x";
  EXPECT_EQ(run(io, {"put", "p.dsk", "f"}), 0) << io.errors;
  EXPECT_EQ(listing(io, "p.dsk")["format"], "dsk");
}

// OUT keeps IMAGE's format and container whatever its ending says; only
// --format asks for another, for put and rm alike.
TEST(PutCommand, WithOutWritesThereInTheImagesFormatUnlessAskedAndLeavesTheImage) {
  FakeCommandIo io = withNewDisk("d.sad");
  // Copied before any command runs, and compared once all the -o runs are over: none of the puts
  // may touch its source.
  const std::string before = io.files["d.sad"];
  io.files["f"] = "body";
  EXPECT_EQ(run(io, {"put", "d.sad", "f", "-o", "n.edsk.gz"}), 0) << io.errors;
  EXPECT_EQ(run(io, {"put", "d.sad", "f", "-o", "n.other"}), 0) << io.errors;
  EXPECT_EQ(run(io, {"put", "d.sad", "f", "-o", "a.sad", "--format", "edsk.gz"}), 0) << io.errors;
  // Reads n.other, which the put above it wrote with f on it, so these lines cannot change places.
  EXPECT_EQ(run(io, {"rm", "n.other", "f", "-o", "r.mgt"}), 0) << io.errors;
  EXPECT_EQ(run(io, {"rm", "n.other", "f", "-o", "r.x", "--format", "img"}), 0) << io.errors;
  EXPECT_EQ(io.files["d.sad"], before);
  // Each path with what ls must find there. n.edsk.gz is a bare SAD image in spite of its name,
  // because its source was one, while a.sad is a gzipped EDSK because --format said so.
  for (const auto& [path, format, containers] :
       {std::tuple{"n.edsk.gz", "sad", json::array()}, std::tuple{"n.other", "sad", json::array()},
        std::tuple{"a.sad", "edsk", json::array({"gzip"})},
        std::tuple{"r.mgt", "sad", json::array()}, std::tuple{"r.x", "img", json::array()}}) {
    SCOPED_TRACE(path);
    const json listed = listing(io, path);
    EXPECT_EQ(listed["format"], format);
    EXPECT_EQ(listed["containers"], containers);
  }
  EXPECT_EQ(catOf(io, "a.sad", "f"), "body");
  // Standard input, and a zip, can be read from with -o: from a zip, OUT is
  // the bare image, gzipped when its name says so.
  io.input = io.files["d.sad"];
  // The bytes on standard input are those of d.sad, so the result is a SAD image. The output's
  // .mgt ending has no say.
  EXPECT_EQ(run(io, {"put", "-", "f", "-o", "s.mgt"}), 0) << io.errors;
  EXPECT_EQ(listing(io, "s.mgt")["format"], "sad");
  EXPECT_EQ(run(io, {"new", "plain.mgt"}), 0) << io.errors;
  // The image inside the zip is raw MGT, and that is the format the outputs below inherit. The zip
  // itself is only read.
  io.files["z.zip"] = imaging::zipArchive({{"D.MGT", io.files["plain.mgt"]}});
  EXPECT_EQ(run(io, {"put", "z.zip", "f", "--name", "g", "-o", "z.img"}), 0) << io.errors;
  EXPECT_EQ(run(io, {"put", "z.zip", "f", "--name", "g", "-o", "z.img.gz"}), 0) << io.errors;
  EXPECT_EQ(catOf(io, "z.img", "g"), "body");
  // With a file on the disk, the IMG order would show, as the rewriting test relies on. Reading as
  // MGT therefore proves the sectors were written in MGT order, whatever .img suggests.
  EXPECT_EQ(listing(io, "z.img")["format"], "mgt");
  EXPECT_EQ(listing(io, "z.img.gz")["containers"], json::array({"gzip"}));
  // --format names a format, and goes with -o only.
  EXPECT_EQ(run(io, {"put", "d.sad", "f", "-o", "b.sad", "--format", "tap"}), 2);
  // Without -o the image is rewritten in place, where its format has to stay, so --format is a
  // usage error (2) and not a refusal (1).
  EXPECT_EQ(run(io, {"put", "d.sad", "f", "--format", "mgt"}), 2);
  EXPECT_EQ(run(io, {"rm", "d.sad", "f", "--format", "mgt"}), 2);
}

// What every refusal must leave: the image as it was, nothing else written,
// and a message saying why.
struct Refusal {
  std::string name;
  std::vector<std::string> arguments;
  // A part of the message to look for, not the whole of it.
  std::string says;
};

// Runs a command that must fail with exit 1 and checks that the host is untouched. Whatever files
// the case needs must be in io before the call, since the picture of the host is taken on entry.
void expectRefused(FakeCommandIo& io, const Refusal& c) {
  SCOPED_TRACE(c.name);
  const std::map<std::string, std::string> before = io.files;
  io.errors.clear();
  io.output.clear();
  // Counts from zero, as the commands that set up the test have written files too. Comparing the
  // files would miss an image written again with the same bytes; this count does not.
  io.wholeFileWrites = 0;
  EXPECT_EQ(run(io, c.arguments), 1);
  EXPECT_NE(io.errors.find(c.says), std::string::npos) << io.errors;
  EXPECT_EQ(io.files, before) << "the image left as it was";
  EXPECT_EQ(io.wholeFileWrites, 0);
  EXPECT_TRUE(io.output.empty());
}

TEST(PutCommand, RefusesAndLeavesTheImageAsItWas) {
  FakeCommandIo io = withNewDisk();
  io.files["big"] = bodyOf(500'000);
  io.files["small"] = "tiny";
  // One byte over 31 pages of 16384, which are 507904. Stored, it would also need 996 sectors,
  // more than are free, yet the refusal expected is the one about the SAM's memory.
  io.files["toolong"] = bodyOf(507'905);
  io.files["longhostname.bin"] = "x";
  io.files["prog"] = "10 A";
  io.files["short"] = bodyOf(6912);
  // An entry in walks, even an empty one, is what makes the name a folder on the fake host.
  io.walks["folder"] = {};
  // 500,000 bytes and a header of 9 take 981 sectors of 510. An empty disk has 1600 - 40 = 1560
  // for files, so 579 stay free, the number the first case expects. The test stops if this put
  // fails, because that case and the next depend on it.
  ASSERT_EQ(run(io, {"put", "d.mgt", "big", "--name", "BIG"}), 0) << io.errors;
  io.files["out.mgt"] = "there";
  const std::vector<Refusal> cases = {
      {"no room", {"put", "d.mgt", "big", "--name", "B2"}, "it needs 981 sectors and 579 are free"},
      {"a name taken", {"put", "d.mgt", "big", "--name", "BIG"}, "there is a file BIG already"},
      {"a name over 10 bytes", {"put", "d.mgt", "small", "--name", "ELEVENBYTES"}, "is 11 bytes"},
      {"a host name over 10 bytes", {"put", "d.mgt", "longhostname.bin"}, "give --name"},
      {"over 31 pages", {"put", "d.mgt", "toolong"}, "the SAM holds at most 507904"},
      {"a start below RAM", {"put", "d.mgt", "small", "--code", "16383"}, "outside 16384-540671"},
      {"a start past RAM", {"put", "d.mgt", "small", "--code", "540672"}, "outside 16384-540671"},
      {"an end past RAM", {"put", "d.mgt", "small", "--code", "540670"}, "would end at 540674"},
      {"an exec past RAM", {"put", "d.mgt", "small", "--exec", "524288"}, "outside 0-524287"},
      {"an auto-RUN line",
       {"put", "d.mgt", "prog", "--basic", "--autorun", "65280"},
       "outside 0-65279"},
      {"a short SCREEN$", {"put", "d.mgt", "short", "--screen", "1"}, "needs at least 6953 bytes"},
      {"a folder", {"put", "d.mgt", "folder"}, "folder: is a folder"},
      {"a missing host file", {"put", "d.mgt", "nothing"}, "No such file"},
      {"OUT exists",
       {"put", "d.mgt", "small", "-o", "out.mgt"},
       "out.mgt: already exists (it is never overwritten)"},
      {"standard input", {"put", "-", "small"}, "give -o OUT"},
      // The second file refused: the first is not written either.
      {"one of several", {"put", "d.mgt", "small", "longhostname.bin"}, "give --name"},
  };
  // The cases share one host. That works because each must leave it as it was, so their order does
  // not matter. The addresses sit on the edges: small is 4 bytes, so a start of 540670 is in range
  // but its end, 540674, is not.
  for (const Refusal& c : cases) expectRefused(io, c);
}

TEST(PutCommand, RefusesAFullDirectoryADamagedDiskAndAZip) {
  FakeCommandIo io = withNewDisk();
  std::vector<std::string> put = {"put", "d.mgt"};
  for (int k = 1; k <= 80; ++k) {
    io.files["F" + std::to_string(k)] = std::to_string(k);
    put.push_back("F" + std::to_string(k));
  }
  // All 80 files go in one command, each of a sector, so it is the directory that fills up and not
  // the disk.
  ASSERT_EQ(run(io, put), 0) << io.errors;
  EXPECT_EQ(listing(io, "d.mgt")["files"].size(), 80u);
  io.files["more"] = "x";
  expectRefused(io, {"no free slot", {"put", "d.mgt", "more"}, "all 80 slots"});

  for (const imaging::ProblemDisk& damaged : imaging::problemDisks()) {
    // Lesser problems do not stop put, so they are left out here, and so are those that belong to
    // no slot (0).
    if (damaged.severity != "damage" || damaged.slot == 0) continue;
    // Written before the call, so the damaged image is part of the host that must come back
    // unchanged. The file more exists already, which leaves the damage as the reason to refuse.
    io.files["bad.dsk"] = damaged.bytes;
    expectRefused(io, {damaged.name, {"put", "bad.dsk", "more"}, "the disk has damage"});
  }
  // The disk in the zip is the full one, but the message must be about the zip: it cannot be
  // rewritten in place. With -o a zip is accepted, as the test of -o shows.
  io.files["d.zip"] = imaging::zipArchive({{"D.MGT", io.files["d.mgt"]}});
  expectRefused(io, {"a zip", {"put", "d.zip", "more"}, "convert it first"});
  expectRefused(io, {"a member", {"rm", "d.zip:D.MGT", "F1"}, "convert it first"});
}

TEST(PutCommand, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"put", "d.mgt"},
      {"put", "d.mgt", "a", "b", "--name", "X"},
      {"put", "d.mgt", "a", "--code", "32768", "--basic"},
      {"put", "d.mgt", "a", "--screen", "2", "--basic"},
      {"put", "d.mgt", "a", "--screen", "5"},
      {"put", "d.mgt", "a", "--autorun", "10"},
      {"put", "d.mgt", "a", "--basic", "--exec", "10"},
      {"put", "d.mgt", "a", "--from", "dir"},
      {"put", "d.mgt", "--from", "dir", "--name", "X"},
      {"new", "--label", "X", "a.mgt"},
      {"new", "--dos", "bdos", "a.mgt"},
      {"new", "a.unknown"},
      {"rm", "d.mgt"},
  };
  for (const auto& arguments : cases) {
    // The host is empty, so neither d.mgt nor the named files exist. An exit of 2 then shows that
    // the arguments are judged before any file is looked for, as a missing file gives 1.
    FakeCommandIo io;
    EXPECT_EQ(run(io, arguments), 2) << arguments[2];
    EXPECT_TRUE(io.files.empty());
  }
}

// A get folder of the clean disk, written by get itself.
FakeCommandIo withGetFolder() {
  FakeCommandIo io = withNewDisk("n.mgt");
  io.files["clean.mgt"] = imaging::cleanSamDisk().bytes();
  EXPECT_EQ(run(io, {"get", "clean.mgt", "-C", "g"}), 0) << io.errors;
  // get leaves its files in the fake's folders, and put looks them up in files by path. Copying
  // them across as g/ and the name lets the one read what the other wrote. The host returned also
  // has the source, clean.mgt, and an empty n.mgt to put them on.
  for (const auto& [name, bytes] : io.folders["g"]) io.files["g/" + name] = bytes;
  return io;
}

TEST(PutFromCommand, PutsBackEveryRecordByteButTheChains) {
  FakeCommandIo io = withGetFolder();
  EXPECT_EQ(run(io, {"put", "n.mgt", "--from", "g"}), 0) << io.errors;
  EXPECT_EQ(io.errors, "");
  const json before = json::parse(io.files["g/samdsk.json"]);
  const json after = listing(io, "n.mgt");
  ASSERT_EQ(after["files"].size(), before["files"].size());
  const std::string clean = io.files["clean.mgt"];
  for (std::size_t k = 0; k < before["files"].size(); ++k) {
    // Taken from the manifest: put has to use the slot the file had, not just the first one free.
    const int slot = before["files"][k]["slot"];
    EXPECT_EQ(after["files"][k]["slot"], slot);
    // Records sit 256 bytes apart from the disk's start, slot 1 first.
    const std::size_t at = static_cast<std::size_t>(slot - 1) * 256;
    // Bytes 0 to 10 are the type and the name, and 210 to 255 the rest of what describes the file.
    // Between them lie the sector count, the first sector and the map, which may differ because
    // put chooses the sectors afresh.
    EXPECT_EQ(hexOf(io.files["n.mgt"].substr(at, 11)), hexOf(clean.substr(at, 11)));
    EXPECT_EQ(hexOf(io.files["n.mgt"].substr(at + 210, 46)), hexOf(clean.substr(at + 210, 46)));
    // The digests cover the bodies, so the two disks agree on contents even where the chains run
    // through other sectors.
    EXPECT_EQ(after["files"][k]["sha256"], before["files"][k]["sha256"]);
  }
  io.output.clear();
  EXPECT_EQ(run(io, {"check", "--strict", "n.mgt"}), 0) << io.output;
}

TEST(PutFromCommand, PassesOverAnEntryGetWroteNoFileFor) {
  FakeCommandIo io = withGetFolder();
  json manifest = json::parse(io.files["g/samdsk.json"]);
  manifest["files"][1]["file"] = nullptr;
  io.files["g/samdsk.json"] = manifest.dump();
  // Exit 1 here does not mean that nothing was written: an entry passed over is reported and the
  // others are put, hence the three files below. A bad manifest is another matter and stops the
  // whole command.
  EXPECT_EQ(run(io, {"put", "n.mgt", "--from", "g"}), 1) << io.errors;
  EXPECT_NE(io.errors.find("slot 2 GAME: passed over"), std::string::npos) << io.errors;
  EXPECT_EQ(listing(io, "n.mgt")["files"].size(), 3u);
}

TEST(PutFromCommand, PassesOverWhatCannotGoBackAsItWasAndPutsTheRest) {
  struct Case {
    std::string name;
    // Gets the host as well as GAME's entry, because one case spoils the host file and the other
    // the manifest.
    std::function<void(FakeCommandIo&, json&)> edit;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a body of the wrong size",
       [](FakeCommandIo& io, json& f) { io.files["g/" + f["file"].get<std::string>()] = "abc"; },
       "slot 2 GAME: passed over: its host file is 3 bytes and its record needs 1200"},
      {"damage recorded",
       [](FakeCommandIo&, json& f) {
         f["problems"] = json::array({{{"code", "chain-short"}, {"severity", "damage"}}});
       },
       "slot 2 GAME: passed over: its manifest records damage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCommandIo io = withGetFolder();
    json manifest = json::parse(io.files["g/samdsk.json"]);
    // The edit has to come before the manifest is written back, and it works on the entry in
    // place. Each case starts from a new host, since the put that follows does change n.mgt.
    c.edit(io, manifest["files"][1]);
    io.files["g/samdsk.json"] = manifest.dump();
    EXPECT_EQ(run(io, {"put", "n.mgt", "--from", "g"}), 1);
    EXPECT_NE(io.errors.find(c.says), std::string::npos) << io.errors;
    const json after = listing(io, "n.mgt");
    ASSERT_EQ(after["files"].size(), 3u);
    for (const json& file : after["files"]) EXPECT_NE(file["name"], "GAME");
  }
}

TEST(PutFromCommand, PassesOverANameTheDiskHasUnlessReplacing) {
  FakeCommandIo io = withGetFolder();
  // The same disk the folder was taken from, so each name in the manifest is taken already.
  io.files["full.mgt"] = imaging::cleanSamDisk().bytes();
  EXPECT_EQ(run(io, {"put", "full.mgt", "--from", "g", "-o", "a.mgt"}), 1);
  EXPECT_NE(io.errors.find("slot 1 PROGRAM: passed over: the disk has a file PROGRAM already "
                           "(slot 1; --replace erases it)"),
            std::string::npos)
      << io.errors;
  // a.mgt is written although nothing could be put: passing files over is no refusal, so the copy
  // is there with its four old files.
  EXPECT_EQ(listing(io, "a.mgt")["files"].size(), 4u);
  io.errors.clear();
  EXPECT_EQ(run(io, {"put", "full.mgt", "--from", "g", "--replace", "-o", "b.mgt"}), 0)
      << io.errors;
  // Four again and not eight, with erased entries counted: the slots freed by --replace were used
  // for the new files.
  EXPECT_EQ(listing(io, "b.mgt")["files"].size(), 4u);
  EXPECT_EQ(run(io, {"check", "--strict", "b.mgt"}), 0) << io.output;
}

TEST(PutFromCommand, RefusesAHostileManifestAndWritesNothing) {
  FakeCommandIo io = withGetFolder();
  const std::string good = io.files["g/samdsk.json"];
  // As long as GAME's body, so its size would match the record. Only the check of the name can
  // keep it off the disk.
  io.files["secret"] = bodyOf(1200);
  io.links.insert("g/link");
  // Each call parses the good manifest anew and spoils one entry, so no case carries the fault of
  // another.
  auto edited = [&](const std::function<void(json&)>& edit) {
    json manifest = json::parse(good);
    edit(manifest["files"][1]);
    return manifest.dump();
  };
  struct Case {
    std::string name, manifest, says;
  };
  const std::vector<Case> cases = {
      {"not JSON", "{\"files\": [", "not a manifest"},
      {"no files", "{}", "not a manifest"},
      {"a path up", edited([](json& f) { f["file"] = "../secret"; }), "is not a name of a file"},
      {"a path down", edited([](json& f) { f["file"] = "sub/GAME"; }), "is not a name of a file"},
      {"dot dot", edited([](json& f) { f["file"] = ".."; }), "is not a name of a file"},
      {"a link", edited([](json& f) { f["file"] = "link"; }), "symbolic link"},
      {"a missing file", edited([](json& f) { f["file"] = "GONE"; }), "g/GONE: No such file"},
      {"bad hex", edited([](json& f) {
         // Two digits make a byte, so index 4 is the first digit of the third byte. The string
         // keeps its 512 characters, and only the digit is wrong.
         std::string hex = f["record_hex"];
         hex[4] = 'z';
         f["record_hex"] = hex;
       }),
       "\"record_hex\" is not 256 bytes"},
      {"a short record", edited([](json& f) { f["record_hex"] = "13"; }), "not 256 bytes"},
      {"a long header", edited([](json& f) { f["header_hex"] = "00112233445566778899"; }),
       "not 9 bytes"},
      {"a bad slot", edited([](json& f) { f["slot"] = "two"; }), "not a slot number"},
      {"a type not its record's", edited([](json& f) { f["type"] = 16; }),
       "its \"type\" is not its record's"},
      {"a chain of no pairs", edited([](json& f) {
         f["chain"] = json::array({4, 1});
       }),
       "\"chain\" holds 4, no [track byte, sector] pair"},
  };
  for (const Case& c : cases) {
    // Replaced before the call, so the bad manifest belongs to the files that must stay as they
    // are. One such entry stops the whole put: the three good ones are not written either.
    io.files["g/samdsk.json"] = c.manifest;
    expectRefused(io, {c.name, {"put", "n.mgt", "--from", "g"}, c.says});
  }
}

// A manifest of one file the test makes by hand: its record and host file.
std::string handManifest(const std::string& record, const std::string& file) {
  // No type, name or chain: what put needs to know must come from the record. The header is null
  // because a file of this kind is stored without the 9 bytes.
  json entry = {
      {"slot", 1}, {"file", file}, {"header_hex", nullptr}, {"record_hex", hexOf(record)}};
  return json{{"files", json::array({entry})}}.dump();
}

TEST(PutFromCommand, PutsASpecialFileBackOnlyAtTheSectorsItHad) {
  // A SPECIAL file of three whole sectors, 4/1-4/3, map bits 0-2.
  std::string record(256, '\0');
  // Bytes 1 to 10 are the name. Byte 12 is the count of sectors, 13 and 14 the first track and
  // sector, and the map starts at 15. Its bit 0 stands for 4/1, the first sector after the
  // directory, so 0x07 claims 4/1, 4/2 and 4/3.
  record[0] = 8;
  record.replace(1, 10, "CPM       ");
  record[12] = 3;
  record[13] = 4;
  record[14] = 1;
  record[15] = 0x07;
  // Full sectors of 512, as there are no 2-byte links: 1536 bytes fill exactly three, where an
  // ordinary file would need a fourth.
  const std::string body = bodyOf(3 * 512, 'c');
  FakeCommandIo io = withNewDisk("n.mgt");
  io.files["g/samdsk.json"] = handManifest(record, "CPM");
  io.files["g/CPM"] = body;
  // Written to s.mgt so that n.mgt stays empty for the second half, where another file must get
  // those sectors first. In MGT order a track of both sides is 2 × 10 × 512 = 10,240 bytes, which
  // is where the offset of track 4 comes from.
  ASSERT_EQ(run(io, {"put", "n.mgt", "--from", "g", "-o", "s.mgt"}), 0) << io.errors;
  // Whole sectors, no links: the disk holds the body as it is at 4/1.
  EXPECT_EQ(io.files["s.mgt"].substr(4 * 10'240, 3 * 512), body);
  EXPECT_EQ(catOf(io, "s.mgt", "CPM"), body);

  // 600 + 9 = 609 bytes need two sectors of 510, so two of the three that CPM wants are gone and
  // one is free. That is enough to pass it over, as its body has no links to lead elsewhere.
  io.files["code"] = bodyOf(600);
  ASSERT_EQ(run(io, {"put", "n.mgt", "code"}), 0) << io.errors;  // takes 4/1 and 4/2
  io.errors.clear();
  EXPECT_EQ(run(io, {"put", "n.mgt", "--from", "g"}), 1);
  EXPECT_EQ(io.errors,
            "samdsk: g/samdsk.json: slot 1 CPM: passed over: CPM must stand at the sectors it "
            "had, and another file has 2 of them (4/1, 4/2)\n");
  EXPECT_EQ(listing(io, "n.mgt")["files"].size(), 1u);
}

TEST(PutFromCommand, TwoFilesOfOneNameGoBackAndPlainPutStillRefusesTheName) {
  FakeCommandIo io = withGetFolder();
  json manifest = json::parse(io.files["g/samdsk.json"]);
  // GAME renamed PROGRAM, in its record and its listing alike.
  json& game = manifest["files"][1];
  // The hex comes from get itself, so it decodes and the result can be used without a test for
  // failure.
  std::string record = *bytesOfHex(game["record_hex"].get<std::string>());
  // Ten bytes for ten, padded with blanks: the record must stay 256 bytes long and its later
  // fields in place.
  record.replace(1, 10, "PROGRAM   ");
  game["record_hex"] = hexOf(record);
  game["name_hex"] = hexOf("PROGRAM   ");
  io.files["g/samdsk.json"] = manifest.dump();
  // Neither name is on n.mgt when the command starts, so two of a kind in the manifest are no
  // clash. Only a name the disk had before is passed over.
  ASSERT_EQ(run(io, {"put", "n.mgt", "--from", "g"}), 0) << io.errors;
  json files = listing(io, "n.mgt")["files"];
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0]["name"], "PROGRAM");
  EXPECT_EQ(files[1]["name"], "PROGRAM");

  io.files["PROGRAM"] = bodyOf(50, 'p');
  expectRefused(io, {"a name there twice",
                     {"put", "n.mgt", "PROGRAM"},
                     "there is a file PROGRAM already (slot 1)"});
  ASSERT_EQ(run(io, {"put", "n.mgt", "PROGRAM", "--replace"}), 0) << io.errors;
  files = listing(io, "n.mgt")["files"];
  // The first erased, the second kept; the new file in the first free slot.
  EXPECT_EQ(files[0]["slot"], 1);
  // The lengths tell the two PROGRAMs apart: 50 is the file just put, and 1200 is the body of the
  // former GAME.
  EXPECT_EQ(files[0]["length"], 50);
  EXPECT_EQ(files[1]["slot"], 2);
  EXPECT_EQ(files[1]["length"], 1200);
}

TEST(NewFromCommand, RefusesAFolderItCannotMakeADiskOfAndWritesNothing) {
  FakeCommandIo base = withGetFolder();
  // A get of one name writes a manifest too, but not one that a whole disk can be made from. The
  // folder part holds such a manifest for the second case.
  ASSERT_EQ(run(base, {"get", "clean.mgt", "GAME", "-C", "part"}), 0) << base.errors;
  for (const auto& [name, bytes] : base.folders["part"]) base.files["part/" + name] = bytes;
  const std::string good = base.files["g/samdsk.json"];
  auto edited = [&](const std::function<void(json&)>& edit) {
    json manifest = json::parse(good);
    edit(manifest);
    return manifest.dump();
  };
  // Replaces GAME's chain. Its body takes three sectors (1200 + 9 bytes in 510s), and each chain
  // below has three pairs, so the length is right and the one bad pair is what gets refused.
  auto chain = [&](json pairs) {
    return edited([pairs](json& m) { m["files"][1]["chain"] = pairs; });
  };
  struct Case {
    std::string name, folder, manifest, says;
  };
  const std::vector<Case> cases = {
      {"no manifest", "none", "", "none/samdsk.json: No such file"},
      {"get of some files", "part", "", "written by get of some files only"},
      {"bad hex", "g", edited([](json& m) { m["directory_hex"] = "zz"; }),
       "\"directory_hex\" is not hex"},
      {"a directory of no DOS", "g", edited([](json& m) {
         // A hundred hex digits are 50 bytes. The directory should fill four tracks of 10 sectors
         // of 512 bytes, which is the 20480 in the message.
         m["directory_hex"] = m["directory_hex"].get<std::string>().substr(0, 100);
       }),
       "the directory is 50 bytes, and its DOS's directory tracks hold 20480"},
      {"a DOS the directory does not say", "g", edited([](json& m) { m["dos"] = "bdos"; }),
       "its \"dos\" is bdos and its directory is samdos's"},
      {"a sector twice", "g", chain({{4, 3}, {4, 3}, {4, 5}}),
       "slot 2 GAME: its chain names 4/3 twice"},
      {"off the disk", "g", chain({{4, 3}, {90, 1}, {4, 5}}), "names 90/1, no sector of the disk"},
      {"in the directory", "g", chain({{4, 3}, {1, 1}, {4, 5}}), "names 1/1, a directory sector"},
      {"another file's", "g", chain({{4, 3}, {4, 1}, {4, 5}}),
       "names 4/1, which the chain of slot 1 names too"},
      {"a record not the directory's", "g", edited([](json& m) {
         // Whatever the digit was, it ends up another one, so the record surely differs from its
         // copy in the directory while staying valid hex.
         std::string hex = m["files"][1]["record_hex"];
         hex[200] = hex[200] == '0' ? '1' : '0';
         m["files"][1]["record_hex"] = hex;
       }),
       "slot 2: the file's record is not the one the directory holds"},
      {"a record left out", "g", edited([](json& m) { m["files"].erase(1); }),
       "slot 2 of its directory holds a file GAME the manifest does not list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCommandIo io = base;
    // An empty manifest in the table means the folder is used as it stands, with its own or with
    // none.
    if (!c.manifest.empty()) io.files[c.folder + "/samdsk.json"] = c.manifest;
    // The copy of base brings along the messages and the write count of the gets that built it, so
    // both are cleared before the run.
    io.errors.clear();
    io.wholeFileWrites = 0;
    EXPECT_EQ(run(io, {"new", "out.mgt", "--from", c.folder}), 1);
    EXPECT_NE(io.errors.find(c.says), std::string::npos) << io.errors;
    EXPECT_EQ(io.files.count("out.mgt"), 0u);
    EXPECT_EQ(io.wholeFileWrites, 0);
  }
  FakeCommandIo io = base;
  // --from takes the DOS from the folder, so --dos beside it is a usage error. It must not leave
  // an out.mgt behind, or the next line would be refused for overwriting it.
  EXPECT_EQ(run(io, {"new", "out.mgt", "--from", "g", "--dos", "masterdos"}), 2);
  EXPECT_EQ(run(io, {"new", "out.mgt", "--from", "g"}), 0) << io.errors;
  // Unlike put --from, which chooses sectors afresh, new --from gives back the source image byte
  // for byte, chains and directory included.
  EXPECT_EQ(io.files["out.mgt"], io.files["clean.mgt"]);
}

TEST(RmCommand, ErasesAsADosDoesByNameSlotAndPattern) {
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::cleanSamDisk().bytes();
  // The three ways to name a file in one command: by name, by slot and by pattern. All four files
  // must go, so P* has to match whatever the first two leave.
  EXPECT_EQ(run(io, {"rm", "d.mgt", "GAME", "#4", "P*"}), 0) << io.errors;
  EXPECT_EQ(io.output + io.errors, "");
  const json files = listing(io, "d.mgt")["files"];
  ASSERT_EQ(files.size(), 4u);
  for (const json& file : files) EXPECT_EQ(file["erased"], true) << file["name"];
  EXPECT_EQ(files[1]["name"], "GAME");  // the record stays
  // Only byte 0 changes.
  const std::string clean = imaging::cleanSamDisk().bytes();
  // Slot 1's record from its second byte on. With the first byte now 0, the name and the chain are
  // still there to be listed.
  EXPECT_EQ(io.files["d.mgt"].substr(1, 255), clean.substr(1, 255));
  EXPECT_EQ(io.files["d.mgt"][0], '\0');
  // Four records of 256 bytes end at 1024, and everything after them is compared: the sectors of
  // the erased files are not wiped.
  EXPECT_EQ(io.files["d.mgt"].substr(256 * 4), clean.substr(256 * 4));
  // The sectors are free again: a file as long as all of them goes on.
  io.files["f"] = bodyOf(1200);
  EXPECT_EQ(run(io, {"put", "d.mgt", "f"}), 0) << io.errors;
}

TEST(RmCommand, RefusesAFileNotFoundAndErasesNothing) {
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::cleanSamDisk().bytes();
  // GAME is on the disk and comes first, yet it must survive: a single name not found stops the
  // command before anything is erased.
  expectRefused(io, {"not found", {"rm", "d.mgt", "GAME", "NOPE"}, "NOPE: no such file"});
  expectRefused(io, {"no slot", {"rm", "d.mgt", "#9"}, "no such file"});
  expectRefused(io, {"no match", {"rm", "d.mgt", "Z*"}, "no file matches Z*"});
  // Standard input cannot be written back to, so rm asks for -o just as put does.
  expectRefused(io, {"standard input", {"rm", "-", "GAME"}, "give -o OUT"});
}

}  // namespace
}  // namespace samdsk::commands
