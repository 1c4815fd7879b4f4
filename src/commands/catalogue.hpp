#pragma once
// What the listing and the check learn of one image: where it was found,
// its format and containers, and the disk's report with a digest of every
// file's body, or why it could not be read. A file on the host may hold
// several images (a zip of them); each is a result of its own. The printers
// (human text and JSON) consume these, whichever command asked, and however
// the images were found.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_io.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/record/damage.hpp"

namespace samdsk::commands {

struct ImageResult {
  std::string path;  // the host path, with ":MEMBER" for each of several images in a zip
  std::string file;  // the host path of the file it was read from
  std::vector<std::string> members;  // the zip members that lead to the image, outermost first
  std::vector<disk::Container> containers;
  std::optional<disk::Format> format;      // with `report`, when the image was read
  std::optional<disk::DiskReport> report;  // the files' data left out unless asked for
  // Of each file's body, by the report's files; none for erased records and
  // DIR entries, which have no body of their own, and none where no digest
  // was asked for.
  std::vector<std::optional<std::string>> sha256;
  // Of the disk's 819,200 bytes in MGT order, missing sectors as zeros: the
  // same disk in any format or container has the same one. None where no
  // digest was asked for.
  std::optional<std::string> diskSha256;
  std::optional<std::string> error;     // why the image could not be read
  std::optional<disk::DiskImage> disk;  // the disk itself, where it was asked for
  // Of the host file's bytes as read, where it was asked for.
  std::optional<std::string> fileSha256;
};

// Which files catalogueFile opens: any that is named (a pipe too), or only
// a regular file (one found in a folder).
enum class FileKind { kAny, kRegularOnly };

// Which files' data a catalogue keeps: every file's, or none.
inline bool everyFile(const disk::FileRecord&) {
  return true;
}
inline bool noFile(const disk::FileRecord&) {
  return false;
}

// What a command needs of a catalogue beyond the records and their
// problems, so that it computes no more than it shows.
struct CatalogueNeeds {
  bool digests = true;     // the SHA-256 of every file's body
  bool diskDigest = true;  // the SHA-256 of the whole disk, for the JSON and the manifest
  // The files whose data the reports keep, to be written out: none unless
  // asked for. Only these are salvaged.
  std::function<bool(const disk::FileRecord&)> keepsData = noFile;
  bool salvage = false;     // broken files read on along their sector maps
  bool keepsDisk = false;   // the disk kept whole beside its report (get's directory)
  bool fileDigest = false;  // the SHA-256 of the host file's bytes
};

// Reads the file at `path` once and catalogues every image in it.
std::vector<ImageResult> catalogueFile(const std::string& path, CommandIo& io,
                                       const CatalogueNeeds& needs = {},
                                       FileKind kind = FileKind::kAny);
// The same for contents already read (or the failure to read them), named
// `path`.
std::vector<ImageResult> catalogueContents(const std::string& path,
                                           CommandIo::FileContents contents,
                                           const CatalogueNeeds& needs);

}  // namespace samdsk::commands
