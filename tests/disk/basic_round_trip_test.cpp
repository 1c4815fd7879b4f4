// A program listed and tokenised again, both ways: the listing with its
// hidden numbers gives back every byte but the interpreter's caches, the
// plain listing every byte but the hidden forms, on programs made as real
// SAM programs are, including the spellings and spacings other listings
// use. The bytes expected are worked out by hand from the keyword tables
// (main entry i is the byte 132 + i; prefixed entry j is 255, 37 + j) and
// the number forms; the test kit's own builder writes the programs.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "basic_tokeniser.hpp"
#include "disk/basic/basic_listing.hpp"
#include "disk/basic/basic_tokeniser.hpp"
#include "fixture_disks.hpp"
#include "spaced_hex.hpp"

namespace {

using samdsk::BasicListing;
using samdsk::BasicTextError;
using samdsk::describeTextError;
using samdsk::listBasicProgram;
using samdsk::tokeniseBasicText;
using samdsk::TokenisedProgram;
using samdsk::TokeniseResult;
using samdsk::imaging::BasicProgram;
using samdsk::imaging::BasicProgramBuilder;
using samdsk::testing::bytesOfSpacedHex;
using samdsk::testing::spacedUpperHex;

unsigned byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The program lines of a body, each with its 4-byte header: up to the 0xFF
// where a line would start.
std::vector<std::string> splitLines(std::string_view lines) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at + 4 <= lines.size() && byteAt(lines, at) != 0xFF) {
    const std::size_t length = byteAt(lines, at + 2) | byteAt(lines, at + 3) << 8;
    out.emplace_back(lines.substr(at, 4 + length));
    at += 4 + length;
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

// The program lines the builder makes of a listing in its full forms.
std::string builtLines(std::string_view listing) {
  const BasicProgram program = BasicProgramBuilder().lines(listing).build();
  return program.body.substr(0, program.programLength - 1);
}

// The listing of program lines, one text line each, ending in "\n".
std::string listed(std::string_view lines, bool showHiddenNumbers) {
  const std::string body = std::string(lines) + '\xff';
  const BasicListing listing =
      listBasicProgram(body, body.size(), {.showHiddenNumbers = showHiddenNumbers});
  EXPECT_FALSE(listing.structureBreak.has_value()) << spacedUpperHex(lines);
  std::string text;
  for (const std::string& line : listing.lines) text += line + '\n';
  return text;
}

std::vector<std::string> textLines(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The program lines a text tokenises to; a failure where it does not.
std::optional<std::string> tokenised(std::string_view text) {
  const TokeniseResult result = tokeniseBasicText(text);
  if (const auto* error = std::get_if<BasicTextError>(&result)) {
    ADD_FAILURE() << "text line " << error->textLine << ": " << describeTextError(*error)
                  << "\nin:\n"
                  << text;
    return std::nullopt;
  }
  const TokenisedProgram& program = std::get<TokenisedProgram>(result);
  return program.body.substr(0, program.programLength - 1);
}

std::string tokenisedOrNothing(std::string_view text) {
  return tokenised(text).value_or("");
}

// Where a line holds a 0x0E form (0x0E and five bytes): outside strings
// (from a quote to the next), before any REM (0xB7, whose text runs to the
// line's end), and not as a control code's operand (0x10-0x15 take one
// byte, 0x16 and 0x17 two). Each is marked when it stands between the
// brackets after DEF FN (0xC8): a parameter's slot.
struct FormAt {
  std::size_t at;  // the offset of 0x0E in the line, header included
  bool inParameters;
};

std::vector<FormAt> formsOf(std::string_view line) {
  std::vector<FormAt> forms;
  enum class Definition { kNone, kName, kParameters } definition = Definition::kNone;
  bool inString = false;
  const std::size_t end = line.size() - 1;  // the closing 0x0D
  for (std::size_t at = 4; at < end;) {
    const unsigned c = byteAt(line, at);
    if (inString) {
      inString = c != '"';
      ++at;
    } else if (c == '"') {
      inString = true;
      ++at;
    } else if (c == 0xB7) {
      break;
    } else if (c == 0x0E) {
      forms.push_back({at, definition == Definition::kParameters});
      at += 6;
    } else if (c >= 0x10 && c <= 0x15) {
      at += 2;
    } else if (c == 0x16 || c == 0x17) {
      at += 3;
    } else {
      if (c == 0xC8) definition = Definition::kName;
      if (c == '(' && definition == Definition::kName) definition = Definition::kParameters;
      if (c == ')' || c == ':') definition = Definition::kNone;
      ++at;
    }
  }
  return forms;
}

bool isNameChar(unsigned c) {
  return std::isalnum(static_cast<int>(c)) != 0 || c == '_' || c == '$';
}

// Whether the form at `at` follows a name (letters first, then letters,
// digits, "_" or "$"), not a number's digits.
bool followsName(std::string_view line, std::size_t at) {
  std::size_t start = at;
  while (start > 4 && isNameChar(byteAt(line, start - 1))) --start;
  return start < at && std::isalpha(static_cast<int>(byteAt(line, start))) != 0;
}

// The line as tokenising its listing writes it: every cache after a name
// as never run. A procedure call's slot is 0E FD FD p lo hi, an FN call's
// 0E FE FE p lo hi; never run, p is FD and lo hi 00 00. A DEF FN
// parameter's slot is 0E and five zeros.
std::string withCachesNeverRun(std::string line) {
  for (const FormAt& form : formsOf(line)) {
    if (form.at + 6 > line.size() || !followsName(line, form.at)) continue;
    std::string_view slot = std::string_view(line).substr(form.at + 1, 5);
    if (form.inParameters) {
      line.replace(form.at + 1, 5, std::string(5, '\0'));
    } else if (slot.substr(0, 2) == "\xfd\xfd") {
      line.replace(form.at + 1, 5, bytesOfSpacedHex("FD FD FD 00 00"));
    } else if (slot.substr(0, 2) == "\xfe\xfe") {
      line.replace(form.at + 1, 5, bytesOfSpacedHex("FE FE FD 00 00"));
    }
  }
  return line;
}

// The line's number, then its text without any 0x0E form; the length
// field, which counts the forms, is left out.
std::string withoutForms(const std::string& line) {
  std::string out = line.substr(0, 2);
  std::size_t from = 4;
  for (const FormAt& form : formsOf(line)) {
    out += line.substr(from, form.at - from);
    from = form.at + 6;
  }
  if (from < line.size()) out += line.substr(from);
  return out;
}

// Tokenising the listing with its hidden numbers gives back every line
// byte for byte, the caches after names written as never run.
void expectNumbersListingGivesBackTheLines(std::string_view lines) {
  const std::string text = listed(lines, true);
  const std::optional<std::string> back = tokenised(text);
  if (!back) return;
  const std::vector<std::string> original = splitLines(lines);
  const std::vector<std::string> again = splitLines(*back);
  const std::vector<std::string> shown = textLines(text);
  ASSERT_EQ(again.size(), original.size()) << text;
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(spacedUpperHex(again[i]), spacedUpperHex(withCachesNeverRun(original[i])))
        << "listed as: " << (i < shown.size() ? shown[i] : "");
  }
}

// Tokenising the plain listing gives back every line once the 0x0E forms
// are taken out of both.
void expectPlainListingGivesBackTheLines(std::string_view lines) {
  const std::string text = listed(lines, false);
  const std::optional<std::string> back = tokenised(text);
  if (!back) return;
  const std::vector<std::string> original = splitLines(lines);
  const std::vector<std::string> again = splitLines(*back);
  const std::vector<std::string> shown = textLines(text);
  ASSERT_EQ(again.size(), original.size()) << text;
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(spacedUpperHex(withoutForms(again[i])), spacedUpperHex(withoutForms(original[i])))
        << "listed as: " << (i < shown.size() ? shown[i] : "");
  }
}

