/*
 * Checks how the stored bytes of a BASIC program are split into lines, where the end marker is
 * found and which structural break is reported. One table of bodies feeds two parameterised tests:
 * the first compares the walk's lines, marker and break with the table, the second holds the
 * listing of the same body to the same line numbers and break. A separate test needs no body and
 * compares the wording of breaks built by hand.
 */
#include "disk/basic/basic_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basic_tokeniser.hpp"
#include "disk/basic/basic_listing.hpp"

namespace {

using samdsk::BasicProgramWalk;
using samdsk::BasicStructureBreak;
using samdsk::walkBasicProgram;
using Kind = samdsk::BasicStructureBreak::Kind;

// An owned copy of one walked line, with the equality that lets whole vectors be compared at once.
// The offset is that of the line's header, counted from the body's start, while the text begins
// four bytes later.
struct Line {
  int number;
  std::size_t offset;
  std::string text;
  bool operator==(const Line&) const = default;
};

std::vector<Line> linesOf(const BasicProgramWalk& walk) {
  std::vector<Line> lines;
  for (const samdsk::BasicProgramLine& line : walk.lines) {
    lines.push_back({line.number, line.offset, std::string(line.text)});
  }
  return lines;
}

// Callers pass a braced literal and its byte count, because a literal converted without a count
// would end at its first zero byte.
std::string bytes(std::string_view text) {
  return std::string(text);
}

// "0 REM title" takes 4 + 7 bytes, "10 GOTO 10" 4 + 10: the 255 is at 25.
const std::string kTitled = samdsk::imaging::tokeniseBasic("0 REM title\n10 GOTO 10\n");
// The second header starts at 4 + 7 = 11, so its text starts at 15 and its 10 bytes end just
// before the 255 at 25.
const std::vector<Line> kTitledLines = {
    {0, 0, kTitled.substr(4, 7)},
    {10, 11, kTitled.substr(15, 10)},
};
// What real programs hold: the recorded length 1,024 bytes past the 255.
const std::string kRealBody = kTitled + '\xff' + std::string(1024, '\0');

// The line number is stored high byte first (00 0A is 10) and the text length low byte first (02
// 00 is 2). The literal is split before the A because a hex escape takes in every hex digit after
// it.
const std::string kLine10 =
    bytes({"\x00\x0a\x02\x00"
           "A\r",
           6});

struct StructureCase {
  const char* name;
  std::string body;
  // Empty means that no recorded length is given to check. Otherwise the length counts the end
  // marker too, so a marker at 25 needs at least 26.
  std::optional<std::size_t> programLength;
  std::vector<Line> lines;
  // Stays set when just the recorded length is wrong, since the marker is found by following the
  // lines.
  std::optional<std::size_t> endMarker;
  std::optional<BasicStructureBreak> expected;
};

std::vector<StructureCase> structureCases() {
  // 25 bytes of lines, the marker and 1,024 more make 1,050, so 1,050 is accepted and 1,051 runs
  // past the body.
  const std::size_t realLength = kRealBody.size();
  // A break in the lines takes precedence over a bad length: two six-byte lines with a recorded
  // length of 13 give the missing marker, not the length past the body. A header cut short adds no
  // line, and its break names a number if both number bytes are there.
  return {
      {"LineZeroIsALine", kTitled + '\xff', 26, kTitledLines, 25, std::nullopt},
      {"ProgramLength1024PastTheEndMarker", kRealBody, realLength, kTitledLines, 25, std::nullopt},
      {"ProgramLengthJustAfterTheEndMarker", kRealBody, 26, kTitledLines, 25, std::nullopt},
      {"ProgramLengthBeforeTheEndMarker", kRealBody, 25, kTitledLines, 25,
       BasicStructureBreak{Kind::kProgramLengthBeforeEnd, 25, std::nullopt}},
      {"ProgramLengthZero", kRealBody, 0, kTitledLines, 25,
       BasicStructureBreak{Kind::kProgramLengthBeforeEnd, 25, std::nullopt}},
      {"ProgramLengthPastTheBody", kRealBody, realLength + 1, kTitledLines, 25,
       BasicStructureBreak{Kind::kProgramLengthPastBody, 25, std::nullopt}},
      {"ProgramLengthNotChecked", kRealBody, std::nullopt, kTitledLines, 25, std::nullopt},
      // Line 20 says 9 bytes where 3 are left; the text stops at the body's end.
      {"LineRunsPastTheBody",
       kLine10 + bytes({"\x00\x14\x09\x00"
                        "A\r\xff",
                        7}),
       13,
       {{10, 0, "A\r"}, {20, 6, "A\r\xff"}},
       std::nullopt,
       BasicStructureBreak{Kind::kLineRunsPastBody, 6, 20}},
      {"LengthFFFFRunsPastTheBody",
       bytes({"\x00\x0a\xff\xff"
              "A\r\xff",
              7}),
       7,
       {{10, 0, "A\r\xff"}},
       std::nullopt,
       BasicStructureBreak{Kind::kLineRunsPastBody, 0, 10}},
      {"NoEndMarkerWithinTheBody",
       kLine10 + kLine10,
       13,
       {{10, 0, "A\r"}, {10, 6, "A\r"}},
       std::nullopt,
       BasicStructureBreak{Kind::kNoEndMarker, 12, std::nullopt}},
      {"EmptyProgram", "\xff", 1, {}, 0, std::nullopt},
      {"EmptyBody",
       "",
       1,
       {},
       std::nullopt,
       BasicStructureBreak{Kind::kNoEndMarker, 0, std::nullopt}},
      {"BodyCutInsideALineLength",
       bytes({"\x00\x0a\x02", 3}),
       4,
       {},
       std::nullopt,
       BasicStructureBreak{Kind::kLineRunsPastBody, 0, 10}},
      {"BodyCutInsideALineNumber",
       kLine10 + bytes({"\x00", 1}),
       8,
       {{10, 0, "A\r"}},
       std::nullopt,
       BasicStructureBreak{Kind::kLineRunsPastBody, 6, std::nullopt}},
      // The length field alone says where a line ends.
      {"LineWithoutItsLineEnd",
       bytes({"\x00\x0a\x01\x00\x9f\xff", 6}),
       6,
       {{10, 0, "\x9f"}},
       5,
       std::nullopt},
      {"LineOfNoBytes", bytes({"\x00\x0a\x00\x00\xff", 5}), 5, {{10, 0, ""}}, 4, std::nullopt},
  };
}

class BasicProgramStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(BasicProgramStructure, WalksTheLinesToTheEndMarker) {
  const StructureCase& c = GetParam();
  const BasicProgramWalk walk = walkBasicProgram(c.body, c.programLength);
  EXPECT_EQ(linesOf(walk), c.lines);
  EXPECT_EQ(walk.endMarker, c.endMarker);
  EXPECT_EQ(walk.structureBreak, c.expected);
}

// The listing is one line for each line the walk met, and breaks where it does.
TEST_P(BasicProgramStructure, ListingListsTheLinesOfTheWalk) {
  const StructureCase& c = GetParam();
  const samdsk::BasicListing listing = samdsk::listBasicProgram(c.body, c.programLength);
  // Stops the test on a mismatch, as the loop below indexes both vectors by the same i.
  ASSERT_EQ(listing.lines.size(), c.lines.size());
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%5d ", c.lines[i].number);
    EXPECT_EQ(listing.lines[i].substr(0, 6), number) << listing.lines[i];
  }
  EXPECT_EQ(listing.structureBreak, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, BasicProgramStructure, ::testing::ValuesIn(structureCases()),
                         [](const ::testing::TestParamInfo<StructureCase>& info) {
                           // Becomes part of the test's name, so GoogleTest needs it to be unique
                           // and free of blanks and punctuation.
                           return info.param.name;
                         });

// A break carries its kind, offset and perhaps a line number, so both sizes are passed separately.
// The cases include a break without a line number and a body of 1, which takes the singular byte.
TEST(BasicProgram, DescribesEachBreakWithItsPlaceAndSizes) {
  struct Case {
    BasicStructureBreak broken;
    std::size_t bodyBytes;
    std::size_t programLength;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{Kind::kLineRunsPastBody, 512, 20},
       700,
       600,
       "the program's line 20 at byte 512 runs past the file's 700 bytes"},
      {{Kind::kLineRunsPastBody, 699, std::nullopt},
       700,
       600,
       "a line of the program at byte 699 runs past the file's 700 bytes"},
      {{Kind::kNoEndMarker, 1, std::nullopt},
       1,
       1,
       "the program's lines fill the file's 1 byte with no end marker (255) after them"},
      {{Kind::kProgramLengthBeforeEnd, 650, std::nullopt},
       700,
       600,
       "the program's recorded length of 600 bytes ends before its end marker at byte 650"},
      {{Kind::kProgramLengthPastBody, 650, std::nullopt},
       700,
       800,
       "the program's recorded length of 800 bytes runs past the file's 700 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(samdsk::describeBreak(c.broken, c.bodyBytes, c.programLength), c.message);
  }
}

}  // namespace
