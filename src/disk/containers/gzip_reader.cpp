// gzip: magic 1F 8B 08. The content is inflated into memory and refused as
// soon as it grows past kMaxInflatedBytes. The size in the trailer is not
// trusted: it is stored modulo 2^32, and in a truncated file it is not there.
// Several gzip members one after another are one content, as gunzip reads
// them.

#include <zlib.h>

#include "disk/containers/wrappers.hpp"

namespace samdsk::disk::containers {
namespace {

bool bidGzip(std::string_view bytes) {
  return bytes.size() >= 3 && byteOf(bytes, 0) == 0x1F && byteOf(bytes, 1) == 0x8B &&
         byteOf(bytes, 2) == 0x08;
}

[[noreturn]] void tooLarge() {
  throw DecodeError("gzip data inflates past 16 MiB: too large for a disk image");
}

std::string inflateGzip(std::string_view bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw DecodeError("cannot start inflating");
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};
  std::string out;
  std::string chunk(std::size_t{64} << 10, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (out.size() + produced > kMaxInflatedBytes) tooLarge();
    out.append(chunk, 0, produced);
    if (status == Z_STREAM_END) {
      // Another member may follow; anything else after the end is ignored.
      if (stream.avail_in >= 3 && stream.next_in[0] == 0x1F && stream.next_in[1] == 0x8B) {
        if (inflateReset(&stream) != Z_OK) throw DecodeError("cannot go on inflating");
        continue;
      }
      return out;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0) throw DecodeError("truncated gzip data");
    if (status != Z_OK && status != Z_BUF_ERROR) {
      throw DecodeError(std::string("corrupt gzip data") +
                        (stream.msg != nullptr ? std::string(" (") + stream.msg + ")" : ""));
    }
    if (status == Z_BUF_ERROR && produced == 0) throw DecodeError("truncated gzip data");
  }
}

void unwrapGzip(std::string_view bytes, const std::function<void(Member&&)>& each,
                const std::function<void(std::string, std::string)>&) {
  each(Member{"", inflateGzip(bytes)});
}

}  // namespace

const Wrapper kGzipWrapper{Container::kGzip, bidGzip, unwrapGzip};

}  // namespace samdsk::disk::containers
