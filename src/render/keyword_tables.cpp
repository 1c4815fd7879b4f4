/*
 * Works out the spaced form of each token byte's word once, for both values of the line-start
 * flag, and binds the constructed object to that shared table.
 */
#include "render/keyword_tables.hpp"

namespace samdsk {

KeywordTables::KeywordTables(MirroredOutput& output, RenderState& state)
    : output_(output), state_(state), shown_(shownKeywords()) {}

const KeywordTables::ShownKeywords& KeywordTables::shownKeywords() {
  // Made at the first file's first token, not at start-up.
  static const ShownKeywords shown = [] {
    ShownKeywords words{};
    for (int flag = 0; flag <= 1; ++flag) {
      // An int counter can pass 255 and end the loop; a byte-sized one would wrap to 0.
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

}  // namespace samdsk
