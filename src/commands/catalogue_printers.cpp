/*
 * Turns the catalogue's result for one image into strings: a table for people, a line of JSON for
 * programs, and lines that name problems or a failure to read. Nothing is written here and no
 * state is kept between calls. Except for imageJson, which handles both outcomes, the functions
 * that take a result rely on the caller to have looked at it: listingText and damageText need a
 * report, imageError needs an error. The table and the JSON leave out erased records by the same
 * test, so both show the same files for the same options.
 */
#include "commands/catalogue_printers.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands/manifest.hpp"
#include "common/hex.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "common/utf8.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

using nlohmann::ordered_json;

// The switch has no default, so a compiler can warn when an enumerator is added without a title.
// The return after it covers values outside the enumeration. The JSON uses disk::dosName instead.
std::string dosTitle(disk::Dos dos) {
  switch (dos) {
    case disk::Dos::kSamdos:
      return "SAMDOS";
    case disk::Dos::kMasterdos:
      return "MasterDOS";
    case disk::Dos::kBdos:
      return "BDOS";
  }
  return "SAMDOS";
}

// Pads to at least two digits: 7 gives 07, while 123 stays 123. snprintf bounds the write to the 8
// bytes of the buffer, cutting longer numbers short.
std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// "2004-09-07" then `separator` then "12:02".
std::string dateText(const disk::DateTime& date, char separator) {
  // The year is not padded; the other four fields are. The table passes a blank as separator, the
  // JSON a T.
  return std::to_string(date.year) + "-" + twoDigits(date.month) + "-" + twoDigits(date.day) +
         separator + twoDigits(date.hour) + ":" + twoDigits(date.minute);
}

// The one test for whether a record is shown, shared by the table, its DIR column and the JSON.
bool listed(const disk::FileReport& file, const ListingOptions& options) {
  return !file.record.erased || options.includeErased;
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes: the pound sign is the two
// bytes C2 A3 and counts as 1. Padding by size() would put every column after such a name out of
// line.
std::size_t utf8Width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !utf8::isContinuation(static_cast<unsigned char>(c));
  }));
}

// A table whose columns are as wide as their widest cell.
class Table {
 public:
  enum class Align { kLeft, kRight };
  // The separator belongs to the column on its right, so a column that is added brings its own
  // gap.
  struct Column {
    std::string heading;
    Align align;
    std::string separator;  // in front of the column
  };
  // The headings are stored as row 0. They thus count towards the widths and are printed first
  // without code of their own.
  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {
    std::vector<std::string> headings;
    for (const Column& column : columns_) headings.push_back(column.heading);
    rows_.push_back(std::move(headings));
  }
  // A row may have fewer cells than there are columns, but never more: text() uses the cell's
  // index on the widths and the columns without a check.
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  // Goes over the rows twice, since no row can be padded until the widest cell of each column is
  // known.
  std::string text() const {
    std::vector<std::size_t> widths(columns_.size(), 0);
    for (const auto& row : rows_) {
      for (std::size_t c = 0; c < row.size(); ++c)
        widths[c] = std::max(widths[c], utf8Width(row[c]));
    }
    std::string out;
    for (const auto& row : rows_) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) {
        // Cannot go below zero, because the width is the maximum over all rows, this one included.
        const std::string pad(widths[c] - utf8Width(row[c]), ' ');
        // The first column's separator is never printed, so lines start at the margin.
        line += c == 0 ? "" : columns_[c].separator;
        // In a right-aligned column of width 4 the cell 7 becomes three blanks and the 7; aligned
        // left, the blanks follow it.
        line += columns_[c].align == Align::kRight ? pad + row[c] : row[c] + pad;
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // Every line ends in a newline, which listingText relies on when it cuts the text into lines
      // again.
      out += line + "\n";
    }
    return out;
  }

 private:
  std::vector<Column> columns_;
  // Row 0 holds the headings; the rest stand in the order they were added.
  std::vector<std::vector<std::string>> rows_;
};

