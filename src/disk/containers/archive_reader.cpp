// Every container read through libarchive, from memory, within the limits of
// wrappers.hpp. Only the formats and filters samdsk reads are enabled, each by
// name: a compressed file may be a tar or else is read with the raw format,
// its one stream of content; an archive's magic enables its own format alone.
// The archive is handed to libarchive in blocks, so that the bytes it has
// read are known while it inflates and a bomb is stopped early.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <memory>

#include "disk/containers/decoder_memory.hpp"
#include "disk/containers/wrappers.hpp"

namespace samdsk::disk::containers {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr const char* kPastAll = "inflates past 4 GiB in all: too large to read";

// The archive's bytes as libarchive's client reads, skips and seeks them.
struct Source {
  std::string_view bytes;
  std::size_t at = 0;
  std::uint64_t handedOut = 0;  // bytes read, counted again when read again
};

la_ssize_t readBlock(archive*, void* data, const void** block) {
  auto* source = static_cast<Source*>(data);
  const std::size_t count = std::min(kBlockBytes, source->bytes.size() - source->at);
  *block = source->bytes.data() + source->at;
  source->at += count;
  source->handedOut += count;
  return static_cast<la_ssize_t>(count);
}

la_int64_t skipBytes(archive*, void* data, la_int64_t request) {
  auto* source = static_cast<Source*>(data);
  const auto count = static_cast<std::size_t>(std::clamp<la_int64_t>(
      request, 0, static_cast<la_int64_t>(source->bytes.size() - source->at)));
  source->at += count;
  return static_cast<la_int64_t>(count);
}

la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<Source*>(data);
  const auto size = static_cast<la_int64_t>(source->bytes.size());
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(source->at);
  if (whence == SEEK_END) base = size;
  if (offset < -base || offset > size - base) return ARCHIVE_FATAL;
  source->at = static_cast<std::size_t>(base + offset);
  return base + offset;
}

