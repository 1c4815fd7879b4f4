#pragma once
// What the console needs of a keyboard: one key at a time, each waited for.

#include <cstdint>
#include <optional>

namespace samdsk {

// Key codes the line editor treats apart. Left arrow arrives as kBackspace; a
// key with no character code (a function key, Home, Alt+x) arrives as
// kNoCharacter.
namespace key {
inline constexpr std::uint8_t kNoCharacter = 0;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
}  // namespace key

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // The next key's code, waiting for it; std::nullopt when input has ended.
  virtual std::optional<std::uint8_t> readKey() = 0;
};

}  // namespace samdsk
