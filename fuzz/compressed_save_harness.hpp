#pragma once
// The expanders of compressed SAVEs on arbitrary streams, as the fuzzer and
// its seed maker lay an input out:
//   byte 0    bit 0: nibble runs (else byte runs); bits 2-1: the screen mode
//             less one
//   bytes 1-3 the expanded length the record gives, LE (byte runs)
//   bytes 4-  the stream
// Shorter inputs read as zeros. A stream that expands must give the length
// asked for (byte runs) or pixels and a tail ended by its one 0xFF (nibble
// runs), say how much of the stream it took, give the same from just those
// bytes, and come back the same through our own compressor; a fault must lie
// within the stream.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/screen/compressed_save.hpp"
#include "disk/screen/screen_decoder.hpp"
#include "input_reader.hpp"
#include "save_compressor.hpp"

namespace samdsk::fuzzing {

struct CompressedCase {
  bool nibbleRuns = false;
  int mode = 1;
  std::size_t expandedLength = 0;
  std::string stream;
};

inline std::string encodeCompressedInput(const CompressedCase& c) {
  std::string input;
  input += static_cast<char>((c.nibbleRuns ? 1 : 0) | (c.mode - 1) << 1);
  for (int shift = 0; shift < 24; shift += 8) {
    input += static_cast<char>((c.expandedLength >> shift) & 0xFF);
  }
  return input + c.stream;
}

inline CompressedCase decodeCompressedInput(std::span<const std::uint8_t> bytes) {
  InputReader reader(bytes);
  CompressedCase c;
  const std::uint8_t kind = reader.byte();
  c.nibbleRuns = (kind & 1) != 0;
  c.mode = ((kind >> 1) & 3) + 1;
  c.expandedLength = reader.littleEndian24();
  c.stream = reader.rest();
  return c;
}

inline disk::ExpandResult expandCase(const CompressedCase& c, std::string_view stream) {
  return c.nibbleRuns ? disk::expandNibbleRuns(stream, c.mode)
                      : disk::expandByteRuns(stream, c.expandedLength);
}

// Expands the input; returns the broken invariants, none when all is well.
inline std::vector<std::string> runCompressedInput(std::span<const std::uint8_t> input) {
  const CompressedCase c = decodeCompressedInput(input);
  std::vector<std::string> violations;
  const disk::ExpandResult result = expandCase(c, c.stream);
  if (const auto* fault = std::get_if<disk::ExpandFault>(&result)) {
    if (fault->streamOffset > c.stream.size()) {
      violations.push_back("a fault at " + std::to_string(fault->streamOffset) +
                           " past a stream of " + std::to_string(c.stream.size()));
    }
    return violations;
  }
  const disk::Expanded& expanded = std::get<disk::Expanded>(result);
  if (expanded.streamBytes > c.stream.size()) {
    violations.push_back("took " + std::to_string(expanded.streamBytes) + " bytes of " +
                         std::to_string(c.stream.size()));
    return violations;
  }
  std::string again;
  if (c.nibbleRuns) {
    const std::size_t pixels = disk::screen_format::pixelBytes(c.mode);
    const std::string_view tail =
        std::string_view(expanded.bytes).substr(std::min(pixels, expanded.bytes.size()));
    if (expanded.bytes.size() < pixels + 2 || tail.find('\xFF') != tail.size() - 1) {
      violations.push_back("expanded to " + std::to_string(expanded.bytes.size()) +
                           " bytes without a tail ended by its one 0xFF");
      return violations;
    }
    again = imaging::encodeNibbleRuns(expanded.bytes, c.mode);
  } else {
    if (expanded.bytes.size() != c.expandedLength) {
      violations.push_back("expanded to " + std::to_string(expanded.bytes.size()) + " bytes, not " +
                           std::to_string(c.expandedLength));
      return violations;
    }
    again = imaging::encodeByteRuns(expanded.bytes);
  }

  const disk::ExpandResult fromPrefix =
      expandCase(c, std::string_view(c.stream).substr(0, expanded.streamBytes));
  const auto* prefix = std::get_if<disk::Expanded>(&fromPrefix);
  if (prefix == nullptr || prefix->bytes != expanded.bytes ||
      prefix->streamBytes != expanded.streamBytes) {
    violations.push_back("the bytes it said it took do not give the same");
  }
  const disk::ExpandResult roundTrip = expandCase(c, again);
  const auto* back = std::get_if<disk::Expanded>(&roundTrip);
  if (back == nullptr || back->bytes != expanded.bytes || back->streamBytes != again.size()) {
    violations.push_back("our own compressor's stream does not give the same back");
  }
  return violations;
}

}  // namespace samdsk::fuzzing
