// Raw images: 819,200 bytes, no header, known by their size alone. Two
// orders are in use: MGT (cylinder by cylinder, side 0 then side 1) and IMG
// (all of side 0, then all of side 1). The order is told from where the
// first data sector's link and its header are found. Where neither tells
// it (a first file of one sector links nowhere, and slot 0 holds no header
// copy), the directory is read both ways: the first 40 records lie on
// track 0 and 1 of side 0, the same bytes in both orders, but the 40 after
// them are other bytes, and the order whose records are the more plausible
// is taken, MGT where both are equally so. Any file of that size is an
// image, unless its directory is plainly no SAM directory in both orders:
// 819,200 bytes of other data are refused. Written, a raw image is the
// disk's sectors in either order, every one 512 bytes as the disk holds
// them.

#include <algorithm>
#include <optional>
#include <string>

#include "disk/formats/format_module.hpp"
#include "disk/record/directory.hpp"

namespace samdsk::disk::formats {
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

enum class Order { kMgt, kImg };

// The order the first file tells: the link of its first sector, or its
// header where slot 0 keeps a copy of it; none where neither tells.
std::optional<Order> orderOfFirstFile(std::string_view bytes, int directoryTracks) {
  const std::size_t imgFirstData = static_cast<std::size_t>(directoryTracks) * kImgTrackBytes;
  const auto mgtFirstData = static_cast<std::size_t>(layout::mgtSectorOffset(directoryTracks, 1));
  // The link at the MGT place says MGT; where both places hold it, the order
  // cannot be told, and that is MGT too.
  if (linkIs(bytes, mgtFirstData, directoryTracks)) return Order::kMgt;
  if (linkIs(bytes, imgFirstData, directoryTracks)) return Order::kImg;
  // Slot 0's header copy, when there is one, matches the first file's header.
  const std::string_view copy = bytes.substr(kSlotZeroHeaderCopy, layout::header::kBytes);
  const bool copyHeld = copy.find_first_not_of('\0') != std::string_view::npos;
  if (copyHeld && bytes.substr(imgFirstData, layout::header::kBytes) == copy) return Order::kImg;
  return std::nullopt;
}

// The record in `slot` of the first 80, read in `order`.
std::string_view recordAt(std::string_view bytes, int slot, Order order) {
  const layout::SlotPlace place = layout::slotPlace(slot);
  // The first 80 slots lie on side 0, where IMG order keeps the tracks one
  // after another.
  const std::size_t sectorAt =
      order == Order::kMgt
          ? static_cast<std::size_t>(layout::mgtSectorOffset(place.sector))
          : static_cast<std::size_t>(layout::cylinderOf(place.sector)) * kImgTrackBytes +
                static_cast<std::size_t>(place.sector.sector - 1) * layout::kSectorBytes;
  return bytes.substr(sectorAt + static_cast<std::size_t>(place.offset), layout::kRecordBytes);
}

// How plausibly the first 80 slots, read in one order, are a SAM
// directory. A used record is plausible when its name has no byte below
// 32, its type is one a DOS writes, and its first sector lies on the disk
// outside the directory (a DIR record points at its own directory sector).
struct DirectoryReading {
  int used = 0;
  int implausible = 0;

  int score() const { return used - 2 * implausible; }  // plausible records less the others
  // At least 8 used records, more than half of them not plausible.
  bool plainlyNoSamDirectory() const {
    return used >= kFewestUsedToJudge && 2 * implausible > used;
  }

  static constexpr int kFewestUsedToJudge = 8;
};

constexpr int kRecordsLookedAt = layout::kStandardDirectoryTracks * layout::kSlotsPerTrack;

DirectoryReading readDirectory(std::string_view bytes, Order order, int directoryTracks) {
  DirectoryReading reading;
  for (int slot = 0; slot < kRecordsLookedAt; ++slot) {
    const std::string_view record = recordAt(bytes, slot, order);
    const int type = layout::fileType(static_cast<int>(byteOf(record, layout::record::kType)));
    if (type == layout::type::kFree) continue;
    ++reading.used;
    const std::string_view name = record.substr(layout::record::kName, layout::record::kNameBytes);
    const bool controlInName = std::any_of(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    const layout::SectorAddress first{
        static_cast<int>(byteOf(record, layout::record::kFirstTrack)),
        static_cast<int>(byteOf(record, layout::record::kFirstSector))};
    const bool firstSectorHolds =
        type == layout::type::kDir ||
        (layout::isOnDisk(first) && !layout::isDirectorySector(first, directoryTracks));
    if (controlInName || !layout::typeName(type) || !firstSectorHolds) ++reading.implausible;
  }
  return reading;
}

// The order to read the image in; none where it is no SAM disk in either.
std::optional<Order> orderOf(std::string_view bytes) {
  // Slot 0 is the first record in both orders, so its DOS tells D.
  const int d = identifyDos(bytes.substr(0, layout::kRecordBytes)).directoryTracks;
  const DirectoryReading mgt = readDirectory(bytes, Order::kMgt, d);
  const DirectoryReading img = readDirectory(bytes, Order::kImg, d);
  if (mgt.plainlyNoSamDirectory() && img.plainlyNoSamDirectory()) return std::nullopt;
  if (const std::optional<Order> told = orderOfFirstFile(bytes, d)) {
    const DirectoryReading& toldReading = *told == Order::kMgt ? mgt : img;
    if (!toldReading.plainlyNoSamDirectory()) return told;
  }
  return img.score() > mgt.score() ? Order::kImg : Order::kMgt;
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

ReadDisk readRaw(std::string_view bytes, std::string* owned) {
  const std::optional<Order> order = orderOf(bytes);
  if (!order) throw DecodeError(std::string(kNotASamDiskImage));
  // Bytes in MGT order that are the reader's own become the disk as they
  // are; `bytes` is not looked at after that.
  if (*order == Order::kImg) {
    return ReadDisk{Format::kImg, DiskImage::fromMgtOrder(mgtOrderOfImg(bytes))};
  }
  if (owned != nullptr) return ReadDisk{Format::kMgt, DiskImage::fromMgtOrder(std::move(*owned))};
  return ReadDisk{Format::kMgt, DiskImage::fromMgtOrder(bytes)};
}

std::string mgtOrder(const DiskImage& disk) {
  return disk.mgtBytes();
}

}  // namespace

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

const FormatModule kMgtModule{false, bidRaw, readRaw, mgtOrder};
// The raw reader tells IMG order from MGT: IMG has no bid of its own.
const FormatModule kImgModule{false, nullptr, nullptr, imgOrder};

}  // namespace samdsk::disk::formats
