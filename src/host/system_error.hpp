#pragma once
// The one place where an error number of the system becomes words: the
// command line's messages and the dialogue's end by an unwritable transcript
// say what went wrong in the system's own words.

#include <string>

namespace samdsk {

// The system's description of `errorNumber` (an errno value).
std::string systemReason(int errorNumber);

}  // namespace samdsk