// libarchive turns the names an archive stores as Unicode (7z's UTF-16,
// rar 5's and flagged zip names' UTF-8) into the current locale's character
// set, and in the C locale fails on every one that is not ASCII. While
// libarchive reads, this thread's character type is C.UTF-8, so that names
// come out as UTF-8; what the caller is handed is handled in its own locale.
class Utf8Names {
 public:
  Utf8Names() : utf8_(utf8()) {
    if (utf8_ != kNone) caller_ = uselocale(utf8_);
  }
  ~Utf8Names() {
    if (utf8_ != kNone) uselocale(caller_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

  // The caller's locale while this lives.
  class Caller {
   public:
    explicit Caller(const Utf8Names& names) : names_(names) {
      if (names_.utf8_ != kNone) uselocale(names_.caller_);
    }
    ~Caller() {
      if (names_.utf8_ != kNone) uselocale(names_.utf8_);
    }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

   private:
    const Utf8Names& names_;
  };

 private:
  static inline const locale_t kNone = static_cast<locale_t>(nullptr);

  // Made once and kept: making a locale takes the C library's lock, which
  // the threads of a folder walk would queue for.
  static locale_t utf8() {
    static const locale_t kUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", kNone);
    return kUtf8;
  }
  locale_t utf8_;
  locale_t caller_ = kNone;
};

struct FreeArchive {
  void operator()(archive* reading) const { archive_read_free(reading); }
};
using ArchivePtr = std::unique_ptr<archive, FreeArchive>;

// The formats and filters enabled for a container told by its magic. A
// compressed file's content is read with the raw format unless it begins
// with a tar's magic: libarchive's tar reader would take the zeros of an
// empty disk for an empty tar.
void enableFor(archive* reading, Container kind, bool tarInside) {
  switch (kind) {
    case Container::kGzip:
    case Container::kBzip2:
    case Container::kXz:
      archive_read_support_filter_gzip(reading);
      archive_read_support_filter_bzip2(reading);
      archive_read_support_filter_xz(reading);
      if (tarInside) {
        archive_read_support_format_tar(reading);
      } else {
        archive_read_support_format_raw(reading);
      }
      break;
    case Container::kZip:
      archive_read_support_format_zip(reading);
      break;
    case Container::k7z:
      archive_read_support_format_7zip(reading);
      break;
    case Container::kRar:
      archive_read_support_format_rar(reading);
      archive_read_support_format_rar5(reading);
      break;
    case Container::kTar:
      archive_read_support_format_tar(reading);
      break;
    case Container::kLha:
      archive_read_support_format_lha(reading);
      // Names are read as Latin-1, which every byte is: LHA states no
      // character set, and libarchive's default refuses most bytes past
      // ASCII.
      archive_read_set_format_option(reading, "lha", "hdrcharset", "ISO-8859-1");
      break;
  }
}

std::optional<Container> filterContainer(int code) {
  switch (code) {
    case ARCHIVE_FILTER_GZIP:
      return Container::kGzip;
    case ARCHIVE_FILTER_BZIP2:
      return Container::kBzip2;
    case ARCHIVE_FILTER_XZ:
      return Container::kXz;
    default:
      return std::nullopt;
  }
}

// The filters outermost first, then the archive format (none for raw).
std::vector<Container> layersOf(archive* reading) {
  std::vector<Container> layers;
  for (int k = archive_filter_count(reading) - 1; k >= 0; --k) {
    if (auto layer = filterContainer(archive_filter_code(reading, k))) layers.push_back(*layer);
  }
  switch (archive_format(reading) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
      layers.push_back(Container::kZip);
      break;
    case ARCHIVE_FORMAT_7ZIP:
      layers.push_back(Container::k7z);
      break;
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      layers.push_back(Container::kRar);
      break;
    case ARCHIVE_FORMAT_TAR:
      layers.push_back(Container::kTar);
      break;
    case ARCHIVE_FORMAT_LHA:
      layers.push_back(Container::kLha);
      break;
    default:
      break;
  }
  return layers;
}

// How one archive is read: its layers once known, and what it inflated.
class Reading {
 public:
  Reading(std::string_view bytes, Container kind) : kind_(kind), source_{bytes} {}

  bool run(const std::function<void(Member&&)>& each,
           const std::function<void(MemberFailure&&)>& failed) {
    const DecoderMemoryLimit limit;
    const Utf8Names names;
    names_ = &names;
    try {
      return runOnce(each, failed);
    } catch (const TarInside&) {
      tarInside_ = true;
      source_.at = 0;
      layers_.clear();
      return runOnce(each, failed);
    }
  }

  // The layers found, or the magic's container where none could be.
  std::vector<Container> layers() const {
    return layers_.empty() ? std::vector<Container>{kind_} : layers_;
  }

 private:
  // Thrown when a compressed file's content turns out to begin as a tar.
  struct TarInside {};

  bool runOnce(const std::function<void(Member&&)>& each,
               const std::function<void(MemberFailure&&)>& failed) {
    ArchivePtr owned(archive_read_new());
    if (!owned) throw DecodeError("not enough memory to read the archive");
    archive* reading = owned.get();
    enableFor(reading, kind_, tarInside_);
    archive_read_set_read_callback(reading, readBlock);
    archive_read_set_skip_callback(reading, skipBytes);
    archive_read_set_seek_callback(reading, seekTo);
    archive_read_set_callback_data(reading, &source_);
    if (archive_read_open1(reading) != ARCHIVE_OK) {
      if (hasWeakMagic(kind_)) return false;
      fail(reading);
    }
    std::size_t members = 0;
    for (;;) {
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(reading, &entry);
      if (status == ARCHIVE_EOF) break;
      if (status == ARCHIVE_FAILED && members > 0 && archive_entry_pathname(entry) != nullptr) {
        // This member cannot be read, the rest of the archive can.
        if (++members > kMaxMembers) throw DecodeError(tooMany());
        const char* said = archive_error_string(reading);
        const Utf8Names::Caller callers(*names_);
        failed(MemberFailure{
            layers_, std::string(archive_entry_pathname(entry)),
            "cannot be read" + (said != nullptr ? std::string(" (") + said + ")" : std::string())});
        continue;
      }
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        if (members == 0 && hasWeakMagic(kind_) && archive_format(reading) == 0) return false;
        fail(reading);
      }
      if (members == 0) {
        layers_ = layersOf(reading);
        raw_ = archive_format(reading) == ARCHIVE_FORMAT_RAW;
        // The raw format takes any bytes: only behind a compression filter
        // are they a compressed file's content.
        if (raw_ && layers_.empty()) fail(reading);
      }
      if (++members > kMaxMembers) {
        throw DecodeError(tooMany());
      }
      if (archive_entry_filetype(entry) != AE_IFREG) continue;
      readMember(reading, entry, each, failed);
    }
    if (members == 0) layers_ = layersOf(reading);
    return true;
  }

  std::string tooMany() const { return "holds more than 10,000 members: too many to read"; }

  // The name of the archive for messages: its innermost layer.
  std::string named() const { return std::string(containerName(layers().back())); }

  [[noreturn]] void fail(archive* reading) const {
    if (limitRefused()) throw DecodeError(memoryRefusal());
    const char* said = archive_error_string(reading);
    const std::string detail = said != nullptr ? said : "";
    const std::vector<Container> found = layers();
    if (isCompression(found.back())) {
      // The decompressors say so in their own words when the data ends early.
      const bool truncated = detail.empty() || detail.find("runcat") != std::string::npos ||
                             detail.find("premature") != std::string::npos ||
                             detail.find("No progress") != std::string::npos;
      throw DecodeError((truncated ? "truncated " : "corrupt ") + named() + " data");
    }
    if (detail.find("ncrypt") != std::string::npos) {
      throw DecodeError("the " + named() + " archive is encrypted: it cannot be read");
    }
    throw DecodeError("corrupt or truncated " + named() + " archive");
  }

  static std::string memoryRefusal() {
    return "decompressing it needs more than 256 MiB of memory";
  }

  // A member's bytes to `each`, or why not to `failed`. Errors of the whole
  // archive end the reading.
  void readMember(archive* reading, archive_entry* entry, const std::function<void(Member&&)>& each,
                  const std::function<void(MemberFailure&&)>& failed) {
    std::optional<std::string> name;
    if (!raw_) {
      const char* utf8 = archive_entry_pathname_utf8(entry);
      const char* stored = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
      name = stored != nullptr ? stored : "";
    }
    auto refuse = [&](std::string reason) {
      const Utf8Names::Caller callers(*names_);
      failed(MemberFailure{layers_, name, std::move(reason)});
    };
    if (archive_entry_is_encrypted(entry) != 0) {
      refuse("encrypted: it cannot be read");
      return;
    }
    const std::string tooLarge =
        raw_ ? named() + " data inflates past 16 MiB: too large for a disk image"
             : "inflates past 16 MiB: too large for a disk image";
    if (archive_entry_size_is_set(entry) != 0) {
      const auto stated =
          static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
      if (stated > kMaxInflatedBytes) {
        // Passing over it inflates it all the same where the archive is a
        // stream: that counts against the archive's limit in all first.
        if (inflated_ + stated > kMaxArchiveInflatedBytes) throw DecodeError(kPastAll);
        inflated_ += stated;
        refuse(tooLarge);
        return;
      }
    }
    std::string bytes;
    std::string chunk(kBlockBytes, '\0');
    for (;;) {
      const la_ssize_t count = archive_read_data(reading, chunk.data(), chunk.size());
      if (count == 0) break;
      if (count < 0) {
        if (count == ARCHIVE_FATAL || limitRefused()) fail(reading);
        const char* said = archive_error_string(reading);
        refuse("corrupt member" + (said != nullptr ? std::string(" (") + said + ")" : ""));
        return;
      }
      inflated_ += static_cast<std::uint64_t>(count);
      checkInflated(inflated_, source_.handedOut);
      if (bytes.size() + static_cast<std::size_t>(count) > kMaxInflatedBytes) {
        refuse(tooLarge);
        return;
      }
      const bool headWasShort = bytes.size() < kContainerMagicBytes;
      bytes.append(chunk, 0, static_cast<std::size_t>(count));
      if (raw_ && headWasShort && bytes.size() >= kContainerMagicBytes &&
          containerOf(bytes) == Container::kTar) {
        throw TarInside{};
      }
    }
    const Utf8Names::Caller callers(*names_);
    each(Member{layers_, std::move(name), std::move(bytes)});
  }

  // Throws when `inflated` in all is past the archive's limits, for `read`
  // bytes of it read.
  static void checkInflated(std::uint64_t inflated, std::uint64_t read) {
    if (inflated > kMaxArchiveInflatedBytes) throw DecodeError(kPastAll);
    if (inflated > kInflationRatioFloor && inflated / kMaxInflationRatio > read) {
      throw DecodeError("inflates past 1,000 times its size: refused as a decompression bomb");
    }
  }

  Container kind_;
  Source source_;
  std::vector<Container> layers_;
  bool raw_ = false;
  bool tarInside_ = false;
  const Utf8Names* names_ = nullptr;
  std::uint64_t inflated_ = 0;
};

}  // namespace

bool unwrap(std::string_view bytes, Container kind, const std::function<void(Member&&)>& each,
            const std::function<void(MemberFailure&&)>& failed) {
  Reading reading(bytes, kind);
  try {
    return reading.run(each, failed);
  } catch (const ArchiveError&) {
    throw;
  } catch (const DecodeError& error) {
    throw ArchiveError(reading.layers(), error.what());
  }
}

}  // namespace samdsk::disk::containers
