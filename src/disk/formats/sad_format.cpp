// SAD: a 22-byte header ("Aley's disk backup", heads, cylinders, sectors a
// track, sector size / 64), then the sectors side by side: all cylinders of
// head 0, then head 1, sectors in number order. Only the SAM geometry is a
// SAM disk; a file shorter than its header says has missing sectors at the
// end, bytes past the end are ignored. Written, it is always that geometry.

#include "disk/formats/format_module.hpp"

namespace samdsk::disk::formats {
namespace {

// SAD: a 22-byte header, then the sectors side by side: all cylinders of
// head 0, then head 1, sectors in number order.
namespace sad {
inline constexpr std::string_view kMagic = "Aley's disk backup";
inline constexpr std::size_t kHeaderBytes = 22;
inline constexpr std::size_t kHeadsAt = 18;
inline constexpr std::size_t kCylindersAt = 19;
inline constexpr std::size_t kSectorsAt = 20;
inline constexpr std::size_t kSizeAt = 21;  // sector size / 64
inline constexpr unsigned kSizeUnit = 64;
}  // namespace sad

bool bidSad(std::string_view bytes) {
  return bytes.substr(0, sad::kMagic.size()) == sad::kMagic;
}

ReadDisk readSad(std::string_view bytes, std::string*) {
  if (bytes.size() < sad::kHeaderBytes) throw DecodeError("truncated SAD header");
  const unsigned heads = byteOf(bytes, sad::kHeadsAt);
  const unsigned cylinders = byteOf(bytes, sad::kCylindersAt);
  const unsigned sectors = byteOf(bytes, sad::kSectorsAt);
  const unsigned size = byteOf(bytes, sad::kSizeAt) * sad::kSizeUnit;
  if (heads != layout::kSides || cylinders != layout::kCylinders ||
      sectors != layout::kSectorsPerTrack || size != layout::kSectorBytes) {
    throw DecodeError(std::string(kNotASamDiskImage) + " (a SAD disk of " + std::to_string(heads) +
                      " x " + std::to_string(cylinders) + " x " + std::to_string(sectors) + " x " +
                      std::to_string(size) + " bytes)");
  }
  ReadDisk read{Format::kSad, DiskImage()};
  const std::string_view body = bytes.substr(sad::kHeaderBytes);
  for (int head = 0; head < layout::kSides; ++head) {
    for (int cylinder = 0; cylinder < layout::kCylinders; ++cylinder) {
      for (int sector = 1; sector <= layout::kSectorsPerTrack; ++sector) {
        const std::size_t at = ((std::size_t{static_cast<unsigned>(head)} * cylinders +
                                 static_cast<unsigned>(cylinder)) *
                                    sectors +
                                static_cast<unsigned>(sector - 1)) *
                               size;
        const layout::SectorAddress address{cylinder + head * layout::kSideOneTrackBase, sector};
        if (at < body.size()) {
          read.disk.setSector(address, body.substr(at, size), SectorState::kPresent);
        }
      }
    }
  }
  return read;
}

// SAD: its header, then the sectors side by side, as in IMG order.
std::string sadImage(const DiskImage& disk) {
  std::string header(sad::kHeaderBytes, '\0');
  header.replace(0, sad::kMagic.size(), sad::kMagic);
  header[sad::kHeadsAt] = static_cast<char>(layout::kSides);
  header[sad::kCylindersAt] = static_cast<char>(layout::kCylinders);
  header[sad::kSectorsAt] = static_cast<char>(layout::kSectorsPerTrack);
  header[sad::kSizeAt] = static_cast<char>(layout::kSectorBytes / sad::kSizeUnit);
  return header + imgOrder(disk);
}

}  // namespace

const FormatModule kSadModule{true, bidSad, readSad, sadImage};

}  // namespace samdsk::disk::formats
