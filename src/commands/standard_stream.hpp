#pragma once
// "-", the one name of standard input (IMAGE, TEXTFILE) and standard output
// (OUT) on the command line.

#include <string_view>

namespace samdsk::commands {

inline constexpr std::string_view kStandardStream = "-";

inline bool isStandardStream(std::string_view argument) {
  return argument == kStandardStream;
}

}  // namespace samdsk::commands
