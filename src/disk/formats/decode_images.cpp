#include "disk/formats/decode_images.hpp"

#include <array>
#include <exception>
#include <new>
#include <optional>

#include "disk/formats/format_module.hpp"

namespace samdsk::disk {
namespace {

using containers::DecodeError;
using containers::kWrappers;

// Wrappers are tried first, so that what they unwrap is looked at again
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

// `owned`, when not null, holds `bytes` and may be taken by the reader that
// reads them, so that a disk is no copy of them.
void decodeAt(std::string_view bytes, std::string* owned, const ImagePlace& place, int depth,
              const std::function<void(DecodeOutcome&&)>& each) {
  for (const containers::Wrapper* wrapper : kWrappers) {
    if (!wrapper->bid(bytes)) continue;
    ImagePlace inner = place;
    inner.containers.push_back(wrapper->kind);
    if (depth >= kMaxNesting) {
      each(DecodeFailure{inner, "archives nested too deeply"});
      return;
    }
    const bool isZip = wrapper->kind == Container::kZip;
    int found = 0;
    // Inside a zip, members that are no disk image are passed over; a zip
    // with none at all is reported once.
    auto onOutcome = [&](DecodeOutcome&& outcome) {
      if (isZip) {
        if (const auto* failure = std::get_if<DecodeFailure>(&outcome);
            failure != nullptr && failure->reason == kNotASamDiskImage) {
          return;
        }
      }
      ++found;
      each(std::move(outcome));
    };
    auto memberPlace = [&](const std::string& name) {
      ImagePlace memberAt = inner;
      if (isZip) memberAt.members.push_back(name);
      return memberAt;
    };
    try {
      wrapper->unwrap(
          bytes,
          [&](containers::Member&& member) {
            decodeAt(member.bytes, &member.bytes, memberPlace(member.name), depth + 1, onOutcome);
          },
          [&](const std::string& name, std::string reason) {
            ++found;
            each(DecodeFailure{memberPlace(name), std::move(reason)});
          });
    } catch (const DecodeError& error) {
      ++found;
      each(DecodeFailure{inner, error.what()});
    }
    if (found == 0) {
      each(DecodeFailure{inner,
                         isZip ? "no SAM disk image in the zip" : std::string(kNotASamDiskImage)});
    }
    return;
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

bool beginsLikeContainer(std::string_view head) {
  for (const containers::Wrapper* wrapper : kWrappers) {
    if (wrapper->bid(head)) return true;
  }
  for (const formats::FormatModule* format : bidders()) {
    if (format != nullptr && format->hasSignature && format->bid(head)) return true;
  }
  return false;
}

}  // namespace samdsk::disk
