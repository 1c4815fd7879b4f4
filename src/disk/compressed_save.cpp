/*
 * Reads a save's compression from its flags byte and gives each compressed kind a printable name.
 */
#include "disk/compressed_save.hpp"
// PLACEHOLDER
namespace samdsk::disk {
// Bits 2 and 3 decide: 0x04 gives 1, byte runs; 0x0C gives 3, nibble runs; 0 and 2 both mean none.
Compression compressionOf(std::uint8_t flags) {
  switch ((flags >> 2) & 3) {
    case 1: return Compression::kByteRuns;
    case 3: return Compression::kNibbleRuns;
    default: return Compression::kNone;
  }
}
std::string_view compressionName(Compression c) {
  return c == Compression::kByteRuns ? "byte-runs" : c == Compression::kNibbleRuns ? "nibble-runs" : "";
}
std::variant<Expanded, ExpandFault> expandSave(Compression, std::string_view stream, std::size_t,
                                               std::optional<int>) {
  return ExpandFault{ExpandFault::Kind::kStreamEnds, stream.size()};
}
}  // namespace samdsk::disk
