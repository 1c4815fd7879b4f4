#include "disk/formats/image_claims.hpp"

#include <optional>
#include <string>

#include "common/ascii.hpp"
#include "disk/containers/wrappers.hpp"
#include "disk/formats/decode_images.hpp"

namespace samdsk::disk {
namespace {

// A compressed file's content has no name of its own but the file's without
// its ending: "game.mgt.gz" holds "game.mgt".
std::string_view withoutContainerEnding(std::string_view name) {
  for (std::string_view ending : kContainerEndings) {
    if (name.size() > ending.size() &&
        ascii::equalIgnoringCase(name.substr(name.size() - ending.size()), ending)) {
      return name.substr(0, name.size() - ending.size());
    }
  }
  return name;
}

// Bytes that no container takes read as an image when a format takes
// them, or takes them and finds them broken.
bool readsAsImage(std::string_view bytes) {
  bool reads = false;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) {
    const auto* failure = std::get_if<DecodeFailure>(&outcome);
    if (failure == nullptr || !holdsNoImage(*failure)) reads = true;
  });
  return reads;
}

bool claims(std::string_view name, std::string_view bytes, int depth) {
  if (nameClaimsImage(name)) return true;
  if (const std::optional<Container> kind = containers::containerOf(bytes)) {
    // An archive nested past what the stack reads shows nothing to claim.
    if (depth >= kMaxNesting) return false;
    bool claimed = false;
    try {
      const bool unwrapped = containers::unwrap(
          bytes, *kind,
          [&](containers::Member&& member) {
            const std::string_view memberName =
                member.name ? std::string_view(*member.name) : withoutContainerEnding(name);
            claimed = claimed || claims(memberName, member.bytes,
                                        depth + static_cast<int>(member.containers.size()));
          },
          [&](containers::MemberFailure&& failure) {
            claimed = claimed || (failure.name && nameClaimsImage(*failure.name));
          });
      // Bytes of a weak magic that are no such archive are for the formats.
      if (unwrapped) return claimed;
    } catch (const containers::DecodeError&) {
      // What the archive showed before it broke is all it claims by.
      return claimed;
    }
  }
  return readsAsImage(bytes);
}

}  // namespace

bool claimsToBeImage(std::string_view name, std::string_view bytes) {
  return claims(name, bytes, 0);
}

}  // namespace samdsk::disk
