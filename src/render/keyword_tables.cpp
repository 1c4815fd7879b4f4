#include "render/keyword_tables.hpp"

namespace samdsk {

void KeywordTables::mainKeyword(int byte) {
  if (byte == token::kPrefix) {
    state_.prefixFlag = true;
    return;
  }
  print(keywords::spacedMain(byte, state_.lineStartFlag));
}

void KeywordTables::prefixedKeyword(int byte) {
  state_.prefixFlag = false;
  print(keywords::spacedPrefixed(byte, state_.lineStartFlag));
}

void KeywordTables::print(keywords::SpacedWord word) {
  if (word.text.empty()) return;  // a byte that names no entry prints nothing
  // The word and its spaces go out as one string, so that the line-fit rule
  // moves the whole of it to the next line when it does not fit.
  output_.text(word.text);
  if (word.setsLineStart) state_.lineStartFlag = true;
}

}  // namespace samdsk
