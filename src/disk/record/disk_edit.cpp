/*
 * Each edit works on a copy of the disk image and hands back either the changed copy or an
 * EditRefusal that says why nothing was done. Writing and restoring a file both build a Placement
 * and give it to place(), which analyses the disk, settles the name, picks a slot, finds the
 * sectors and writes the data before the record. Erasing and undeleting use the same Edit, which
 * keeps the analysis made before the change next to the copy being changed. Formatting, rebuilding
 * and labelling work on an image directly, without that analysis. refusalMessage turns a refusal's
 * reason and numbers into words.
 */
#include "disk/record/disk_edit.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/hex.hpp"
#include "disk/record/damage.hpp"
#include "disk/record/record_codec.hpp"
#include "disk/record/sam_text.hpp"
#include "disk/screen/screen_decoder.hpp"

namespace samdsk::disk {
namespace {

namespace rec = layout::record;
namespace type = layout::type;
using layout::SectorAddress;
using Reason = EditRefusal::Reason;

namespace codec = record_codec;
using codec::byteAt;
using codec::putByte;

EditRefusal refused(Reason reason) {
  return EditRefusal{reason};
}
// What given and limit mean depends on the reason: for kStartOutOfRange the limit is the bound
// that was broken, for kBasicStructure it is T1, for kFieldNotForType given is the file type.
// refusalMessage reads them back by the same rules, so the two must change together.
EditRefusal refused(Reason reason, long given, long limit) {
  EditRefusal refusal = refused(reason);
  refusal.given = given;
  refusal.limit = limit;
  return refusal;
}

// A name that cannot stand in a record: one with nothing in it, or one
// whose first byte is 0, since erased it would read as the blank record
// that ends the directory and hide every file after it from the DOS.
bool isUnusableName(std::string_view padded) {
  return unpadded(padded).empty() || padded.front() == '\0';
}

// The length is tested on the name as given, before padding. An unusable name is put in the
// refusal in its padded form, since refusalMessage looks at its first byte to tell a blank name
// from one that starts with byte 0.
std::optional<EditRefusal> checkName(std::string_view name) {
  if (name.size() > static_cast<std::size_t>(rec::kNameBytes)) {
    EditRefusal refusal =
        refused(Reason::kNameTooLong, static_cast<long>(name.size()), rec::kNameBytes);
    refusal.name = ByteString(name);
    return refusal;
  }
  const ByteString padded = paddedName(name);
  if (isUnusableName(padded)) {
    EditRefusal refusal = refused(Reason::kUnusableName);
    refusal.name = padded;
    return refusal;
  }
  return std::nullopt;
}

// ---- Checking a new file

bool isWritableType(int fileType) {
  // writeFile puts a header before the body of whatever it writes, so a type without that header
  // cannot be made from a NewFile. restoreFile takes such types from a ready record instead.
  return layout::hasFileHeader(fileType);
}

bool isRealDate(const DateTime& date) {
  return codec::isStorableYear(date.year) && codec::isRealDayAndTime(date);
}

// checkAddresses, recordOf and writeFile all fall back on this when no start is given. They must
// use the same value, or the address checked, the one in the record and the one in the header
// would differ.
long defaultStart(int fileType) {
  if (fileType == type::kBasic) return sam_memory::kBasicStart;
  return fileType == type::kScreen ? sam_memory::kScreenStart : sam_memory::kCodeStart;
}

// A field given to a type that has no such field.
std::optional<RecordField> misplacedField(const NewFile& file) {
  // Only the first misplaced field is told. Later steps lean on this check: once it has passed, an
  // exec address means a CODE file and an auto-RUN line means BASIC, so no file carries both. A
  // start is not looked at, as each writable type gets one.
  const bool code = file.type == type::kCode, basic = file.type == type::kBasic;
  const bool data = file.type == type::kNumericArray || file.type == type::kStringArray;
  if (file.exec && !code) return RecordField::kExec;
  if (file.mergeProtected && !code) return RecordField::kMergeProtect;
  if (file.autorun && !basic) return RecordField::kAutorun;
  if (file.basicAreas && !basic) return RecordField::kBasicAreas;
  if (file.screenMode && file.type != type::kScreen) return RecordField::kScreenMode;
  if (file.arrayName && !data) return RecordField::kArrayName;
  return std::nullopt;
}

// Expects a body already known to be within kMaxBodyBytes. The default start goes through the same
// tests as a given one, so a long body can be refused for its end even when no start was asked
// for.
std::optional<EditRefusal> checkAddresses(const NewFile& file) {
  const long length = static_cast<long>(file.body.size());
  const long start = file.start.value_or(defaultStart(file.type));
  const long highestStart = sam_memory::kEnd - 1;
  // Either bound may be the broken one, and the limit names it; the message prints the whole range
  // from the constants.
  if (start < sam_memory::kLowestStart) {
    return refused(Reason::kStartOutOfRange, start, sam_memory::kLowestStart);
  }
  if (start > highestStart) return refused(Reason::kStartOutOfRange, start, highestStart);
  // kEnd is one past the last address, so a file may end exactly there: 100 bytes at kEnd - 100
  // fit, while 101 bytes there are refused with given kEnd + 1.
  if (start + length > sam_memory::kEnd) {
    return refused(Reason::kEndOutOfRange, start + length, sam_memory::kEnd);
  }
  // Unlike kEnd, kHighestExec is itself a permitted value, and so is 0; the auto-RUN bound below
  // works the same way.
  if (file.exec && (*file.exec < 0 || *file.exec > sam_memory::kHighestExec)) {
    return refused(Reason::kExecOutOfRange, *file.exec, sam_memory::kHighestExec);
  }
  if (file.autorun && (*file.autorun < 0 || *file.autorun > sam_memory::kHighestAutorunLine)) {
    return refused(Reason::kAutorunOutOfRange, *file.autorun, sam_memory::kHighestAutorunLine);
  }
  return std::nullopt;
}

std::optional<EditRefusal> checkTypeFields(const NewFile& file) {
  const long length = static_cast<long>(file.body.size());
  if (file.type == type::kScreen) {
    // A missing mode becomes 0 and fails the range test, which is how a SCREEN$ without a mode is
    // refused; the message tells that case by given being 0. Once this has passed, recordOf may
    // dereference the mode.
    const int mode = file.screenMode.value_or(0);
    if (mode < screen_format::kFirstMode || mode > screen_format::kLastMode) {
      return refused(Reason::kBadScreenMode, mode, 0);
    }
    // The mode sets a least size only: a longer body is accepted, since more than the picture may
    // follow it.
    const auto least = static_cast<long>(screen_format::minimumBodySize(mode));
    if (length < least) {
      EditRefusal refusal = refused(Reason::kScreenTooShort, length, least);
      refusal.mode = mode;
      return refusal;
    }
  }
  // The type need not be asked here, because misplacedField has refused an array name on any type
  // but the two array ones.
  if (file.arrayName && file.arrayName->size() > static_cast<std::size_t>(rec::kArrayNameBytes)) {
    return refused(Reason::kArrayNameTooLong, static_cast<long>(file.arrayName->size()),
                   rec::kArrayNameBytes);
  }
  if (file.type == type::kBasic) {
    // Without areas the whole body counts as program, with no variables and no gap after it.
    // recordOf uses the same default, so what is checked here is what gets stored.
    const NewFile::BasicAreas areas =
        file.basicAreas.value_or(NewFile::BasicAreas{length, length, length});
    // The ends may coincide but not cross. For a body of 100 bytes, 60, 80, 100 passes and so does
    // 100, 100, 100; 60, 50, 100 is refused because T1 lies past T2. This must come before the
    // walk below, which takes T1 as its bound: a negative T1 would turn into a huge size.
    if (areas.t1 < 0 || areas.t1 > areas.t2 || areas.t2 > areas.t3 || areas.t3 > length) {
      EditRefusal refusal = refused(Reason::kBadBasicAreas, length, 0);
      refusal.t1 = areas.t1;
      refusal.t2 = areas.t2;
      refusal.t3 = areas.t3;
      return refusal;
    }
    // The check reads a program with the same walker, and would call a
    // broken one damage.
    const BasicProgramWalk walk = walkBasicProgram(file.body, static_cast<std::size_t>(areas.t1));
    if (walk.structureBreak) {
      // The limit carries T1 here, not a maximum: describeBreak is later given the body's length
      // and T1 from these two numbers.
      EditRefusal refusal = refused(Reason::kBasicStructure, length, areas.t1);
      refusal.basicBreak = walk.structureBreak;
      return refusal;
    }
  }
  if (file.date && !isRealDate(*file.date)) {
    EditRefusal refusal = refused(Reason::kBadDate);
    refusal.date = file.date;
    return refusal;
  }
  return std::nullopt;
}

// Needs no disk, so writeFile can refuse a bad file before any analysis is made. The order
// matters: the type and its fields are settled first, since the address and type checks assume
// that a field which is present belongs to the type. The first refusal found is the only one told.
std::optional<EditRefusal> checkNewFile(const NewFile& file) {
  if (!isWritableType(file.type)) return refused(Reason::kTypeNotWritable, file.type, 0);
  if (auto refusal = checkName(file.name)) return refusal;
  if (const std::optional<RecordField> field = misplacedField(file)) {
    EditRefusal refusal = refused(Reason::kFieldNotForType, file.type, 0);
    refusal.field = field;
    return refusal;
  }
  const long length = static_cast<long>(file.body.size());
  // Tested before the addresses, so that a body too long for the machine is told as such and not
  // as one that runs past the end of memory.
  if (length > sam_memory::kMaxBodyBytes) {
    return refused(Reason::kBodyTooLong, length, sam_memory::kMaxBodyBytes);
  }
  if (auto refusal = checkAddresses(file)) return refusal;
  return checkTypeFields(file);
}

// The record of a new file, all but its chain's fields.
ByteString recordOf(const NewFile& file, std::string_view header) {
  // Only for a file that checkNewFile has passed. Bytes not set below stay 0, and the map, sector
  // count and first sector are left for place(), which is where the chain becomes known.
  const long length = static_cast<long>(file.body.size());
  ByteString record(layout::kRecordBytes, '\0');
  putByte(record, rec::kType, codec::typeByteOf(file.type, file.isProtected, file.hidden));
  record.replace(rec::kName, rec::kNameBytes, paddedName(file.name));
  record.replace(rec::kHeaderCopy, layout::header::kBytes, header);
  // The saved flags go into every new record, and the merge-protect bit is added to them only when
  // it was asked for.
  putByte(record, rec::kFlags,
          static_cast<unsigned>(kSavedFlags | (file.mergeProtected ? kMergeProtectBit : 0)));
  switch (file.type) {
    case type::kBasic: {
      const NewFile::BasicAreas areas =
          file.basicAreas.value_or(NewFile::BasicAreas{length, length, length});
      codec::putPageForm(record, codec::fields::kBasicProgramLength, areas.t1);
      codec::putPageForm(record, codec::fields::kBasicNumericEnd, areas.t2);
      codec::putPageForm(record, codec::fields::kBasicGapEnd, areas.t3);
      break;
    }
    case type::kScreen:
      // Safe to dereference only because checkTypeFields refuses a SCREEN$ without a mode.
      codec::putScreenMode(record, *file.screenMode);
      break;
    case type::kNumericArray:
    case type::kStringArray:
      codec::putArrayName(record, file.type, file.arrayName.value_or(ByteString{}));
      break;
    default:
      break;
  }
  codec::putFiller(record, rec::kBdosMark, rec::kBdosMarkBytes);
  // This must be the start that writeFile gave to the header, as the record holds both this field
  // and a copy of that header.
  codec::putPageForm(record, codec::fields::kStart, file.start.value_or(defaultStart(file.type)));
  codec::putPageForm(record, codec::fields::kLength, length);
  // Exactly one of the three is stored. The order of the tests decides nothing, since
  // misplacedField has ruled out a file with both an exec address and an auto-RUN line.
  if (file.exec) {
    codec::putExec(record, *file.exec);
  } else if (file.autorun) {
    codec::putAutorunLine(record, *file.autorun);
  } else {
    codec::putNotRun(record);
  }
  codec::putDate(record, file.date);
  return record;
}

// ---- The disk as an edit finds it

std::optional<EditRefusal> damageRefusal(const DiskReport& report) {
  // Problems of a lesser severity do not stand in the way of an edit.
  const auto isDamage = [](const Problem& problem) {
    return problemKind(problem.code).severity == Severity::kDamage;
  };
  EditRefusal refusal = refused(Reason::kDamagedDisk);
  // The disk's own problems come before those of its files, and the first damage found is the one
  // told. A problem of the disk brings its own slot, if it has one; a file's problem gets the slot
  // of that file's record.
  for (const Problem& problem : report.problems) {
    if (!isDamage(problem)) continue;
    refusal.damage = problem;
    refusal.damagedSlot = problem.slot;
    return refusal;
  }
  for (const FileReport& file : report.files) {
    for (const Problem& problem : file.problems) {
      if (!isDamage(problem)) continue;
      refusal.damage = problem;
      refusal.damagedSlot = file.record.slot;
      return refusal;
    }
  }
  return std::nullopt;
}

// Counts slots from 0, while FileRecord::slot, Placement::wantedSlot and the refusals count from
// 1. What comes back is a view and not an owned copy, so code that wants to change a record makes
// a ByteString of it first.
std::string_view recordIn(const DiskImage& disk, int slotIndex) {
  const layout::SlotPlace place = layout::slotPlace(slotIndex);
  return disk.sector(place.sector)
      .bytes.substr(static_cast<std::size_t>(place.offset), layout::kRecordBytes);
}

// A directory sector holds more than one record, so the sector is read, the one record replaced,
// and the whole sector put back. The new record must be kRecordBytes long, or the sector would
// change size and the records after it would shift. The sector keeps its state, so one with a CRC
// error is still marked as such afterwards.
void putRecord(DiskImage& disk, int slotIndex, std::string_view record) {
  const layout::SlotPlace place = layout::slotPlace(slotIndex);
  const DiskImage::Sector sector = disk.sector(place.sector);
  ByteString bytes(sector.bytes);
  bytes.replace(static_cast<std::size_t>(place.offset), layout::kRecordBytes, record);
  disk.setSector(place.sector, bytes, sector.state);
}

// A change in the making: the copy being changed, and what the disk held
// before it.
struct Edit {
  // The report is made before any change and is not renewed by erase(). What has changed since is
  // kept in erasedHere, so ask isUsed() whether a file still stands, and not the report alone.
  DiskImage disk;
  DiskReport report;
  std::vector<bool> erasedHere;  // by report.files: erased in this edit