// Each listing, tokenised and listed again, is the same text.
void expectListingsAreFixed(std::string_view lines) {
  for (const bool numbers : {false, true}) {
    const std::string text = listed(lines, numbers);
    const std::optional<std::string> back = tokenised(text);
    if (back) {
      EXPECT_EQ(listed(*back, numbers), text) << (numbers ? "--numbers" : "plain");
    }
  }
}

// The bytes of one line, replaced once in program lines; the pattern must
// stand exactly once.
std::string replacedOnce(std::string lines, std::string_view fromHex, std::string_view toHex) {
  const std::string from = bytesOfSpacedHex(fromHex);
  const std::size_t at = lines.find(from);
  EXPECT_NE(at, std::string::npos) << fromHex;
  EXPECT_EQ(lines.find(from, at + 1), std::string::npos) << fromHex;
  if (at != std::string::npos) lines.replace(at, from.size(), bytesOfSpacedHex(toHex));
  return lines;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------
// The tokeniser: every spelling, the blanks, the numbers.

// Each spelling of a keyword in use, and the line all of them give. The
// first text is the table's spelling, which the builder reads too.
struct Spelling {
  const char* stored;
  std::vector<const char*> texts;
};

const std::vector<Spelling>& spellings() {
  static const std::vector<Spelling> table = {
      // GO TO is 0xB4 (entry 48), then the digits and 10's form 00 00 0A 00
      // 00; the body is 10 bytes with its 0x0D.
      {"00 14 0A 00 B4 31 30 0E 00 00 0A 00 00 0D",
       {"20 GOTO 10", "20 GO TO 10", "20 GO   TO 10", "20 go to 10", "20 Go To 10", "20 goto 10"}},
      // GO SUB is 0xB5; 100 = 0x64.
      {"00 1E 0B 00 B5 31 30 30 0E 00 00 64 00 00 0D",
       {"30 GOSUB 100", "30 GO SUB 100", "30 GO  SUB 100", "30 go sub 100", "30 GoSub 100"}},
      // DEF FN is 0xC8; the parameter x has its slot of five zeros.
      {"00 28 10 00 C8 66 28 78 0E 00 00 00 00 00 29 3D 78 2A 78 0D",
       {"40 DEF FN f(x)=x*x", "40 DEFFN f(x)=x*x", "40 def  fn f(x)=x*x", "40 Def Fn f(x)=x*x"}},
      // DEF KEYCODE is 0xC9.
      {"00 32 0D 00 C9 31 0E 00 00 01 00 00 2C 22 41 22 0D",
       {"50 DEF KEYCODE 1,\"A\"", "50 DEFKEYCODE 1,\"A\"", "50 def   keycode 1,\"A\""}},
      // DEF PROC is 0xCA; the name it defines has no slot.
      {"00 3C 05 00 CA 62 6F 78 0D",
       {"60 DEF PROC box", "60 DEFPROC box", "60 def  proc box", "60 Def Proc box"}},
      // END PROC is 0xCB.
      {"00 46 02 00 CB 0D", {"70 END PROC", "70 ENDPROC", "70 end   proc", "70 End Proc"}},
      // END IF is 0xDB.
      {"00 50 02 00 DB 0D", {"80 END IF", "80 ENDIF", "80 end if", "80 END  IF"}},
      // LOOP IF is 0xD3, not LOOP (0xD5) and IF.
      {"00 5A 03 00 D3 61 0D", {"90 LOOP IF a", "90 LOOPIF a", "90 loop  if a", "90 Loop If a"}},
      // EXIT IF is 0xD6.
      {"00 64 03 00 D6 61 0D", {"100 EXIT IF a", "100 EXITIF a", "100 exit   if a"}},
      // ON ERROR is 0xDD, not ON (0xDE).
      {"00 6E 0B 00 DD B4 31 30 0E 00 00 0A 00 00 0D",
       {"110 ON ERROR GOTO 10", "110 ONERROR GOTO 10", "110 on error go to 10",
        "110 ON  ERROR GO TO 10"}},
      // EXIT PROC, EXIT DO and EXIT FOR are the prefixed entries 1 to 3.
      {"00 78 03 00 FF 26 0D", {"120 EXIT PROC", "120 EXITPROC", "120 exit  proc"}},
      {"00 82 03 00 FF 27 0D", {"130 EXIT DO", "130 EXITDO", "130 exit do"}},
      {"00 8C 03 00 FF 28 0D", {"140 EXIT FOR", "140 EXITFOR", "140 Exit  For"}},
  };
  return table;
}

TEST(BasicRoundTripTokeniser, EverySpellingOfAKeywordGivesItsToken) {
  for (const Spelling& spelling : spellings()) {
    EXPECT_EQ(spacedUpperHex(builtLines(spelling.texts.front())), spelling.stored) << "builder";
    for (const char* text : spelling.texts) {
      EXPECT_EQ(spacedUpperHex(tokenisedOrNothing(text)), spelling.stored) << text;
    }
  }
}

struct TextCase {
  const char* text;
  const char* stored;
};

void expectTokenisedAs(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases)
    EXPECT_EQ(spacedUpperHex(tokenisedOrNothing(c.text)), c.stored) << c.text;
}

