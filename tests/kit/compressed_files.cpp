/*
 * Stores a file in compressed form on a disk image and writes the directory record that describes
 * it. addCompressedSave checks the screen mode, encodes the body, puts the plain 9-byte header in
 * front and has the ImageBuilder allocate and write the chain. The header is built once and then
 * feeds the data, the record's copy of it and the record's start and length fields, so these
 * agree. The record is put together in a string and written last, after the old slot 1 has been
 * read for its label.
 */
#include "compressed_files.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "record_layout.hpp"
#include "save_compressor.hpp"

namespace samdsk::imaging {
namespace {

namespace field = record_layout;

constexpr int kScreenType = 20;
constexpr int kBasicType = 16;
constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kSectorData = 510;
constexpr long kPageSize = 16'384;
constexpr int kSlotsOfFourTracks = 80;

// Byte 220: a SAVE's own bit 5, and bits 3-2 for how the body is stored.
constexpr char kSavedFlags = 0x20;
constexpr char kByteRunBits = 0x04;
constexpr char kNibbleRunBits = 0x0C;

// Both bytes have to be 0: a slot whose type is 0 but which still holds a name is passed over.
bool slotIsFree(const ImageBuilder& image, int slot) {
  const std::size_t at = ImageBuilder::slotOffset(slot);
  return image.bytes().at(at) == '\0' && image.bytes().at(at + 1) == '\0';
}

int chooseSlot(const ImageBuilder& image, const SamFile& file) {
  // A slot the caller names is taken as it is, without a look at what it holds.
  if (file.slot) return *file.slot;
  for (int slot = 1; slot <= kSlotsOfFourTracks; ++slot) {
    if (slotIsFree(image, slot)) return slot;
  }
  throw std::runtime_error("the directory is full");
}

std::string headerOf(const SamFile& file) {
  // The length is that of the expanded body, not of the stream, split into whole pages and a rest:
  // 20000 is 1 page and 3616 = 0x0E20, so byte 7 is 1 and bytes 1 and 2 are 0x20 and 0x0E. A start
  // of 32768 gives the offset 0x8000 and page 32768 / 16384 - 1 = 1.
  const long length = static_cast<long>(file.body.size());
  const long startOffset = 0x8000 | file.start % kPageSize;
  return {static_cast<char>(file.type),
          static_cast<char>(length % kPageSize & 0xFF),
          static_cast<char>(length % kPageSize >> 8),
          static_cast<char>(startOffset & 0xFF),
          static_cast<char>(startOffset >> 8),
          '\xFF',
          '\xFF',
          static_cast<char>(length / kPageSize),
          static_cast<char>((file.start / kPageSize - 1) & 0x1F)};
}

// The map's bit i stands for sector 1 + i % 10 of linear track 4 + i / 10,
// side 1 counting on from linear track 80.
void markInMap(std::string& record, SectorAddress sector) {
  // Track 4 sector 3 is bit 2, value 4 in byte 0; track 128 sector 1 is linear track 80, bit 760,
  // the lowest bit of byte 95.
  const int linearTrack = sector.track >= 128 ? 80 + sector.track - 128 : sector.track;
  const int bit = (linearTrack - 4) * 10 + sector.sector - 1;
  record[field::kSectorMap + static_cast<std::size_t>(bit / 8)] |=
      static_cast<char>(1 << (bit % 8));
}

}  // namespace

int addCompressedSave(ImageBuilder& image, const SamFile& file, SaveCompression kind,
                      std::optional<int> screenMode) {
  const bool screen = file.type == kScreenType;
  // A byte-run file that is no SCREEN$ may come without a mode. The check stands before the image
  // is touched, and it is what lets *screenMode be read further down.
  if ((screen || kind == SaveCompression::kNibbleRuns) &&
      (!screenMode || *screenMode < 1 || *screenMode > 4)) {
    throw std::invalid_argument("a SCREEN$ or a nibble-run SAVE needs a screen mode 1..4");
  }
  const std::string stream = kind == SaveCompression::kByteRuns
                                 ? encodeByteRuns(file.body)
                                 : encodeNibbleRuns(file.body, *screenMode);
  const int slot = chooseSlot(image, file);
  const std::string header = headerOf(file);
  const std::string data = header + stream;
  // Rounds up: 9 + 502 bytes are 511 and need 2 sectors. The header alone makes the count at least
  // 1, which sectors.front() below relies on.
  const std::size_t count = (data.size() + kSectorData - 1) / kSectorData;
  const std::vector<SectorAddress> sectors = image.allocateSectors(static_cast<int>(count));
  image.writeChain(sectors, data);

  std::string record(field::kRecordSize, '\0');
  record[field::kType] =
      static_cast<char>(file.type | (file.isProtected ? field::kProtectedBit : 0) |
                        (file.hidden ? field::kHiddenBit : 0));
  std::string name = file.name.substr(0, field::kNameLength);
  name.resize(field::kNameLength, ' ');
  record.replace(field::kName, field::kNameLength, name);
  // The sector count is stored high byte first, unlike the lengths and offsets, which are low byte
  // first.
  record[field::kSectorCount] = static_cast<char>(count >> 8);
  record[field::kSectorCount + 1] = static_cast<char>(count & 0xFF);
  record[field::kFirstTrack] = static_cast<char>(sectors.front().track);
  record[field::kFirstSector] = static_cast<char>(sectors.front().sector);
  for (const SectorAddress& sector : sectors) markInMap(record, sector);
  record.replace(field::kHeaderCopy, field::kHeaderCopyLength, header);
  record[field::kFlags] = static_cast<char>(
      kSavedFlags | (kind == SaveCompression::kByteRuns ? kByteRunBits : kNibbleRunBits));
  if (screen) record[field::kScreenMode] = static_cast<char>(*screenMode - 1);
  if (file.type == kBasicType) {
    // Program, numeric variables and gap all end where the body does: page,
    // then the offset with bit 15 set.
    const long length = static_cast<long>(file.body.size());
    // Writes the same end three times, three bytes each: a body of 621 = 0x026D bytes gives 0,
    // 0x6D, 0x82.
    for (std::size_t at = field::kProgramLengths; at < field::kProgramLengths + 3 * 3; at += 3) {
      record[at] = static_cast<char>(length / kPageSize);
      record[at + 1] = static_cast<char>(length % kPageSize & 0xFF);
      record[at + 2] = static_cast<char>((length % kPageSize >> 8) | 0x80);
    }
  }
  record.replace(field::kBdosMark, 4, "\xFF\xFF\xFF\xFF");
  record[field::kStart] = header[8];
  record[field::kStart + 1] = header[3];
  record[field::kStart + 2] = header[4];
  record[field::kLengthPages] = header[7];
  record[field::kLengthModulo] = header[1];
  record[field::kLengthModulo + 1] = header[2];
  // 255 in the first byte stays if the file has neither an exec address nor an autorun line. An
  // exec address wins over an autorun line, which is marked by 0 and followed by the line number,
  // low byte first.
  record[field::kExec] = '\xFF';
  if (file.exec) {
    const long offset = 0x8000 | *file.exec % kPageSize;
    record[field::kExec] = static_cast<char>(*file.exec / kPageSize);
    record[field::kExec + 1] = static_cast<char>(offset & 0xFF);
    record[field::kExec + 2] = static_cast<char>(offset >> 8);
  } else if (file.autorun) {
    record[field::kExec] = 0;
    record[field::kExec + 1] = static_cast<char>(*file.autorun & 0xFF);
    record[field::kExec + 2] = static_cast<char>(*file.autorun >> 8);
  }
  if (file.date) {
    for (std::size_t i = 0; i < field::kDateLength; ++i)
      record[field::kDate + i] = static_cast<char>((*file.date)[i]);
  } else {
    // Without a date just the first byte is set; the others stay 0.
    record[field::kDate] = '\xFF';
  }

  // Slot 1 of a labelled disk keeps its label, and its directory tracks.
  if (slot == 1) {
    // This has to be read before setRecord and pokeRecord below overwrite the slot.
    const std::string kept = image.bytes().substr(ImageBuilder::slotOffset(1), field::kRecordSize);
    const bool bdos = kept.substr(field::kBdosMark, 4) == "BDOS";
    if (kept[field::kLabel] != '\0' || bdos)
      record.replace(field::kLabel, field::kLabelLength,
                     kept.substr(field::kLabel, field::kLabelLength));
    if (bdos) {
      record.replace(field::kBdosMark, 4, "BDOS");
      record.replace(field::kBdosLabelTail, field::kBdosLabelTailLength,
                     kept.substr(field::kBdosLabelTail, field::kBdosLabelTailLength));
    }
    record[field::kExtraDirectoryTracks] = kept[field::kExtraDirectoryTracks];
  }

  // setRecord marks the record taken for the builder's own later files.
  if (slot <= kSlotsOfFourTracks) image.setRecord(slot, file.type, file.name, sectors.front());
  image.pokeRecord(slot, 0, record);
  return slot;
}

}  // namespace samdsk::imaging
