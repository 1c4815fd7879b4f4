#pragma once
// The host file name a SAM file is extracted to: one path component that
// cannot leave its folder, name a hidden or special file, or look like an
// option.

#include <set>
#include <string>
#include <string_view>

namespace samdsk::commands {

// The SAM name (its 10 bytes; trailing blanks are left out) as a safe host
// name: 0x60 as "£" and 0x7F as "©", as listings show them; "/" and other
// bytes below 32 or above 126 as "_"; "_" in front of a name that starts
// with "." or "-" (so ".", ".." and "-rf" never stand alone), and "_" for
// an empty name. A name in `taken` gets "~2", "~3"... after it; the name
// given is added to `taken`.
std::string safeHostName(std::string_view samName, std::set<std::string>& taken);

}  // namespace samdsk::commands