TEST(BasicRoundTripTokeniser, StoresNoBlankBesideAWordKeywordOrTheLineNumberAndEveryOther) {
  expectTokenisedAs({
      {"10   PRINT   a", "00 0A 03 00 BB 61 0D"},
      {"   10 LET a = 1", "00 0A 0D 00 9C 61 20 3D 20 31 0E 00 00 01 00 00 0D"},
      // Beside <= (prefixed entry 93) the blanks stay.
      {"10 LET c=a <= b", "00 0A 0A 00 9C 63 3D 61 20 FF 82 20 62 0D"},
      {"10 PRINT a: PRINT b", "00 0A 06 00 BB 61 3A BB 62 0D"},
      {"10 PRINT a :PRINT b", "00 0A 07 00 BB 61 20 3A BB 62 0D"},
      // The blank after CLS, before the colon, is beside the keyword.
      {"10 CLS :ask", "00 0A 0C 00 9F 3A 61 73 6B 0E FD FD FD 00 00 0D"},
      {"10   box  a", "00 0A 0D 00 62 6F 78 0E FD FD FD 00 00 20 20 61 0D"},
      // {32} is a blank wherever it stands; {N} is the byte alone, digits
      // too, with no form after them.
      {"10 PRINT {32}a", "00 0A 04 00 BB 20 61 0D"},
      {"10 PRINT{32}a", "00 0A 04 00 BB 20 61 0D"},
      {"10 PRINT {49}", "00 0A 03 00 BB 31 0D"},
  });
}

