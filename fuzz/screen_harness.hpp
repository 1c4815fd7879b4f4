#pragma once
// The SCREEN$ decoder on arbitrary input, as the screen fuzzer and its seed
// maker lay it out:
//   byte 0   directory byte 221 (the mode less one), as a record holds it
//   byte 1   directory byte 220 (the compression flags)
//   byte 2   bit 0: the alternate frame of flashing
//   bytes 3- the file's body
// Shorter inputs are padded with zeros. A decoded picture must have its
// mode's size, and every colour byte must be one of the eight levels.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/screen/screen_decoder.hpp"

namespace samdsk::fuzzing {

struct ScreenCase {
  std::uint8_t modeByte = 3;  // mode 4
  std::uint8_t flags = 0;
  bool alternate = false;
  std::string body;
};

inline std::string encodeScreenInput(const ScreenCase& c) {
  std::string input;
  input += static_cast<char>(c.modeByte);
  input += static_cast<char>(c.flags);
  input += static_cast<char>(c.alternate ? 1 : 0);
  return input + c.body;
}

// Decodes the input; returns the broken invariants, none when all is well.
inline std::vector<std::string> runScreenInput(std::span<const std::uint8_t> input) {
  std::array<std::uint8_t, 3> head{};
  std::copy_n(input.begin(), std::min(input.size(), head.size()), head.begin());
  const std::span<const std::uint8_t> body = input.subspan(std::min(input.size(), head.size()));
  const int mode = head[0] + 1;
  const auto frame = (head[2] & 1) != 0 ? disk::FlashFrame::kAlternate : disk::FlashFrame::kNormal;

  std::vector<std::string> violations;
  const disk::ScreenResult result = disk::decodeScreen(body, mode, frame);
  if (const auto* error = std::get_if<disk::ScreenError>(&result)) {
    if (error->message.empty()) violations.push_back("a refusal without a message");
    return violations;
  }
  const disk::Picture& picture = std::get<disk::Picture>(result);
  if (mode < 1 || mode > 4) violations.push_back("decoded mode " + std::to_string(mode));
  if (body.size() < disk::screen_format::minimumBodySize(mode)) {
    violations.push_back("decoded a body of " + std::to_string(body.size()) + " bytes");
  }
  if (picture.width != (mode == 3 ? 512 : 256) || picture.height != 192 ||
      picture.rgb.size() != static_cast<std::size_t>(picture.width) * 192 * 3) {
    violations.push_back("picture of " + std::to_string(picture.width) + " x " +
                         std::to_string(picture.height) + " with " +
                         std::to_string(picture.rgb.size()) + " bytes");
  }
  constexpr std::array<std::uint8_t, 8> kLevels = {0, 36, 73, 109, 146, 182, 219, 255};
  for (std::uint8_t level : picture.rgb) {
    if (std::find(kLevels.begin(), kLevels.end(), level) == kLevels.end()) {
      violations.push_back("colour level " + std::to_string(level));
      break;
    }
  }
  return violations;
}

}  // namespace samdsk::fuzzing
