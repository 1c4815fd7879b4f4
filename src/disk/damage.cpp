/*
 * Analyses a disk image for damage. analyseDisk reads the directory, then takes each record that
 * is in use through the reading its type calls for, which fills the chain, data and problems of a
 * FileReport. The map, length, header and BASIC checks compare those results with the record, so
 * they come after the reading, and sharing comes last because it needs the chains of all files.
 * Findings are appended to Problem lists instead of thrown, so a broken chain ends the reading of
 * that file alone.
 */
#include "disk/damage.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "disk/basic_program.hpp"

namespace samdsk::disk {
namespace {

using layout::SectorAddress;

std::string where(SectorAddress a) {
  return "track " + std::to_string(a.track) + " sector " + std::to_string(a.sector);
}

std::string sectorsWord(long count) {
  return std::to_string(count) + (count == 1 ? " sector" : " sectors");
}

// What the container's record of a sector says is wrong with it, if anything.
std::optional<Problem> sectorProblem(SectorState state, SectorAddress address) {
  // The three kinds of damage share one code, so only the message tells them apart; a caller that
  // must treat them differently goes by the state, as readChain does.
  switch (state) {
    case SectorState::kPresent:
      return std::nullopt;
    case SectorState::kMissing:
      return Problem{
          DamageCode::kSectorMissing, where(address) + " is missing from the image", address, {}};
    case SectorState::kShort:
      return Problem{DamageCode::kSectorMissing, where(address) + " is stored short", address, {}};
    case SectorState::kCrcError:
      return Problem{
          DamageCode::kSectorMissing, where(address) + " was stored with a CRC error", address, {}};
  }
  return std::nullopt;
}

// Types 8 and 12: whole sectors in map order, no links.
void readInMapOrder(const DiskImage& disk, FileReport& file) {
  // Stops at the recorded count even if more bits are set: with a count of 3 and bits 0, 4, 5 and
  // 9 set, the chain is the sectors of bits 0, 4 and 5.
  for (int bit = 0;
       bit < layout::kMapBits && static_cast<int>(file.chain.size()) < file.record.sectors; ++bit) {
    const SectorAddress address = layout::addressOfMapBit(bit);
    if (!file.record.mapHas(address)) continue;
    const DiskImage::Sector sector = disk.sector(address);
    // A damaged sector is recorded but still joins the chain, as the next one comes from the map
    // and not from a link inside it.
    if (auto problem = sectorProblem(sector.state, address)) file.problems.push_back(*problem);
    file.chain.push_back(address);
    file.data.append(sector.bytes);
  }
}

// Follows the chain for the recorded sector count; true when it held for all
// of them. A link after the last counted sector is not looked at.
bool readChain(const DiskImage& disk, int directoryTracks, FileReport& file) {
  std::set<int> seen;
  SectorAddress address = file.record.first;
  const int count = file.record.sectors;
  bool whole = true;
  for (int k = 0; k < count; ++k) {
    // At step k the link came from the sector read before, which is number k counted from 1.
    const std::string from = k == 0 ? std::string("the record's first sector")
                                    : "sector " + std::to_string(k) + " of the chain";
    // The address comes from bytes on the disk and may be any pair of values, so this test stands
    // before the calls that turn it into an index or fetch the sector.
    if (!layout::isOnDisk(address)) {
      file.problems.push_back({DamageCode::kLinkOffDisk,
                               from + " links to " + where(address) + ", which is not on the disk",
                               address,
                               {}});
      return false;
    }
    if (layout::isDirectorySector(address, directoryTracks)) {
      file.problems.push_back({DamageCode::kLinkIntoDirectory,
                               from + " links into the directory at " + where(address),
                               address,
                               {}});
      return false;
    }
    // insert reports false for an index already seen. With a count of 5 and links A, B, C, A, the
    // fourth step stops here: the chain keeps A, B and C, and the message names sector 3 as the
    // one that links back.
    if (!seen.insert(layout::mgtIndex(address)).second) {
      file.problems.push_back({DamageCode::kChainLoops,
                               from + " links back to " + where(address) + ", already in the chain",
                               address,
                               {}});
      return false;
    }
    const DiskImage::Sector sector = disk.sector(address);
    if (auto problem = sectorProblem(sector.state, address)) {
      file.problems.push_back(*problem);
      // A sector with a CRC error still has its bytes; one that is missing
      // or short has no link to go on with.
      if (sector.state != SectorState::kCrcError) return false;
      // Reading goes on, but the link itself may be wrong, so the caller is told not to rely on
      // the chain as a whole.
      whole = false;
    }
    file.chain.push_back(address);
    // The link bytes are left out, so the data of successive sectors joins without gaps.
    file.data.append(sector.bytes.substr(0, layout::kSectorDataBytes));
    // The casts keep bytes of 128 and above from turning negative where char is signed.
    const SectorAddress next{static_cast<unsigned char>(sector.bytes[layout::kLinkTrackOffset]),
                             static_cast<unsigned char>(sector.bytes[layout::kLinkSectorOffset])};
    // A 0, 0 link is the normal end after the last counted sector, hence the test on k. Found in
    // the second of 4 sectors (k = 1), it gives "the chain ends after 2 of 4 sectors".
    if (k + 1 < count && next == SectorAddress{0, 0}) {
      file.problems.push_back(
          {DamageCode::kChainShort,
           "the chain ends after " + std::to_string(k + 1) + " of " + sectorsWord(count),
           address,
           {}});
      return false;
    }
    address = next;
  }
  return whole;
}

// Expects a chain that readChain followed to its end. Such a chain has no repeats, so it equals
// the map when all its sectors are mapped and the counts agree. Both tests are needed: 3 sectors
// against 3 others agree in count, and 5 sectors inside a map of 6 are all mapped.
void checkMap(FileReport& file) {
  int mapped = 0;
  for (int bit = 0; bit < layout::kMapBits; ++bit) {
    if (file.record.mapHas(layout::addressOfMapBit(bit))) ++mapped;
  }
  const bool allMapped = std::all_of(file.chain.begin(), file.chain.end(),
                                     [&](SectorAddress a) { return file.record.mapHas(a); });
  if (!allMapped || mapped != static_cast<int>(file.chain.size())) {
    file.problems.push_back({DamageCode::kMapDiffers,
                             "the chain's " + sectorsWord(static_cast<long>(file.chain.size())) +
                                 " are not the " + sectorsWord(mapped) + " of the sector map",
                             std::nullopt,
                             {}});
  }
}

void checkSamFile(FileReport& file, const DosInfo& dos, bool chainWhole) {
  const FileRecord& record = file.record;
  // Rounds up: a length that with its header fills n sectors exactly needs n, and one byte more
  // needs n + 1. Spare sectors in the record are no problem.
  const long needed = (layout::header::kBytes + *record.length + layout::kSectorDataBytes - 1) /
                      layout::kSectorDataBytes;
  if (needed > record.sectors) {
    file.problems.push_back({DamageCode::kLengthExceedsSectors,
                             "a length of " + std::to_string(*record.length) +
                                 " bytes and the header need " + sectorsWord(needed) +
                                 ", the record has " + std::to_string(record.sectors),
                             std::nullopt,
                             {}});
  }
  // Slot 1 of a MasterDOS or BDOS disk holds the disk's label where the
  // header copy would be.
  const bool labelInSlot = record.slot == 1 && dos.dos != Dos::kSamdos;
  // Where the chain broke before a full header was read, there is nothing to compare.
  if (!labelInSlot && file.data.size() >= static_cast<std::size_t>(layout::header::kBytes) &&
      std::string_view(file.data).substr(0, layout::header::kBytes) != record.headerCopy()) {
    file.problems.push_back({DamageCode::kHeaderDiffers,
                             "the header in the file's first sector differs from the record's copy",
                             file.chain.empty() ? std::nullopt : std::optional(file.chain.front()),
                             {}});
  }
  // After a gap or a CRC error the program would seem broken because of the sectors, which are
  // already reported, so it is walked only when the chain held.
  if (chainWhole && record.programLength) {
    const std::string_view program = file.body();
    const auto length = static_cast<std::size_t>(*record.programLength);
    if (const auto broken = walkBasicProgram(program, length).structureBreak) {
      file.problems.push_back({DamageCode::kBasicStructure,
                               describeBreak(*broken, program.size(), length),
                               std::nullopt,
                               {}});
    }
  }
}

// A sector in two files: each file names the other once, with the first
// sector they share and how many.
void checkSharing(std::vector<FileReport>& files) {
  // Filled for all files before any is compared, so that a file also finds those that come after
  // it.
  std::map<int, std::vector<std::size_t>> owners;  // MGT sector index -> files
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (SectorAddress a : files[f].chain) owners[layout::mgtIndex(a)].push_back(f);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::map<std::size_t, std::pair<SectorAddress, int>> shared;  // other file -> first, count
    for (SectorAddress a : files[f].chain) {
      for (std::size_t other : owners[layout::mgtIndex(a)]) {
        if (other == f) continue;
        // try_emplace leaves an existing entry alone, so the first shared sector in this file's
        // chain order stays, while the count starts at 0 and grows with each hit. If one file has
        // A, B, C and another C, B, both report 2 sectors, but the first names B and the other C.
        auto [entry, added] = shared.try_emplace(other, a, 0);
        ++entry->second.second;
      }
    }
    for (const auto& [other, use] : shared) {
      const FileRecord& record = files[other].record;
      files[f].problems.push_back({DamageCode::kSharedSector,
                                   sectorsWord(use.second) + " also belong to slot " +
                                       std::to_string(record.slot) + ", the first " +
                                       where(use.first),
                                   use.first,
                                   {}});
    }
  }
}

}  // namespace