// GOTO10 and THEN20 are words of their own: names, not keywords. At a
// statement's start a name is a procedure call.
TEST(BasicRoundTripTokeniser, KeywordGluedToDigitsStaysAName) {
  expectTokenisedAs({
      {"20 GOTO10", "00 14 0D 00 47 4F 54 4F 31 30 0E FD FD FD 00 00 0D"},
      // No THEN token follows IF, so it is the long IF 0xD7.
      {"30 IF a THEN20", "00 1E 0A 00 D7 61 20 54 48 45 4E 32 30 0D"},
  });
}

TEST(BasicRoundTripTokeniser, FollowsEachNumberWithItsFormWhereItStands) {
  expectTokenisedAs({
      {"10 LET a=1.5", "00 0A 0D 00 9C 61 3D 31 2E 35 0E 81 40 00 00 00 0D"},
      {"10 LET a=100000", "00 0A 10 00 9C 61 3D 31 30 30 30 30 30 0E 91 43 50 00 00 0D"},
      // &4000 is 16384 = 0x4000; BIN (prefixed entry 30) 101 is 5.
      {"10 POKE &4000,BIN 101",
       "00 0A 19 00 E1 26 34 30 30 30 0E 00 00 00 40 00 2C FF 43 31 30 31 0E 00 00 05 00 00 0D"},
      // The digits, and the form of the value given, as the tokeniser
      // writes 20 anywhere: 20 = 0x14.
      {"10 GOTO 10[=20]", "00 0A 0A 00 B4 31 30 0E 00 00 14 00 00 0D"},
      // The digits and exactly the five bytes given: the float 10.
      {"10 GOTO 10[#8420000000]", "00 0A 0A 00 B4 31 30 0E 84 20 00 00 00 0D"},
      // A form after blanks after the digits stands there, and the digits
      // have no form of their own.
      {"10 PRINT 1 [=1]", "00 0A 0A 00 BB 31 20 0E 00 00 01 00 00 0D"},
      // Right after a name's characters: the form alone.
      {"10 DEVICE d1[=1]", "00 0A 0A 00 F0 64 31 0E 00 00 01 00 00 0D"},
      // The slots: a procedure call's, an FN call's (FN is prefixed entry
      // 29), a DEF FN parameter's, all never run.
      {"10 box", "00 0A 0A 00 62 6F 78 0E FD FD FD 00 00 0D"},
      {"10 LET y=FN d(2)",
       "00 0A 16 00 9C 79 3D FF 42 64 0E FE FE FD 00 00 28 32 0E 00 00 02 00 00 29 0D"},
      {"10 DEF FN d(x)=x*2",
       "00 0A 16 00 C8 64 28 78 0E 00 00 00 00 00 29 3D 78 2A 32 0E 00 00 02 00 00 0D"},
      // In strings and REMs the notations for forms are text; {N} stays a
      // byte.
      {"10 PRINT \"[=1]\"", "00 0A 08 00 BB 22 5B 3D 31 5D 22 0D"},
      {"10 REM [#12] {65}", "00 0A 09 00 B7 5B 23 31 32 5D 20 41 0D"},
  });
}

