#pragma once
// What samdsk says on standard error, whichever face says it: one line with
// the program's name first, then where it happened (an image, a file, a
// folder) and what went wrong there.

#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.hpp"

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

// What went wrong, where, and the exit status it ends the run with; worded
// only by message().
struct Error {
  std::string where;  // empty: it belongs to no one place
  std::string reason;
  int status = exit_status::kFailed;
  // What the reason lists, one line each under it at the same place.
  std::vector<std::string> listed{};
};

inline std::string message(const Error& failure) {
  std::string text =
      failure.where.empty() ? message(failure.reason) : message(failure.where, failure.reason);
  for (const std::string& item : failure.listed) {
    text += failure.where.empty() ? message("  " + item) : message(failure.where, "  " + item);
  }
  return text;
}

}  // namespace samdsk
