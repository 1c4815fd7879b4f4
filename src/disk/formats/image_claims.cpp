#include "disk/formats/image_claims.hpp"

#include <array>
#include <string>

#include "common/ascii.hpp"
#include "disk/containers/wrappers.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/formats/format_table.hpp"

namespace samdsk::disk {
namespace {

// The endings of a compressed file, whose name without them is its
// content's name: "game.mgt.gz" holds "game.mgt".
constexpr std::array<std::string_view, 3> kCompressionEndings = {".gz", ".bz2", ".xz"};

bool endsWith(std::string_view name, std::string_view ending) {
  return name.size() > ending.size() &&
         ascii::equalIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

std::string_view withoutCompressionEnding(std::string_view name) {
  for (std::string_view ending : kCompressionEndings) {
    if (endsWith(name, ending)) return name.substr(0, name.size() - ending.size());
  }
  return name;
}

// Bytes that no container bids on read as an image when a format takes
// them, or takes them and finds them broken.
bool readsAsImage(std::string_view bytes) {
  bool reads = false;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) {
    const auto* failure = std::get_if<DecodeFailure>(&outcome);
    if (failure == nullptr || failure->reason != kNotASamDiskImage) reads = true;
  });
  return reads;
}

bool claims(std::string_view name, std::string_view bytes, int depth) {
  if (hasImageEnding(name)) return true;
  for (const containers::Wrapper* wrapper : containers::kWrappers) {
    if (!wrapper->bid(bytes)) continue;
    // An archive nested past what the stack reads shows nothing to claim.
    if (depth >= kMaxNesting) return false;
    bool claimed = false;
    try {
      wrapper->unwrap(
          bytes,
          [&](containers::Member&& member) {
            // A compressed file's content has no name of its own but the
            // file's without its ending.
            const std::string_view memberName =
                member.name.empty() ? withoutCompressionEnding(name) : member.name;
            claimed = claimed || claims(memberName, member.bytes, depth + 1);
          },
          [&](const std::string& memberName, const std::string&) {
            claimed = claimed || hasImageEnding(memberName);
          });
    } catch (const containers::DecodeError&) {
      // What the archive showed before it broke is all it claims by.
    }
    return claimed;
  }
  return readsAsImage(bytes);
}

}  // namespace

bool hasImageEnding(std::string_view name) {
  const std::string_view inner = withoutCompressionEnding(name);
  for (const FormatRow& row : kFormatTable) {
    for (std::string_view ending : row.endings) {
      if (!ending.empty() && endsWith(inner, ending)) return true;
    }
  }
  return false;
}

bool claimsToBeImage(std::string_view name, std::string_view bytes) {
  return claims(name, bytes, 0);
}

}  // namespace samdsk::disk
