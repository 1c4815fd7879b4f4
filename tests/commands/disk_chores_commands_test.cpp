// The disk's chores with the host faked: rm on a damaged disk, undelete,
// label, new --dir-tracks and its serial, the SCREEN$ start, names that no
// SAM name has, and the escapes of a pattern's own characters.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_line_run.hpp"
#include "common/hex.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"

namespace samdsk::commands {
namespace {

using nlohmann::json;
using testing::FakeCommandIo;
using testing::run;

// Slot s (from 1) of the first 80 sits 256 bytes a slot into a raw MGT image.
constexpr std::size_t slotAt(int slot) {
  // Slots count from 1, so slot 1 gives 0 and slot 2 gives 256, the offset the undelete test
  // checks.
  return static_cast<std::size_t>(slot - 1) * 256;
}
// Track 4 sector 1, the first data sector, in MGT order.
constexpr std::size_t kFirstDataSector = 4 * 2 * 10 * 512;

// The fake gathers output over several runs, so it is emptied first; otherwise the parser would
// meet the text of an earlier command in front of the JSON. A failed run is recorded with EXPECT,
// since ASSERT cannot be used in a function that returns a value. The -a matters to the callers
// that look for erased records.
json listing(FakeCommandIo& io, const std::string& image) {
  io.output.clear();
  EXPECT_EQ(run(io, {"ls", "-a", "--json", image}), 0) << io.errors;
  return json::parse(io.output);
}

// Matches on the slot number and not on the position in the list. When no record fits, the test is
// marked failed and a null value comes back; indexing that by name gives null again, so the
// caller's comparison fails without a crash.
json fileInSlot(FakeCommandIo& io, const std::string& image, int slot) {
  const json disk = listing(io, image);
  for (const json& file : disk["files"]) {
    if (file["slot"] == slot) return file;
  }
  ADD_FAILURE() << "no record in slot " << slot;
  return {};
}

// Which records are erased, in slot order.
std::vector<bool> erasedFlags(FakeCommandIo& io, const std::string& image) {
  const json disk = listing(io, image);
  std::vector<bool> erased;
  // Each value must be a JSON boolean; another type would throw on the conversion.
  for (const json& file : disk["files"]) erased.push_back(file["erased"]);
  return erased;
}

// Clears the output first, so what comes back is the body of this one file, byte for byte, with
// nothing left from an earlier run.
std::string catOf(FakeCommandIo& io, const std::string& image, const std::string& file) {
  io.output.clear();
  EXPECT_EQ(run(io, {"cat", image, file}), 0) << io.errors;
  return io.output;
}

// The command fails with exit 1, saying `says`, and writes nothing.
void expectRefused(FakeCommandIo& io, const std::vector<std::string>& arguments,
                   const std::string& says) {
  // The last argument labels a failure, so the list must not be empty.
  SCOPED_TRACE(arguments.back());
  // A full copy, so that the later comparison covers the contents of every file and would also
  // show one created or removed.
  const auto before = io.files;
  io.errors.clear();
  // The count starts afresh for this run. It catches what the comparison of files cannot: a write
  // that puts the same bytes back.
  io.wholeFileWrites = 0;
  EXPECT_EQ(run(io, arguments), 1);
  EXPECT_NE(io.errors.find(says), std::string::npos) << io.errors;
  EXPECT_EQ(io.files, before);
  EXPECT_EQ(io.wholeFileWrites, 0);
}

// The bytes at which two images differ.
std::vector<std::size_t> differences(const std::string& a, const std::string& b) {
  std::vector<std::size_t> at;
  // Compares the common length only; bytes past the end of the shorter string are not reported.
  for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
    if (a[k] != b[k]) at.push_back(k);
  }
  return at;
}

// ---- rm on a damaged disk

TEST(RmCommand, CleansADamagedDiskByErasingTheDamagedFile) {
  for (const imaging::ProblemDisk& damaged : imaging::problemDisks()) {
    // Problems with slot 0 are passed over, because the rm below has to name one slot to erase.
    if (damaged.severity != "damage" || damaged.slot == 0) continue;
    SCOPED_TRACE(damaged.name);
    FakeCommandIo io;
    io.files["bad.dsk"] = damaged.bytes;
    io.files["more"] = "x";
    // put still refuses the disk: its free space cannot be trusted.
    EXPECT_EQ(run(io, {"put", "bad.dsk", "more"}), 1);
    EXPECT_NE(io.errors.find("the disk has damage"), std::string::npos) << io.errors;
    // The damaged file is named by its slot, so the test does not depend on what its name is.
    EXPECT_EQ(run(io, {"rm", "bad.dsk", "#" + std::to_string(damaged.slot)}), 0) << io.errors;
    io.output.clear();
    EXPECT_EQ(run(io, {"check", "bad.dsk"}), 0) << io.output;
    // The same put that failed above now succeeds, which ties the refusal to the damaged file and
    // not to the arguments.
    EXPECT_EQ(run(io, {"put", "bad.dsk", "more"}), 0) << io.errors;
  }
}

// ---- undelete

TEST(UndeleteCommand, BringsAnErasedFileBackWholeWithoutItsFlags) {
  FakeCommandIo io;
  // Kept apart from the copy in the fake, which undelete overwrites, so that the two can be
  // compared.
  const std::string disk = imaging::erasedFilesDisk().bytes();
  io.files["d.mgt"] = disk;
  EXPECT_EQ(run(io, {"undelete", "d.mgt", "LOST"}), 0) << io.errors;
  // Joining both streams checks in one step that success is silent.
  EXPECT_EQ(io.errors + io.output, "");
  // Only byte 0 of slot 2 changes: CODE, 0x13, without bit 5, protected
  // and hidden (0xF3 before the erase).
  EXPECT_EQ(differences(disk, io.files["d.mgt"]), std::vector<std::size_t>{slotAt(2)});
  // 0xF3 is 0x13 with 0x20, 0x40 and 0x80 added; the three upper bits are gone and the type is
  // left.
  EXPECT_EQ(static_cast<unsigned char>(io.files["d.mgt"][slotAt(2)]), 0x13);
  const json lost = fileInSlot(io, "d.mgt", 2);
  EXPECT_EQ(lost["type_name"], "CODE");
  EXPECT_EQ(lost["erased"], false);
  EXPECT_EQ(lost["hidden"], false);
  EXPECT_EQ(lost["protected"], false);
  EXPECT_EQ(lost["type_flag"], false);
  // Reads the body through the restored record, showing that one changed byte was enough to reach
  // all its sectors.
  EXPECT_EQ(catOf(io, "d.mgt", "LOST"), imaging::erasedBody());

  // The type is the header's, not always CODE.
  EXPECT_EQ(run(io, {"undelete", "d.mgt", "PICTURE"}), 0) << io.errors;
  EXPECT_EQ(fileInSlot(io, "d.mgt", 8)["type_name"], "SCREEN$");
  io.output.clear();
  EXPECT_EQ(run(io, {"check", "--strict", "d.mgt"}), 0) << io.output;
}

TEST(UndeleteCommand, SeveralErasedRecordsOfANameAreChosenBySlot) {
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::erasedFilesDisk().bytes();
  expectRefused(io, {"undelete", "d.mgt", "TWICE"},
                "d.mgt: TWICE names 2 erased files (slots 3, 4): give #SLOT for one of them");
  // The number picks the second of the two records; the body "second" proves that it was not slot
  // 3 that came back.
  EXPECT_EQ(run(io, {"undelete", "d.mgt", "#4"}), 0) << io.errors;
  EXPECT_EQ(catOf(io, "d.mgt", "TWICE"), "second");
  // Once one is back, the other's name is a live file's.
  expectRefused(io, {"undelete", "d.mgt", "TWICE"}, "there is a file TWICE already (slot 4)");
}

TEST(UndeleteCommand, RefusesWhatWouldCostAnotherFileOrName) {
  FakeCommandIo io;
  // One image serves all the cases, since each refusal is also checked to leave the files as they
  // were.
  io.files["d.mgt"] = imaging::erasedFilesDisk().bytes();
  // KEEP 4/1, LOST 4/2-4/4, TWICE 4/5 and 4/6, TAKEN 4/7-4/8, NEWER 4/9.
  expectRefused(io, {"undelete", "d.mgt", "TAKEN"},
                "cannot bring back TAKEN: its sector 4/9 is used by slot 6");
  expectRefused(io, {"undelete", "d.mgt", "KEEP"}, "there is a file KEEP already (slot 1)");
  expectRefused(io, {"undelete", "d.mgt", "NOPE"}, "d.mgt: no erased file NOPE");
  // Slot 1 is in use by KEEP, so a valid slot number alone is not enough: its record must be an
  // erased one.
  expectRefused(io, {"undelete", "d.mgt", "#1"}, "no erased file #1");
  expectRefused(io, {"undelete", "d.mgt", "#2", "--type", "14"},
                "type 14 is none of the file types");
  // With - in place of an image name there is no file to write back to, so an output must be
  // named.
  expectRefused(io, {"undelete", "-", "LOST"}, "give -o OUT");
  for (const std::string type : {"BOGUS", "1000"}) {
    // Exit 2 is for an argument that is wrong in itself. Type 14 above is read as a number and
    // then refused with exit 1.
    EXPECT_EQ(run(io, {"undelete", "d.mgt", "LOST", "--type", type}), 2) << type;
  }
}

TEST(UndeleteCommand, TakesTheTypeAskedForByNameOrNumber) {
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::erasedFilesDisk().bytes();
  // The type name is taken in lower case too. Each run writes to its own output, so all three
  // start from the same erased disk.
  EXPECT_EQ(run(io, {"undelete", "d.mgt", "#3", "--type", "screen$", "-o", "a.mgt"}), 0)
      << io.errors;
  EXPECT_EQ(fileInSlot(io, "a.mgt", 3)["type"], 20);
  EXPECT_EQ(run(io, {"undelete", "d.mgt", "LOST", "--type", "19", "-o", "b.mgt"}), 0) << io.errors;
  EXPECT_EQ(fileInSlot(io, "b.mgt", 2)["type_name"], "CODE");
  // OUT in another format, as for put and rm.
  EXPECT_EQ(run(io, {"undelete", "d.mgt", "LOST", "-o", "c.x", "--format", "edsk"}), 0)
      << io.errors;
  // The listing is given no format option, so it has to recognise the new format from the file.
  EXPECT_EQ(listing(io, "c.x")["format"], "edsk");
  EXPECT_EQ(io.files["d.mgt"], imaging::erasedFilesDisk().bytes()) << "IMAGE left as it was";
}

// ---- label

TEST(LabelCommand, SetsAndClearsAMasterDosAndABdosLabel) {
  struct Case {
    std::string dos, text;
    std::string bytes210, bytes250;  // the label bytes set (250-255: BDOS only)
    std::string cleared210;          // and once cleared
  };
  // The pound sign is stored as the single byte of a backquote, and "NEW `1" is filled with blanks
  // to 10 bytes. The 16 bytes for BDOS split into 10 at offset 210 and 6 at 250. A cleared label
  // differs only in its first byte, * or zero; the zero is built by count because a plain literal
  // would end there.
  const std::vector<Case> cases = {
      {"masterdos", "NEW \u00A31", "NEW `1    ", "", "*         "},
      {"bdos", "SIXTEEN BYTES OK", "SIXTEEN BY", "TES OK", std::string(1, '\0') + "         "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    imaging::ImageBuilder builder = imaging::cleanSamDisk();
    if (c.dos == "bdos") {
      builder.setBdosLabel("OLD");
    } else {
      builder.setMasterDosLabel("OLD");
    }
    FakeCommandIo io;
    const std::string before = builder.bytes();
    io.files["d.mgt"] = before;
    EXPECT_EQ(run(io, {"label", "d.mgt", c.text}), 0) << io.errors;
    EXPECT_EQ(io.errors + io.output, "");
    // A reference to the stored image, not a copy, so these checks must come before the --none run
    // changes it.
    const std::string& after = io.files["d.mgt"];
    EXPECT_EQ(after.substr(210, 10), c.bytes210);
    // Only the BDOS case states bytes for the second part of the label.
    if (!c.bytes250.empty()) {
      EXPECT_EQ(after.substr(250, 6), c.bytes250);
    }
    for (std::size_t at : differences(before, after)) {
      EXPECT_TRUE((at >= 210 && at < 220) || (at >= 250 && at < 256)) << at;
    }
    json disk = listing(io, "d.mgt");
    EXPECT_EQ(disk["dos"], c.dos);
    EXPECT_EQ(disk["label"], c.text);

    EXPECT_EQ(run(io, {"label", "d.mgt", "--none"}), 0) << io.errors;
    EXPECT_EQ(io.files["d.mgt"].substr(210, 10), c.cleared210);
    disk = listing(io, "d.mgt");
    EXPECT_EQ(disk["dos"], c.dos) << "still read as its own DOS";
    // A cleared label is reported as null, not as an empty string.
    EXPECT_EQ(disk["label"], nullptr);
    EXPECT_EQ(disk["files"].size(), 4u);
  }
}

TEST(LabelCommand, RefusesWhatNoLabelHoldsAndASamdosDisk) {
  FakeCommandIo io;
  io.files["m.mgt"] = imaging::cleanSamDisk().setMasterDosLabel("OLD").bytes();
  io.files["b.mgt"] = imaging::cleanSamDisk().setBdosLabel("OLD").bytes();
  io.files["s.mgt"] = imaging::cleanSamDisk().bytes();
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // The lengths are one over each limit: 11 for 10 and 17 for 16. A doubled backslash in the
  // source reaches the command as a typed escape, while \t is a real tab, which the message shows
  // as \x09.
  const std::vector<Case> cases = {
      {{"label", "m.mgt", "ELEVEN BYTE"},
       "the label ELEVEN BYTE is 11 bytes; a label has at most 10"},
      {{"label", "b.mgt", "SEVENTEEN BYTES!!"}, "is 17 bytes; a label has at most 16"},
      {{"label", "m.mgt", "\u00C4B"}, "the label \u00C4B: \u00C4 is no character a SAM name has"},
      {{"label", "b.mgt", "A\tB"}, "\\x09 is no character a SAM name has"},
      {{"label", "m.mgt", "A\\x80"}, "holds the byte \\x80, which no label has"},
      {{"label", "m.mgt", "*A"}, "would not read back as itself"},
      {{"label", "b.mgt", "\\x00A"}, "cannot start with byte 0"},
      {{"label", "m.mgt", "   "}, "a label needs a character that is not a blank"},
      {{"label", "s.mgt", "NAME"}, "a SAMDOS disk has no label"},
      {{"label", "s.mgt", "--none"}, "a SAMDOS disk has no label"},
  };
  for (const Case& c : cases) expectRefused(io, c.arguments, c.says);
  // Neither a text nor --none, and then both at once: each is a usage error, so exit 2.
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{"label", "m.mgt"}, {"label", "m.mgt", "X", "--none"}}) {
    EXPECT_EQ(run(io, usage), 2);
  }
}