  Dos dos() const { return report.directory.dos.dos; }
  int directoryTracks() const { return report.directory.dos.directoryTracks; }

  // Takes an index into report.files, not a slot number.
  bool isUsed(std::size_t file) const {
    return !report.files[file].record.erased && !erasedHere[file];
  }

  // Only the type byte changes. The name, the sector map and the first sector's address stay in
  // the record, and undeleteFile works from them. As the whole byte is overwritten, the hidden and
  // protected bits beside the type are lost.
  void erase(std::size_t file) {
    const int slotIndex = report.files[file].record.slot - 1;
    ByteString record(recordIn(disk, slotIndex));
    putByte(record, rec::kType, type::kFree);
    putRecord(disk, slotIndex, record);
    erasedHere[file] = true;
  }

  // The name must already be padded as a record stores it, since it is compared byte for byte with
  // the name field. With a directory given, a file of the same name in another MasterDOS directory
  // is passed over; with none, the first match in any directory is taken.
  std::optional<std::size_t> fileNamed(std::string_view padded,
                                       std::optional<int> directory) const {
    for (std::size_t f = 0; f < report.files.size(); ++f) {
      const FileRecord& record = report.files[f].record;
      if (!isUsed(f) || record.name != padded) continue;
      if (directory && codec::directoryOf(record.record, dos()) != *directory) continue;
      return f;
    }
    return std::nullopt;
  }

