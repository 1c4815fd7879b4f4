#pragma once
// The two faces of a catalogue result: aligned text for a person, within 80
// columns, and one compact JSON document a line for scripts. The JSON fields
// are documented in the manual page; more may be added, none renamed.

#include <optional>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "common/message.hpp"

namespace samdsk::commands {

struct ListingOptions {
  bool includeErased = false;  // `ls -a`
  bool withPath = false;       // `ls -p`: each line of the table starts "PATH:", as grep -H
  // The manifest of `get`: by the report's files, the host file each was
  // written to (none when it was not). With it, each file's JSON also holds
  // "file", "header_hex" (the 9-byte header in its data) and "record_hex"
  // (its 256-byte directory record); the report must keep the files' data.
  const std::vector<std::optional<std::string>>* hostFiles = nullptr;
};

// `ls`: a heading line for the image, then a table of its files. A damaged
// file is marked with "!"; warnings are not marked.
std::string listingText(const ImageResult& result, const ListingOptions& options);

// Each listed file's line of listingText's table, in the same order and
// alignment, without its line end.
std::vector<std::string> fileLines(const ImageResult& result, const ListingOptions& options);

// One problem as `check` words it: "slot N NAME: CODE: message" for a
// file's, "slot N: CODE: message" or "CODE: message" for the disk's; a
// warning has "warning: " before its code. No path, no line end.
std::string problemText(const disk::FileReport* file, const disk::Problem& problem);

// `check`: one line a problem, "PATH: slot N NAME: CODE: message"; nothing
// for a disk without problems.
std::string damageText(const ImageResult& result);

// The JSON document of one image, on one line with its line end.
std::string imageJson(const ImageResult& result, const ListingOptions& options);

// What is wrong at PATH, for an image that was not read.
Error imageError(const ImageResult& result);

}  // namespace samdsk::commands
