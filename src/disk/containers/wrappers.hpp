#pragma once
// The containers an image may come in, gzip and zip, behind one seam: the
// stack of readers (formats/decode_images.hpp) asks each wrapper here to bid
// on the bytes and to hand back the members it unwraps, and the writers ask
// for a gzip member. Nothing outside this folder knows how a container is
// read or written, so another reader of them (an archive library) replaces
// the files here and nothing else.

#include <array>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace samdsk::disk {

enum class Container { kGzip, kZip };

// The names listings and JSON use: "gzip", "zip".
constexpr std::string_view containerName(Container container) {
  return container == Container::kGzip ? "gzip" : "zip";
}
// The ending of a file's name that says it: ".gz", ".zip".
constexpr std::string_view containerEnding(Container container) {
  return container == Container::kGzip ? ".gz" : ".zip";
}

// Nothing inflates past this: a gzip or zip member that would is refused.
inline constexpr std::size_t kMaxInflatedBytes = std::size_t{16} << 20;

namespace containers {

// Readers, of containers and of formats alike, report bytes they cannot read
// by throwing this with the reason; the stack turns it into a DecodeFailure.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Member {
  std::string name;  // the zip member's name; empty for a gzip's content
  std::string bytes;
};

struct Wrapper {
  Container kind;
  // A cheap look at the magic that says whether the bytes are this container.
  bool (*bid)(std::string_view bytes);
  // Calls `each` for every member; a member that cannot be unwrapped is
  // handed on through `failed` with its name and the reason.
  void (*unwrap)(std::string_view bytes, const std::function<void(Member&&)>& each,
                 const std::function<void(std::string name, std::string reason)>& failed);
};

// The wrappers, each in a file of its own, and the order they bid in.
extern const Wrapper kGzipWrapper;
extern const Wrapper kZipWrapper;
inline const std::array<const Wrapper*, 2> kWrappers = {&kGzipWrapper, &kZipWrapper};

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
