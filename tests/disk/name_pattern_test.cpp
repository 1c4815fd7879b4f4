/*
 * Runs a table of wildcard patterns against stored names through NamePattern::parse and matches,
 * then checks a pattern parse refuses and what isNamePattern takes for a pattern rather than a
 * plain name.
 */
#include "disk/record/name_pattern.hpp"

#include <gtest/gtest.h>

namespace samdsk::disk {
namespace {

TEST(NamePattern, MatchesNamesAsLsShowsThemWithTheirPaddingLeftOut) {
  struct Case {
    const char* pattern;
    std::string name;  // the 10 stored bytes, or fewer
    bool ignoreCase;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.M", "GAME.M    ", false, true},
      {"*.M", "GAME.MX   ", false, false},
      {"*.m", "GAME.M    ", false, false},
      {"*.m", "GAME.M    ", true, true},
      {"G?ME", "GAME      ", false, true},
      {"G?ME", "GME       ", false, false},
      {"[A-C]*", "BOOT      ", false, true},
      {"[!A-C]*", "BOOT      ", false, false},
      {"[^A-C]*", "DOOR      ", false, true},
      {"[]]", "]", false, true},
      {"*", "", false, true},
      {"\\*", "*", false, true},
      {"\\*", "A", false, false},
      {"a\\?", "a?", false, true},
      {"\u00A3*", "\x60OK", false, true},
      {"*\\x7F", "OK\x7F", false, true},
      {"*\u00A9", "OK\x7F", false, true},
      {"[a-c]", "B", true, true},
  };
  for (const Case& c : cases) {
    // ASSERT, because the next line reads through the result, which is empty for a refused pattern
    // such as an unclosed "[AB".
    const auto pattern = NamePattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.name, c.ignoreCase), c.matches) << c.pattern << " on " << c.name;
  }
  EXPECT_FALSE(NamePattern::parse("[AB"));
  EXPECT_TRUE(isNamePattern("A*"));
  EXPECT_TRUE(isNamePattern("[x]"));
  // A wildcard behind a backslash stands for itself, so a string with all of them escaped is a
  // plain name.
  EXPECT_FALSE(isNamePattern("A\\*B\\?\\["));
  EXPECT_FALSE(isNamePattern("\\x2A"));  // the byte '*', typed as a byte
}

}  // namespace
}  // namespace samdsk::disk
