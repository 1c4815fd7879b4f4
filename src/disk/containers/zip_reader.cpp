// zip: a local header 50 4B 03 04, or 50 4B 05 06 for an empty archive. The
// archive is read by minizip straight from memory; each member is inflated
// up to kMaxInflatedBytes (the size its header states is checked first, and
// the limit is kept while inflating too, since the header may lie).

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "disk/containers/wrappers.hpp"

namespace samdsk::disk::containers {
namespace {

bool bidZip(std::string_view bytes) {
  return bytes.size() >= 4 && byteOf(bytes, 0) == 0x50 && byteOf(bytes, 1) == 0x4B &&
         ((byteOf(bytes, 2) == 0x03 && byteOf(bytes, 3) == 0x04) ||
          (byteOf(bytes, 2) == 0x05 && byteOf(bytes, 3) == 0x06));
}

// minizip's file functions over the archive's bytes in memory.
struct MemoryFile {
  std::string_view bytes;
  ZPOS64_T position = 0;
};

voidpf openMemory(voidpf opaque, const void*, int) {
  return opaque;
}
uLong readMemory(voidpf, voidpf stream, void* into, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  const ZPOS64_T left =
      file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
  const auto count = static_cast<uLong>(std::min<ZPOS64_T>(left, size));
  if (count > 0) std::memcpy(into, file->bytes.data() + file->position, count);
  file->position += count;
  return count;
}
uLong writeMemory(voidpf, voidpf, const void*, uLong) {
  return 0;
}
ZPOS64_T tellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->position;
}
long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = file->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = file->bytes.size();
      break;
    default:
      return -1;
  }
  if (offset > file->bytes.size() || base > file->bytes.size() - offset) return -1;
  file->position = base + offset;
  return 0;
}
int closeMemory(voidpf, voidpf) {
  return 0;
}
int errorMemory(voidpf, voidpf) {
  return 0;
}

struct CloseArchive {
  void operator()(void* archive) const { unzClose(archive); }
};

// The current member's bytes, or the reason they cannot be had.
std::string readMember(unzFile archive, const unz_file_info64& info) {
  if (info.uncompressed_size > kMaxInflatedBytes) {
    throw DecodeError("inflates past 16 MiB: too large for a disk image");
  }
  if (unzOpenCurrentFile(archive) != UNZ_OK) throw DecodeError("cannot open this zip member");
  std::string out;
  std::string chunk(std::size_t{64} << 10, '\0');
  int count = 0;
  while ((count = unzReadCurrentFile(archive, chunk.data(), static_cast<unsigned>(chunk.size()))) >
         0) {
    if (out.size() + static_cast<std::size_t>(count) > kMaxInflatedBytes) {
      unzCloseCurrentFile(archive);
      throw DecodeError("inflates past 16 MiB: too large for a disk image");
    }
    out.append(chunk, 0, static_cast<std::size_t>(count));
  }
  // Closing checks the CRC once the whole member was read.
  const int closed = unzCloseCurrentFile(archive);
  if (count < 0) throw DecodeError("corrupt zip member");
  if (closed == UNZ_CRCERROR) throw DecodeError("zip member fails its CRC check");
  return out;
}

void unwrapZip(std::string_view bytes, const std::function<void(Member&&)>& each,
               const std::function<void(std::string, std::string)>& failed) {
  MemoryFile file{bytes};
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openMemory;
  functions.zread_file = readMemory;
  functions.zwrite_file = writeMemory;
  functions.ztell64_file = tellMemory;
  functions.zseek64_file = seekMemory;
  functions.zclose_file = closeMemory;
  functions.zerror_file = errorMemory;
  functions.opaque = &file;
  std::unique_ptr<void, CloseArchive> archive(unzOpen2_64("", &functions));
  if (!archive) {
    // An empty archive is a zip all the same: it holds no image.
    if (bytes.size() >= 4 && byteOf(bytes, 2) == 0x05) return;
    throw DecodeError("corrupt or truncated zip archive");
  }
  int status = unzGoToFirstFile(archive.get());
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    std::string name(512, '\0');
    if (unzGetCurrentFileInfo64(archive.get(), &info, name.data(), static_cast<uLong>(name.size()),
                                nullptr, 0, nullptr, 0) != UNZ_OK) {
      throw DecodeError("corrupt zip directory");
    }
    name.resize(std::min<std::size_t>(info.size_filename, name.size() - 1));
    const bool folder = !name.empty() && name.back() == '/';
    if (!folder) {
      try {
        each(Member{name, readMember(archive.get(), info)});
      } catch (const DecodeError& error) {
        failed(name, error.what());
      }
    }
    status = unzGoToNextFile(archive.get());
  }
  if (status != UNZ_END_OF_LIST_OF_FILE) throw DecodeError("corrupt zip directory");
}

}  // namespace

const Wrapper kZipWrapper{Container::kZip, bidZip, unwrapZip};

}  // namespace samdsk::disk::containers
