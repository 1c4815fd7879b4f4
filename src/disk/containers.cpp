/*
 * Finds the disk images in a run of bytes and hands each one, or the reason it could not be read,
 * to a callback. decodeAt unwraps a gzip or zip and calls itself on what comes out, extending the
 * ImagePlace at each level; bytes that no wrapper claims go to the format readers. Outcomes travel
 * back out through the callback of every enclosing level, so each level can count or drop them.
 */
#include "disk/containers.hpp"

#include <array>
#include <exception>
#include <new>

#include "disk/readers.hpp"

namespace samdsk::disk {
namespace {

using readers::DecodeError;

// Wrappers are tried first, so that what they unwrap is looked at again
// from the start; then the formats with a signature; the raw image, known by
// its size alone, last.
constexpr std::array<const readers::Wrapper*, 2> kWrappers = {&readers::kGzipWrapper,
                                                              &readers::kZipWrapper};
constexpr std::array<const readers::FormatReader*, 4> kFormats = {
    &readers::kEdskReader, &readers::kDskReader, &readers::kSadReader, &readers::kRawReader};

void decodeAt(std::string_view bytes, const ImagePlace& place, int depth,
              const std::function<void(DecodeOutcome&&)>& each) {
  for (const readers::Wrapper* wrapper : kWrappers) {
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
      // A nested zip's own "no SAM disk image in the zip" is a different reason, so an outer zip
      // passes it on and counts it.
      if (isZip) {
        if (const auto* failure = std::get_if<DecodeFailure>(&outcome);
            failure != nullptr && failure->reason == kNotASamDiskImage) {
          return;
        }
      }
      // Failures count as well as images, so the report after the unwrapping is made only when
      // this level has passed nothing on.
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
          [&](readers::Member&& member) {
            decodeAt(member.bytes, memberPlace(member.name), depth + 1, onOutcome);
          },
          [&](const std::string& name, std::string reason) {
            ++found;
            each(DecodeFailure{memberPlace(name), std::move(reason)});
          });
    } catch (const DecodeError& error) {
      // Outcomes handed on before the throw stand; this failure is added after them.
      ++found;
      each(DecodeFailure{inner, error.what()});
    }
    if (found == 0) {
      each(DecodeFailure{inner,
                         isZip ? "no SAM disk image in the zip" : std::string(kNotASamDiskImage)});
    }
    return;
  }
  // The first reader whose bid accepts the bytes settles the matter: if its read then throws, the
  // failure is reported and no later reader is tried.
  for (const readers::FormatReader* format : kFormats) {
    if (!format->bid(bytes)) continue;
    try {
      // kMgt only fills the field until read returns the real format.
      DecodedImage image{place, Format::kMgt, DiskImage()};
      image.format = format->read(bytes, image.disk);
      each(std::move(image));
    } catch (const DecodeError& error) {
      each(DecodeFailure{place, error.what()});
    }
    return;
  }
  each(DecodeFailure{place, std::string(kNotASamDiskImage)});
}

}  // namespace

std::string_view formatName(Format format) {
  switch (format) {
    case Format::kMgt:
      return "mgt";
    case Format::kImg:
      return "img";
    case Format::kSad:
      return "sad";
    case Format::kEdsk:
      return "edsk";
    case Format::kDsk:
      return "dsk";
  }
  return "mgt";
}

std::string_view containerName(Container container) {
  return container == Container::kGzip ? "gzip" : "zip";
}

void decodeImages(std::string_view bytes, const std::function<void(DecodeOutcome&&)>& each) {
  try {
    // Memory can run out at any depth, so the failure carries an empty place; images already
    // handed on are unaffected.
    decodeAt(bytes, {}, 0, each);
  } catch (const std::bad_alloc&) {
    each(DecodeFailure{{}, "not enough memory to read the image"});
  }
}

}  // namespace samdsk::disk
