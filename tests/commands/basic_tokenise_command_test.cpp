// basic --tokenise with the host faked: a listing from a file or standard
// input to a body on standard output, read back by our listing; what it
// refuses and how it says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "command_line_run.hpp"
#include "commands/command_line.hpp"
#include "disk/basic/basic_listing.hpp"
#include "fake_command_io.hpp"
#include "file_contents.hpp"

namespace samdsk::commands {
namespace {

using testing::FakeCommandIo;
using testing::readFile;
using testing::run;

// A body as `basic` lists it.
std::string listed(std::string_view body, bool numbers = false) {
  std::string text;
  for (const std::string& line :
       listBasicProgram(body, std::nullopt, {.showHiddenNumbers = numbers}).lines) {
    text += line + "\n";
  }
  return text;
}

// A body's program lines, up to the 255 where a line would start.
std::string linesOf(std::string_view body) {
  // A line is a 4-byte header and its text, whose length stands low byte first in header bytes 2
  // and 3: the values 6 and 0 there move `at` on by 4 + 6 = 10. The walk also ends when fewer than
  // 4 bytes are left, so a body without the end marker stops it too.
  std::size_t at = 0;
  while (at + 4 <= body.size() && static_cast<unsigned char>(body[at]) != 0xFF) {
    at += 4 + (static_cast<unsigned char>(body[at + 2]) | static_cast<unsigned char>(body[at + 3])
                                                              << 8);
  }
  // A last length may carry `at` past the end of the body; substr then returns the body whole.
  return std::string(body.substr(0, at));
}

TEST(BasicTokenise, WritesTheBodyOfAListingFromAFileOrStandardInput) {
  const std::string text = "10 print \"hi\"\n20 goto 10\n";
  const std::string listing = "   10 PRINT \"hi\"\n   20 GOTO 10\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"basic", "--tokenise", "p.txt"},
        {"basic", "--tokenise"},
        {"basic", "--tokenise", "-"}}) {
    FakeCommandIo io;
    io.files["p.txt"] = text;
    io.input = text;
    EXPECT_EQ(run(io, arguments), 0) << io.errors;
    EXPECT_EQ(io.errors, "");
    EXPECT_EQ(listed(io.output), listing);
    // A named file leaves standard input alone; with no operand or with - it is read once. The
    // size is tested first because the two-word command has no arguments[2].
    EXPECT_EQ(io.inputReads, arguments.size() == 3 && arguments[2] == "p.txt" ? 0 : 1);
    // The lines (4 + 6 and 4 + 10 bytes), the end marker, 92 bytes and 512.
    EXPECT_EQ(io.output.size(), 24u + 1 + 92 + 512);
  }
}

// basic, then basic --tokenise, then our listing: every BASIC program of
// the sample images, with and without --numbers.
TEST(BasicTokenise, ListsBackEverySampleProgramAsBasicListedIt) {
  const std::filesystem::path samples = std::filesystem::path(SAMDSK_SOURCE_DIR) / "samples";
  int programs = 0;
  for (const char* image : {"games.edsk.gz", "damaged.mgt.gz", "demo.dsk"}) {
    FakeCommandIo io;
    io.files[image] = readFile(samples / image);
    run(io, {"ls", "--json", image});
    const nlohmann::json catalogue = nlohmann::json::parse(io.output);
    for (const auto& file : catalogue["files"]) {
      if (file["type"] != 16) continue;
      const std::string slot = "#" + std::to_string(file["slot"].get<int>());
      for (const bool numbers : {false, true}) {
        SCOPED_TRACE(std::string(image) + " " + slot + (numbers ? " --numbers" : ""));
        io.output.clear();
        std::vector<std::string> basic = {"basic", image, slot};
        if (numbers) basic.insert(basic.begin() + 1, "--numbers");
        // A non-zero status does not end the round trip: what was listed must still list back the
        // same, and only the byte comparison below is left out.
        const bool whole = run(io, basic) == 0;
        // The listing becomes the next command's standard input and stays in io.input as the text
        // expected back; it is taken before the output is cleared for the body.
        io.input = io.output;
        io.output.clear();
        io.errors.clear();
        ASSERT_EQ(run(io, {"basic", "--tokenise"}), 0) << io.errors;
        EXPECT_EQ(listed(io.output, numbers), io.input);
        // Only a listing with the hidden numbers shown can give back the stored bytes, so the
        // plain one is compared as text alone.
        if (numbers && whole) {
          // Byte for byte: the samples' programs hold no caches.
          const std::string tokenised = io.output;
          io.output.clear();
          run(io, {"cat", image, slot});
          // linesOf stops at the end marker, so what each body holds after its program does not
          // count.
          EXPECT_EQ(linesOf(tokenised), linesOf(io.output));
        }
        ++programs;
      }
    }
  }
  // Each program counts once per setting of --numbers, so 12 means 6 programs. Without this count,
  // catalogues with no BASIC files would pass with nothing compared.
  EXPECT_EQ(programs, 12);
}

