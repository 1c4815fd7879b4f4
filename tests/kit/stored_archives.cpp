#include "stored_archives.hpp"

#include <zlib.h>

namespace samdsk::imaging {
namespace {

void appendLe(std::string& out, std::uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>(value >> (8 * k) & 0xFF);
}

std::uint32_t crc32Of(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// RAR 4: a block is its CRC (the low 16 bits of the CRC-32 of what follows
// it in the header), type, flags and header size, then the type's fields.
void appendRar4Block(std::string& out, unsigned type, unsigned flags, const std::string& fields) {
  std::string header;
  appendLe(header, type, 1);
  appendLe(header, flags, 2);
  appendLe(header, 7 + fields.size(), 2);
  header += fields;
  appendLe(out, crc32Of(header) & 0xFFFF, 2);
  out += header;
}

// RAR 5's variable-length integers: seven bits a byte, the low ones first.
void appendVint(std::string& out, std::uint64_t value) {
  do {
    const unsigned low = value & 0x7F;
    value >>= 7;
    out += static_cast<char>(low | (value != 0 ? 0x80 : 0));
  } while (value != 0);
}

// A RAR 5 header: CRC-32 of the rest, its size, then the type onwards.
void appendRar5Header(std::string& out, const std::string& body) {
  std::string sized;
  appendVint(sized, body.size());
  sized += body;
  appendLe(out, crc32Of(sized), 4);
  out += sized;
}

// CRC-16 as LHA keeps it: polynomial 0x8005, reflected, from 0.
unsigned crc16Of(std::string_view data) {
  unsigned crc = 0;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? crc >> 1 ^ 0xA001 : crc >> 1;
  }
  return crc;
}

constexpr unsigned kDosDate1980 = 0x21 << 16;  // 1980-01-01 00:00

}  // namespace

std::string rar4Archive(const std::vector<StoredMember>& members) {
  std::string out("Rar!\x1A\x07\x00", 7);
  appendRar4Block(out, 0x73, 0, std::string(6, '\0'));  // main: two reserved fields
  for (const StoredMember& member : members) {
    std::string fields;
    appendLe(fields, member.bytes.size(), 4);                              // packed size
    appendLe(fields, member.statedSize.value_or(member.bytes.size()), 4);  // unpacked size
    appendLe(fields, 3, 1);                                                // host: Unix
    appendLe(fields, crc32Of(member.bytes), 4);                            // data CRC
    appendLe(fields, kDosDate1980, 4);                                     // time
    appendLe(fields, 20, 1);                                               // version 2.0
    appendLe(fields, 0x30, 1);                                             // stored
    appendLe(fields, member.name.size(), 2);
    appendLe(fields, 0100644, 4);  // a regular file's mode
    fields += member.name;
    appendRar4Block(out, 0x74, 0x8000, fields);  // data follows the header
    out += member.bytes;
  }
  appendRar4Block(out, 0x7B, 0x4000, "");
  return out;
}

std::string rar5Archive(const std::vector<StoredMember>& members) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  std::string main;
  appendVint(main, 1);  // main archive header
  appendVint(main, 0);  // header flags
  appendVint(main, 0);  // archive flags
  appendRar5Header(out, main);
  for (const StoredMember& member : members) {
    std::string file;
    appendVint(file, 2);     // file header
    appendVint(file, 0x02);  // a data area follows
    appendVint(file, member.bytes.size());
    appendVint(file, 0x04);  // file flags: the data's CRC-32 is given
    appendVint(file, member.statedSize.value_or(member.bytes.size()));
    appendVint(file, 0100644);  // attributes: a regular file's mode
    appendLe(file, crc32Of(member.bytes), 4);
    appendVint(file, 0);  // compression: version 0, stored
    appendVint(file, 1);  // host: Unix
    appendVint(file, member.name.size());
    file += member.name;
    appendRar5Header(out, file);
    out += member.bytes;
  }
  std::string end;
  appendVint(end, 5);  // end of archive
  appendVint(end, 0);
  appendVint(end, 0);
  appendRar5Header(out, end);
  return out;
}

std::string lhaArchive(const std::vector<StoredMember>& members) {
  std::string out;
  for (const StoredMember& member : members) {
    std::string header = "-lh0-";
    appendLe(header, member.bytes.size(), 4);                              // packed size
    appendLe(header, member.statedSize.value_or(member.bytes.size()), 4);  // original size
    appendLe(header, kDosDate1980, 4);                                     // time
    appendLe(header, 0x20, 1);                                             // attribute: archive
    appendLe(header, 0, 1);                                                // level 0
    appendLe(header, member.name.size(), 1);
    header += member.name;
    appendLe(header, crc16Of(member.bytes), 2);
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    appendLe(out, header.size(), 1);
    appendLe(out, sum & 0xFF, 1);
    out += header;
    out += member.bytes;
  }
  out += '\0';  // the end
  return out;
}

}  // namespace samdsk::imaging
