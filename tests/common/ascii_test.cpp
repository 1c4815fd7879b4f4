#include "common/ascii.hpp"

#include <gtest/gtest.h>

namespace samdsk::ascii {
namespace {

TEST(Ascii, OnlyAsciiLettersFold) {
  EXPECT_TRUE(equalIgnoringCase("Disk-1.MGT", "dISK-1.mgt"));
  EXPECT_FALSE(equalIgnoringCase("caf\xC3\xA9", "CAF\xC3\x89"));  // é and É stay apart
  EXPECT_FALSE(equalIgnoringCase("@[`{", "`{@["));                // the neighbours of the letters
  EXPECT_FALSE(equalIgnoringCase("AB", "ABC"));
  EXPECT_EQ(toUpper('z'), 'Z');
  EXPECT_EQ(toLower('Z'), 'z');
  EXPECT_EQ(toUpper('\xE9'), '\xE9');
}

}  // namespace
}  // namespace samdsk::ascii
