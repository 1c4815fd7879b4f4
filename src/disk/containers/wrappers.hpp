#pragma once
// The containers an image may come in, behind one seam: the stack of readers
// (formats/decode_images.hpp) asks here which container bytes begin as and
// for the members it unwraps, and the writers ask for a gzip member. Every
// container is read through libarchive; nothing outside this folder knows
// how one is read or written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace samdsk::disk {

// The compression filters first, then the archives of members.
enum class Container { kGzip, kBzip2, kXz, kZip, k7z, kRar, kTar, kLha };

// The names listings and JSON use: "gzip", "bzip2", "xz", "zip", "7z", "rar",
// "tar", "lha".
constexpr std::string_view containerName(Container container) {
  constexpr std::array<std::string_view, 8> kNames = {"gzip", "bzip2", "xz",  "zip",
                                                      "7z",   "rar",   "tar", "lha"};
  return kNames[static_cast<std::size_t>(container)];
}
// The ending of a file's name that says it: ".gz", ".bz2", ".xz", ".zip",
// ".7z", ".rar", ".tar", ".lha".
constexpr std::string_view containerEnding(Container container) {
  constexpr std::array<std::string_view, 8> kEndings = {".gz", ".bz2", ".xz",  ".zip",
                                                        ".7z", ".rar", ".tar", ".lha"};
  return kEndings[static_cast<std::size_t>(container)];
}

// Every container, in the order listings and help name them.
inline constexpr std::array<Container, 8> kContainers = {
    Container::kGzip, Container::kBzip2, Container::kXz,  Container::kZip,
    Container::k7z,   Container::kRar,   Container::kTar, Container::kLha};

// True for a compression filter, whose content is one stream with no name.
constexpr bool isCompression(Container container) {
  return container == Container::kGzip || container == Container::kBzip2 ||
         container == Container::kXz;
}

// Every ending of containers' file names, in any ASCII case (the
// containerEnding of each and the other spellings in use): a name that ends
// so is the name of what it holds once they are dropped.
inline constexpr std::array<std::string_view, 13> kContainerEndings = {
    ".gz",  ".bz2", ".xz",  ".zip",  ".7z",  ".rar", ".tar",
    ".lha", ".lzh", ".tgz", ".tbz2", ".tbz", ".txz"};

// The limits every container is read within, each reached as soon as it is
// passed. Nothing inflates past kMaxInflatedBytes: a member that would is
// refused.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxMembers = 10'000;
inline constexpr std::uint64_t kMaxArchiveInflatedBytes = std::uint64_t{4} << 30;
// Past this much output in all, an archive may not give more than
// kMaxInflationRatio times the bytes it was read from. An empty disk
// compresses some 3,250 times over, so no ratio applies below the floor.
inline constexpr std::uint64_t kInflationRatioFloor = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMaxInflationRatio = 1'000;
// No decoder may ask for more memory than this at once.
inline constexpr std::size_t kMaxDecoderMemory = std::size_t{256} << 20;

namespace containers {

// Readers, of containers and of formats alike, report bytes they cannot read
// by throwing this with the reason; the stack turns it into a DecodeFailure.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An archive that cannot be read as a whole, with the layers it was found to
// be in as far as they were told (at least the container its magic named).
class ArchiveError : public DecodeError {
 public:
  ArchiveError(std::vector<Container> found, const std::string& reason)
      : DecodeError(reason), layers(std::move(found)) {}
  std::vector<Container> layers;
};

// The container the bytes begin as, told by its magic alone; none for bytes
// that begin as no container. A raw image never does. Looks at no more than
// kContainerMagicBytes.
std::optional<Container> containerOf(std::string_view head);
inline constexpr std::size_t kContainerMagicBytes = 512;

// A tar or lha magic is weak (a few bytes anywhere in a header): bytes that
// only begin like one and are not one are for the formats to look at.
constexpr bool hasWeakMagic(Container container) {
  return container == Container::kTar || container == Container::kLha;
}

// What an archive holds: a compressed file's content (no name), or one of an
// archive's members by its name. `containers` are the layers it was found
// in, outermost first: a .tar.xz's members are in xz and tar.
struct Member {
  std::vector<Container> containers;
  std::optional<std::string> name;
  std::string bytes;
};

// A member that could not be unwrapped, and why.
struct MemberFailure {
  std::vector<Container> containers;
  std::optional<std::string> name;
  std::string reason;
};

// Calls `each` for every file member of the container the bytes begin as
// (containerOf), in the order stored, and `failed` for every one that cannot
// be unwrapped. Throws ArchiveError when the archive itself cannot be read;
// returns false, having called neither, when bytes of weak magic turn out to
// be no such archive.
bool unwrap(std::string_view bytes, Container kind, const std::function<void(Member&&)>& each,
            const std::function<void(MemberFailure&&)>& failed);

// The bytes as one gzip member. Throws std::bad_alloc when memory runs out,
// and std::runtime_error when compression fails otherwise.
std::string gzipped(std::string_view bytes);

// Little-endian helpers over bytes that the caller has bounds-checked.
inline unsigned byteOf(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}
inline unsigned le16(std::string_view bytes, std::size_t at) {
  return byteOf(bytes, at) | byteOf(bytes, at + 1) << 8;
}

}  // namespace containers
}  // namespace samdsk::disk
