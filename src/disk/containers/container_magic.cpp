// Which container bytes begin as, by the magic each format's own layout puts
// at its start. This is looked at before any library is asked, so that the
// bytes of a raw image, which begin with a directory, are never handed to an
// archive reader.

#include <algorithm>

#include "disk/containers/wrappers.hpp"

namespace samdsk::disk::containers {
namespace {

bool startsWith(std::string_view bytes, std::string_view magic, std::size_t at = 0) {
  return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

// bzip2: "BZh", the block size digit, then a block's or the stream end's magic.
bool isBzip2(std::string_view bytes) {
  return startsWith(bytes, "BZh") && bytes.size() >= 10 && bytes[3] >= '1' && bytes[3] <= '9' &&
         (startsWith(bytes, "\x31\x41\x59\x26\x53\x59", 4) ||
          startsWith(bytes, "\x17\x72\x45\x38\x50\x90", 4));
}

// tar: a 512-byte header whose "ustar" magic stands at 257 and whose
// checksum (its bytes summed with the checksum field as blanks) is right.
bool isTar(std::string_view bytes) {
  constexpr std::size_t kHeader = 512;
  constexpr std::size_t kChecksumAt = 148;
  constexpr std::size_t kChecksumSize = 8;
  if (bytes.size() < kHeader || !startsWith(bytes, "ustar", 257)) return false;
  unsigned sum = 0;
  for (std::size_t k = 0; k < kHeader; ++k) {
    const bool inField = k >= kChecksumAt && k < kChecksumAt + kChecksumSize;
    sum += inField ? unsigned{' '} : byteOf(bytes, k);
  }
  unsigned stated = 0;
  bool digits = false;
  for (std::size_t k = kChecksumAt; k < kChecksumAt + kChecksumSize; ++k) {
    const char c = bytes[k];
    if (c >= '0' && c <= '7') {
      stated = stated * 8 + static_cast<unsigned>(c - '0');
      digits = true;
    } else if (c != ' ' && c != '\0') {
      return false;
    } else if (digits) {
      break;
    }
  }
  return digits && stated == sum;
}

// lha: the method ("-lh5-", "-lz4-", ...) at 2 and the header level, 0 to 3,
// at 20; a level 0 or 1 header's size at 0 and its checksum at 1 must agree.
bool isLha(std::string_view bytes) {
  constexpr std::size_t kLevelAt = 20;
  if (bytes.size() <= kLevelAt + 1 || bytes[2] != '-' || bytes[6] != '-' || bytes[3] != 'l' ||
      (bytes[4] != 'h' && bytes[4] != 'z')) {
    return false;
  }
  const unsigned level = byteOf(bytes, kLevelAt);
  if (level > 3) return false;
  if (level >= 2) return true;
  const std::size_t size = byteOf(bytes, 0);
  if (size < kLevelAt || bytes.size() < 2 + size) return false;
  unsigned sum = 0;
  for (std::size_t k = 2; k < 2 + size; ++k) sum += byteOf(bytes, k);
  return (sum & 0xFF) == byteOf(bytes, 1);
}

}  // namespace

std::optional<Container> containerOf(std::string_view head) {
  head = head.substr(0, std::min(head.size(), kContainerMagicBytes));
  if (startsWith(head, "\x1F\x8B\x08")) return Container::kGzip;
  if (isBzip2(head)) return Container::kBzip2;
  if (startsWith(head, std::string_view("\xFD"
                                        "7zXZ\0",
                                        6)))
    return Container::kXz;
  if (startsWith(head, "PK\x03\x04") || startsWith(head, "PK\x05\x06")) return Container::kZip;
  if (startsWith(head, "7z\xBC\xAF\x27\x1C")) return Container::k7z;
  if (startsWith(head, std::string_view("Rar!\x1A\x07\x00", 7)) ||
      startsWith(head, std::string_view("Rar!\x1A\x07\x01\x00", 8))) {
    return Container::kRar;
  }
  if (isTar(head)) return Container::kTar;
  if (isLha(head)) return Container::kLha;
  return std::nullopt;
}

}  // namespace samdsk::disk::containers