TEST(BasicRoundTripTokeniser, RefusesNotationsThatStoreNoProgramNamingTheLine) {
  for (const char* line : {"20 PRINT {256}", "20 PRINT 1[=x]", "20 PRINT 1[#12]", "20 [=1]",
                           "20 PRINT [#8420000000]", "20 GOTO [=10]"}) {
    const TokeniseResult result = tokeniseBasicText(std::string("10 PRINT 1\n") + line + "\n");
    const auto* error = std::get_if<BasicTextError>(&result);
    ASSERT_NE(error, nullptr) << line << " was tokenised";
    EXPECT_EQ(error->textLine, 2u) << line;
  }
}

// ---------------------------------------------------------------------------
// The listings' text where the dialogue's spacing would read back as other
// bytes, and the hidden forms as --numbers shows them.

// Lines for the listings' text, as the builder writes them.
const char* const kAwkwardLines =
    // DEF PROC trim REF x$ stored with no blank before REF.
    "10 DEF PROC trim REF x$\n"
    // Stored blanks directly after and before keywords.
    "20 PRINT a:{32}PRINT b\n"
    "30 PRINT{32}\"a\"\n"
    "40 {216}a{32}THEN STOP\n"
    // The name go, then TO (0x8E = 142): not GO TO.
    "50 FOR i=go TO 10\n"
    "60 go TO 30\n";

TEST(BasicRoundTripListing, ShowsWhatTokenisesBackToTheSameBytes) {
  const std::string lines = builtLines(kAwkwardLines);
  const std::vector<std::string> program = splitLines(lines);
  ASSERT_EQ(program.size(), 6u);
  ASSERT_EQ(spacedUpperHex(program[0]), "00 0A 09 00 CA 74 72 69 6D CE 78 24 0D");
  ASSERT_EQ(spacedUpperHex(program[1]), "00 14 07 00 BB 61 3A 20 BB 62 0D");
  ASSERT_EQ(spacedUpperHex(program[5]),
            "00 3C 12 00 67 6F 0E FD FD FD 00 00 8E 33 30 0E 00 00 1E 00 00 0D");
  for (const bool numbers : {false, true}) {
    const std::vector<std::string> shown = textLines(listed(lines, numbers));
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], "   10 DEF PROC trim REF x$");
    for (std::size_t i : {1, 2, 3}) {
      EXPECT_NE(shown[i].find("{32}"), std::string::npos) << shown[i];
    }
    for (std::size_t i : {4, 5}) EXPECT_NE(shown[i].find("go{142}"), std::string::npos) << shown[i];
  }
}

