#pragma once
// A FILE typed with wildcards: `*` any run of bytes, `?` any one byte,
// `[...]` one byte of a set (ranges a-z, `!` or `^` first for the bytes not
// in it), matched against a SAM name without its padding blanks. The rest
// is a name as samText shows it, typed back: £ and © their bytes, \xNN the
// byte NN, and `\*`, `\?`, `\[` the characters themselves.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace samdsk::disk {

// True when the typed name holds a wildcard that is not escaped.
bool isNamePattern(std::string_view typed);

class NamePattern {
 public:
  // The pattern, or none for one whose `[` has no closing `]`.
  static std::optional<NamePattern> parse(std::string_view typed);

  // True when the pattern matches the whole of `name` (its trailing blanks
  // left out); with `ignoreCase`, without regard to ASCII case.
  bool matches(std::string_view name, bool ignoreCase) const;

 private:
  struct Element {
    enum class Kind { kByte, kAnyOne, kAnyRun, kSet } kind;
    unsigned char byte = 0;
    std::vector<bool> set{};  // kSet: by byte value
  };
  bool matchFrom(std::size_t element, std::string_view name, bool ignoreCase) const;

  std::vector<Element> elements_;
};

}  // namespace samdsk::disk
