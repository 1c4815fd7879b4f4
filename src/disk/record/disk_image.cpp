/*
 * Keeps a disk as one flat byte string in MGT order, with two lists beside it that hold a state
 * and a held-as-found mark for each sector. Reading, storing and marking all turn an address into
 * a place in these through the layout arithmetic, which checks nothing, so an address must be on
 * the disk. Both constructors leave every sector missing; fromMgtOrder then marks what its input
 * covered.
 */
#include "disk/record/disk_image.hpp"

#include <algorithm>

namespace samdsk::disk {

using layout::kSectorBytes;

DiskImage::DiskImage()
    : bytes_(layout::kDiskBytes, '\0'),
      states_(layout::kSectorCount, SectorState::kMissing),
      heldAsFound_(layout::kSectorCount, false) {}

DiskImage::DiskImage(std::string&& bytes)
    : bytes_(std::move(bytes)),
      states_(layout::kSectorCount, SectorState::kMissing),
      heldAsFound_(layout::kSectorCount, false) {}

DiskImage DiskImage::fromMgtOrder(std::string_view bytes) {
  // The temporary string selects the overload taking std::string&&, so this call does not recurse.
  return fromMgtOrder(std::string(bytes.substr(0, layout::kDiskBytes)));
}

DiskImage DiskImage::fromMgtOrder(std::string&& bytes) {
  // Taken before the resize, which hides how much was given. With 700 bytes, sector 0 is present,
  // sector 1 (512-1023) short and the rest missing.
  const std::size_t stored = std::min(bytes.size(), layout::kDiskBytes);
  bytes.resize(layout::kDiskBytes, '\0');
  DiskImage disk(std::move(bytes));
  for (std::size_t index = 0; index < disk.states_.size(); ++index) {
    const std::size_t end = (index + 1) * kSectorBytes;
    if (end <= stored) {
      disk.states_[index] = SectorState::kPresent;
    } else if (end - kSectorBytes < stored) {
      disk.states_[index] = SectorState::kShort;
    }
  }
  return disk;
}

DiskImage::Sector DiskImage::sector(layout::SectorAddress address) const {
  const auto offset = static_cast<std::size_t>(layout::mgtSectorOffset(address));
  return {std::string_view(bytes_).substr(offset, kSectorBytes),
          states_[static_cast<std::size_t>(layout::mgtIndex(address))]};
}

void DiskImage::setSector(layout::SectorAddress address, std::string_view bytes,
                          SectorState state) {
  const auto index = static_cast<std::size_t>(layout::mgtIndex(address));
  const std::size_t stored = std::min<std::size_t>(bytes.size(), kSectorBytes);
  const std::string copy(bytes.substr(0, stored));  // `bytes` may be this very sector
  bytes = copy;
  auto out = bytes_.begin() + static_cast<std::ptrdiff_t>(layout::mgtSectorOffset(address));
  // Clearing first leaves no tail of the old sector behind shorter data.
  std::fill_n(out, kSectorBytes, '\0');
  std::copy_n(bytes.begin(), stored, out);
  // A short store overrides even kCrcError; only kMissing stands.
  if (stored < kSectorBytes && state != SectorState::kMissing) state = SectorState::kShort;
  states_[index] = state;
  heldAsFound_[index] = false;
}

void DiskImage::holdAsFound(layout::SectorAddress address) {
  heldAsFound_[static_cast<std::size_t>(layout::mgtIndex(address))] = true;
}

bool DiskImage::takesWrites(layout::SectorAddress address) const {
  const auto index = static_cast<std::size_t>(layout::mgtIndex(address));
  return states_[index] == SectorState::kPresent && !heldAsFound_[index];
}

}  // namespace samdsk::disk