// The singular is for exactly 1: 0 files, 1 file, 2 files.
std::string counted(long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// A missing number becomes an empty cell, so that it cannot be taken for 0.
std::string optionalNumber(const std::optional<long>& value) {
  return value ? std::to_string(*value) : "";
}

// An erased record shows that word alone, whatever its type byte says. Otherwise a type without a
// name shows its number, and a known screen mode follows in brackets, as in (mode 4).
std::string typeCell(const disk::FileRecord& record) {
  if (record.erased) return "erased";
  const auto name = layout::typeName(record.type);
  std::string cell = name ? std::string(*name) : std::to_string(record.type);
  if (record.screenMode) cell += " (mode " + std::to_string(*record.screenMode) + ")";
  return cell;
}

// The MasterDOS directory a file is in, by the name of its DIR record; its
// number where no record of the disk names it.
std::string directoryCell(const disk::DiskReport& report, const disk::FileRecord& record) {
  // This test is needed beyond the empty cell it gives: two empty optionals compare equal, so
  // without it a file outside any directory would match the first record that has no directory
  // number.
  if (!record.parentDirectory) return "";
  for (const disk::FileReport& other : report.files) {
    // Erased records are passed over, and the first record that matches gives the name.
    if (!other.record.erased && other.record.dirNumber == record.parentDirectory) {
      return disk::samText(other.record.name);
    }
  }
  return "#" + std::to_string(*record.parentDirectory);
}

// Keeps the key in the JSON with null as its value, so a reader finds the same keys whether or not
// the record has the number.
ordered_json nullable(const std::optional<long>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Code, severity and message are present for every problem. The slot, the place on the disk and
// the other fields are added only where the problem has them, so here a missing key, not null,
// means none.
ordered_json problemJson(const disk::Problem& problem) {
  const disk::ProblemKind& kind = disk::problemKind(problem.code);
  ordered_json json;
  json["code"] = std::string(kind.name);
  json["severity"] = std::string(disk::severityName(kind.severity));
  json["message"] = disk::problemMessage(problem);
  if (problem.slot) json["slot"] = *problem.slot;
  if (const std::optional<layout::SectorAddress> sector = problem.sector()) {
    json["track"] = sector->track;
    json["sector"] = sector->sector;
  }
  if (const std::optional<int> other = problem.otherSlot()) json["other_slot"] = *other;
  // Only this kind of problem carries a list of slots; for other kinds the pointer is null.
  if (const auto* directory = problem.fieldsIf<disk::ProblemCode::kDirectorySectorMissing>()) {
    json["slots"] = directory->slots;
  }
  return json;
}

// Host paths need not be valid UTF-8, but JSON strings must be. For such a path the readable form
// has its bad bytes replaced, and path_hex keeps the exact bytes; a reader can tell the case by
// that key.
void addPath(ordered_json& json, const std::string& path) {
  if (isValidUtf8(path)) {
    json["path"] = path;
  } else {
    json["path"] = utf8Replacing(path);
    json["path_hex"] = hexOf(path);
  }
}

// The count is passed in because only the caller knows how many records the options let through.
// Both the report and the format must be present.
std::string heading(const ImageResult& result, std::size_t files) {
  const disk::DiskReport& report = *result.report;
  std::string text =
      terminalPath(result.path) + ": " + std::string(disk::formatName(*result.format));
  // Walks the containers backwards: a list of A then B reads as "in B in A".
  for (auto c = result.containers.rbegin(); c != result.containers.rend(); ++c) {
    text += " in " + std::string(disk::containerName(*c));
  }
  text += ", " + dosTitle(report.directory.dos.dos);
  if (report.directory.dos.label)
    text += ", label \"" + disk::samText(*report.directory.dos.label) + "\"";
  text += ", " + counted(static_cast<long>(files), "file", "files");
  text += ", " + counted(report.freeSlots, "slot", "slots") + " and " +
          std::to_string(report.freeKilobytes()) + " KB free";
  if (report.bootable) text += ", bootable";
  return text + "\n";
}

}  // namespace

// Builds the rows first and the heading after them, since the heading needs the number of files
// listed.
std::string listingText(const ImageResult& result, const ListingOptions& options) {
  const disk::DiskReport& report = *result.report;
  using Align = Table::Align;
  // A disk with MasterDOS subdirectories says which each file is in.
  const bool inDirectories =
      std::any_of(report.files.begin(), report.files.end(), [&](const disk::FileReport& file) {
        // Erased records that are not shown do not count, so they cannot bring in a DIR column
        // that would stay empty.
        return listed(file, options) && file.record.parentDirectory;
      });
  // Rows are filled by position, so the cells built below must keep this order. The column without
  // a heading holds the marks ! for damage and ? for a doubtful record.
  std::vector<Table::Column> columns = {
      {"SLOT", Align::kRight, ""},     {"", Align::kLeft, " "},
      {"NAME", Align::kLeft, " "},     {"TYPE", Align::kLeft, "  "},
      {"FL", Align::kLeft, "  "},      {"SECT", Align::kRight, "  "},
      {"LENGTH", Align::kRight, "  "}, {"START", Align::kRight, "  "},
      {"RUN", Align::kLeft, "  "},     {"DATE", Align::kLeft, "  "}};
  if (inDirectories) columns.push_back({"DIR", Align::kLeft, "  "});
  Table table(std::move(columns));
  const disk::Directory& directory = report.directory;
  // The slots of a directory sector that could not be read at all have a
  // line of their own, among the records in slot order.
  std::vector<int> unread;
  for (const disk::DamagedDirectorySector& damaged : directory.damagedSectors) {
    if (!damaged.recordsRead())
      unread.insert(unread.end(), damaged.slots.begin(), damaged.slots.end());
  }
  // Moves forward only and is shared by all calls of the lambda below, so each unread slot is
  // printed once. This needs both the unread slots and the files to be in ascending order. With 21
  // and 22 unread and the next file in slot 23, both rows come before that file.
  auto nextUnread = unread.begin();
  const auto addUnreadBefore = [&](int slot) {
    for (; nextUnread != unread.end() && *nextUnread < slot; ++nextUnread) {
      // Only four cells: the table accepts short rows, and the remaining columns stay blank.
      table.add({std::to_string(*nextUnread), "?", "", "unreadable"});
    }
  };
  std::size_t files = 0;
  for (const disk::FileReport& file : report.files) {
    if (!listed(file, options)) continue;
    // Counts the files shown, erased ones included when they are asked for; unreadable slots are
    // not counted.
    ++files;
    const disk::FileRecord& record = file.record;
    addUnreadBefore(record.slot);
    // A record read from a directory sector with a CRC error may not be
    // what the DOS wrote.
    const std::string mark = std::string(file.damaged() ? "!" : "") +
                             (directory.damagedSectorOf(record.slot) != nullptr ? "?" : "");
    // One letter for each property, always in the order h, p, c, f: a hidden compressed file shows
    // hc.
    const std::string flags =
        std::string(record.hidden ? "h" : "") + (record.isProtected ? "p" : "") +
        (file.compression() != disk::Compression::kNone ? "c" : "") + (record.typeFlag ? "f" : "");
    // An execution address wins over an autorun line if a record has both. A line number is marked
    // by the word "line", to tell it from an address.
    std::string run = record.exec      ? std::to_string(*record.exec)
                      : record.autorun ? "line " + std::to_string(*record.autorun)
                                       : "";
    std::vector<std::string> row = {std::to_string(record.slot),
                                    mark,
                                    disk::samText(record.name),
                                    typeCell(record),
                                    flags,
                                    std::to_string(record.sectors),
                                    optionalNumber(file.bodyLength),
                                    optionalNumber(record.start),
                                    run,
                                    record.date ? dateText(*record.date, ' ') : ""};
    // Must hang on the same condition as the column itself, or the row would have more cells than
    // the table has columns.
    if (inDirectories) row.push_back(directoryCell(report, record));
    table.add(std::move(row));
  }
  // Flushes the unread slots after the last file. The lambda stops short of the slot it is given,
  // so the last slot of the directory is reached only with one added.
  addUnreadBefore(directory.slots + 1);
  std::string text = heading(result, files);
  // With no files the table is still shown if there are unreadable slots, so that these do not go
  // unnoticed.
  if (files == 0 && unread.empty()) return text;
  if (!options.withPath) return text + table.text();
  const std::string prefix = terminalPath(result.path) + ":";
  const std::string rows = table.text();
  // Puts the path before each line, the headings included, but not before the image's own heading
  // line. The find succeeds each time because the table ends every line in a newline; without one,
  // npos + 1 would be 0 and the loop would not advance.
  for (std::size_t at = 0; at < rows.size();) {
    const std::size_t end = rows.find('\n', at) + 1;
    text += prefix + rows.substr(at, end - at);
    at = end;
  }
  return text;
}

// A null file means a problem of the disk itself, which is named by its slot if it has one and
// otherwise has no prefix.
std::string problemText(const disk::FileReport* file, const disk::Problem& problem) {
  const disk::ProblemKind& kind = disk::problemKind(problem.code);
  std::string text;
  if (file != nullptr) {
    text =
        "slot " + std::to_string(file->record.slot) + " " + disk::samText(file->record.name) + ": ";
  } else if (problem.slot) {
    text = "slot " + std::to_string(*problem.slot) + ": ";
  }
  // Only warnings are marked as such.
  if (kind.severity == disk::Severity::kWarning) text += "warning: ";
  return text + std::string(kind.name) + ": " + disk::problemMessage(problem);
}

// One line for each problem: the disk's own first, then those of each file. Erased records are not
// filtered out here. Empty text means that nothing was found.
std::string damageText(const ImageResult& result) {
  const std::string path = terminalPath(result.path);
  std::string text;
  for (const disk::Problem& problem : result.report->problems) {
    text += path + ": " + problemText(nullptr, problem) + "\n";
  }
  for (const disk::FileReport& file : result.report->files) {
    for (const disk::Problem& problem : file.problems) {
      text += path + ": " + problemText(&file, problem) + "\n";
    }
  }
  return text;
}

// Gives one object on one line, ended by a newline, so the results of several images can follow
// one another as lines.
std::string imageJson(const ImageResult& result, const ListingOptions& options) {
  ordered_json json;
  addPath(json, result.path);
  // An image that could not be read has just its path and the reason; returning here keeps the
  // code below from using the missing report.
  if (result.error) {
    json["error"] = *result.error;
    // An indent of -1 keeps the object on one line. The replace handler matters for text that is
    // not valid UTF-8, on which the default handler would throw.
    return json.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
  }
  const disk::DiskReport& report = *result.report;
  json["format"] = std::string(disk::formatName(*result.format));
  json["containers"] = ordered_json::array();
  for (disk::Container c : result.containers)
    json["containers"].push_back(std::string(disk::containerName(c)));
  json["dos"] = std::string(disk::dosName(report.directory.dos.dos));
  json["label"] = report.directory.dos.label
                      ? ordered_json(disk::samText(*report.directory.dos.label))
                      : ordered_json(nullptr);
  json["disk_sha256"] =
      result.diskSha256 ? ordered_json(*result.diskSha256) : ordered_json(nullptr);
  json["free_slots"] = report.freeSlots;
  json["free_sectors"] = report.freeSectors;
  json["free_kb"] = report.freeKilobytes();
  json["bootable"] = report.bootable;
  json[manifest::kFiles] = ordered_json::array();
  // The index runs over all files, skipped ones included, because sha256 and hostFiles are indexed
  // by position in the report. Counting only the listed files would pair them with the wrong
  // digests.
  for (std::size_t k = 0; k < report.files.size(); ++k) {
    const disk::FileReport& file = report.files[k];
    if (!listed(file, options)) continue;
    const disk::FileRecord& record = file.record;
    ordered_json entry;
    entry[manifest::kSlot] = record.slot;
    entry["name"] = disk::samText(record.name);
    // The exact bytes of the name, beside the readable form above.
    entry["name_hex"] = hexOf(record.name);
    entry["type"] = record.type;
    const auto typeName = layout::typeName(record.type);
    // An erased record has a null type name, although its type number is still given.
    entry["type_name"] =
        typeName && !record.erased ? ordered_json(std::string(*typeName)) : ordered_json(nullptr);
    entry["type_flag"] = record.typeFlag;
    entry["hidden"] = record.hidden;
    entry["protected"] = record.isProtected;
    entry["erased"] = record.erased;
    entry["sectors"] = record.sectors;
    entry["track"] = record.first.track;
    entry["sector"] = record.first.sector;
    entry["length"] = nullable(file.bodyLength);
    entry["start"] = nullable(record.start);
    entry["exec"] = nullable(record.exec);
    entry["autorun"] = nullable(record.autorun);
    entry["date"] = record.date ? ordered_json(dateText(*record.date, 'T')) : ordered_json(nullptr);
    entry["sha256"] = result.sha256[k] ? ordered_json(*result.sha256[k]) : ordered_json(nullptr);
    const disk::Compression compression = file.compression();
    entry["compression"] = compression == disk::Compression::kNone
                               ? ordered_json(nullptr)
                               : ordered_json(std::string(disk::compressionName(compression)));
    entry["screen_mode"] =
        record.screenMode ? ordered_json(*record.screenMode) : ordered_json(nullptr);
    entry["dir"] =
        record.parentDirectory ? ordered_json(*record.parentDirectory) : ordered_json(nullptr);
    entry["dir_number"] =
        record.dirNumber ? ordered_json(*record.dirNumber) : ordered_json(nullptr);
    entry["problems"] = ordered_json::array();
    for (const disk::Problem& problem : file.problems)
      entry["problems"].push_back(problemJson(problem));
    // These keys are added only when the caller passes the host files; without them they are left
    // out altogether, not set to null.
    if (options.hostFiles != nullptr) {
      const std::optional<std::string>& host = (*options.hostFiles)[k];
      entry[manifest::kFile] = host ? ordered_json(utf8Replacing(*host)) : ordered_json(nullptr);
      // The second test keeps the JSON from giving a cut-off header when the data kept is shorter
      // than one.
      const bool hasHeader = layout::headerBytesInData(record.type) > 0 &&
                             file.data.size() >= std::size_t{layout::header::kBytes};
      entry[manifest::kHeaderHex] =
          hasHeader
              ? ordered_json(hexOf(std::string_view(file.data).substr(0, layout::header::kBytes)))
              : ordered_json(nullptr);
      entry[manifest::kRecordHex] = hexOf(record.record);
      // A refused salvage counts as none and gives null; otherwise the value is the number of
      // bytes read from the map.
      const bool salvaged = file.salvage && !file.salvage->refused;
      entry[manifest::kSalvaged] =
          salvaged ? ordered_json(file.salvage->bytesFromMap) : ordered_json(nullptr);
    }
    json[manifest::kFiles].push_back(std::move(entry));
  }
  json["problems"] = ordered_json::array();
  for (const disk::Problem& problem : report.problems)
    json["problems"].push_back(problemJson(problem));
  return json.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// Dereferences the error without a test, so it is only for a result that has one.
Error imageError(const ImageResult& result) {
  return {terminalPath(result.path), *result.error};
}

}  // namespace samdsk::commands
