#include "commands/digest.hpp"

#include <gtest/gtest.h>

namespace samdsk::commands {
namespace {

// The digest of a file's body, as `ls --json` and `get` give it, against
// sha256sum's of the same bytes.
TEST(Digest, IsTheSha256OfTheBytesInLowerCaseHex) {
  EXPECT_EQ(sha256Hex("top secret"),
            "9d3b319476557b164750a707e93274a48268f689d9ffa41433e9e573a2b85d9f");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace samdsk::commands
