// The formats' names and endings (format_table.hpp) as a path or --format
// asks for them, and the writers of the raw orders and SAD, which are the disk's sectors in another
// order; EDSK and DSK are written in edsk_writer.cpp, gzip in gzip_writer.cpp.

#include "disk/formats/image_writers.hpp"

#include <array>

#include "common/ascii.hpp"
#include "disk/formats/image_layouts.hpp"
#include "disk/formats/writers.hpp"

namespace samdsk::disk {
namespace {

constexpr std::string_view kGzipEnding = ".gz";

// Strips `ending` off `text` when it ends so, in any ASCII case.
bool strip(std::string_view& text, std::string_view ending) {
  if (text.size() < ending.size() ||
      !ascii::equalIgnoringCase(text.substr(text.size() - ending.size()), ending)) {
    return false;
  }
  text.remove_suffix(ending.size());
  return true;
}

// All of side 0, then all of side 1: a track side after another.
std::string imgOrder(const DiskImage& disk) {
  const std::string_view mgt = disk.mgtBytes();
  std::string img;
  img.reserve(layout::kDiskBytes);
  for (int side = 0; side < layout::kSides; ++side) {
    for (int cylinder = 0; cylinder < layout::kCylinders; ++cylinder) {
      const auto at = static_cast<std::size_t>(
          layout::mgtSectorOffset(cylinder + side * layout::kSideOneTrackBase, 1));
      img += mgt.substr(at, layout::kTrackSideBytes);
    }
  }
  return img;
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

std::string formatBytes(const DiskImage& disk, Format format) {
  switch (format) {
    case Format::kMgt:
      return disk.mgtBytes();
    case Format::kImg:
      return imgOrder(disk);
    case Format::kSad:
      return sadImage(disk);
    case Format::kEdsk:
      return writers::cpcDisk(disk, false);
    case Format::kDsk:
      return writers::cpcDisk(disk, true);
  }
  return disk.mgtBytes();
}

}  // namespace

std::optional<OutputFormat> outputFormatNamed(std::string_view name) {
  const bool gzipped = name.ends_with(kGzipEnding);
  if (gzipped) name.remove_suffix(kGzipEnding.size());
  for (const FormatRow& row : kFormatTable) {
    if (row.name == name) return OutputFormat{row.format, gzipped};
  }
  return std::nullopt;
}

std::string outputFormatName(OutputFormat format) {
  std::string name(formatName(format.format));
  if (format.gzipped) name += kGzipEnding;
  return name;
}

std::optional<OutputFormat> outputFormatOfPath(std::string_view path) {
  const bool gzipped = strip(path, kGzipEnding);
  for (const FormatRow& row : kFormatTable) {
    for (std::string_view ending : row.endings) {
      if (!ending.empty() && strip(path, ending)) return OutputFormat{row.format, gzipped};
    }
  }
  return std::nullopt;
}

std::optional<OutputFormat> outputFormatOf(const DecodedImage& image) {
  const std::vector<Container>& containers = image.place.containers;
  if (containers.empty()) return OutputFormat{image.format, false};
  if (containers.size() == 1 && containers.front() == Container::kGzip) {
    return OutputFormat{image.format, true};
  }
  return std::nullopt;
}

std::string writeImage(const DiskImage& disk, OutputFormat format) {
  std::string bytes = formatBytes(disk, format.format);
  return format.gzipped ? containers::gzipped(bytes) : bytes;
}

SectorsNotKept sectorsNotKept(const DiskImage& disk, Format format) {
  SectorsNotKept lost;
  for (int index = 0; index < layout::kSectorCount; ++index) {
    const SectorState state = disk.sector(layout::addressOfMgtIndex(index)).state;
    if (keepsState(format, state)) continue;
    switch (state) {
      case SectorState::kPresent:
        break;
      case SectorState::kMissing:
        ++lost.missing;
        break;
      case SectorState::kShort:
        ++lost.shortened;
        break;
      case SectorState::kCrcError:
        ++lost.crcErrors;
        break;
    }
  }
  return lost;
}

}  // namespace samdsk::disk
