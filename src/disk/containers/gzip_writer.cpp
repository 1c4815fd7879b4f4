// gzip: one member, deflated at the best compression, with no name, no time
// stamp (0) and the Unix system code, so that the same bytes always give
// the same file.

#include <zlib.h>

#include <new>
#include <stdexcept>

#include "disk/containers/wrappers.hpp"

namespace samdsk::disk::containers {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // the largest window, and a gzip wrapper
constexpr int kMemoryLevel = 9;
constexpr int kUnixSystem = 3;

}  // namespace

std::string gzipped(std::string_view bytes) {
  z_stream stream{};
  const int started = deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits,
                                   kMemoryLevel, Z_DEFAULT_STRATEGY);
  if (started == Z_MEM_ERROR) throw std::bad_alloc();
  if (started != Z_OK) throw std::runtime_error("cannot start compressing");
  struct End {
    z_stream* s;
    ~End() { deflateEnd(s); }
  } end{&stream};
  gz_header header{};
  header.os = kUnixSystem;
  if (deflateSetHeader(&stream, &header) != Z_OK) throw std::runtime_error("cannot compress");
  std::string out;
  std::string chunk(std::size_t{64} << 10, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = deflate(&stream, Z_FINISH);
    out.append(chunk, 0, chunk.size() - stream.avail_out);
    if (status == Z_STREAM_END) return out;
    if (status != Z_OK && status != Z_BUF_ERROR) throw std::runtime_error("cannot compress");
  }
}

}  // namespace samdsk::disk::containers
