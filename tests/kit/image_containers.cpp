/*
 * Rewrites a raw disk image held in memory as the bytes of another container, each converter
 * returning a new string. Raw data lies cylinder by cylinder, side 0 before side 1. toSad and
 * toEdsk fetch it through sectorOf, toImgOrder copies whole track sides, and padded fills with
 * zeros whatever a short image lacks. gzipBytes and zipArchive take any bytes and share
 * deflateRaw. inContainer picks a converter by name and applies gzip last.
 */
#include "image_containers.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace samdsk::imaging {
namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kTrackSide = 5'120;
constexpr std::size_t kCylinder = 10'240;

void putLe16(std::string& out, std::size_t at, unsigned value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
void appendLe16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}
// Low half first. Bits above 31 are dropped, which matters where unsigned long has 64 bits:
// 0x12345678 is appended as 78 56 34 12.
void appendLe32(std::string& out, unsigned long value) {
  appendLe16(out, static_cast<unsigned>(value & 0xFFFF));
  appendLe16(out, static_cast<unsigned>(value >> 16 & 0xFFFF));
}

bool listed(const std::vector<SectorAddress>& list, int track, int sector) {
  return std::any_of(list.begin(), list.end(), [&](const SectorAddress& a) {
    return a.track == track && a.sector == sector;
  });
}

// The callers' negative windowBits make zlib emit bare deflate data, without its own header and
// checksum, as gzip and zip need it. Sizes pass through uInt, so the input has to fit one.
std::string deflateRaw(std::string_view data, int windowBits) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound covers the worst case for these settings, so a single Z_FINISH call can reach
  // Z_STREAM_END without a loop for more output.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  // total_out is read before deflateEnd, and the status is tested after it, so that a failed run
  // releases zlib's state too.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Sectors count from 1: cylinder 4, side 1, sector 3 starts at 40,960 + 5,120 + 1,024 = 47,104. A
// start past the image gives an empty view and a sector cut by its end a shorter one, so callers
// pad the result.
std::string_view sectorOf(std::string_view mgt, int cylinder, int side, int sector) {
  const std::size_t at = static_cast<std::size_t>(cylinder) * kCylinder +
                         static_cast<std::size_t>(side) * kTrackSide +
                         static_cast<std::size_t>(sector - 1) * kSector;
  return at < mgt.size() ? mgt.substr(at, kSector) : std::string_view{};
}

std::string padded(std::string_view bytes, std::size_t size) {
  std::string out(bytes.substr(0, size));
  out.resize(size, '\0');
  return out;
}

}  // namespace