TEST(LabelCommand, WorksOnADamagedDisk) {
  for (const imaging::ProblemDisk& damaged : imaging::problemDisks()) {
    if (damaged.severity != "damage" || damaged.slot == 0) continue;
    SCOPED_TRACE(damaged.name);
    FakeCommandIo io;
    // A MasterDOS disk by its label's first byte (slot 1, byte 210).
    std::string bytes = damaged.bytes;
    // Slot 1 is found by its padded name, which starts at byte 1 of the record, so the search
    // works wherever the image format puts the directory. Hence the step back by 1 before adding
    // 210.
    const std::size_t slotOne = bytes.find(std::string("PROGRAM   "));
    // Must stop the test here: the offset below, worked out from npos, would wrap round to 208 and
    // overwrite the wrong bytes.
    ASSERT_NE(slotOne, std::string::npos);
    // Three bytes replace three, so the image keeps its length and nothing after the label moves.
    bytes.replace(slotOne - 1 + 210, 3, "OLD");
    io.files["bad.dsk"] = bytes;
    EXPECT_EQ(run(io, {"label", "bad.dsk", "MENDED"}), 0) << io.errors;
    EXPECT_EQ(listing(io, "bad.dsk")["label"], "MENDED");
  }
}

// ---- new: directory tracks and serial

