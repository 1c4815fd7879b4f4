/*
 * Hashes the whole string in one pass with Nettle, whose context must be set up, fed and read out
 * in that order, then turns the raw digest into hex.
 */
#include "commands/digest.hpp"

#include <nettle/sha2.h>

#include <array>

#include "common/hex.hpp"

namespace samdsk::commands {

std::string sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return hexOf({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

}  // namespace samdsk::commands
