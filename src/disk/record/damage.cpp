#include "disk/record/damage.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <set>

#include "disk/basic/basic_program.hpp"

namespace samdsk::disk {
namespace {

using layout::SectorAddress;
using enum ProblemCode;

// How a DOS reads a file of each kind.
enum class ReadRule {
  kLength,      // along the chain for any header in the data and the recorded length
  kMapOrder,    // whole sectors in map order, no links
  kChainToEnd,  // along the chain to the link 0, 0
  kNone,        // a DIR entry: no data of its own
};

ReadRule readRuleOf(const FileRecord& record) {
  if (record.type == layout::type::kDir) return ReadRule::kNone;
  if (layout::isMapOrdered(record.type)) return ReadRule::kMapOrder;
  if (record.length) return ReadRule::kLength;
  return ReadRule::kChainToEnd;
}

// What the container's record of a sector says is wrong with it, if anything.
std::optional<Problem> sectorProblem(SectorState state, SectorAddress address) {
  if (state == SectorState::kPresent) return std::nullopt;
  return Problem(ProblemFields<kSectorMissing>{address, state});
}

template <ProblemCode kCode>
Problem linkProblem(int chainPosition, SectorAddress to) {
  return Problem(ProblemFields<kCode>{{chainPosition, to}});
}

// Reads the file along its chain into file.data and file.chain: until
// `needed` bytes are read when that is set (the link of the sector that
// completes them is never looked at), else to the link 0, 0. A sector with
// a CRC error is read on, its problem recorded; any other fault ends the
// reading and is returned, as is a 0, 0 that comes before `needed`.
std::optional<Problem> followChain(const DiskImage& disk, int directoryTracks, FileReport& file,
                                   std::optional<std::size_t> needed) {
  std::vector<bool> seen(layout::kSectorCount, false);
  // A chain that does not loop reads each sector of the disk once at most.
  constexpr std::size_t kLongestChainBytes =
      std::size_t{layout::kSectorCount} * layout::kSectorDataBytes;
  if (needed) file.data.reserve(std::min(*needed, kLongestChainBytes));
  SectorAddress address = file.record.first;
  for (int position = 0;; ++position) {
    if (!layout::isOnDisk(address)) {
      return linkProblem<kLinkOffDisk>(position, address);
    }
    if (layout::isDirectorySector(address, directoryTracks)) {
      return linkProblem<kLinkIntoDirectory>(position, address);
    }
    const auto index = static_cast<std::size_t>(layout::mgtIndex(address));
    if (seen[index]) return linkProblem<kChainLoops>(position, address);
    seen[index] = true;
    const DiskImage::Sector sector = disk.sector(address);
    if (auto problem = sectorProblem(sector.state, address)) {
      // A sector with a CRC error still has its bytes; one that is missing
      // or short has no link to go on with.
      if (sector.state != SectorState::kCrcError) return problem;
      file.problems.push_back(*problem);
    }
    file.chain.push_back(address);
    file.data.append(sector.bytes.substr(0, layout::kSectorDataBytes));
    if (needed && file.data.size() >= *needed) return std::nullopt;
    const SectorAddress next = layout::linkOf(sector.bytes);
    if (next == layout::kEndOfChain) {
      if (!needed) return std::nullopt;
      return Problem(ProblemFields<kChainShort>{address, static_cast<long>(file.chain.size()),
                                                static_cast<long>(*needed)});
    }
    address = next;
  }
}

// SPECIAL and UNIDOS DIR files: every sector of the map, in map order.
void readInMapOrder(const DiskImage& disk, FileReport& file) {
  for (int bit = 0; bit < layout::kMapBits; ++bit) {
    const SectorAddress address = layout::addressOfMapBit(bit);
    if (!file.record.mapHas(address)) continue;
    const DiskImage::Sector sector = disk.sector(address);
    if (auto problem = sectorProblem(sector.state, address)) file.problems.push_back(*problem);
    file.chain.push_back(address);
    file.data.append(sector.bytes);
  }
}

// A compressed SAVE: the chain to its end, then the stream expanded; the
// DOS reads only as far as the stream goes, so sectors after it (and
// whatever is wrong with their links) are not the file's.
void readCompressed(const DiskImage& disk, int directoryTracks, FileReport& file) {
  const std::optional<Problem> broken = followChain(disk, directoryTracks, file, std::nullopt);
  const std::size_t headerBytes = std::min<std::size_t>(file.data.size(), layout::header::kBytes);
  auto outcome = expandSave(file.compression(), std::string_view(file.data).substr(headerBytes),
                            static_cast<std::size_t>(*file.record.length), file.record.screenMode);
  if (auto* expanded = std::get_if<Expanded>(&outcome)) {
    const std::size_t used = headerBytes + expanded->streamBytes;
    const auto sectorsUsed = static_cast<std::size_t>(layout::sectorsFor(used));
    if (file.chain.size() > sectorsUsed) file.chain.resize(sectorsUsed);
    file.data.resize(std::min(file.data.size(), used));
    std::erase_if(file.problems, [&](const Problem& problem) {
      const std::optional<SectorAddress> sector = problem.sector();
      return sector && std::find(file.chain.begin(), file.chain.end(), *sector) == file.chain.end();
    });
    file.expanded = std::move(expanded->bytes);
    return;
  }
  const ExpandFault& fault = std::get<ExpandFault>(outcome);
  // A stream that runs out where the chain ended early lost its end; one
  // that runs out in a chain as long as its record says is no stream.
  const bool chainEndedEarly = broken || static_cast<long>(file.chain.size()) < file.record.sectors;
  if (fault.kind != ExpandFault::Kind::kStreamEnds || !chainEndedEarly) {
    file.problems.emplace_back(ProblemFields<kBadCompression>{fault, *file.record.length});
  } else if (broken) {
    file.problems.push_back(*broken);
  } else {
    file.problems.emplace_back(ProblemFields<kChainShort>{
        file.chain.empty() ? std::nullopt : std::optional(file.chain.back()),
        static_cast<long>(file.chain.size()), std::nullopt});
  }
}

int mappedSectors(const FileRecord& record) {
  const std::string_view map =
      std::string_view(record.record)
          .substr(layout::record::kSectorMap, layout::record::kSectorMapBytes);
  int mapped = 0;
  for (const char byte : map) mapped += std::popcount(static_cast<unsigned char>(byte));
  return mapped;
}

// The record's bookkeeping against the sectors read, for a file read whole.
void checkBookkeeping(FileReport& file, ReadRule rule) {
  const FileRecord& record = file.record;
  const auto read = static_cast<long>(file.chain.size());
  if (record.sectors != read) {
    file.problems.emplace_back(ProblemFields<kSectorsDiffer>{record.sectors, read});
  }
  if (rule == ReadRule::kMapOrder) return;
  const int mapped = mappedSectors(record);
  const bool allMapped = std::all_of(file.chain.begin(), file.chain.end(),
                                     [&](SectorAddress a) { return record.mapHas(a); });
  if (!allMapped || mapped != read) {
    file.problems.emplace_back(ProblemFields<kMapDiffers>{mapped, read});
  }
}

// The first sector's header against the record: type and length. Its start
// address, bytes 5-6 and the page bytes' upper bits are not compared (real
// files differ there without harm), nor is the record's own copy at 211-219.
void checkHeader(FileReport& file) {
  const FileRecord& record = file.record;
  if (file.data.size() < static_cast<std::size_t>(layout::header::kBytes)) return;
  const std::string_view header = std::string_view(file.data).substr(0, layout::header::kBytes);
  const int type = layout::fileType(static_cast<unsigned char>(header[layout::header::kType]));
  const long length = layout::headerLength(header);
  if (type == record.type && length == *record.length) return;
  file.problems.emplace_back(
      ProblemFields<kHeaderDiffers>{file.chain.front(), type, length, record.type, *record.length});
}

void checkBasic(FileReport& file) {
  std::optional<std::size_t> programLength;
  if (file.record.programLength)
    programLength = static_cast<std::size_t>(*file.record.programLength);
  const BasicProgramWalk program = walkBasicProgram(file.body(), programLength);
  if (!program.structureBreak) return;
  file.problems.emplace_back(
      ProblemFields<kBasicStructure>{*program.structureBreak, file.body().size(), programLength});
}

bool breaksTheChain(const Problem& problem) {
  switch (problem.code) {
    case kChainLoops:
    case kLinkOffDisk:
    case kLinkIntoDirectory:
    case kChainShort:
      return true;
    case kSectorMissing:
      return problem.fieldsIf<kSectorMissing>()->state != SectorState::kCrcError;
    default:
      return false;
  }
}

Salvage salvageAlongTheMap(const DiskImage& disk, int directoryTracks, FileReport& file) {
  using Refusal = Salvage::Refusal;
  const FileRecord& record = file.record;
  Salvage salvage;
  if (std::none_of(file.problems.begin(), file.problems.end(), breaksTheChain)) {
    salvage.refused = Refusal::kNotBroken;
  } else if (!record.length || readRuleOf(record) != ReadRule::kLength) {
    salvage.refused = Refusal::kNoLength;
  } else if (file.compression() != Compression::kNone) {
    salvage.refused = Refusal::kCompressed;
  }
  if (salvage.refused) return salvage;
  std::vector<SectorAddress> map;
  for (int bit = 0; bit < layout::kMapBits; ++bit) {
    const SectorAddress address = layout::addressOfMapBit(bit);
    if (record.mapHas(address)) map.push_back(address);
  }
  if (map.size() < file.chain.size() ||
      !std::equal(file.chain.begin(), file.chain.end(), map.begin())) {
    salvage.refused = Refusal::kMapDoesNotBegin;
    return salvage;
  }
  const auto needed =
      static_cast<std::size_t>(layout::headerBytesInData(record.type) + *record.length);
  ByteString data = file.data;
  std::size_t next = file.chain.size();
  for (; data.size() < needed && next < map.size(); ++next) {
    if (layout::isDirectorySector(map[next], directoryTracks)) {
      salvage.refused = Refusal::kMapNamesDirectory;
      return salvage;
    }
    const DiskImage::Sector sector = disk.sector(map[next]);
    if (sector.state == SectorState::kMissing || sector.state == SectorState::kShort) break;
    data.append(sector.bytes.substr(0, layout::kSectorDataBytes));
  }
  data.resize(std::min(data.size(), needed));
  const std::size_t before =
      std::max(file.data.size(), static_cast<std::size_t>(layout::headerBytesInData(record.type)));
  salvage.bytesFromMap = data.size() > before ? data.size() - before : 0;
  salvage.whole = data.size() == needed;
  file.chain.insert(file.chain.end(), map.begin() + static_cast<std::ptrdiff_t>(file.chain.size()),
                    map.begin() + static_cast<std::ptrdiff_t>(next));
  file.data = std::move(data);
  return salvage;
}

void readFile(const DiskImage& disk, const Directory& directory, FileReport& file) {
  const FileRecord& record = file.record;
  if (record.afterEnd) {
    file.problems.emplace_back(ProblemFields<kAfterEndOfDirectory>{directory.endSlot.value_or(0)});
  }
  const ReadRule rule = readRuleOf(record);
  const int directoryTracks = directory.dos.directoryTracks;
  switch (rule) {
    case ReadRule::kNone:
      return;
    case ReadRule::kMapOrder:
      readInMapOrder(disk, file);
      break;
    case ReadRule::kChainToEnd:
      if (auto broken = followChain(disk, directoryTracks, file, std::nullopt)) {
        file.problems.push_back(*broken);
      }
      break;
    case ReadRule::kLength:
      if (file.compression() != Compression::kNone) {
        readCompressed(disk, directoryTracks, file);
        break;
      }
      const auto needed =
          static_cast<std::size_t>(layout::headerBytesInData(record.type) + *record.length);
      if (auto broken = followChain(disk, directoryTracks, file, needed)) {
        file.problems.push_back(*broken);
      }
      file.data.resize(std::min(file.data.size(), needed));
      break;
  }
  if (layout::hasFileHeader(record.type)) checkHeader(file);
  if (file.damaged()) return;
  checkBookkeeping(file, rule);
  if (record.type == layout::type::kBasic) checkBasic(file);
}

// A sector in two files: each file names the other once, with the first
// sector they share and how many. Nearly always no sector is read twice, and
// that is all there is to find out.
void checkSharing(std::vector<FileReport>& files) {
  std::vector<int> readers(layout::kSectorCount, 0);  // by MGT sector index
  for (const FileReport& file : files) {
    for (SectorAddress a : file.chain) ++readers[static_cast<std::size_t>(layout::mgtIndex(a))];
  }
  const auto sharedSector = [&](SectorAddress a) {
    return readers[static_cast<std::size_t>(layout::mgtIndex(a))] > 1;
  };
  std::map<int, std::vector<std::size_t>> owners;  // MGT sector index -> files, shared ones only
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (SectorAddress a : files[f].chain) {
      if (sharedSector(a)) owners[layout::mgtIndex(a)].push_back(f);
    }
  }
  if (owners.empty()) return;
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::map<std::size_t, std::pair<SectorAddress, int>> shared;  // other file -> first, count
    for (SectorAddress a : files[f].chain) {
      if (!sharedSector(a)) continue;
      for (std::size_t other : owners[layout::mgtIndex(a)]) {
        if (other == f) continue;
        auto [entry, added] = shared.try_emplace(other, a, 0);
        ++entry->second.second;
      }
    }
    for (const auto& [other, use] : shared) {
      files[f].problems.emplace_back(
          ProblemFields<kSharedSector>{use.first, use.second, files[other].record.slot});
    }
  }
}

