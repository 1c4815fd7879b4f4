/*
 * Builds a host name in three steps: each byte is mapped, a risky or empty start is guarded, and a
 * number is added until the name is new to the caller's set.
 */
#include "commands/host_names.hpp"

#include "disk/record/sam_text.hpp"

namespace samdsk::commands {

std::string safeHostName(std::string_view samName, std::set<std::string>& taken) {
  std::string name;
  for (char c : disk::unpadded(samName)) {
    const auto byte = static_cast<unsigned char>(c);
    if (const auto symbol = disk::samSymbol(byte)) {
      name += *symbol;
    } else if (byte == '/' || byte < 0x20 || byte > 0x7E) {
      name += '_';
    } else {
      name += c;
    }
  }
  if (name.empty() || name.front() == '.' || name.front() == '-') name.insert(name.begin(), '_');
  std::string chosen = name;
  // The number goes on the base name each time, so a third "A" becomes "A~3", not "A~2~3".
  for (int copy = 2; taken.count(chosen) != 0; ++copy) chosen = name + "~" + std::to_string(copy);
  taken.insert(chosen);
  return chosen;
}

}  // namespace samdsk::commands