std::string_view damageCodeName(DamageCode code) {
  switch (code) {
    case DamageCode::kChainLoops:
      return "chain-loops";
    case DamageCode::kLinkOffDisk:
      return "link-off-disk";
    case DamageCode::kLinkIntoDirectory:
      return "link-into-directory";
    case DamageCode::kChainShort:
      return "chain-short";
    case DamageCode::kSectorMissing:
      return "sector-missing";
    case DamageCode::kMapDiffers:
      return "map-differs";
    case DamageCode::kSharedSector:
      return "shared-sector";
    case DamageCode::kLengthExceedsSectors:
      return "length-exceeds-sectors";
    case DamageCode::kHeaderDiffers:
      return "header-differs";
    case DamageCode::kBasicStructure:
      return "basic-structure";
    case DamageCode::kAfterEndOfDirectory:
      return "after-end-of-directory";
  }
  return "";
}

// Returns a view into data, valid only while the report lives and its data is unchanged. With a
// 9-byte header and a length of 100 it covers bytes 9 to 108, or fewer if the chain broke early.
std::string_view FileReport::body() const {
  const std::string_view all = data;
  if (!layout::hasFileHeader(record.type) || !record.length) return all;
  // substr throws when its start lies past the end, so the start is held to the size: data shorter
  // than the header gives an empty body.
  const std::string_view afterHeader =
      all.substr(std::min<std::size_t>(all.size(), layout::header::kBytes));
  return afterHeader.substr(0, static_cast<std::size_t>(*record.length));
}