  // The first slot whose type is 0; the wanted one (from 1) where it is
  // free and the DOS would see it: a never-used record before it ends the
  // directory, and a file put after that end would be lost to the DOS.
  std::optional<int> freeSlot(std::optional<int> wanted) const {
    const int slots = report.directory.slots;
    // Read from the disk being changed and not from the report, so that the slot of a file erased
    // in this edit counts as free. A replacement therefore finds a slot even in a full directory.
    const auto isFree = [&](int slotIndex) {
      return codec::fileTypeOf(recordIn(disk, slotIndex)) == type::kFree;
    };
    const auto endsTheDirectory = [&](int slotIndex) {
      return codec::endsDirectory(recordIn(disk, slotIndex));
    };
    std::optional<int> first;
    // The first free slot cannot lie past the directory's end, because the record that ends the
    // directory has type 0 itself and would have been found first.
    for (int slotIndex = 0; slotIndex < slots && !first; ++slotIndex) {
      if (isFree(slotIndex)) first = slotIndex;
    }
    // Only the slots before the wanted one are searched for an end. With slot 5 wanted, indexes 0
    // to 3 are looked at: if index 2 ends the directory, slot 5 is given up, but slot 5 may be the
    // ending record itself.
    if (wanted && *wanted >= 1 && *wanted <= slots && isFree(*wanted - 1)) {
      bool seen = true;
      for (int slotIndex = 0; slotIndex < *wanted - 1 && seen; ++slotIndex) {
        seen = !endsTheDirectory(slotIndex);
      }
      if (seen) return *wanted - 1;
    }
    // A wanted slot that is taken, out of range or out of the DOS's sight is no refusal: the file
    // goes into the first free one. Nothing comes back only when no slot is free.
    return first;
  }

  // By map bit: the sectors no new file may take.
  std::vector<bool> usedSectors() const {
    // The analysis is given isUsed() as its test, so the sectors of a file erased in this edit can
    // be handed out again.
    return sectorsInUse(disk, report, [&](std::size_t file) { return isUsed(file); });
  }