std::string toImgOrder(std::string_view mgt) {
  std::string img(819'200, '\0');
  for (int side = 0; side < 2; ++side) {
    for (int cylinder = 0; cylinder < 80; ++cylinder) {
      const std::size_t from = static_cast<std::size_t>(cylinder) * kCylinder +
                               static_cast<std::size_t>(side) * kTrackSide;
      const std::size_t to =
          (static_cast<std::size_t>(side) * 80 + static_cast<std::size_t>(cylinder)) * kTrackSide;
      // substr throws when its start lies past the end, hence the min. padded returns exactly one
      // track side, so img keeps its length. Cylinder 1 of side 1 moves from 15,360 to 81 * 5,120
      // = 414,720.
      img.replace(to, kTrackSide, padded(mgt.substr(std::min(from, mgt.size())), kTrackSide));
    }
  }
  return img;
}

std::string toSad(std::string_view mgt) {
  std::string sad = "Aley's disk backup";
  sad += static_cast<char>(2);
  sad += static_cast<char>(80);
  sad += static_cast<char>(10);
  // The sector size is counted in units of 64 bytes, so 512 fits one byte as 8.
  sad += static_cast<char>(512 / 64);
  for (int side = 0; side < 2; ++side) {
    for (int cylinder = 0; cylinder < 80; ++cylinder) {
      for (int sector = 1; sector <= 10; ++sector)
        sad += padded(sectorOf(mgt, cylinder, side, sector), kSector);
    }
  }
  return sad;
}

std::string toEdsk(std::string_view mgt, const EdskOptions& options) {
  std::string disk(256, '\0');
  const std::string magic = options.plain ? "MV - CPCEMU Disk-File\r\nDisk-Info\r\n"
                                          : "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
  // Either magic is 34 bytes long and so ends just before the field at 0x22.
  disk.replace(0, magic.size(), magic);
  disk.replace(0x22, 14, padded("samdsk tests", 14));
  disk[0x30] = static_cast<char>(options.cylinders);
  disk[0x31] = 2;
  std::vector<std::string> tracks;
  for (int k = 0; k < options.storedTracks; ++k) {
    const int cylinder = k / 2;
    const int side = k % 2;
    // The lists in the options name tracks in this form: k = 9 is cylinder 4 of side 1, track byte
    // 132.
    const int trackByte = cylinder + 128 * side;
    std::string info(256, '\0');
    info.replace(0, 13, std::string("Track-Info\r\n", 12) + '\0');
    info[0x10] = static_cast<char>(cylinder);
    info[0x11] = static_cast<char>(side);
    info[0x14] = 2;
    info[0x16] = 0x4E;
    info[0x17] = static_cast<char>(0xE5);
    std::string data;
    int count = 0;
    for (int id : options.sectorOrder) {
      // Skipped before count moves on, so the entries in the track block stay contiguous.
      if (listed(options.missing, trackByte, id)) continue;
      const bool crc = listed(options.crcErrors, trackByte, id);
      const bool cut = !options.plain && listed(options.shortSectors, trackByte, id);
      const std::size_t entry = 0x18 + 8 * static_cast<std::size_t>(count);
      info[entry] = static_cast<char>(cylinder);
      info[entry + 1] = static_cast<char>(side);
      info[entry + 2] = static_cast<char>(id);
      info[entry + 3] = 2;
      info[entry + 4] = static_cast<char>(crc ? 0x20 : 0);
      info[entry + 5] = static_cast<char>(crc ? 0x20 : 0);
      // A sector marked with a CRC error still carries its true bytes; only the two status bytes
      // differ.
      std::string bytes = padded(sectorOf(mgt, cylinder, side, id), kSector);
      // The size code in the entry stays 2, for 512 bytes; the stored length alone tells of the
      // cut.
      if (cut) bytes.resize(256);
      if (!options.plain) putLe16(info, entry + 6, static_cast<unsigned>(bytes.size()));
      data += bytes;
      ++count;
    }
    info[0x15] = static_cast<char>(count);
    std::string block = info + data;
    if (options.plain) {
      // Each plain track takes 256 + 5,120 = 5,376 bytes, the one size written at 0x32, so missing
      // sectors leave zeros at its end.
      block.resize(256 + 10 * kSector, '\0');
    } else {
      // The size table holds units of 256 bytes: ten full sectors give 5,376 / 256 = 21, and one
      // of them cut short gives 20.
      block.resize((block.size() + 255) / 256 * 256, '\0');
      disk[0x34 + static_cast<std::size_t>(k)] = static_cast<char>(block.size() / 256);
    }
    tracks.push_back(std::move(block));
  }
  if (options.plain) putLe16(disk, 0x32, static_cast<unsigned>(256 + 10 * kSector));
  for (const std::string& track : tracks) disk += track;
  return disk;
}

std::string gzipBytes(std::string_view data, std::string_view name) {
  std::string out = "\x1f\x8b\x08";
  out += static_cast<char>(name.empty() ? 0 : 0x08);
  out += std::string(4, '\0');  // no time stamp
  out += '\0';
  out += '\x03';  // Unix
  if (!name.empty()) {
    out += name;
    out += '\0';
  }
  out += deflateRaw(data, -15);
  // The trailer describes the data before compression: its CRC-32, then its length modulo 2^32.
  appendLe32(out,
             crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  appendLe32(out, static_cast<unsigned long>(data.size() & 0xFFFFFFFFUL));
  return out;
}

std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& members,
                       bool stored) {
  std::string out;
  std::string central;
  for (const auto& member : members) {
    const std::string& name = member.first;
    const std::string& data = member.second;
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    const std::string packed = stored ? data : deflateRaw(data, -15);
    const unsigned method = stored ? 0 : 8;
    // Taken before the local header is appended, because the central entry must point at that
    // header's first byte.
    const auto offset = static_cast<unsigned long>(out.size());
    // The run of fields that local and central headers have in common, written once so that the
    // two cannot disagree. The CRC is that of the unpacked data, whichever method is used.
    auto common = [&](std::string& header) {
      appendLe16(header, 20);  // version needed
      appendLe16(header, 0);   // flags
      appendLe16(header, method);
      appendLe16(header, 0);     // time
      appendLe16(header, 0x21);  // date: 1980-01-01
      appendLe32(header, crc);
      appendLe32(header, packed.size());
      appendLe32(header, data.size());
      appendLe16(header, static_cast<unsigned>(name.size()));
      appendLe16(header, 0);  // extra
    };
    out += "PK\x03\x04";
    common(out);
    out += name;
    out += packed;
    central += "PK\x01\x02";
    appendLe16(central, 20);  // made by
    common(central);
    appendLe16(central, 0);  // comment
    appendLe16(central, 0);  // disk
    appendLe16(central, 0);  // internal attributes
    appendLe32(central, 0);  // external attributes
    appendLe32(central, offset);
    central += name;
  }
  // Noted before the directory is appended, since the end record gives the directory's start as
  // well as its size.
  const auto centralAt = static_cast<unsigned long>(out.size());
  out += central;
  out += "PK\x05\x06";
  appendLe16(out, 0);
  appendLe16(out, 0);
  appendLe16(out, static_cast<unsigned>(members.size()));
  appendLe16(out, static_cast<unsigned>(members.size()));
  appendLe32(out, central.size());
  appendLe32(out, centralAt);
  appendLe16(out, 0);
  return out;
}

std::string inContainer(std::string_view mgt, std::string_view format, bool gzip) {
  std::string image;
  if (format == "mgt") {
    image = std::string(mgt);
  } else if (format == "img") {
    image = toImgOrder(mgt);
  } else if (format == "sad") {
    image = toSad(mgt);
  } else if (format == "edsk" || format == "dsk") {
    EdskOptions options;
    options.plain = format == "dsk";
    image = toEdsk(mgt, options);
  } else {
    throw std::invalid_argument("unknown format " + std::string(format));
  }
  return gzip ? gzipBytes(image) : image;
}

}  // namespace samdsk::imaging
