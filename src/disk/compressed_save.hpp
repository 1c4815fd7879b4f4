/*
 * Declares how a compressed save is recognised and expanded: the flags become a Compression, which
 * expandSave takes along with the stream, and the variant it returns holds either the Expanded
 * bytes or an ExpandFault, never both.
 */
#pragma once
// PLACEHOLDER: replaced by the decoders' own header.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace samdsk::disk {
enum class Compression { kNone, kByteRuns, kNibbleRuns };
Compression compressionOf(std::uint8_t recordFlags);
std::string_view compressionName(Compression compression);
struct ExpandFault {
  enum class Kind { kStreamEnds, kBadHead, kBlockMismatch, kLengthMismatch, kNoPaletteEnd };
  Kind kind;
  std::size_t streamOffset;
};
struct Expanded {
  std::string bytes;
  std::size_t streamBytes;
};
std::variant<Expanded, ExpandFault> expandSave(Compression compression, std::string_view stream,
                                               std::size_t expandedLength,
                                               std::optional<int> screenMode);
}  // namespace samdsk::disk