// Two files of one name in one directory: a DOS finds the first in slot
// order, so each later one is named with the first. The name is the ten
// stored bytes, case and padding and all; hidden files count, erased
// records and those after the directory's end, which no DOS sees, do not.
void checkDuplicateNames(std::vector<FileReport>& files, Dos dos) {
  std::map<std::pair<int, ByteString>, int> firstOfName;  // directory, name -> slot
  for (FileReport& file : files) {
    const FileRecord& record = file.record;
    if (record.erased || record.afterEnd) continue;
    const auto [first, added] = firstOfName.try_emplace(
        {record_codec::directoryOf(record.record, dos), record.name}, record.slot);
    if (!added) file.problems.emplace_back(ProblemFields<kDuplicateName>{first->second});
  }
}

}  // namespace

bool anyDamage(const std::vector<Problem>& problems) {
  return std::any_of(problems.begin(), problems.end(), [](const Problem& problem) {
    return problemKind(problem.code).severity == Severity::kDamage;
  });
}

std::string_view FileReport::body() const {
  if (expanded) return *expanded;
  const std::string_view all = data;
  if (!record.length) return all;
  const std::string_view afterHeader =
      all.substr(std::min<std::size_t>(all.size(), layout::headerBytesInData(record.type)));
  return afterHeader.substr(0, static_cast<std::size_t>(*record.length));
}

