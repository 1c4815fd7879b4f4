#pragma once
// ASCII letter case, the only case the program folds: the dialogue's image
// names, the host's name lookup and the command line's typed file names all
// leave every other byte as it is. UTF-8 text folds safely byte by byte, as
// its multi-byte sequences hold no ASCII bytes.

#include <algorithm>
#include <string_view>

namespace samdsk::ascii {

constexpr char toUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char toLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for the case of ASCII letters.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return toUpper(x) == toUpper(y);
         });
}

}  // namespace samdsk::ascii