TEST(NewCommand, MakesMoreDirectoryTracksOnMasterDos) {
  FakeCommandIo io;
  io.environment["SOURCE_DATE_EPOCH"] = "0";
  ASSERT_EQ(run(io, {"new", "--dos", "masterdos", "--dir-tracks", "10", "m.mgt"}), 0) << io.errors;
  const std::string& disk = io.files["m.mgt"];
  EXPECT_EQ(static_cast<unsigned char>(disk[255]), 6);  // tracks - 4
  EXPECT_EQ(hexOf(disk.substr(252, 2)), "0000");        // serial 0 under SOURCE_DATE_EPOCH
  // 10 tracks hold 20 x 10 - 2 = 198 slots; tracks 4-9 are directory but
  // for 4/1, so a second sector of a file comes from track 10.
  std::vector<std::string> put = {"put", "m.mgt"};
  // 81 files are one more than the 80 slots of four directory tracks, so the last needs the added
  // tracks. F1 has 600 bytes, more than the 510 that a sector holds before its two link bytes, so
  // it takes a second sector.
  for (int k = 1; k <= 81; ++k) {
    io.files["F" + std::to_string(k)] = std::string(k == 1 ? 600 : 1, 'x');
    put.push_back("F" + std::to_string(k));
  }
  ASSERT_EQ(run(io, put), 0) << io.errors;
  const std::string& full = io.files["m.mgt"];
  EXPECT_EQ(hexOf(full.substr(kFirstDataSector + 510, 2)), "0a01") << "F1 links 4/1 to 10/1";
  EXPECT_EQ(listing(io, "m.mgt")["files"].size(), 81u);
  io.output.clear();
  EXPECT_EQ(run(io, {"check", "--strict", "m.mgt"}), 0) << io.output;
}

