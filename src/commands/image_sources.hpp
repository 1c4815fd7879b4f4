#pragma once
// The images that ls, check and get --each arguments name: a file is the
// images in it; a folder the images found in it by their content (with
// `recursive`, in its subfolders too). A file found in a folder that holds
// no image and does not claim to be one (disk/formats/image_claims.hpp) is
// passed over, named on standard error only when `verbose`; a file named
// itself is always reported. Files are read several at a time across the
// cores, and the results handed on in the order of the arguments and,
// within a folder, in sorted path order, whatever order the reading
// finished in.

#include <functional>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command_io.hpp"

namespace samdsk::commands {

struct SourceOptions {
  bool recursive = false;
  unsigned threads = 0;     // 0: one a core
  bool digests = true;      // the SHA-256 of every file's body and the disk, for the JSON
  bool keepData = false;    // the files' data kept, for writing them out
  bool salvage = false;     // broken files read on along their sector maps
  bool keepDisk = false;    // each disk kept whole too, for its directory's bytes
  bool verbose = false;     // name the files a walk passes over
  bool fileDigest = false;  // the SHA-256 of each host file's bytes
  // Asked, on the calling thread, of each file about to be read: true
  // passes it over unread, with no result (an index's unchanged image).
  std::function<bool(const std::string& path)> passOver{};
};

// Calls `each` for every image result, on the calling thread.
void catalogueSources(const std::vector<std::string>& paths, const SourceOptions& options,
                      CommandIo& io, const std::function<void(const ImageResult&)>& each);

}  // namespace samdsk::commands