// Hidden numbers as real programs hold them.
const char* const kHiddenNumberLines =
    "10 GOTO 10[=20]\n"
    // 10 as a float after the digits 10, and after the digit 1: e = 0x84,
    // M = 10 * 2^(160 - 132) = 0xA0000000, plus.
    "20 LET a={49}{48}{14}{132}{32}{0}{0}{0}\n"
    "30 LET b={49}{14}{132}{32}{0}{0}{0}\n"
    // The 1 of DEVICE d1 is a number to the ROM.
    "40 DEVICE d1{14}{0}{0}{1}{0}{0}\n"
    // A form after a blank after the digits.
    "50 PRINT {49} {14}{0}{0}{1}{0}{0};a\n"
    "60 DATA BIN {48}{48}{49}{49} {14}{0}{0}{3}{0}{0},BIN 1100[=12]\n";

TEST(BasicRoundTripListing, NumbersListingShowsEachHiddenFormWhereItStood) {
  const std::string lines = builtLines(kHiddenNumberLines);
  const std::vector<std::string> program = splitLines(lines);
  ASSERT_EQ(program.size(), 6u);
  ASSERT_EQ(spacedUpperHex(program[1]), "00 14 0C 00 9C 61 3D 31 30 0E 84 20 00 00 00 0D");
  ASSERT_EQ(spacedUpperHex(program[3]), "00 28 0A 00 F0 64 31 0E 00 00 01 00 00 0D");
  // DATA (0xB9), BIN (prefixed 30) 0011, the blank, 3's form, the comma,
  // BIN 1100 and 12's form: 28 bytes.
  ASSERT_EQ(spacedUpperHex(program[5]),
            "00 3C 1C 00 B9 FF 43 30 30 31 31 20 0E 00 00 03 00 00 2C FF 43 31 31 30 30 0E 00 00 "
            "0C 00 00 0D");
  EXPECT_EQ(textLines(listed(lines, true)), (std::vector<std::string>{
                                                "   10 GOTO 10[=20]",
                                                "   20 LET a=10[#8420000000]",
                                                "   30 LET b=1[#8420000000]",
                                                "   40 DEVICE d1[=1]",
                                                "   50 PRINT 1 [=1];a",
                                                "   60 DATA BIN 0011 [=3], BIN 1100",
                                            }));
  EXPECT_EQ(textLines(listed(lines, false)), (std::vector<std::string>{
                                                 "   10 GOTO 10",
                                                 "   20 LET a=10",
                                                 "   30 LET b=1",
                                                 "   40 DEVICE d1",
                                                 "   50 PRINT 1 ;a",
                                                 "   60 DATA BIN 0011 , BIN 1100",
                                             }));
}

// ---------------------------------------------------------------------------
// A listing as the SAM's own LIST prints it: the line number right-aligned
// in five columns; a blank after a keyword whose word ends in a letter or
// "$"; a blank before a keyword where the last character printed is not a
// blank (except, as a real listing shows, CODE straight after a string);
// CR LF line ends.

const char* const kSamListing =
    "   10 REM Guess the number\r\n"
    "   20 DEF FN r(n)= INT ( RND *n)+1\r\n"
    "   30 LET t= FN r(100): LET g=0\r\n"
    "   40 DEF PROC ask\r\n"
    "   50 INPUT \"Your guess? \";g\r\n"
    "   60 END PROC\r\n"
    "   70 CLS :ask\r\n"
    "   80 IF g=t THEN PRINT \"{16}{2}Right!\": GO TO 110\r\n"
    "   90 IF g<t THEN PRINT \"Higher\": GO TO 70\r\n"
    "  100 PRINT \"Lower\": GO TO 70\r\n"
    "  110 STOP : REM GO TO \"end\r\n"
    "  120 LOAD \"SCORES\"CODE 32768\r\n";

