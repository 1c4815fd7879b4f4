/*
 * Turns kFormatTable into the lists of names, titles and endings that help texts and refusals
 * show. Each public function walks the table afresh and builds a new string, so a row added there
 * appears here without a change, in table order. The functions share no state and can be called in
 * any order. Empty endings are left out, and a row with no other kind counts as having no ending.
 */
#include "disk/formats/format_table.hpp"

#include <vector>

namespace samdsk::disk {

// The table's rows stand at their Format's place, as formatRow reads them.
static_assert([] {
  for (std::size_t at = 0; at < kFormatTable.size(); ++at) {
    // formatRow indexes by the Format's value without a search, so a misplaced row would give one
    // format another's name and module.
    if (static_cast<std::size_t>(kFormatTable[at].format) != at) return false;
  }
  return true;
}());

namespace {

// The parts as a list: "a, b or c".
std::string listed(const std::vector<std::string>& parts) {
  std::string list;
  for (std::size_t at = 0; at < parts.size(); ++at) {
    // With three parts, the second gets ", " before it and the third " or "; a single part gets
    // neither, and no parts give an empty string.
    if (at > 0) list += at + 1 == parts.size() ? " or " : ", ";
    list += parts[at];
  }
  return list;
}

template <typename Part>
std::string listedRows(Part part) {
  std::vector<std::string> parts;
  parts.reserve(kFormatTable.size());
  // emplace_back, since a std::string is made from a std::string_view only explicitly.
  for (const FormatRow& row : kFormatTable) parts.emplace_back(part(row));
  return listed(parts);
}

std::vector<std::string> endingsOf(const FormatRow& row) {
  std::vector<std::string> endings;
  for (std::string_view ending : row.endings) {
    if (!ending.empty()) endings.emplace_back(ending);
  }
  return endings;
}

}  // namespace

std::string formatNameList() {
  return listedRows([](const FormatRow& row) { return row.name; });
}

std::string formatTitleList() {
  return listedRows([](const FormatRow& row) { return row.title; });
}

std::string endingsByFormat() {
  std::string list;
  for (const FormatRow& row : kFormatTable) {
    const std::vector<std::string> endings = endingsOf(row);
    // Without this the plain DSK row, whose endings are both empty, would show as a title with
    // nothing before it.
    if (endings.empty()) continue;
    if (!list.empty()) list += ", ";
    list += listed(endings) + " (" + std::string(row.title) + ")";
  }
  return list;
}

std::string formatsWithoutEnding() {
  std::vector<std::string> names;
  for (const FormatRow& row : kFormatTable) {
    if (endingsOf(row).empty()) {
      names.push_back(std::string(row.name) + " (" + std::string(row.title) + ")");
    }
  }
  return listed(names);
}

std::string formatEndingList() {
  std::string list;
  for (const FormatRow& row : kFormatTable) {
    for (std::string_view ending : row.endings) {
      if (ending.empty()) continue;
      if (!list.empty()) list += ", ";
      list += ending;
    }
  }
  return list;
}

}  // namespace samdsk::disk
