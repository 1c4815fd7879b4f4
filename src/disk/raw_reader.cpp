// Raw images: 819,200 bytes, no header, known by their size alone. Two
// orders are in use: MGT (cylinder by cylinder, side 0 then side 1) and IMG
// (all of side 0, then all of side 1). The order is told from where the
// first data sector's link and its header are found; where neither says
// IMG, it is MGT. Any file of that size is one, unless its directory is
// plainly no SAM directory: 819,200 bytes of other data are refused.

#include <algorithm>
#include <string>

#include "disk/directory.hpp"
#include "disk/readers.hpp"

namespace samdsk::disk::readers {
namespace {

// IMG order: a track side after another, all of side 0 first. MGT order is
// the layout's own.
constexpr std::size_t kImgTrackBytes = layout::kTrackSideBytes;
constexpr std::size_t kSlotZeroHeaderCopy = layout::record::kHeaderCopy;

bool bidRaw(std::string_view bytes) {
  return bytes.size() == layout::kDiskBytes;
}

// The link at the end of the first data sector names the next sector of
// the first file, (D, 2) on a disk with D directory tracks.
bool linkIs(std::string_view bytes, std::size_t sectorAt, int track) {
  if (sectorAt > bytes.size()) return false;
  return layout::linkOf(bytes.substr(sectorAt, layout::kSectorBytes)) ==
         layout::SectorAddress{track, 2};
}

bool isImgOrder(std::string_view bytes) {
  // Slot 0 is the first record in both orders, so its DOS tells D.
  const int d = identifyDos(bytes.substr(0, layout::kRecordBytes)).directoryTracks;
  const std::size_t imgFirstData = static_cast<std::size_t>(d) * kImgTrackBytes;
  const auto mgtFirstData = static_cast<std::size_t>(layout::mgtSectorOffset(d, 1));
  // The link at the MGT place says MGT; where both places hold it, the order
  // cannot be told, and that is MGT too.
  if (linkIs(bytes, mgtFirstData, d)) return false;
  if (linkIs(bytes, imgFirstData, d)) return true;
  // Slot 0's header copy, when there is one, matches the first file's header.
  const std::string_view copy = bytes.substr(kSlotZeroHeaderCopy, layout::header::kBytes);
  const bool copyHeld = copy.find_first_not_of('\0') != std::string_view::npos;
  return copyHeld && bytes.substr(imgFirstData, layout::header::kBytes) == copy;
}

std::string mgtOrderOfImg(std::string_view bytes) {
  std::string mgt(layout::kDiskBytes, '\0');
  for (int side = 0; side < layout::kSides; ++side) {
    for (int cylinder = 0; cylinder < layout::kCylinders; ++cylinder) {
      const std::size_t from = (static_cast<std::size_t>(side) * layout::kCylinders +
                                static_cast<std::size_t>(cylinder)) *
                               kImgTrackBytes;
      const auto to = static_cast<std::size_t>(
          layout::mgtSectorOffset(cylinder + side * layout::kSideOneTrackBase, 1));
      mgt.replace(to, kImgTrackBytes, bytes.substr(from, kImgTrackBytes));
    }
  }
  return mgt;
}

// A directory whose records are mostly not names of a SAM DOS: at least 8
// used records among the first 80 slots, more than half of them with a
// control byte in the name or a type no DOS uses.
constexpr int kRecordsLookedAt = layout::kStandardDirectoryTracks * layout::kSlotsPerTrack;
constexpr int kFewestUsedToJudge = 8;

bool plainlyNoSamDirectory(const DiskImage& disk) {
  int used = 0;
  int strange = 0;
  for (int slot = 0; slot < kRecordsLookedAt; ++slot) {
    const layout::SlotPlace place = layout::slotPlace(slot);
    const std::string_view record =
        disk.sector(place.sector)
            .bytes.substr(static_cast<std::size_t>(place.offset), layout::kRecordBytes);
    const int type = layout::fileType(static_cast<int>(byteOf(record, layout::record::kType)));
    if (type == layout::type::kFree) continue;
    ++used;
    const std::string_view name = record.substr(layout::record::kName, layout::record::kNameBytes);
    const bool controlInName = std::any_of(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (controlInName || !layout::typeName(type)) ++strange;
  }
  return used >= kFewestUsedToJudge && 2 * strange > used;
}

ReadDisk readRaw(std::string_view bytes, std::string* owned) {
  // Bytes in MGT order that are the reader's own become the disk as they
  // are; `bytes` is not looked at after that.
  ReadDisk read =
      isImgOrder(bytes)  ? ReadDisk{Format::kImg, DiskImage::fromMgtOrder(mgtOrderOfImg(bytes))}
      : owned != nullptr ? ReadDisk{Format::kMgt, DiskImage::fromMgtOrder(std::move(*owned))}
                         : ReadDisk{Format::kMgt, DiskImage::fromMgtOrder(bytes)};
  if (plainlyNoSamDirectory(read.disk)) throw DecodeError(std::string(kNotASamDiskImage));
  return read;
}

}  // namespace

const FormatReader kRawReader{bidRaw, readRaw};

}  // namespace samdsk::disk::readers
