/*
 * Parses a typed name pattern into a list of elements and matches names against it. Parsing
 * measures the text one typed character at a time, so an escaped wildcard, being two bytes long,
 * becomes a plain byte. Matching walks elements and name together, one byte for each element, and
 * recurses only where a run of any length has to try several endings.
 */
#include "disk/record/name_pattern.hpp"

#include "common/ascii.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::disk {
namespace {

constexpr int kBytes = 256;

// The length of one typed character at the start of `rest`: an escape, a
// UTF-8 sequence of £ or ©, or a byte. A wildcard is one byte long; its
// escape is two.
std::size_t characterLength(std::string_view rest) {
  return typedCharacterAtStart(rest).textBytes;
}

// The byte one typed character stands for.
unsigned char byteOf(std::string_view character) {
  return typedCharacterAtStart(character).byte;
}

}  // namespace

// An unclosed [ also makes this true, though parse then returns nothing, so a caller must still
// check the result of parse.
bool isNamePattern(std::string_view typed) {
  for (std::size_t at = 0; at < typed.size(); at += characterLength(typed.substr(at))) {
    const char c = typed[at];
    if ((c == '*' || c == '?' || c == '[') && characterLength(typed.substr(at)) == 1) return true;
  }
  return false;
}

std::optional<NamePattern> NamePattern::parse(std::string_view typed) {
  using Kind = Element::Kind;
  NamePattern pattern;
  for (std::size_t at = 0; at < typed.size();) {
    const std::string_view rest = typed.substr(at);
    const std::size_t length = characterLength(rest);
    if (length == 1 && rest[0] == '*') {
      pattern.elements_.push_back({Kind::kAnyRun});
    } else if (length == 1 && rest[0] == '?') {
      pattern.elements_.push_back({Kind::kAnyOne});
    } else if (length == 1 && rest[0] == '[') {
      Element set{Kind::kSet, 0, std::vector<bool>(kBytes, false)};
      std::size_t in = at + 1;
      const bool negated = in < typed.size() && (typed[in] == '!' || typed[in] == '^');
      if (negated) ++in;
      bool first = true;
      std::optional<unsigned char> previous;
      for (;;) {
        if (in >= typed.size()) return std::nullopt;  // no closing ]
        // A ] in first place, also after ! or ^, is a member: []a] holds ] and a.
        if (typed[in] == ']' && !first) break;
        const std::size_t size = characterLength(typed.substr(in));
        // An escaped hyphen, or one first or last in the set, stands for itself.
        const unsigned char byte = byteOf(typed.substr(in, size));
        // a-z: a range, from the byte before the hyphen to the one after.
        if (byte == '-' && size == 1 && previous && in + 1 < typed.size() && typed[in + 1] != ']') {
          const std::size_t toSize = characterLength(typed.substr(in + 1));
          const unsigned char to = byteOf(typed.substr(in + 1, toSize));
          // The counter is an int because an unsigned char could never pass an end of 255. A range
          // typed backwards, such as z-a, adds nothing.
          for (int b = *previous; b <= to; ++b) set.set[static_cast<std::size_t>(b)] = true;
          in += 1 + toSize;
          // The end of a range cannot start another: a-c-e gives a, b, c, the hyphen and e.
          previous.reset();
        } else {
          set.set[byte] = true;
          previous = byte;
          in += size;
        }
        first = false;
      }
      if (negated) set.set.flip();
      pattern.elements_.push_back(std::move(set));
      // Steps past the closing ]; the continue skips the common advance, which would count only
      // the [.
      at = in + 1;
      continue;
    } else {
      pattern.elements_.push_back({Kind::kByte, byteOf(rest.substr(0, length))});
    }
    at += length;
  }
  return pattern;
}

bool NamePattern::matches(std::string_view name, bool ignoreCase) const {
  return matchFrom(0, unpadded(name), ignoreCase);
}

bool NamePattern::matchFrom(std::size_t element, std::string_view name, bool ignoreCase) const {
  using Kind = Element::Kind;
  const auto same = [ignoreCase](unsigned char a, unsigned char b) {
    return ignoreCase ? ascii::toLower(static_cast<char>(a)) == ascii::toLower(static_cast<char>(b))
                      : a == b;
  };
  for (; element < elements_.size(); ++element) {
    const Element& e = elements_[element];
    if (e.kind == Kind::kAnyRun) {
      // Tries the shortest run first, up to the whole rest of the name. For A*B against AXB, skip
      // 0 fails on X and skip 1 matches B. An empty rest still gets one try, so a final * matches
      // nothing too.
      for (std::size_t skip = 0; skip <= name.size(); ++skip) {
        if (matchFrom(element + 1, name.substr(skip), ignoreCase)) return true;
      }
      // The recursive calls have already covered all later elements, so there is nothing left to
      // try.
      return false;
    }
    if (name.empty()) return false;
    const auto byte = static_cast<unsigned char>(name.front());
    const bool fits =
        e.kind == Kind::kAnyOne || (e.kind == Kind::kByte && same(e.byte, byte)) ||
        (e.kind == Kind::kSet &&
         (e.set[byte] ||
          (ignoreCase &&
           (e.set[static_cast<unsigned char>(ascii::toLower(static_cast<char>(byte)))] ||
            e.set[static_cast<unsigned char>(ascii::toUpper(static_cast<char>(byte)))]))));
    if (!fits) return false;
    name.remove_prefix(1);
  }
  // The pattern must use up the whole name: AB does not match ABC.
  return name.empty();
}

}  // namespace samdsk::disk
