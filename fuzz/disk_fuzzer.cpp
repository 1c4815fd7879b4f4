// libFuzzer target: the disk library on arbitrary file contents. Every
// container reader bids and reads, every image found is analysed, and its
// listing and JSON are made, as `samdsk ls` and `check` would; and each is
// written back as its file stood, as read and with a sector changed, as
// `convert` and `put` would. Any input must give images or reasons, never a
// read out of bounds (the sanitizers see to that) and never an exception.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/formats/image_writers.hpp"
#include "fake_command_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The one file the catalogue is asked for holds the fuzzer's bytes.
  samdsk::testing::FakeCommandIo input;
  input.files["input"] = std::string(reinterpret_cast<const char*>(data), size);
  for (const samdsk::commands::ImageResult& result :
       samdsk::commands::catalogueFile("input", input)) {
    if (result.error) {
      (void)samdsk::message(samdsk::commands::imageError(result));
      continue;
    }
    (void)samdsk::commands::listingText(result, {true});
    (void)samdsk::commands::damageText(result);
    (void)samdsk::commands::imageJson(result, {true});
  }
  namespace disk = samdsk::disk;
  disk::decodeImages(input.files["input"], [](disk::DecodeOutcome&& outcome) {
    auto* image = std::get_if<disk::DecodedImage>(&outcome);
    if (image == nullptr) return;
    for (const disk::Format format : {disk::Format::kEdsk, disk::Format::kDsk}) {
      (void)disk::writeImage(image->disk, image->kept.get(), {format, false});
      disk::DiskImage changed = image->disk;
      for (const int track : {0, 4, 200}) {
        changed.setSector({track, 1}, std::string(300 + track, '\xAA'),
                          disk::SectorState::kPresent);
      }
      (void)disk::writeImage(changed, image->kept.get(), {format, false});
    }
  });
  return 0;
}