// The program it lists. {216} is the short IF, which an IF with THEN is.
const char* const kSamProgram =
    "10 REM Guess the number\n"
    "20 DEF FN r(n)=INT (RND*n)+1\n"
    "30 LET t=FN r(100): LET g=0\n"
    "40 DEF PROC ask\n"
    "50 INPUT \"Your guess? \";g\n"
    "60 END PROC\n"
    "70 CLS:ask\n"
    "80 {216}g=t THEN PRINT \"{16}{2}Right!\": GOTO 110\n"
    "90 {216}g<t THEN PRINT \"Higher\": GOTO 70\n"
    "100 PRINT \"Lower\": GOTO 70\n"
    "110 STOP: REM GO TO \"end\n"
    "120 LOAD \"SCORES\"CODE 32768\n";

TEST(BasicRoundTripSamListing, TokenisesToTheProgramItLists) {
  const std::vector<std::string> program = splitLines(builtLines(kSamProgram));
  ASSERT_EQ(program.size(), 12u);
  // DEF FN (0xC8) r(n, its slot of zeros), =, INT (prefixed 57), (, RND
  // (prefixed 23), *n)+1 and 1's form: 29 bytes.
  EXPECT_EQ(spacedUpperHex(program[1]),
            "00 14 1D 00 C8 72 28 6E 0E 00 00 00 00 00 29 3D FF 5E 28 FF 3C 2A 6E 29 2B 31 0E "
            "00 00 01 00 00 0D");
  // LET (0x9C) t=, FN (FF 42) r and its never-run slot, (100) with 100's
  // form, :, LET g=0 with 0's form: 35 bytes.
  EXPECT_EQ(spacedUpperHex(program[2]),
            "00 1E 23 00 9C 74 3D FF 42 72 0E FE FE FD 00 00 28 31 30 30 0E 00 00 64 00 00 29 3A "
            "9C 67 3D 30 0E 00 00 00 00 00 0D");
  // CLS (0x9F), :, the call of ask and its slot.
  EXPECT_EQ(spacedUpperHex(program[6]), "00 46 0C 00 9F 3A 61 73 6B 0E FD FD FD 00 00 0D");
  // The short IF 0xD8, g=t, THEN 0x8D, PRINT 0xBB, the string with PEN 2,
  // :, GO TO 0xB4 110 (0x6E): 28 bytes.
  EXPECT_EQ(spacedUpperHex(program[7]),
            "00 50 1C 00 D8 67 3D 74 8D BB 22 10 02 52 69 67 68 74 21 22 3A B4 31 31 30 0E 00 00 "
            "6E 00 00 0D");
  // STOP (0xB1), :, REM (0xB7) and its text as typed.
  EXPECT_EQ(spacedUpperHex(program[10]), "00 6E 0E 00 B1 3A B7 47 4F 20 54 4F 20 22 65 6E 64 0D");
  // LOAD (0x95), the string, CODE (prefixed 71), 32768 = 0x8000: 23 bytes.
  EXPECT_EQ(spacedUpperHex(program[11]),
            "00 78 17 00 95 22 53 43 4F 52 45 53 22 FF 6C 33 32 37 36 38 0E 00 00 00 80 00 0D");

  const std::vector<std::string> fromListing = splitLines(tokenisedOrNothing(kSamListing));
  ASSERT_EQ(fromListing.size(), program.size());
  for (std::size_t i = 0; i < program.size(); ++i) {
    EXPECT_EQ(spacedUpperHex(fromListing[i]), spacedUpperHex(program[i]))
        << textLines(kSamListing)[i];
  }
}

// ---------------------------------------------------------------------------
// The fixed points, on every fixture, sample and fixture disk's program.

struct Fixture {
  std::string name;
  // Each program's name and its lines.
  std::function<std::vector<std::pair<std::string, std::string>>()> programs;
};

void PrintTo(const Fixture& fixture, std::ostream* out) {
  *out << fixture.name;
}

std::vector<std::pair<std::string, std::string>> one(std::string name, std::string lines) {
  return {{std::move(name), std::move(lines)}};
}

std::string twoWordKeywordLines() {
  std::string listing;
  for (const Spelling& spelling : spellings()) listing += std::string(spelling.texts[0]) + "\n";
  return builtLines(listing);
}

