#pragma once
// SAM BASIC keyword tokens printed as words. The words and the rule that
// spaces them are the disk library's (disk/basic/basic_keywords.hpp); KeywordTables
// prints them through the mirrored output and keeps the renderer's prefix and
// line-start flags.

#include <array>

#include "disk/basic/basic_keywords.hpp"
#include "render/mirrored_output.hpp"
#include "render/render_state.hpp"

namespace samdsk {

class KeywordTables {
 public:
  // The keywords print through `output` and read and set the prefix and
  // line-start flags of `state`.
  KeywordTables(MirroredOutput& output, RenderState& state);

  // For a byte of 133 to 254: its main-list word with a trailing space, and a
  // leading one for entries 1 to 11 when the line-start flag is 0; the flag
  // becomes 1. For 255: only the prefix flag becomes 1. Printer failures are
  // raised through.
  void mainKeyword(int byte);

  // For the byte after a prefix (any value): clears the prefix flag; for 38
  // to 132 prints the prefixed word, spaced like a main-list word of entries
  // 1 to 11 for entries 1 to 91, bare and leaving the flag alone for the four
  // operators. Other bytes print nothing.
  void prefixedKeyword(int byte);

 private:
  // Prints a spaced word, if there is one, and sets the line-start flag as it
  // says.
  void print(keywords::SpacedWord word);

  // Every token byte's keyword as it is shown, for either value of the
  // line-start flag: the spacing rule applied once, when the first file is
  // printed, not at every token. Bytes that name no keyword have an empty
  // word.
  struct ShownKeywords {
    std::array<std::array<keywords::SpacedWord, 256>, 2> main;      // by flag, byte
    std::array<std::array<keywords::SpacedWord, 256>, 2> prefixed;  // by flag, byte after 255
  };
  static const ShownKeywords& shownKeywords();

  MirroredOutput& output_;
  RenderState& state_;
  const ShownKeywords& shown_;
};

// Inline: the renderer makes one of these calls for every token byte.
inline void KeywordTables::mainKeyword(int byte) {
  if (byte == token::kPrefix) {
    state_.prefixFlag = true;
    return;
  }
  if (byte < 0 || byte > token::kLastMain) return;
  print(shown_.main[state_.lineStartFlag ? 1 : 0][static_cast<std::size_t>(byte)]);
}

inline void KeywordTables::prefixedKeyword(int byte) {
  state_.prefixFlag = false;
  if (byte < 0 || byte > token::kPrefix) return;
  print(shown_.prefixed[state_.lineStartFlag ? 1 : 0][static_cast<std::size_t>(byte)]);
}

inline void KeywordTables::print(keywords::SpacedWord word) {
  if (word.text.empty()) return;  // a byte that names no entry prints nothing
  // The word and its spaces go out as one string, so that the line-fit rule
  // moves the whole of it to the next line when it does not fit.
  output_.text(word.text);
  if (word.setsLineStart) state_.lineStartFlag = true;
}

}  // namespace samdsk
