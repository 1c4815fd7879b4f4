/*
 * Checks which key codes KeyDecoder makes of raw terminal bytes. Bytes go in through feed together
 * with a time gap given as an argument, so no test has to sleep, and finished keys come out of
 * nextKey until it has none. The table covers input that arrives in one read and then ends. The
 * tests after it split input over several reads, where the gap or a wait decides whether an open
 * sequence may still grow.
 */
#include "host/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/keyboard.hpp"

namespace samdsk {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kQuick{1};
constexpr milliseconds kLater{KeyDecoder::kEscapeWait + milliseconds(10)};

// A key of code 0 does not stop the loop, which tests whether the optional holds a value and not
// the value itself.
std::vector<int> takeAll(KeyDecoder& decoder) {
  std::vector<int> keys;
  while (auto key = decoder.nextKey()) keys.push_back(*key);
  return keys;
}

// end() settles what is still open without any wait: a lone ESC becomes 27, an unfinished ESC [
// becomes 0.
std::vector<int> decodeAtOnce(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, kQuick);
  decoder.end();
  return takeAll(decoder);
}

struct KeyCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// Names the case in test listings and failure messages.
void PrintTo(const KeyCase& key, std::ostream* out) {
  *out << key.name;
}

class KeyDecoderTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTable, DecodesTheBytesOfOneRead) {
  EXPECT_EQ(decodeAtOnce(GetParam().bytes), GetParam().keys) << GetParam().name;
}

// Literals such as "\x80" "a" are split because the hex escape would otherwise take the a as a
// further digit. A byte that breaks a sequence still counts: ESC [ 1 CR gives 0 for the broken
// sequence, then 13.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    ::testing::Values(
        KeyCase{"letters", "aZ9", {'a', 'Z', '9'}}, KeyCase{"enter_cr", "\r", {13}},
        KeyCase{"ctrl_j_is_a_character", "\n", {10}}, KeyCase{"backspace_del", "\x7f", {8}},
        KeyCase{"backspace_ctrl_h", "\b", {8}}, KeyCase{"left_csi", "\x1b[D", {8}},
        KeyCase{"left_ss3", "\x1bOD", {8}}, KeyCase{"right_is_no_character", "\x1b[C", {0}},
        KeyCase{"ctrl_left_is_no_character", "\x1b[1;5D", {0}}, KeyCase{"f1_ss3", "\x1bOP", {0}},
        KeyCase{"f1_linux_console", "\x1b[[A", {0}}, KeyCase{"f5", "\x1b[15~", {0}},
        KeyCase{"home_tilde", "\x1b[1~", {0}}, KeyCase{"home_csi_h", "\x1b[H", {0}},
        KeyCase{"alt_x", "\x1bx", {0}}, KeyCase{"alt_up_as_esc_esc", "\x1b\x1b[A", {0}},
        KeyCase{"alt_left_is_not_backspace", "\x1b\x1b[D", {0}},
        KeyCase{"alt_e_acute", "\x1b\xc3\xa9", {0}}, KeyCase{"e_acute", "\xc3\xa9", {0x82}},
        KeyCase{"pound_sign", "\xc2\xa3", {0x9C}}, KeyCase{"smiley_u263a", "\xe2\x98\xba", {0x01}},
        KeyCase{"no_cp437_glyph", "\xe2\x82\xac", {0}},  // the euro sign
        KeyCase{"four_byte_emoji", "\xf0\x9f\x98\x80", {0}},
        KeyCase{"stray_continuation_byte",
                "\x80"
                "a",
                {0, 'a'}},
        KeyCase{"cut_utf8_then_letter",
                "\xc3"
                "a",
                {0, 'a'}},
        KeyCase{"tab_and_ctrl_a_as_codes", "\t\x01", {9, 1}},
        KeyCase{"sequence_broken_by_control_byte", "\x1b[1\r", {0, 13}},
        KeyCase{"keys_around_a_sequence", "a\x1b[Ab", {'a', 0, 'b'}},
        KeyCase{"lone_esc_at_end_of_input", "\x1b", {27}},
        KeyCase{"open_csi_at_end_of_input", "\x1b[", {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b", kQuick);
  EXPECT_TRUE(decoder.waitingForMore());
  EXPECT_EQ(decoder.nextKey(), std::nullopt);
  decoder.feed("[", kQuick);
  decoder.feed("1", kQuick);
  // Must stay below kEscapeWait, or the open ESC [ 1 would be settled before 5~ arrives.
  decoder.wait(milliseconds(20));
  EXPECT_EQ(decoder.nextKey(), std::nullopt);
  decoder.feed("5~", kQuick);
  EXPECT_EQ(takeAll(decoder), std::vector<int>{0});
  EXPECT_FALSE(decoder.waitingForMore());
}

TEST(KeyDecoder, Utf8SplitAcrossReadsIsOneCharacter) {
  KeyDecoder decoder;
  decoder.feed("\xc3", kQuick);
  EXPECT_EQ(decoder.nextKey(), std::nullopt);
  decoder.feed("\xa9", kQuick);
  EXPECT_EQ(takeAll(decoder), std::vector<int>{0x82});
}

TEST(KeyDecoder, LoneEscIsEscOnlyAfterTheWait) {
  KeyDecoder decoder;
  decoder.feed("\x1b", kQuick);
  decoder.wait(KeyDecoder::kEscapeWait - milliseconds(1));
  EXPECT_EQ(decoder.nextKey(), std::nullopt);
  decoder.wait(KeyDecoder::kEscapeWait);
  EXPECT_EQ(takeAll(decoder), std::vector<int>{27});
  EXPECT_FALSE(decoder.waitingForMore());
}

TEST(KeyDecoder, EscFollowedLateByBracketIsEscThenTheBracketAsTyped) {
  KeyDecoder decoder;
  decoder.feed("\x1b", kQuick);
  // The gap applies before the new bytes do: ESC is settled as 27 first, so the bracket no longer
  // continues it.
  decoder.feed("[A", kLater);
  EXPECT_EQ(takeAll(decoder), (std::vector<int>{27, '[', 'A'}));
}

TEST(KeyDecoder, EscEscThenArrowInLaterReadsIsOneKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b\x1b", kQuick);
  decoder.feed("[", kQuick);
  decoder.feed("A", kQuick);
  EXPECT_EQ(takeAll(decoder), std::vector<int>{0});
}

TEST(KeyDecoder, UnfinishedSequenceAfterTheWaitIsOneKeyWithNoCode) {
  KeyDecoder decoder;
  decoder.feed("\x1bO", kQuick);
  decoder.wait(kLater);
  // The wait has already closed ESC O as one key of code 0, so x is a plain character and not the
  // end of that sequence.
  decoder.feed("x", kLater);
  EXPECT_EQ(takeAll(decoder), (std::vector<int>{0, 'x'}));
}

}  // namespace
}  // namespace samdsk