  // Slot 0 also holds the disk's own bytes: MasterDOS's label, serial and
  // extra tracks, BDOS's mark and label. A record written there keeps them,
  // and on SAMDOS one must not take on the looks of another DOS's.
  void keepDiskBytes(ByteString& record, int slotIndex) const {
    if (slotIndex == 0) codec::keepDiskFacts(record, recordIn(disk, 0), dos());
  }
};

// A change that gives no sector away (erasing) may be made on a damaged disk.
enum class OnDamage { kRefuse, kProceed };

std::variant<Edit, EditRefusal> beginEdit(const DiskImage& disk,
                                          OnDamage onDamage = OnDamage::kRefuse) {
  DiskReport report = analyseDisk(disk);
  // New sectors are picked by what the analysis says is in use, and a damaged disk may not tell
  // that rightly. Edits that take sectors therefore keep the default and stop here.
  if (onDamage == OnDamage::kRefuse) {
    if (auto refusal = damageRefusal(report)) return *refusal;
  }
  std::vector<bool> erased(report.files.size(), false);
  // The Edit owns its own copy of the disk, so the caller's image stays as it was whatever happens
  // to the edit.
  return Edit{disk, std::move(report), std::move(erased)};
}

// Each sector takes kSectorDataBytes of data and then two bytes of link. For a chain A, B, C,
// sector A links to B, B links to C, and C gets kEndOfChain.
void writeChain(DiskImage& disk, const std::vector<SectorAddress>& chain, std::string_view data) {
  for (std::size_t k = 0; k < chain.size(); ++k) {
    // The min keeps substr from throwing when a sector starts past the end of the data. A short or
    // empty piece is filled up with zeros, so that the link always lands in the sector's last two
    // bytes.
    ByteString sector(
        data.substr(std::min(data.size(), k * layout::kSectorDataBytes), layout::kSectorDataBytes));
    sector.resize(layout::kSectorDataBytes, '\0');
    const SectorAddress next = k + 1 < chain.size() ? chain[k + 1] : layout::kEndOfChain;
    // Track first, then sector. rebuildDisk overwrites these same two bytes in a chain's last
    // sector.
    sector += static_cast<char>(next.track);
    sector += static_cast<char>(next.sector);
    disk.setSector(chain[k], sector, SectorState::kPresent);
  }
}

// SPECIAL and UNIDOS DIR: whole sectors in map order, no links.
void writeWholeSectors(DiskImage& disk, const std::vector<SectorAddress>& sectors,
                       std::string_view data) {
  // Nothing is padded here: the data should fill the sectors exactly, and restoreFile and
  // rebuildDisk both compare the lengths before it comes to this.
  for (std::size_t k = 0; k < sectors.size(); ++k) {
    const std::size_t at = std::min(data.size(), k * layout::kSectorBytes);
    disk.setSector(sectors[k], data.substr(at, layout::kSectorBytes), SectorState::kPresent);
  }
}

// The sectors a record's map names, in map order.
std::vector<SectorAddress> mapSectors(std::string_view record) {
  // With no links to follow, the map's order is the file's order. If bits 3, 7 and 8 are set, the
  // first kSectorBytes of the body belong to bit 3's sector, the next to bit 7's and the rest to
  // bit 8's.
  std::vector<SectorAddress> sectors;
  for (int bit = 0; bit < layout::kMapBits; ++bit) {
    if (codec::mapHas(record, bit)) sectors.push_back(layout::addressOfMapBit(bit));
  }
  return sectors;
}

// A record and what its chain holds, ready to go onto the disk.
struct Placement {
  // The optional members choose the way through place(): fixed sectors write the data where the
  // record's map says, data alone gets a new chain, and neither makes an entry that takes no
  // sectors.
  ByteString record;               // every byte but those of the chain
  std::optional<ByteString> data;  // the header and the body; none for a DIR entry
  std::optional<int> wantedSlot;   // from 1
  // Whole sectors that must stand at these places, the record kept whole.
  std::optional<std::vector<SectorAddress>> fixedSectors{};
};

EditResult place(const DiskImage& disk, Placement placement, WriteOptions options) {
  // Everything below happens in the edit's own copy, which is dropped on a refusal. A replacement
  // that erases the old file and then finds no room thus leaves the caller's disk with the old
  // file on it.
  auto begun = beginEdit(disk);
  if (auto* refusal = std::get_if<EditRefusal>(&begun)) return *refusal;
  Edit& edit = std::get<Edit>(begun);
  ByteString& record = placement.record;
  const ByteString name = ByteString(codec::nameOf(record));
  const auto named = [&](Reason reason) {
    EditRefusal refusal = refused(reason);
    refusal.name = name;
    return refusal;
  };

  // The name has to be free only within the directory the record belongs to. When equal names are
  // allowed there is no lookup at all, so the replace option then erases nothing.
  if (const std::optional<std::size_t> taken =
          options.sameNameAllowed ? std::nullopt
                                  : edit.fileNamed(name, codec::directoryOf(record, edit.dos()))) {
    if (!options.replace) {
      EditRefusal refusal = named(Reason::kNameTaken);
      refusal.slot = edit.report.files[*taken].record.slot;
      return refusal;
    }
    // Erasing comes before the search for a slot and for sectors, so the new file can use what the
    // old one held. With 5 sectors free, a file of 20 sectors can be replaced by one of 25.
    edit.erase(*taken);
  }
  // The slot is settled before the sectors, because a DIR entry names the directory sector of its
  // slot as its first sector.
  const std::optional<int> slotIndex = edit.freeSlot(placement.wantedSlot);
  if (!slotIndex) {
    EditRefusal refusal = named(Reason::kNoFreeSlot);
    refusal.limit = edit.report.directory.slots;
    return refusal;
  }

  if (placement.fixedSectors) {
    // These files cannot be moved, so the sectors are tested and not chosen. The loop goes on past
    // the first one taken, so that the refusal can list them all; an address that has no map bit
    // counts as taken too.
    const std::vector<bool> used = edit.usedSectors();
    EditRefusal refusal = named(Reason::kSectorsTaken);
    for (SectorAddress address : *placement.fixedSectors) {
      const std::optional<int> bit = layout::mapBitOf(address);
      if (!bit || used[static_cast<std::size_t>(*bit)]) refusal.sectors.push_back(address);
    }
    if (!refusal.sectors.empty()) return refusal;
    // The record's map and first sector are left as they came, since the data stands exactly where
    // they say.
    writeWholeSectors(edit.disk, *placement.fixedSectors, placement.data.value_or(ByteString{}));
  } else if (placement.data) {
    const std::string_view data = *placement.data;
    const int needed = layout::sectorsFor(data.size());
    const std::vector<bool> used = edit.usedSectors();
    std::vector<SectorAddress> chain;
    // The candidates come in map order: sectors that no file uses and that the image lets be
    // written. All of them are gathered, not just as many as needed, so that a refusal can tell
    // how many are free.
    for (int bit = 0; bit < layout::kMapBits; ++bit) {
      const SectorAddress address = layout::addressOfMapBit(bit);
      if (!used[static_cast<std::size_t>(bit)] && edit.disk.takesWrites(address)) {
        chain.push_back(address);
      }
    }
    if (static_cast<int>(chain.size()) < needed) {
      EditRefusal refusal = named(Reason::kNoRoom);
      refusal.freeSectors = static_cast<int>(chain.size());
      refusal.neededSectors = needed;
      return refusal;
    }
    // Keeps the lowest ones: of 10 free sectors a file needing 3 gets the first three.
    chain.resize(static_cast<std::size_t>(needed));
    writeChain(edit.disk, chain, data);
    codec::putChainFields(record, chain, chain.front());
  } else {
    // A DIR entry's first sector is the one holding the entry.
    codec::putChainFields(record, {}, layout::slotPlace(*slotIndex).sector);
  }
  // Must come before putRecord, as it takes the disk's bytes from the record that still stands in
  // slot 0.
  edit.keepDiskBytes(record, *slotIndex);
  putRecord(edit.disk, *slotIndex, record);
  // Back from the index to a slot number counted from 1.
  return EditedDisk{std::move(edit.disk), *slotIndex + 1};
}

// ---- Wording

std::string counted(long count, std::string_view one, std::string_view many) {
  // Zero takes the plural: "0 sectors", "1 sector", "2 sectors".
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string typeText(long fileType) {
  const std::optional<std::string_view> name = layout::typeName(static_cast<int>(fileType));
  return name ? std::string(*name) : "type " + std::to_string(fileType);
}

std::string fieldText(RecordField field) {
  // refusalMessage goes on after these words with ", not " and the file's type, so each must read
  // well with that after it and end without a full stop.
  switch (field) {
    case RecordField::kExec:
      return "an exec address is for CODE files";
    case RecordField::kAutorun:
      return "an auto-RUN line is for BASIC programs";
    case RecordField::kBasicAreas:
      return "program areas are for BASIC programs";
    case RecordField::kScreenMode:
      return "a screen mode is for SCREEN$ files";
    case RecordField::kArrayName:
      return "an array name is for DATA files";
    case RecordField::kMergeProtect:
      return "merge protection is for CODE files";
  }
  return "the field is not for this type";
}

std::string sectorText(SectorAddress address) {
  return std::to_string(address.track) + "/" + std::to_string(address.sector);
}

std::string sectorsText(const std::vector<SectorAddress>& sectors) {
  // A long list is cut: 11 sectors show as the first eight and then " and 3 more".
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t k = 0; k < sectors.size() && k < kShown; ++k) {
    text += (k == 0 ? "" : ", ") + sectorText(sectors[k]);
  }
  if (sectors.size() > kShown) text += " and " + std::to_string(sectors.size() - kShown) + " more";
  return text;
}

std::string twoDigits(int value) {
  // 7 becomes "07" and 12 stays as it is.
  std::string digits = std::to_string(value);
  if (value < 10) digits.insert(digits.begin(), '0');
  return digits;
}

}  // namespace

std::string refusalMessage(const EditRefusal& refusal) {
  // Both are empty for refusals that carry no name or label. They are for display only; tests on
  // the bytes, such as the one for a leading 0, use the refusal's own fields.
  const std::string name = samText(refusal.name);
  const std::string label = samText(refusal.label);
  switch (refusal.reason) {
    case Reason::kDamagedDisk: {
      std::string text = "the disk has damage, so its free space cannot be trusted";
      if (refusal.damage) {
        text += ": ";
        // Damage that belongs to the disk as a whole has no slot, and the text then goes straight
        // to the problem.
        if (refusal.damagedSlot) text += "slot " + std::to_string(*refusal.damagedSlot) + ": ";
        text += std::string(problemKind(refusal.damage->code).name) + ": " +
                problemMessage(*refusal.damage);
      }
      return text;
    }
    case Reason::kNameTaken:
      return "there is a file " + name + " already (slot " + std::to_string(refusal.slot) + ")";
    case Reason::kNameTooLong:
      return "the name " + name + " is " + counted(refusal.given, "byte", "bytes") +
             "; a SAM name has at most " + std::to_string(refusal.limit);
    case Reason::kUnusableName:
      // empty() is asked first because front() needs at least one byte.
      return refusal.name.empty() || refusal.name.front() != '\0'
                 ? "a file needs a name that is not blank"
                 : "a name cannot start with byte 0";
    case Reason::kNoFreeSlot:
      return "no free slot for " + name + ": all " + std::to_string(refusal.limit) +
             " slots of the directory are used";
    case Reason::kNoRoom:
      return "no room for " + name + ": it needs " +
             counted(refusal.neededSectors, "sector", "sectors") + " and " +
             (refusal.freeSectors == 0 ? std::string("none")
                                       : std::to_string(refusal.freeSectors)) +
             (refusal.freeSectors == 1 ? " is" : " are") + " free";
    case Reason::kTypeNotWritable:
      return typeText(refusal.given) + " files cannot be written";
    case Reason::kFieldNotForType:
      return (refusal.field ? fieldText(*refusal.field) : std::string("the field is not")) +
             ", not " + typeText(refusal.given);
    case Reason::kBodyTooLong:
      return "the file is " + counted(refusal.given, "byte", "bytes") + "; the SAM holds at most " +
             std::to_string(refusal.limit) + " (31 pages of 16K)";
    case Reason::kStartOutOfRange:
      return "the start " + std::to_string(refusal.given) + " is outside " +
             std::to_string(sam_memory::kLowestStart) + "-" + std::to_string(sam_memory::kEnd - 1);
    case Reason::kEndOutOfRange:
      return "the file would end at " + std::to_string(refusal.given) +
             ", past the end of memory at " + std::to_string(refusal.limit);
    case Reason::kExecOutOfRange:
      return "the exec address " + std::to_string(refusal.given) + " is outside 0-" +
             std::to_string(refusal.limit);
    case Reason::kAutorunOutOfRange:
      return "the auto-RUN line " + std::to_string(refusal.given) + " is outside 0-" +
             std::to_string(refusal.limit);
    case Reason::kBadScreenMode:
      // 0 stands for a mode that was not given, as checkTypeFields puts it.
      return refusal.given == 0 ? "a SCREEN$ needs its mode, 1-4"
                                : "screen mode " + std::to_string(refusal.given) + " is not 1-4";
    case Reason::kScreenTooShort:
      return "a mode " + std::to_string(refusal.mode) + " SCREEN$ needs at least " +
             counted(refusal.limit, "byte", "bytes") + "; this one has " +
             std::to_string(refusal.given);
    case Reason::kBadBasicAreas:
      return "the program's areas (T1 " + std::to_string(refusal.t1) + ", T2 " +
             std::to_string(refusal.t2) + ", T3 " + std::to_string(refusal.t3) +
             ") do not follow each other within its " + counted(refusal.given, "byte", "bytes");
    case Reason::kBasicStructure:
      // given is the body's length and limit is T1, as checkTypeFields filled them in.
      return refusal.basicBreak
                 ? describeBreak(*refusal.basicBreak, static_cast<std::size_t>(refusal.given),
                                 static_cast<std::size_t>(refusal.limit))
                 : "the program's lines do not end within it";
    case Reason::kArrayNameTooLong:
      return "the array name is " + counted(refusal.given, "byte", "bytes") + "; at most " +
             std::to_string(refusal.limit);
    case Reason::kBadDate: {
      if (!refusal.date) return "the date is no date a SAM disk can hold";
      const DateTime& d = *refusal.date;
      return std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day) + " " +
             twoDigits(d.hour) + ":" + twoDigits(d.minute) +
             " is no date a SAM disk can hold (the years " + std::to_string(codec::kEarliestYear) +
             "-" + std::to_string(codec::kLatestYear) + ")";
    }
    case Reason::kRecordSize:
      return "the record is " + counted(refusal.given, "byte", "bytes") + ", not " +
             std::to_string(refusal.limit);
    case Reason::kHeaderSize:
      return "the header is " + counted(refusal.given, "byte", "bytes") + ", not " +
             std::to_string(refusal.limit);
    case Reason::kBodyLengthDiffers:
      return "the body of " + name + " is " + counted(refusal.given, "byte", "bytes") +
             " but its record says " + std::to_string(refusal.limit);
    case Reason::kFileNotFound:
      // Slots count from 1, so slot 0 means that the file was looked for by name: eraseFile sets
      // the name, eraseFileInSlot the slot.
      return refusal.slot != 0 ? "no file in slot " + std::to_string(refusal.slot)
                               : "no file " + name;
    case Reason::kLabelTooLong:
      return "the label " + label + " is " + counted(refusal.given, "byte", "bytes") +
             "; a label has at most " + std::to_string(refusal.limit);
    case Reason::kUnreadableLabel:
      return "the label " + label +
             " would not read back as itself (it cannot start with byte 0, 255 or *, nor hold "
             "a byte above 127)";
    case Reason::kLabelNeedsMasterDos:
      return "only a MasterDOS disk has a label";
    case Reason::kNoLabelOnSamdos:
      return "a SAMDOS disk has no label (only MasterDOS and BDOS disks keep one)";
    case Reason::kBlankLabel:
      return "a label needs a character that is not a blank (--none clears it)";
    case Reason::kLabelByteTooHigh:
      return "the label " + label + " holds the byte " +
             escapedByte(static_cast<unsigned char>(refusal.given)) +
             ", which no label has (a label's bytes are 0-127)";
    case Reason::kBdosLabelStartsWithZero:
      return "the label " + label + " would read as no label: it cannot start with byte 0";
    case Reason::kDirectoryUnreadable:
      return "the directory's first sector, which holds the label, cannot be read whole";
    case Reason::kDirectoryTracksOutOfRange:
      return std::to_string(refusal.given) + " directory tracks: MasterDOS keeps 4-" +
             std::to_string(refusal.limit);
    case Reason::kDirectoryTracksNeedMasterDos:
      return "only a MasterDOS disk has more than 4 directory tracks";
    case Reason::kNotErased:
      return "slot " + std::to_string(refusal.slot) + " holds no erased file";
    case Reason::kTypeNotTold:
      // A negative given means that undeleteFile had no first sector to read a type from;
      // otherwise it is the type found there, which cannot be used.
      return "the type of " + name + " (slot " + std::to_string(refusal.slot) +
             ") cannot be told from its first sector" +
             (refusal.given < 0 ? std::string(", which is not on the disk")
                                : ", whose header says type " + std::to_string(refusal.given)) +
             ": give --type";
    case Reason::kUnknownType:
      return "type " + std::to_string(refusal.given) + " is none of the file types a disk holds";
    // Slot 0 means that no file in use was found to hold the sector.
    case Reason::kSectorInUse: {
      const std::string sector = refusal.sector ? sectorText(*refusal.sector) : "?";
      return "cannot bring back " + name + ": its sector " + sector +
             (refusal.slot == 0 ? std::string(" holds directory")
                                : " is used by slot " + std::to_string(refusal.slot));
    }
    case Reason::kAfterDirectoryEnd:
      return "cannot bring back " + name + " (slot " + std::to_string(refusal.slot) +
             "): it stands after the end of the directory, where the DOS would not see it";
    case Reason::kUndeletedDamaged: {
      std::string text = "cannot bring back " + name + " whole";
      if (refusal.damage) {
        text += ": " + std::string(problemKind(refusal.damage->code).name) + ": " +
                problemMessage(*refusal.damage);
      }
      return text;
    }
    case Reason::kSectorsTaken:
      return name + " must stand at the sectors it had, and another file has " +
             counted(static_cast<long>(refusal.sectors.size()), "of them", "of them") + " (" +
             sectorsText(refusal.sectors) + ")";
    case Reason::kDirectorySize:
      return "the directory is " + counted(refusal.given, "byte", "bytes") + ", and its DOS's " +
             "directory tracks hold " + std::to_string(refusal.limit);
    case Reason::kRecordDiffers:
      return "slot " + std::to_string(refusal.slot) +
             ": the file's record is not the one the directory holds";
    case Reason::kNoSuchSlot:
      return "slot " + std::to_string(refusal.slot) + " is past the directory's " +
             std::to_string(refusal.limit) + " slots";
    case Reason::kChainOffDisk:
    case Reason::kChainRepeats:
    case Reason::kChainInDirectory:
    case Reason::kChainShared: {
      // The four chain refusals share their opening. For kChainShared the limit is no bound but
      // the number of the other slot.
      const std::string where =
          "slot " + std::to_string(refusal.slot) + " " + name + ": its chain ";
      const std::string sector = refusal.sector ? sectorText(*refusal.sector) : "?";
      if (refusal.reason == Reason::kChainOffDisk)
        return where + "names " + sector + ", no sector of the disk";
      if (refusal.reason == Reason::kChainRepeats) return where + "names " + sector + " twice";
      if (refusal.reason == Reason::kChainInDirectory) {
        return where + "names " + sector + ", a directory sector";
      }
      return where + "names " + sector + ", which the chain of slot " +
             std::to_string(refusal.limit) + " names too";
    }
  }
  // Reached only by a reason that has no case above.
  return "the disk was not changed";
}