TEST(BasicTokenise, WarnsOfAKeywordGluedToDigitsAndStillWritesTheProgram) {
  for (const bool fromFile : {true, false}) {
    FakeCommandIo io;
    io.files["p.txt"] = io.input = "10 CLS\n20 GOTO10\n";
    EXPECT_EQ(run(io, fromFile ? std::vector<std::string>{"basic", "--tokenise", "p.txt"}
                               : std::vector<std::string>{"basic", "--tokenise"}),
              0);
    EXPECT_EQ(io.errors, std::string("samdsk: ") + (fromFile ? "p.txt" : "standard input") +
                             ": line 2: GOTO10 is read as a name\n");
    EXPECT_EQ(listed(io.output), "   10 CLS\n   20 GOTO10\n");
  }
}

TEST(BasicTokenise, RefusesATerminalBeforeReadingAnything) {
  FakeCommandIo io;
  io.terminal = true;
  io.input = "10 CLS\n";
  EXPECT_EQ(run(io, {"basic", "--tokenise"}), 1);
  EXPECT_EQ(io.errors, "samdsk: standard output is a terminal: redirect it to a file or a pipe\n");
  EXPECT_EQ(io.inputReads, 0);
  EXPECT_EQ(io.output, "");
}

TEST(BasicTokenise, NamesTheLineItCannotTokeniseAndWritesNothing) {
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{"basic", "--tokenise", "p.txt"},
       "samdsk: p.txt: line 3: line 10 comes after line 20: the numbers must go up\n"},
      {{"basic", "--tokenise"},
       "samdsk: standard input: line 3: line 10 comes after line 20: the numbers must go up\n"},
      {{"basic", "--tokenise", "missing.txt"}, "samdsk: missing.txt: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    FakeCommandIo io;
    io.files["p.txt"] = io.input = "10 CLS\n20 PRINT 1\n10 STOP\n";
    EXPECT_EQ(run(io, c.arguments), 1);
    EXPECT_EQ(io.errors, c.errors);
    EXPECT_EQ(io.output, "");
  }
  FakeCommandIo io;
  // 16 x 1,048,576 + 1 = 16,777,217 bytes, one more than the 16 MiB allowed, so the size alone
  // gets it refused.
  io.input = std::string((std::size_t{16} << 20) + 1, ' ');
  EXPECT_EQ(run(io, {"basic", "--tokenise"}), 1);
  EXPECT_EQ(io.errors, "samdsk: standard input: too large for a BASIC listing (over 16 MiB)\n");
}

// These are usage errors, status 2 rather than the 1 of a listing that cannot be tokenised, and
// they are found before standard input is read. With --tokenise the first operand is the listing,
// so a second one is refused as FILE.
TEST(BasicTokenise, TakesNoImageFileOrListingOptions) {
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
  } cases[] = {
      {{"basic", "--tokenise", "d.mgt", "PROGRAM"},
       "samdsk: --tokenise excludes FILE\nTry 'samdsk basic --help'.\n"},
      {{"basic", "--tokenise", "--numbers"},
       "samdsk: --numbers excludes --tokenise\nTry 'samdsk basic --help'.\n"},
      {{"basic", "-i", "--tokenise", "p.txt"},
       "samdsk: --ignore-case excludes --tokenise\nTry 'samdsk basic --help'.\n"},
      {{"basic", "d.mgt"}, "samdsk: FILE is required\nTry 'samdsk basic --help'.\n"},
      {{"basic"}, "samdsk: IMAGE is required\nTry 'samdsk basic --help'.\n"},
  };
  for (const auto& c : cases) {
    FakeCommandIo io;
    io.files["p.txt"] = io.input = "10 CLS\n";
    EXPECT_EQ(run(io, c.arguments), 2) << c.arguments.back();
    EXPECT_EQ(io.errors, c.errors);
    EXPECT_EQ(io.output, "");
    EXPECT_EQ(io.inputReads, 0);
  }
}

}  // namespace
}  // namespace samdsk::commands
