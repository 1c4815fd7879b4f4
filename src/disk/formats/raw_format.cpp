// Raw images: the disk's sectors with no header, known by their size. Two
// orders are in use: MGT (cylinder by cylinder, side 0 then side 1) and IMG
// (all of side 0, then all of side 1). The order is told from where the
// first data sector's link and its header are found. Where neither tells
// it (a first file of one sector links nowhere, and slot 0 holds no header
// copy), the directory is read both ways: the first 40 records lie on
// track 0 and 1 of side 0, the same bytes in both orders, but the 40 after
// them are other bytes, and the order whose records are the more plausible
// is taken, MGT where both are equally so. Any file of 819,200 bytes is an
// image, unless its directory is plainly no SAM directory in both orders:
// 819,200 bytes of other data are refused.
//
// A dump cut short (a failing drive, an interrupted copy) is a raw image
// too: whole sectors, at least the four directory tracks, and a directory
// whose used records are every one plausible; the sectors past its end are
// missing. So is one a few bytes too long, the bytes past the disk passed
// over, where its directory is as plausible. Text is never an image,
// whatever its size. Written, a raw image is the disk's sectors in either
// order, every one 512 bytes as the disk holds them.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "disk/formats/format_module.hpp"
#include "disk/record/directory.hpp"
#include "disk/record/problems.hpp"

namespace samdsk::disk::formats {
namespace {

// IMG order: a track side after another, all of side 0 first. MGT order is
// the layout's own.
constexpr std::size_t kImgTrackBytes = layout::kTrackSideBytes;
constexpr std::size_t kSlotZeroHeaderCopy = layout::record::kHeaderCopy;

// The shortest image cut short: the four directory tracks in MGT order
// (in IMG order they are its first half).
constexpr std::size_t kShortestCutImage = 4 * layout::kCylinderBytes;  // 40,960
// The longest too long: less than one sector more than a disk.
constexpr std::size_t kLongestImage = layout::kDiskBytes + layout::kSectorBytes - 1;  // 819,711

enum class RawSize { kWhole, kShort, kLong };

std::optional<RawSize> rawSizeOf(std::size_t bytes) {
  if (bytes == layout::kDiskBytes) return RawSize::kWhole;
  if (bytes > layout::kDiskBytes && bytes <= kLongestImage) return RawSize::kLong;
  if (bytes >= kShortestCutImage && bytes < layout::kDiskBytes &&
      bytes % layout::kSectorBytes == 0) {
    return RawSize::kShort;
  }
  return std::nullopt;
}

bool bidRaw(std::string_view bytes) {
  return rawSizeOf(bytes.size()).has_value();
}

// Text: printable ASCII, tabs, line and page ends, and UTF-8 characters
// (the last one may be cut by the end of the file). A SAM directory always
// holds other bytes (a type below 32, a zero after a name, a free slot), so
// text is never taken for one.
bool isText(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = utf8::sequenceLength(byte);
    if (length == 0) return false;
    if (length == 1) {
      const bool printable = byte >= 0x20 && byte < 0x7F;
      if (!printable && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') {
        return false;
      }
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (at + k == bytes.size()) return true;
      if (!utf8::isContinuation(static_cast<unsigned char>(bytes[at + k]))) return false;
    }
    at += length;
  }
  return true;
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
  // An image cut short may end before a MasterDOS disk's first data sector.
  if (copyHeld && imgFirstData < bytes.size() &&
      bytes.substr(imgFirstData, layout::header::kBytes) == copy) {
    return Order::kImg;
  }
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
  // What an image of another size than a disk's must show to be taken for
  // one: a used record at least, and every one plausible.
  bool whollyPlausible() const { return used > 0 && implausible == 0; }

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
// An image of another size than a disk's must be wholly plausible in the
// order taken.
std::optional<Order> orderOf(std::string_view bytes, RawSize size) {
  // Slot 0 is the first record in both orders, so its DOS tells D.
  const int d = identifyDos(bytes.substr(0, layout::kRecordBytes)).directoryTracks;
  const DirectoryReading mgt = readDirectory(bytes, Order::kMgt, d);
  const DirectoryReading img = readDirectory(bytes, Order::kImg, d);
  if (mgt.plainlyNoSamDirectory() && img.plainlyNoSamDirectory()) return std::nullopt;
  std::optional<Order> order;
  if (const std::optional<Order> told = orderOfFirstFile(bytes, d)) {
    const DirectoryReading& toldReading = *told == Order::kMgt ? mgt : img;
    if (!toldReading.plainlyNoSamDirectory()) order = told;
  }
  if (!order) order = img.score() > mgt.score() ? Order::kImg : Order::kMgt;
  if (size != RawSize::kWhole && !(*order == Order::kMgt ? mgt : img).whollyPlausible()) {
    return std::nullopt;
  }
  return order;
}

// The sector at `index` of an image in IMG order.
layout::SectorAddress imgAddressOf(std::size_t index) {
  const auto trackSide = static_cast<int>(index / layout::kSectorsPerTrack);
  const int side = trackSide / layout::kCylinders;
  return {trackSide % layout::kCylinders + side * layout::kSideOneTrackBase,
          static_cast<int>(index % layout::kSectorsPerTrack) + 1};
}

// The disk in MGT order from an IMG image of whole sectors, all of them or
// those of its first part.
DiskImage diskOfImg(std::string_view bytes) {
  std::string mgt(layout::kDiskBytes, '\0');
  const std::size_t sectors = bytes.size() / layout::kSectorBytes;
  for (std::size_t index = 0; index < sectors; ++index) {
    mgt.replace(static_cast<std::size_t>(layout::mgtSectorOffset(imgAddressOf(index))),
                layout::kSectorBytes,
                bytes.substr(index * layout::kSectorBytes, layout::kSectorBytes));
  }
  DiskImage disk = DiskImage::fromMgtOrder(std::move(mgt));
  for (std::size_t index = sectors; index < std::size_t{layout::kSectorCount}; ++index) {
    disk.setSector(imgAddressOf(index), {}, SectorState::kMissing);
  }
  return disk;
}

// What the size says is wrong with the image, when it is not a disk's.
std::vector<Problem> sizeProblems(std::size_t bytes, RawSize size) {
  switch (size) {
    case RawSize::kWhole:
      return {};
    case RawSize::kShort:
      return {Problem(ProblemFields<ProblemCode::kImageShort>{
          static_cast<long>(bytes / layout::kSectorBytes)})};
    case RawSize::kLong:
      return {Problem(
          ProblemFields<ProblemCode::kImageLong>{static_cast<long>(bytes - layout::kDiskBytes)})};
  }
  return {};
}

std::string mgtOrder(const DiskImage& disk) {
  return disk.mgtBytes();
}

// A raw image cut short is written back in its own order as short as it
// was: its missing sectors stay missing (no writer gives one out), where
// zeros would hide them. Another format, or a change past the end, gets the
// whole disk.
class ShortRawImage final : public KeptImage {
 public:
  ShortRawImage(Format format, std::size_t length) : format_(format), length_(length) {}

