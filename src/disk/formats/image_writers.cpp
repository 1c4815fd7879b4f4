// The formats' names and endings (format_table.hpp) as a path or --format
// asks for them, and a disk written by its format's module, gzipped when
// asked.

#include "disk/formats/image_writers.hpp"

#include <array>

#include "common/ascii.hpp"
#include "disk/formats/format_module.hpp"

namespace samdsk::disk {
namespace {

constexpr std::string_view kGzipEnding = containerEnding(Container::kGzip);

// Strips `ending` off `text` when it ends so, in any ASCII case.
bool strip(std::string_view& text, std::string_view ending) {
  // The size is compared first: on a shorter text the subtraction would wrap round and substr
  // would throw.
  if (text.size() < ending.size() ||
      !ascii::equalIgnoringCase(text.substr(text.size() - ending.size()), ending)) {
    return false;
  }
  // The caller's view shrinks only on a match, so a failed try leaves it whole for the next
  // ending.
  text.remove_suffix(ending.size());
  return true;
}

std::string formatBytes(const DiskImage& disk, Format format) {
  return formatRow(format).module->write(disk);
}

}  // namespace

// Takes a name such as "mgt" or "mgt.gz", the form outputFormatName gives. Unlike the endings of a
// path, the name must match in case: "MGT" finds no row.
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
  // The gzip ending must come off first, as it hides the format's own: "a.dsk.gz" becomes "a.dsk",
  // which the MGT row's ".dsk" then claims, giving gzipped MGT.
  const bool gzipped = strip(path, kGzipEnding);
  for (const FormatRow& row : kFormatTable) {
    for (std::string_view ending : row.endings) {
      if (!ending.empty() && strip(path, ending)) return OutputFormat{row.format, gzipped};
    }
  }
  return std::nullopt;
}

// Gives the format that would write the image back as it was wrapped. An OutputFormat can say only
// bare or gzipped once, so any other container, or one inside another, gives none.
std::optional<OutputFormat> outputFormatOf(const DecodedImage& image) {
  const std::vector<Container>& containers = image.place.containers;
  if (containers.empty()) return OutputFormat{image.format, false};
  if (containers.size() == 1 && containers.front() == Container::kGzip) {
    return OutputFormat{image.format, true};
  }
  return std::nullopt;
}

std::string writeImage(const DiskImage& disk, OutputFormat format) {
  return writeImage(disk, nullptr, format);
}

std::string writeImage(const DiskImage& disk, const KeptImage* kept, OutputFormat format) {
  std::optional<std::string> asStood;
  // The kept file is asked first, as it holds more than the disk. When it cannot be written in
  // this format, or nothing was kept, the format's module writes the SAM disk alone.
  if (kept != nullptr) asStood = kept->writeAs(format.format, disk);
  std::string bytes = asStood ? std::move(*asStood) : formatBytes(disk, format.format);
  return format.gzipped ? containers::gzipped(bytes) : bytes;
}

bool gzippedPath(std::string_view path) {
  return strip(path, containerEnding(Container::kGzip));
}

// Container endings come first, then those of the formats in table order, with the empty ones left
// out.
std::vector<std::string_view> imageFileEndings() {
  std::vector<std::string_view> endings(kContainerEndings.begin(), kContainerEndings.end());
  for (const FormatRow& row : kFormatTable) {
    for (std::string_view ending : row.endings) {
      if (!ending.empty()) endings.push_back(ending);
    }
  }
  return endings;
}

// Counts the sectors whose state is lost when the disk is written in `format`. A disk with two
// missing sectors and a short one loses only the short one as plain DSK, but all three as MGT.
SectorsNotKept sectorsNotKept(const DiskImage& disk, Format format) {
  SectorsNotKept lost;
  for (int index = 0; index < layout::kSectorCount; ++index) {
    const SectorState state = disk.sector(layout::addressOfMgtIndex(index)).state;
    if (keepsState(format, state)) continue;
    switch (state) {
      // Not reached, as keepsState is true of a present sector for every format; it stands so that
      // the switch names each state.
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

SectorsNotKept sectorsNotKept(const DiskImage& disk, const KeptImage* kept, Format format) {
  if (kept == nullptr) return sectorsNotKept(disk, format);
  // The whole file can be written as it stood, so nothing is lost and all counts stay at zero.
  if (kept->keptIn(format)) return {};
  SectorsNotKept lost = kept->beyond();
  const SectorsNotKept ofStates = sectorsNotKept(disk, format);
  // beyond() answers for what lies outside the SAM disk, so these three counts are taken from the
  // disk itself, judged by what `format` can hold.
  lost.missing = ofStates.missing;
  lost.shortened = ofStates.shortened;
  lost.crcErrors = ofStates.crcErrors;
  return lost;
}

}  // namespace samdsk::disk
