#pragma once
// What samdsk says on standard error, whichever face says it: one line with
// the program's name first, then where it happened (an image, a file, a
// folder) and what went wrong there.

#include <string>
#include <string_view>

namespace samdsk {

inline constexpr std::string_view kProgramName = "samdsk";

// "samdsk: WHERE: REASON" and its line end.
inline std::string message(std::string_view where, std::string_view reason) {
  std::string line(kProgramName);
  line.append(": ").append(where).append(": ").append(reason).append("\n");
  return line;
}

// "samdsk: TEXT" and its line end, for what belongs to no one place.
inline std::string message(std::string_view text) {
  std::string line(kProgramName);
  line.append(": ").append(text).append("\n");
  return line;
}

}  // namespace samdsk