bool DiskReport::damaged() const {
  return !problems.empty() || std::any_of(files.begin(), files.end(),
                                          [](const FileReport& f) { return !f.problems.empty(); });
}

DiskReport analyseDisk(const DiskImage& disk) {
  DiskReport report;
  report.directory = readDirectory(disk);
  const Directory& directory = report.directory;
  for (const auto& [address, state] : directory.damagedSectors) {
    // Directory sectors belong to no file, so their problems go to the report itself, worded like
    // "directory track 0 sector 3 is missing from the image".
    if (auto problem = sectorProblem(state, address)) {
      problem->message = "directory " + problem->message;
      report.problems.push_back(*problem);
    }
  }
  for (const FileRecord& record : directory.records) {
    // Erased records get a report too, with nothing in it, which keeps files in step with the
    // directory's records.
    FileReport file{record, {}, {}, {}};
    if (!record.erased) {
      // Being past the end does not spare a record the checks: it is read below like any other.
      if (record.afterEnd) {
        file.problems.push_back({DamageCode::kAfterEndOfDirectory,
                                 "the directory ends at slot " +
                                     std::to_string(*directory.endSlot) +
                                     ": the DOS will not see this record",
                                 std::nullopt,
                                 {}});
      }
      if (layout::isMapOrdered(record.type)) {
        readInMapOrder(disk, file);
      } else if (record.type != layout::type::kDir) {
        const bool whole = readChain(disk, directory.dos.directoryTracks, file);
        // A chain that was cut short would differ from the map for a reason already recorded.
        if (whole) checkMap(file);
        // Runs after a broken chain as well, since the length check needs only the record and the
        // header check only the start of the data.
        if (layout::hasFileHeader(record.type)) checkSamFile(file, directory.dos, whole);
      }
    }
    report.files.push_back(std::move(file));
  }
  // Erased records and DIR entries hold no sectors of their own here.
  checkSharing(report.files);
  return report;
}

}  // namespace samdsk::disk
