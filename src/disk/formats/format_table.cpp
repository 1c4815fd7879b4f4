#include "disk/formats/format_table.hpp"

namespace samdsk::disk {

// The table's rows stand at their Format's place, as formatRow reads them.
static_assert([] {
  for (std::size_t at = 0; at < kFormatTable.size(); ++at) {
    if (static_cast<std::size_t>(kFormatTable[at].format) != at) return false;
  }
  return true;
}());

std::string formatNameList() {
  std::string list;
  for (std::size_t at = 0; at < kFormatTable.size(); ++at) {
    if (at > 0) list += at + 1 == kFormatTable.size() ? " or " : ", ";
    list += kFormatTable[at].name;
  }
  return list;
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