TEST(NewCommand, GivesAMasterDosDiskARandomSerial) {
  FakeCommandIo io;
  io.random = 0x12C0FFEE;
  ASSERT_EQ(run(io, {"new", "--dos", "masterdos", "m.mgt"}), 0) << io.errors;
  // The low half of 0x12C0FFEE is 0xFFEE, stored as ee then ff.
  EXPECT_EQ(hexOf(io.files["m.mgt"].substr(252, 2)), "eeff");  // low 16 bits, low byte first
  ASSERT_EQ(run(io, {"new", "s.mgt"}), 0) << io.errors;
  // The random value is still set for this run, so an image of zeros shows that it was not used.
  // The size is 80 tracks x 2 sides x 10 sectors x 512 bytes.
  EXPECT_EQ(io.files["s.mgt"], std::string(819'200, '\0')) << "SAMDOS has no serial";
}

TEST(NewCommand, RefusesDirectoryTracksOutOfRangeOrOnSamdos) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // 3 and 40 lie just outside the range at either end.
  const std::vector<Case> cases = {
      {{"new", "--dos", "masterdos", "--dir-tracks", "3", "a.mgt"}, "4-39 directory tracks, not 3"},
      {{"new", "--dos", "masterdos", "--dir-tracks", "40", "a.mgt"}, "not 40"},
      {{"new", "--dir-tracks", "5", "a.mgt"}, "only a MasterDOS disk has more than 4"},
      {{"new", "--dir-tracks", "x", "a.mgt"}, "--dir-tracks"},
      {{"new", "a.mgt", "--from", "g", "--dir-tracks", "5"}, "no --dos, --label, --dir-tracks"},
  };
  for (const Case& c : cases) {
    // A new fake for each case, so an empty file list afterwards proves that the refused command
    // created nothing.
    FakeCommandIo io;
    io.environment["SOURCE_DATE_EPOCH"] = "0";
    EXPECT_EQ(run(io, c.arguments), 2) << c.says;
    EXPECT_NE(io.errors.find(c.says), std::string::npos) << io.errors;
    EXPECT_TRUE(io.files.empty());
  }
}

// ---- put: the SCREEN$ start and names

TEST(PutCommand, PutsASCREENAtTheStartSaveGivesIt) {
  FakeCommandIo io;
  ASSERT_EQ(run(io, {"new", "d.mgt"}), 0);
  io.files["pic"] = std::string(6953, 's');
  ASSERT_EQ(run(io, {"put", "d.mgt", "pic", "--screen", "1"}), 0) << io.errors;
  const std::string& disk = io.files["d.mgt"];
  // 507,904 = page 30, offset 0 (0x8000 in the window).
  EXPECT_EQ(hexOf(disk.substr(236, 3)), "1e0080");
  // The file's own header must agree with the directory record, though it keeps the offset at
  // bytes 3-4 and the page at byte 8. Page 0 starts at 16,384, so page 30 starts at 31 x 16,384 =
  // 507,904.
  EXPECT_EQ(hexOf(disk.substr(kFirstDataSector + 3, 2)), "0080");
  EXPECT_EQ(static_cast<unsigned char>(disk[kFirstDataSector + 8]), 0x1E);
  EXPECT_EQ(fileInSlot(io, "d.mgt", 1)["start"], 507'904);
}

TEST(PutCommand, RefusesANameWithACharacterNoSamNameHas) {
  FakeCommandIo io;
  ASSERT_EQ(run(io, {"new", "d.mgt"}), 0);
  io.files["f"] = "body";
  // The host file has to exist, so that the put without --name is refused for its name and not for
  // a missing file.
  io.files["\u00C4\u00D6"] = "body";
  // In turn: letters outside the SAM set, a control character, a raw 0x7F, and a lone byte that is
  // not valid UTF-8.
  for (const std::string name : {"\u00C4\u00D6", "A\x01", "A\x7F", "\xFF"}) {
    expectRefused(io, {"put", "d.mgt", "f", "--name", name}, "is no character a SAM name has");
  }
  expectRefused(io, {"put", "d.mgt", "\u00C4\u00D6"}, "give --name");
  // What can be typed: ASCII, the two SAM signs and any byte as \xNN.
  ASSERT_EQ(run(io, {"put", "d.mgt", "f", "--name", "\u00A3\u00A9~\\x01\\xFF"}), 0) << io.errors;
  EXPECT_EQ(hexOf(io.files["d.mgt"].substr(1, 5)), "607f7e01ff");
}

// ---- the escapes of a pattern's characters

TEST(FileNames, EscapedWildcardsAreTheCharactersThemselves) {
  const auto file = [](std::string name, std::string body) {
    imaging::SamFile f;
    f.name = std::move(name);
    f.body = std::move(body);
    return f;
  };
  FakeCommandIo io;
  // The order fixes the slots, 1 to 5, and so the order of the flags checked at the end.
  io.files["esc.mgt"] = imaging::samDiskOf({file("*a", "star"), file("ba", "b"), file("?x", "q"),
                                            file("[z]", "set"), file("ca", "c")})
                            .bytes();
  // Without the backslash this pattern would also match ba and ca.
  EXPECT_EQ(catOf(io, "esc.mgt", "\\*a"), "star");
  EXPECT_EQ(catOf(io, "esc.mgt", "\\?x"), "q");
  EXPECT_EQ(catOf(io, "esc.mgt", "\\[z]"), "set");
  // Two escapes in a row: \x61 is the letter a, so this again names *a.
  EXPECT_EQ(catOf(io, "esc.mgt",
                  "\\*"
                  "\\x61"),
            "star");
  // rm '\*a' erases the one named *a; rm '*a' every name the pattern matches.
  EXPECT_EQ(run(io, {"rm", "esc.mgt", "\\*a"}), 0) << io.errors;
  EXPECT_EQ(erasedFlags(io, "esc.mgt"), (std::vector<bool>{true, false, false, false, false}));
  // The first record is erased already, so the pattern now takes ba and ca, slots 2 and 5; ?x and
  // [z] do not end in a and stay.
  EXPECT_EQ(run(io, {"rm", "esc.mgt", "*a"}), 0) << io.errors;
  EXPECT_EQ(erasedFlags(io, "esc.mgt"), (std::vector<bool>{true, true, false, false, true}));
}

}  // namespace
}  // namespace samdsk::commands