std::string_view FileReport::storedBody() const {
  if (compression() == Compression::kNone) return body();
  const std::string_view all = data;
  return all.substr(std::min<std::size_t>(all.size(), layout::header::kBytes));
}

Compression FileReport::compression() const {
  if (!layout::hasFileHeader(record.type)) return Compression::kNone;
  return compressionOf(static_cast<std::uint8_t>(record.flags));
}

bool FileReport::damaged() const {
  return anyDamage(problems);
}

bool DiskReport::damaged() const {
  return anyDamage(problems) ||
         std::any_of(files.begin(), files.end(), [](const FileReport& f) { return f.damaged(); });
}

bool DiskReport::hasWarnings() const {
  auto warns = [](const std::vector<Problem>& problems) {
    return std::any_of(problems.begin(), problems.end(), [](const Problem& problem) {
      return problemKind(problem.code).severity == Severity::kWarning;
    });
  };
  return warns(problems) || std::any_of(files.begin(), files.end(),
                                        [&](const FileReport& f) { return warns(f.problems); });
}

DiskReport analyseDisk(const DiskImage& disk, const AnalysisOptions& options) {
  DiskReport report;
  report.directory = readDirectory(disk);
  const Directory& directory = report.directory;
  report.problems = options.imageProblems;
  for (const DamagedDirectorySector& damaged : directory.damagedSectors) {
    report.problems.emplace_back(ProblemFields<kDirectorySectorMissing>{damaged});
  }
  const auto kept = [&](const FileRecord& record) {
    return !options.keepsData || options.keepsData(record);
  };
  for (const FileRecord& record : directory.records) {
    FileReport file{record, {}, {}, {}, {}, {}, {}};
    if (!record.erased) readFile(disk, directory, file);
    if (record.length) {
      file.bodyLength = record.length;
    } else if (!record.erased && readRuleOf(record) != ReadRule::kNone) {
      file.bodyLength = static_cast<long>(file.body().size());
    }
    if (options.eachRead) options.eachRead(file);
    // Given back at once (assigning an empty string would keep the
    // storage), so that the next file's data takes its place in memory.
    if (!kept(record)) {
      ByteString().swap(file.data);
      file.expanded.reset();
    }
    report.files.push_back(std::move(file));
  }
  // Erased records and DIR entries hold no sectors of their own here.
  checkSharing(report.files);
  checkDuplicateNames(report.files, directory.dos.dos);
  // After the check, so that the damage reported is the check's.
  for (FileReport& file : report.files) {
    if (options.salvage && kept(file.record) && file.damaged()) {
      file.salvage = salvageAlongTheMap(disk, directory.dos.directoryTracks, file);
    }
  }
  report.freeSlots = directory.freeSlots();
  const std::vector<bool> used = sectorsInUse(disk, report);
  report.freeSectors = static_cast<int>(std::count(used.begin(), used.end(), false));
  report.bootable = isBootable(disk);
  return report;
}