std::variant<DiskImage, EditRefusal> formatDisk(const DiskFormat& format) {
  // A disk of zeros is already an empty SAMDOS disk: its first record reads as never used and so
  // ends the directory. That is why the SAMDOS branch returns it without writing anything.
  DiskImage disk = DiskImage::fromMgtOrder(std::string(layout::kDiskBytes, '\0'));
  if (format.dos == NewDiskDos::kSamdos) {
    if (format.label) {
      EditRefusal refusal = refused(Reason::kLabelNeedsMasterDos);
      refusal.label = *format.label;
      return refusal;
    }
    if (format.directoryTracks != layout::kStandardDirectoryTracks) {
      return refused(Reason::kDirectoryTracksNeedMasterDos);
    }
    return disk;
  }
  if (format.directoryTracks < layout::kStandardDirectoryTracks ||
      format.directoryTracks > layout::kMaxDirectoryTracks) {
    return refused(Reason::kDirectoryTracksOutOfRange, format.directoryTracks,
                   layout::kMaxDirectoryTracks);
  }
  // No label and a label of blanks alone both become the no-label mark. setLabel differs here: it
  // refuses a label of blanks, and clears one only when given none.
  ByteString label(unpadded(format.label.value_or(ByteString{})));
  if (label.empty()) label = codec::kNoLabelMark;
  if (label.size() > static_cast<std::size_t>(rec::kLabelBytes)) {
    EditRefusal refusal =
        refused(Reason::kLabelTooLong, static_cast<long>(label.size()), rec::kLabelBytes);
    refusal.label = label;
    return refusal;
  }
  if (!codec::labelReadsBack(label)) {
    EditRefusal refusal = refused(Reason::kUnreadableLabel);
    refusal.label = label;
    return refusal;
  }
  ByteString slotZero = codec::masterDosSlotZero(label, format.serial);
  // The record stores only the tracks beyond the standard ones: of 6 directory tracks, 4 are
  // standard and the byte holds 2. The range test above keeps the difference from being negative.
  putByte(slotZero, rec::kMasterDosExtraTracks,
          static_cast<unsigned>(format.directoryTracks - layout::kStandardDirectoryTracks));
  putRecord(disk, 0, slotZero);
  return disk;
}