// Slots as a run of the program leaves them: a call of a procedure found
// (0x80 | page, then the DEF line's address), one not found (FF), an FN
// call found, and a DEF FN parameter holding the last value passed.
std::string runProgramLines() {
  std::string lines = builtLines(
      "10 DEF PROC box n\n"
      "20 END PROC\n"
      "30 box 5: hop: LET y=FN d(2)\n"
      "40 DEF FN d(x)=x*2\n");
  lines = replacedOnce(lines, "62 6F 78 0E FD FD FD 00 00", "62 6F 78 0E FD FD 81 23 45");
  lines = replacedOnce(lines, "68 6F 70 0E FD FD FD 00 00", "68 6F 70 0E FD FD FF 00 00");
  lines = replacedOnce(lines, "64 0E FE FE FD 00 00", "64 0E FE FE 81 40 50");
  lines = replacedOnce(lines, "78 0E 00 00 00 00 00 29", "78 0E 00 00 02 00 00 29");
  return lines;
}

// The BASIC files of the shared fixture disks, each program once.
std::vector<std::pair<std::string, std::string>> fixtureDiskPrograms() {
  std::vector<std::pair<std::string, std::string>> programs;
  auto add = [&programs](const std::string& name, const samdsk::imaging::SamFile& file) {
    if (file.type != 16) return;
    const std::string lines = joined(splitLines(file.body));
    for (const auto& program : programs) {
      if (program.second == lines) return;
    }
    programs.emplace_back(name + " " + file.name, lines);
  };
  for (const auto& file : samdsk::imaging::cleanSamDiskFiles()) add("clean disk", file);
  for (const auto& pattern : samdsk::imaging::realDiskPatterns()) {
    for (const auto& file : pattern.files) add(pattern.name, file);
  }
  return programs;
}

std::vector<Fixture> fixtures() {
  const std::filesystem::path samples = std::filesystem::path(SAMDSK_SOURCE_DIR) / "samples";
  return {
      {"two_word_keywords", [] { return one("", twoWordKeywordLines()); }},
      {"awkward_lines", [] { return one("", builtLines(kAwkwardLines)); }},
      {"hidden_numbers", [] { return one("", builtLines(kHiddenNumberLines)); }},
      {"more_hidden_numbers",
       [] {
         return one("", builtLines("10 DATA BIN 0011[=3] ,BIN 1100[=12] :PRINT 1\n"
                                   "20 POKE &4000[=16384],BIN 101[=5]: BEEP 0.5,12\n"
                                   // Digits with no form after them, a stored
                                   // "{" and a "[" before "=".
                                   "30 PRINT {49}{50};{123}{91}=1\n"
                                   // PEN outside a string, its operand 0x0E.
                                   "40 PRINT {16}{14}\"x\"\n"));
       }},
      {"run_program_caches", [] { return one("", runProgramLines()); }},
      {"sam_listing_program", [] { return one("", builtLines(kSamProgram)); }},
      {"sample_program",
       [samples] { return one("", builtLines(readFile(samples / "program.bas"))); }},
      {"sample_prog2", [samples] { return one("", builtLines(readFile(samples / "prog2.bas"))); }},
      {"fixture_disk_programs", fixtureDiskPrograms},
  };
}

class BasicRoundTrip : public ::testing::TestWithParam<Fixture> {};

TEST_P(BasicRoundTrip, NumbersListingTokenisesBackToEveryByteButTheCaches) {
  for (const auto& [name, lines] : GetParam().programs()) {
    SCOPED_TRACE(name);
    expectNumbersListingGivesBackTheLines(lines);
  }
}

TEST_P(BasicRoundTrip, PlainListingTokenisesBackToEveryByteButTheHiddenForms) {
  for (const auto& [name, lines] : GetParam().programs()) {
    SCOPED_TRACE(name);
    expectPlainListingGivesBackTheLines(lines);
  }
}

TEST_P(BasicRoundTrip, ListingTheTokenisedListingGivesTheSameText) {
  for (const auto& [name, lines] : GetParam().programs()) {
    SCOPED_TRACE(name);
    expectListingsAreFixed(lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BasicRoundTrip, ::testing::ValuesIn(fixtures()),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                           return info.param.name;
                         });

}  // namespace