long DiskReport::freeKilobytes() const {
  constexpr long kKilobyte = 1024;
  return static_cast<long>(freeSectors) * layout::kSectorDataBytes / kKilobyte;
}

std::vector<bool> sectorsInUse(const DiskImage& disk, const DiskReport& report,
                               const std::function<bool(std::size_t)>& counts) {
  std::vector<bool> used(layout::kMapBits, false);
  for (std::size_t f = 0; f < report.files.size(); ++f) {
    const FileReport& file = report.files[f];
    if (counts ? !counts(f) : file.record.erased) continue;
    for (int bit = 0; bit < layout::kMapBits; ++bit) {
      if (record_codec::mapHas(file.record.record, bit)) used[static_cast<std::size_t>(bit)] = true;
    }
    for (SectorAddress address : file.chain) {
      if (const std::optional<int> bit = layout::mapBitOf(address)) {
        used[static_cast<std::size_t>(*bit)] = true;
      }
    }
  }
  const int directoryTracks = report.directory.dos.directoryTracks;
  for (int bit = 0; bit < layout::kMapBits; ++bit) {
    const SectorAddress address = layout::addressOfMapBit(bit);
    if (layout::isDirectorySector(address, directoryTracks) ||
        disk.sector(address).state != SectorState::kPresent) {
      used[static_cast<std::size_t>(bit)] = true;
    }
  }
  return used;
}

bool isBootable(const DiskImage& disk) {
  const DiskImage::Sector first = disk.sector(layout::kFirstDataSector);
  if (first.state != SectorState::kPresent) return false;
  const std::string_view mark =
      first.bytes.substr(layout::kBootMarkOffset, layout::kBootMark.size());
  return std::equal(mark.begin(), mark.end(), layout::kBootMark.begin(),
                    [](char stored, char letter) {
                      return (static_cast<unsigned char>(stored) & layout::kBootMarkMask) ==
                             static_cast<unsigned char>(letter);
                    });
}

}  // namespace samdsk::disk