EditResult writeFile(const DiskImage& disk, const NewFile& file, WriteOptions options) {
  if (auto refusal = checkNewFile(file)) return *refusal;
  // The one header goes both into the record's copy and in front of the body, so the two cannot
  // differ. Its length is the body's alone, without the header's own bytes.
  const ByteString header = codec::fileHeader(file.type, static_cast<long>(file.body.size()),
                                              file.start.value_or(defaultStart(file.type)));
  // No slot is asked for, so the file takes the first free one.
  return place(disk, Placement{recordOf(file, header), header + file.body, std::nullopt}, options);
}

// A DIR entry has no body and gives nothing. A type stored in map order is measured by its map, so
// three marked sectors give 3 * kSectorBytes. For the others the length the record tells is used,
// which may be missing. The slot 0 passed to decodeRecord plays no part in the length.
std::optional<long> restoredBodyLength(std::string_view record) {
  const int fileType = codec::fileTypeOf(record);
  if (fileType == type::kDir) return std::nullopt;
  if (layout::isMapOrdered(fileType)) {
    return static_cast<long>(mapSectors(record).size()) * layout::kSectorBytes;
  }
  return decodeRecord(0, record).length;
}

EditResult restoreFile(const DiskImage& disk, const RestoredFile& file, WriteOptions options) {
  // Comes first because what follows reads the record at fixed offsets.
  if (file.record.size() != static_cast<std::size_t>(layout::kRecordBytes)) {
    return refused(Reason::kRecordSize, static_cast<long>(file.record.size()),
                   layout::kRecordBytes);
  }
  ByteString record = file.record;
  const int fileType = codec::fileTypeOf(record);
  // An erased record is not restored as it is: with type 0 its slot would go on counting as free.
  if (fileType == type::kFree) return refused(Reason::kTypeNotWritable, fileType, 0);
  // A restored name meets the same rules as a new one, so one that would hide the rest of the
  // directory once erased is refused here too.
  if (auto refusal = checkName(ByteString(codec::nameOf(record)))) return *refusal;
  const auto differs = [&](long limit) {
    EditRefusal refusal =
        refused(Reason::kBodyLengthDiffers, static_cast<long>(file.body.size()), limit);
    refusal.name = ByteString(codec::nameOf(record));
    return refusal;
  };
  if (fileType == type::kDir) {
    // A DIR entry has no data of its own, so the only length that agrees with it is 0.
    if (!file.body.empty()) return differs(0);
    return place(disk, Placement{record, std::nullopt, file.slot}, options);
  }
  const long bodyBytes = static_cast<long>(file.body.size());
  // The limit is the SAM's memory, so it is asked only of types with a SAM file header.
  if (layout::hasFileHeader(fileType) && bodyBytes > sam_memory::kMaxBodyBytes) {
    return refused(Reason::kBodyTooLong, bodyBytes, sam_memory::kMaxBodyBytes);
  }
  // When the record tells no length, there is nothing to compare and the body is taken as it
  // comes.
  if (const std::optional<long> length = restoredBodyLength(record);
      length && bodyBytes != *length) {
    return differs(*length);
  }
  if (layout::isMapOrdered(fileType)) {
    // The whole record is kept and its map says where the data goes, so place() must find just
    // those sectors free; it looks for no others.
    Placement placement{record, file.body, file.slot};
    placement.fixedSectors = mapSectors(record);
    return place(disk, std::move(placement), options);
  }
  ByteString header;
  // A header that was given wins. Without one, a SAM file's header is made from its record, while
  // a Spectrum type is refused, with 0 as the size it has.
  if (file.header) {
    if (file.header->size() != static_cast<std::size_t>(layout::header::kBytes)) {
      return refused(Reason::kHeaderSize, static_cast<long>(file.header->size()),
                     layout::header::kBytes);
    }
    header = *file.header;
  } else if (layout::hasFileHeader(fileType)) {
    header = codec::headerOfRecord(record);
  } else if (layout::hasZxHeader(fileType)) {
    return refused(Reason::kHeaderSize, 0, layout::header::kBytes);
  }
  // A type that keeps no header in its data must not get one in front of the body, even if the
  // caller gave one.
  if (layout::headerBytesInData(fileType) == 0) header.clear();
  // The body is the expanded one: it goes back as an ordinary SAVE.
  if (layout::hasFileHeader(fileType)) {
    putByte(record, rec::kFlags,
            byteAt(record, rec::kFlags) & ~static_cast<unsigned>(kCompressionBits));
  }
  return place(disk, Placement{record, header + file.body, file.slot}, options);
}