  std::optional<std::string> writeAs(Format format, const DiskImage& changed) const override {
    if (format != format_) return std::nullopt;
    std::string bytes = format_ == Format::kImg ? imgOrder(changed) : mgtOrder(changed);
    if (bytes.find_first_not_of('\0', length_) != std::string::npos) return std::nullopt;
    bytes.resize(length_);
    return bytes;
  }
  bool keptIn(Format format) const override { return format == format_; }
  SectorsNotKept beyond() const override { return {}; }

 private:
  Format format_;
  std::size_t length_;
};

ReadDisk readRaw(std::string_view bytes, std::string* owned) {
  const RawSize size = *rawSizeOf(bytes.size());
  if (isText(bytes)) throw DecodeError(std::string(kNotASamDiskImage));
  const std::optional<Order> order = orderOf(bytes, size);
  if (!order) throw DecodeError(std::string(kNotASamDiskImage));
  std::vector<Problem> problems = sizeProblems(bytes.size(), size);
  const Format format = *order == Order::kImg ? Format::kImg : Format::kMgt;
  std::shared_ptr<const KeptImage> kept;
  if (size == RawSize::kShort) kept = std::make_shared<ShortRawImage>(format, bytes.size());
  const std::string_view sectors = bytes.substr(0, layout::kDiskBytes);
  if (format == Format::kImg) {
    return ReadDisk{format, diskOfImg(sectors), std::move(kept), std::move(problems)};
  }
  // Bytes in MGT order that are the reader's own become the disk as they
  // are (bytes past the disk dropped, missing ones zeros); `bytes` is not
  // looked at after that.
  if (owned != nullptr) {
    return ReadDisk{format, DiskImage::fromMgtOrder(std::move(*owned)), std::move(kept),
                    std::move(problems)};
  }
  return ReadDisk{format, DiskImage::fromMgtOrder(sectors), std::move(kept), std::move(problems)};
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
