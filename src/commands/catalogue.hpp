#pragma once
// What the listing and the check learn of one image: where it was found,
// its format and containers, and the disk's report with a digest of every
// file's body, or why it could not be read. A file on the host may hold
// several images (a zip of them); each is a result of its own. The printers
// (human text and JSON) consume these, whichever command asked, and however
// the images were found.

#include <optional>
#include <string>
#include <vector>

#include "commands/command_io.hpp"
#include "disk/containers.hpp"
#include "disk/damage.hpp"

namespace samdsk::commands {

struct ImageResult {
  std::string path;  // the host path, with ":MEMBER" for each of several images in a zip
  std::vector<std::string> members;  // the zip members that lead to the image, outermost first
  std::vector<disk::Container> containers;
  std::optional<disk::Format> format;      // with `report`, when the image was read
  std::optional<disk::DiskReport> report;  // the files' data left out unless asked for
  // Of each file's body, by the report's files; none for erased records and
  // DIR entries, which have no body of their own.
  std::vector<std::optional<std::string>> sha256;
  std::optional<std::string> error;  // why the image could not be read
};

// Which files catalogueFile opens: any that is named (a pipe too), or only
// a regular file (one found in a folder).
enum class FileKind { kAny, kRegularOnly };

// Reads the file at `path` once and catalogues every image in it. The
// files' data is kept in the reports only with `keepData`.
std::vector<ImageResult> catalogueFile(const std::string& path, CommandIo& io,
                                       bool keepData = false, FileKind kind = FileKind::kAny);

}  // namespace samdsk::commands
