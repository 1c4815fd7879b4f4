#include "render/keyword_tables.hpp"

namespace samdsk {

KeywordTables::KeywordTables(MirroredOutput& output, RenderState& state)
    : output_(output), state_(state), shown_(shownKeywords()) {}

const KeywordTables::ShownKeywords& KeywordTables::shownKeywords() {
  // Made at the first file's first token, not at start-up.
  static const ShownKeywords shown = [] {
    ShownKeywords words{};
    for (int flag = 0; flag <= 1; ++flag) {
      for (int byte = 0; byte <= 255; ++byte) {
        const auto index = static_cast<std::size_t>(byte);
        words.main[flag][index] = keywords::spacedMain(byte, flag == 1);
        words.prefixed[flag][index] = keywords::spacedPrefixed(byte, flag == 1);
      }
    }
    return words;
  }();
  return shown;
}

void KeywordTables::mainKeyword(int byte) {
  if (byte == token::kPrefix) {
    state_.prefixFlag = true;
    return;
  }
  if (byte < 0 || byte > token::kLastMain) return;
  print(shown_.main[state_.lineStartFlag ? 1 : 0][static_cast<std::size_t>(byte)]);
}

void KeywordTables::prefixedKeyword(int byte) {
  state_.prefixFlag = false;
  if (byte < 0 || byte > token::kPrefix) return;
  print(shown_.prefixed[state_.lineStartFlag ? 1 : 0][static_cast<std::size_t>(byte)]);
}

void KeywordTables::print(keywords::SpacedWord word) {
  if (word.text.empty()) return;  // a byte that names no entry prints nothing
  // The word and its spaces go out as one string, so that the line-fit rule
  // moves the whole of it to the next line when it does not fit.
  output_.text(word.text);
  if (word.setsLineStart) state_.lineStartFlag = true;
}

}  // namespace samdsk