std::variant<RebuiltDisk, EditRefusal> rebuildDisk(const DiskRebuild& rebuild) {
  const std::string_view directory = rebuild.directory;
  // Slot 0's record tells how many tracks the directory has, and with that how long it must be. A
  // directory shorter than one record reads as SAMDOS here and is then refused for its size.
  const DosInfo dos = identifyDos(directory.substr(0, layout::kRecordBytes));
  const int slots = layout::slotCount(dos.directoryTracks);
  const long directoryBytes = static_cast<long>(slots) * layout::kRecordBytes;
  if (static_cast<long>(directory.size()) != directoryBytes) {
    return refused(Reason::kDirectorySize, static_cast<long>(directory.size()), directoryBytes);
  }
  RebuiltDisk rebuilt{DiskImage::fromMgtOrder(std::string(layout::kDiskBytes, '\0')), {}};
  DiskImage& disk = rebuilt.disk;
  // The directory goes onto the disk first, as each file's record is compared below with the one
  // in its slot.
  for (int slotIndex = 0; slotIndex < slots; ++slotIndex) {
    putRecord(disk, slotIndex,
              directory.substr(static_cast<std::size_t>(slotIndex) * layout::kRecordBytes,
                               layout::kRecordBytes));
  }
  // Every record is checked before any sector is written: a contradiction
  // anywhere refuses the whole disk.
  std::vector<int> owner(layout::kSectorCount, 0);  // by MGT index: the slot whose chain has it
  std::vector<const RebuiltFile*> written;
  for (const RebuiltFile& file : rebuild.files) {
    // One refusal serves the whole round of checks: its reason is changed before each return, and
    // its slot stays. The limit is the number of slots until a sector claimed twice puts the
    // earlier claimant's slot there.
    EditRefusal refusal = refused(Reason::kNoSuchSlot);
    refusal.slot = file.slot;
    refusal.limit = slots;
    if (file.slot < 1 || file.slot > slots) return refusal;
    if (file.record != recordIn(disk, file.slot - 1)) {
      refusal.reason = Reason::kRecordDiffers;
      return refusal;
    }
    const int fileType = codec::fileTypeOf(file.record);
    // Files without a body are passed over here and erased further down; a DIR entry needs none
    // and stays.
    if (!file.body || fileType == type::kDir) continue;
    const bool whole = layout::isMapOrdered(fileType);
    const std::size_t headerBytes = static_cast<std::size_t>(layout::headerBytesInData(fileType));
    const std::size_t dataBytes = headerBytes + file.body->size();
    // A type with a header must bring it in full. In map order the data must fill the chain's
    // sectors to the last byte. A linked chain must have just the number of sectors the data
    // needs, so one too many is as unfit as one too few.
    const bool fits =
        (headerBytes == 0 || (file.header && file.header->size() == headerBytes)) &&
        (whole ? dataBytes == file.chain.size() * layout::kSectorBytes
               : !file.chain.empty() &&
                     static_cast<std::size_t>(layout::sectorsFor(dataBytes)) == file.chain.size());
    // A misfit is no contradiction within the disk: the slot is noted for the caller and erased
    // below, and the other files are still rebuilt. Its chain claims no sectors.
    if (!fits) {
      rebuilt.unfitSlots.push_back(file.slot);
      continue;
    }
    refusal.name = ByteString(codec::nameOf(file.record));
    for (SectorAddress address : file.chain) {
      refusal.sector = address;
      // Must come before the lookup in owner, which has a place only for sectors that are on the
      // disk.
      if (!layout::isOnDisk(address)) {
        refusal.reason = Reason::kChainOffDisk;
        return refusal;
      }
      if (layout::isDirectorySector(address, dos.directoryTracks)) {
        refusal.reason = Reason::kChainInDirectory;
        return refusal;
      }
      // 0 means nobody yet, which works because slots count from 1. If slot 3 names a sector
      // twice, the second time finds 3 and is a repeat; if slot 5 then names it, it finds 3 too
      // and is refused as shared, with 3 as the limit.
      int& by = owner[static_cast<std::size_t>(layout::mgtIndex(address))];
      if (by != 0) {
        refusal.reason = by == file.slot ? Reason::kChainRepeats : Reason::kChainShared;
        refusal.limit = by;
        return refusal;
      }
      by = file.slot;
    }
    written.push_back(&file);
  }
  // The same change as Edit::erase makes, but by slot number, since there is no analysis of this
  // disk to index into.
  const auto erase = [&](int slot) {
    ByteString record(recordIn(disk, slot - 1));
    putByte(record, rec::kType, type::kFree);
    putRecord(disk, slot - 1, record);
  };
  // Erasing waits until the checks are over, because a record whose type byte has been cleared
  // would no longer equal the one its file brings. The rest of the record stays readable.
  for (const RebuiltFile& file : rebuild.files) {
    if (!file.body && codec::fileTypeOf(file.record) != type::kDir) erase(file.slot);
  }
  for (int slot : rebuilt.unfitSlots) erase(slot);
  for (const RebuiltFile* file : written) {
    const int fileType = codec::fileTypeOf(file->record);
    if (layout::isMapOrdered(fileType)) {
      writeWholeSectors(disk, file->chain, *file->body);
      continue;
    }
    // A type whose data has no header gets the body alone, even when the file brings a header.
    const ByteString data =
        (layout::headerBytesInData(fileType) > 0 ? *file->header : ByteString{}) + *file->body;
    writeChain(disk, file->chain, data);
    // The last sector's link as it was stored.
    const SectorAddress last = file->chain.back();
    // This has to follow writeChain, which ends a chain with kEndOfChain whatever the stored link
    // was. The sector is copied, its two link bytes changed, and the rest put back as written.
    ByteString sector(disk.sector(last).bytes);
    sector[layout::kLinkTrackOffset] = static_cast<char>(file->lastLink.track);
    sector[layout::kLinkSectorOffset] = static_cast<char>(file->lastLink.sector);
    disk.setSector(last, sector, SectorState::kPresent);
  }
  return rebuilt;
}

// The slot counts from 1. One that is out of range, never used or already erased matches no file
// in use and ends as kFileNotFound.
EditResult eraseFileInSlot(const DiskImage& disk, int slot) {
  auto begun = beginEdit(disk, OnDamage::kProceed);
  if (auto* refusal = std::get_if<EditRefusal>(&begun)) return *refusal;
  Edit& edit = std::get<Edit>(begun);
  for (std::size_t f = 0; f < edit.report.files.size(); ++f) {
    if (edit.report.files[f].record.slot != slot || !edit.isUsed(f)) continue;
    edit.erase(f);
    return EditedDisk{std::move(edit.disk), slot};
  }
  EditRefusal refusal = refused(Reason::kFileNotFound);
  refusal.slot = slot;
  return refusal;
}

EditResult eraseFile(const DiskImage& disk, const ByteString& name) {
  // Only the length is checked. A name that checkName would call unusable is still looked up, so a
  // file that has one can be erased by it.
  if (name.size() > static_cast<std::size_t>(rec::kNameBytes)) {
    EditRefusal refusal =
        refused(Reason::kNameTooLong, static_cast<long>(name.size()), rec::kNameBytes);
    refusal.name = name;
    return refusal;
  }
  auto begun = beginEdit(disk, OnDamage::kProceed);
  if (auto* refusal = std::get_if<EditRefusal>(&begun)) return *refusal;
  Edit& edit = std::get<Edit>(begun);
  const ByteString padded = paddedName(name);
  // Looks through every directory and erases the first match only; other files of the same name
  // stay.
  if (const std::optional<std::size_t> file = edit.fileNamed(padded, std::nullopt)) {
    const int slot = edit.report.files[*file].record.slot;
    edit.erase(*file);
    return EditedDisk{std::move(edit.disk), slot};
  }
  EditRefusal refusal = refused(Reason::kFileNotFound);
  refusal.name = padded;
  return refusal;
}

