/*
 * Hashes the bytes in one pass with nettle's SHA-256 and spells the digest as 64 lower-case hex
 * digits, the high half of each byte first: 0xA7 becomes "a7".
 */
#include "disk/digest.hpp"

#include <nettle/sha2.h>

#include <array>

namespace samdsk::disk {

std::string sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0x0F];
  }
  return hex;
}

}  // namespace samdsk::disk
