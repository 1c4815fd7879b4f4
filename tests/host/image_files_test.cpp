#include "host/image_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace samdsk {
namespace {

TEST(GivenImage, APathIsTypedAsCodePage437KeysOfAtMost255Bytes) {
  struct Case {
    std::string path, typed;
  } cases[] = {
      {"games/disk.mgt", "games/disk.mgt"},
      {"caf\xc3\xa9.dsk", "caf\x82.dsk"},              // é is 0x82
      {"\xe2\x82\xac.dsk", std::string("\0.dsk", 5)},  // € has no glyph
      {"a\xff"
       "b",
       std::string("a\0b", 3)},        // no UTF-8 at all
      {"\xc3", std::string("\0", 1)},  // cut short
      {std::string(300, 'x'), std::string(255, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(typedForm(c.path), c.typed) << c.path;
}

}  // namespace
}  // namespace samdsk