// Undoes Edit::erase by putting a type back into the record, once the type is known and the file's
// sectors and name are still free. The hidden and protected bits were lost with the erased byte
// and do not come back.
EditResult undeleteFile(const DiskImage& disk, int slot, std::optional<int> type) {
  auto begun = beginEdit(disk);
  if (auto* refusal = std::get_if<EditRefusal>(&begun)) return *refusal;
  Edit& edit = std::get<Edit>(begun);
  const auto found = std::find_if(edit.report.files.begin(), edit.report.files.end(),
                                  [&](const FileReport& file) { return file.record.slot == slot; });
  // A slot without a record and a slot whose file is still in use get the same refusal.
  if (found == edit.report.files.end() || !found->record.erased) {
    EditRefusal refusal = refused(Reason::kNotErased);
    refusal.slot = slot;
    return refusal;
  }
  const FileRecord& erased = found->record;
  const auto about = [&](Reason reason) {
    EditRefusal refusal = refused(reason);
    refusal.name = erased.name;
    refusal.slot = slot;
    return refusal;
  };
  if (erased.afterEnd) return about(Reason::kAfterDirectoryEnd);

  // The type: asked for, or the first sector's header's.
  const SectorAddress first = codec::firstSectorOf(erased.record);
  // A first sector that is off the disk or inside the directory cannot hold the file's header, so
  // no type is read from it.
  const bool firstIsData =
      layout::isOnDisk(first) && !layout::isDirectorySector(first, edit.directoryTracks());
  int fileType = 0;
  if (type) {
    // The caller's type is taken without looking at the header, but it must be a known one, and
    // not the type that means free.
    if (*type == type::kFree || !layout::typeName(*type)) {
      return refused(Reason::kUnknownType, *type, 0);
    }
    fileType = *type;
  } else {
    // Made ready before the tests, with -1 for a first sector that cannot be read as data; if a
    // type is read but is no use, it takes the place of the -1.
    EditRefusal refusal = about(Reason::kTypeNotTold);
    refusal.given = -1;
    if (!firstIsData || disk.sector(first).state == SectorState::kMissing) return refusal;
    const std::string_view header = disk.sector(first).bytes;
    // Only the type's bits count, as in a record's byte 0: a byte of 0x53 gives 0x13, type 19.
    fileType = static_cast<int>(byteAt(header, layout::header::kType) &
                                static_cast<unsigned>(rec::kTypeMask));
    if (fileType == type::kFree || !layout::typeName(fileType)) {
      refusal.given = fileType;
      return refusal;
    }
  }

  // Its sectors, the map's and the first, must all be free.
  const std::vector<bool> used = edit.usedSectors();
  // The erased file is not in use itself, so its own map does not mark its sectors as taken here.
  std::vector<int> bits;
  for (int bit = 0; bit < layout::kMapBits; ++bit) {
    if (codec::mapHas(erased.record, bit)) bits.push_back(bit);
  }
  // The first sector is added even where the map has it already; testing a bit twice changes
  // nothing. A DIR entry is left out, as its first sector is the directory sector that holds the
  // entry.
  if (const std::optional<int> firstBit = layout::mapBitOf(first);
      firstBit && fileType != type::kDir) {
    bits.push_back(*firstBit);
  }
  for (int bit : bits) {
    if (!used[static_cast<std::size_t>(bit)]) continue;
    const SectorAddress address = layout::addressOfMapBit(bit);
    EditRefusal refusal = about(Reason::kSectorInUse);
    refusal.sector = address;
    // The slot stays 0 unless a file is found below, and the message then says that the sector
    // holds directory.
    refusal.slot = 0;
    for (std::size_t f = 0; f < edit.report.files.size(); ++f) {
      const FileReport& other = edit.report.files[f];
      const bool inChain = std::any_of(
          other.chain.begin(), other.chain.end(),
          [&](SectorAddress a) { return a.track == address.track && a.sector == address.sector; });
      // A file may hold a sector by its map, by its chain or by both, so either is enough to name
      // it as the owner.
      if (edit.isUsed(f) && (codec::mapHas(other.record.record, bit) || inChain)) {
        refusal.slot = other.record.slot;
        break;
      }
    }
    return refusal;
  }

  // The same rule as in place(): the name must be free within the file's own directory. The erased
  // file does not match itself, since fileNamed passes over files not in use.
  if (const std::optional<std::size_t> taken =
          edit.fileNamed(erased.name, codec::directoryOf(erased.record, edit.dos()))) {
    EditRefusal refusal = about(Reason::kNameTaken);
    refusal.slot = edit.report.files[*taken].record.slot;
    return refusal;
  }

  ByteString record = erased.record;
  putByte(record, rec::kType, static_cast<unsigned>(fileType));
  putRecord(edit.disk, slot - 1, record);
  // Its sectors may hold another file's bytes since: it comes back only
  // when it loads whole.
  if (std::optional<EditRefusal> damage = damageRefusal(analyseDisk(edit.disk))) {
    // beginEdit found no damage on this disk, so what shows now came with the file brought back.
    // The refusal names that file and carries the problem; the changed copy is dropped.
    EditRefusal refusal = about(Reason::kUndeletedDamaged);
    refusal.damage = damage->damage;
    return refusal;
  }
  return EditedDisk{std::move(edit.disk), slot};
}

// Makes no analysis of the disk, so damage elsewhere does not stop a label from being changed. All
// that is needed is the sector holding slot 0.
EditResult setLabel(const DiskImage& disk, const std::optional<ByteString>& label) {
  const DiskImage::Sector first = disk.sector(layout::slotPlace(0).sector);
  // A sector with a CRC error is refused as well as a missing one, since the whole sector would be
  // written back from what was read.
  if (first.state != SectorState::kPresent) return refused(Reason::kDirectoryUnreadable);
  const Dos dos = identifyDos(recordIn(disk, 0)).dos;
  if (dos == Dos::kSamdos) return refused(Reason::kNoLabelOnSamdos);
  const bool bdos = dos == Dos::kBdos;
  // BDOS keeps its label in two fields of the record, so the limit is the sum of both.
  const int limit = bdos ? rec::kLabelBytes + rec::kBdosLabelTailBytes : rec::kLabelBytes;

  // None: MasterDOS's no-label mark, BDOS's byte 0.
  ByteString text(1, bdos ? '\0' : codec::kNoLabelMark);
  if (label) {
    // The limit applies to the label without its trailing blanks. If nothing is left it is
    // refused: a label is cleared by giving none, not by giving blanks.
    text = ByteString(unpadded(*label));
    const auto named = [&](Reason reason) {
      EditRefusal refusal = refused(reason);
      refusal.label = text;
      return refusal;
    };
    if (text.empty()) return refused(Reason::kBlankLabel);
    if (text.size() > static_cast<std::size_t>(limit)) {
      EditRefusal refusal = named(Reason::kLabelTooLong);
      refusal.given = static_cast<long>(text.size());
      refusal.limit = limit;
      return refusal;
    }
    for (char c : text) {
      // The mask is also the highest byte a label may hold, so 127 passes and 128 does not. The
      // cast matters: where char is signed, byte 200 would compare as -56 and slip through.
      if (static_cast<unsigned char>(c) <= codec::kLabelCharacterMask) continue;
      EditRefusal refusal = named(Reason::kLabelByteTooHigh);
      refusal.given = static_cast<unsigned char>(c);
      return refusal;
    }
    if (bdos && !codec::isBdosLabelByte(static_cast<unsigned char>(text.front()))) {
      return named(Reason::kBdosLabelStartsWithZero);
    }
    if (!bdos && !codec::labelReadsBack(text)) return named(Reason::kUnreadableLabel);
  }

  ByteString padded = text;
  // Filled with blanks to the full limit, so that nothing of a longer old label is left behind.
  // For BDOS the first kLabelBytes go into the first field and the rest into the tail; for
  // MasterDOS there is no rest.
  padded.resize(static_cast<std::size_t>(limit), ' ');
  ByteString record(recordIn(disk, 0));
  record.replace(rec::kLabel, rec::kLabelBytes, padded.substr(0, rec::kLabelBytes));
  if (bdos) {
    record.replace(rec::kBdosLabelTail, rec::kBdosLabelTailBytes, padded.substr(rec::kLabelBytes));
  }
  DiskImage changed = disk;
  putRecord(changed, 0, record);
  // The label stands in the directory's first record, so slot 1 is given as the one changed.
  return EditedDisk{std::move(changed), 1};
}

}  // namespace samdsk::disk
