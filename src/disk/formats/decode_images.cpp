#include "disk/formats/decode_images.hpp"

#include <array>
#include <exception>
#include <new>
#include <optional>

#include "common/ascii.hpp"
#include "disk/formats/format_module.hpp"

namespace samdsk::disk {
namespace {

using containers::DecodeError;

// Containers are tried first, so that what they unwrap is looked at again
// from the start; then the formats with a signature; the raw image, known by
// its size alone, last.

// The format modules that bid, in the order they are tried: those with a
// signature first, in the table's order, then those known by size alone;
// null after the last.
using Bidders = std::array<const formats::FormatModule*, kFormatTable.size()>;
const Bidders& bidders() {
  static const Bidders kBidders = [] {
    Bidders list{};
    std::size_t count = 0;
    for (const bool signature : {true, false}) {
      for (const FormatRow& row : kFormatTable) {
        if (row.module->bid != nullptr && row.module->hasSignature == signature) {
          list[count++] = row.module;
        }
      }
    }
    return list;
  }();
  return kBidders;
}

bool endsWith(std::string_view name, std::string_view ending) {
  return !ending.empty() && name.size() > ending.size() &&
         ascii::equalIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

void decodeAt(std::string_view bytes, std::string* owned, const ImagePlace& place, int depth,
              const std::function<void(DecodeOutcome&&)>& each);

// The container's members, each decoded in turn. False when bytes of weak
// magic turned out to be no such container.
bool decodeContainer(std::string_view bytes, Container kind, const ImagePlace& place, int depth,
                     const std::function<void(DecodeOutcome&&)>& each) {
  auto placeOf = [&](const std::vector<Container>& layers, const std::optional<std::string>& name) {
    ImagePlace at = place;
    at.containers.insert(at.containers.end(), layers.begin(), layers.end());
    if (name) at.members.push_back(*name);
    return at;
  };
  if (depth >= kMaxNesting) {
    each(DecodeFailure{placeOf({kind}, std::nullopt), "archives nested too deeply"});
    return true;
  }
  int found = 0;
  std::vector<Container> layers{kind};
  bool named = false;
  try {
    const bool unwrapped = containers::unwrap(
        bytes, kind,
        [&](containers::Member&& member) {
          layers = member.containers;
          named = member.name.has_value();
          const ImagePlace at = placeOf(member.containers, member.name);
          const int inner = depth + static_cast<int>(member.containers.size());
          if (inner > kMaxNesting) {
            ++found;
            each(DecodeFailure{at, "archives nested too deeply"});
            return;
          }
          // An archive's member that is no image and does not claim to be
          // one by its name is passed over.
          const bool claims = !member.name || nameClaimsImage(*member.name);
          decodeAt(member.bytes, &member.bytes, at, inner, [&](DecodeOutcome&& outcome) {
            if (const auto* failure = std::get_if<DecodeFailure>(&outcome);
                !claims && failure != nullptr && holdsNoImage(*failure)) {
              return;
            }
            ++found;
            each(std::move(outcome));
          });
        },
        [&](containers::MemberFailure&& failure) {
          layers = failure.containers;
          named = failure.name.has_value();
          if (failure.name && !nameClaimsImage(*failure.name)) return;
          ++found;
          each(DecodeFailure{placeOf(failure.containers, failure.name), std::move(failure.reason)});
        });
    if (!unwrapped) return false;
  } catch (const containers::ArchiveError& error) {
    ++found;
    each(DecodeFailure{placeOf(error.layers, std::nullopt), error.what()});
  }
  if (found == 0) {
    const bool archive = named || !isCompression(layers.back());
    each(DecodeFailure{placeOf(layers, std::nullopt),
                       archive
                           ? std::string(kNoImageInThe) + std::string(containerName(layers.back()))
                           : std::string(kNotASamDiskImage)});
  }
  return true;
}

// `owned`, when not null, holds `bytes` and may be taken by the reader that
// reads them, so that a disk is no copy of them.
void decodeAt(std::string_view bytes, std::string* owned, const ImagePlace& place, int depth,
              const std::function<void(DecodeOutcome&&)>& each) {
  if (const std::optional<Container> kind = containers::containerOf(bytes)) {
    if (decodeContainer(bytes, *kind, place, depth, each)) return;
  }
  for (const formats::FormatModule* format : bidders()) {
    if (format == nullptr || !format->bid(bytes)) continue;
    try {
      formats::ReadDisk read = format->read(bytes, owned);
      each(DecodedImage{place, read.format, std::move(read.disk), std::move(read.kept),
                        std::move(read.problems)});
    } catch (const DecodeError& error) {
      each(DecodeFailure{place, error.what()});
    }
    return;
  }
  each(DecodeFailure{place, std::string(kNotASamDiskImage)});
}

void decodeImagesOf(std::string_view bytes, std::string* owned,
                    const std::function<void(DecodeOutcome&&)>& each) {
  try {
    decodeAt(bytes, owned, {}, 0, each);
  } catch (const std::bad_alloc&) {
    each(DecodeFailure{{}, "not enough memory to read the image"});
  }
}

}  // namespace

void decodeImages(std::string_view bytes, const std::function<void(DecodeOutcome&&)>& each) {
  decodeImagesOf(bytes, nullptr, each);
}

void decodeImages(std::string&& bytes, const std::function<void(DecodeOutcome&&)>& each) {
  decodeImagesOf(bytes, &bytes, each);
}

DecodeOutcome decodeOneImage(std::string_view bytes) {
  std::optional<DecodeOutcome> first;
  std::vector<std::string> places;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) {
    const ImagePlace& place =
        std::visit([](const auto& o) -> const ImagePlace& { return o.place; }, outcome);
    std::string joined;
    for (const std::string& member : place.members) joined += (joined.empty() ? "" : ":") + member;
    places.push_back(std::move(joined));
    // Only the first is kept: the others are only counted and named.
    if (!first) first = std::move(outcome);
  });
  if (places.size() == 1) return std::move(*first);
  std::string names;
  for (const std::string& place : places) names += (names.empty() ? "" : ", ") + place;
  return DecodeFailure{{}, "holds " + std::to_string(places.size()) + " disk images: " + names};
}

bool holdsNoImage(const DecodeFailure& failure) {
  return failure.reason == kNotASamDiskImage || failure.reason.starts_with(kNoImageInThe);
}

bool nameClaimsImage(std::string_view name) {
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (std::string_view ending : {".gz", ".bz2", ".xz"}) {
      if (endsWith(name, ending)) {
        name.remove_suffix(ending.size());
        dropped = true;
      }
    }
  }
  for (const FormatRow& row : kFormatTable) {
    for (std::string_view ending : row.endings) {
      if (endsWith(name, ending)) return true;
    }
  }
  return false;
}

bool beginsLikeContainer(std::string_view head) {
  if (containers::containerOf(head)) return true;
  for (const formats::FormatModule* format : bidders()) {
    if (format != nullptr && format->hasSignature && format->bid(head)) return true;
  }
  return false;
}

}  // namespace samdsk::disk
