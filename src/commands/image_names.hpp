#pragma once
// How an argument names an image, the one way every command and
// `samdsk IMAGE` read it:
//   -                  standard input, read whole
//   PATH               a host file of any kind (a FIFO, a process
//                      substitution too), and every image in it
//   ARCHIVE:MEMBER     the member of a zip as ls names it, zips in zips as
//                      A.ZIP:B.ZIP:C.DSK
// Where a host file of the argument's exact name exists, the file wins;
// otherwise the split is at the first ':' after the longest prefix that is
// a host file.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command_io.hpp"
#include "commands/standard_stream.hpp"
#include "common/message.hpp"

namespace samdsk::commands {

struct ImageName {
  std::string argument;  // as given
  bool standardInput = false;
  std::string hostPath;  // the file to read, unless standard input
  std::string members;   // ":MEMBER..." after it; empty for the whole file
};
ImageName parseImageName(const std::string& argument, CommandIo& io);

// The images the argument names, read once: every image of the file, or
// the one member named (a result with the error "no such member in
// ARCHIVE" when the archive holds none of that name). Results carry the
// argument's own spelling as their path.
std::vector<ImageResult> catalogueNamed(const std::string& argument, CommandIo& io,
                                        const CatalogueNeeds& needs = {});

// IMAGE "holds N disk images: ...", listing each of their names as ls lists
// them, for a command that takes one image.
Error severalImages(const std::string& argument, const std::vector<std::string>& names);

// The one image that `bytes`, read for `name`, hold: the member it names, or
// the file's only image; or what is wrong at IMAGE for none, several
// (naming them) or one that cannot be decoded.
std::variant<disk::DecodedImage, Error> oneNamedImage(const ImageName& name, std::string bytes);

// The one disk the argument names, decoded, for the dialogue; or what is
// wrong at IMAGE when there is none (a zip of several is
// one, naming them).
struct NamedDisk {
  disk::DiskImage disk;
  // A bare raw MGT image in a regular file: the dialogue can read the file
  // itself, as it reads any image it finds by name.
  bool bareRawFile = false;
  // What the image's reader kept of its file, for a copy that keeps it.
  std::shared_ptr<const disk::KeptImage> kept;
};
std::variant<NamedDisk, Error> decodeNamedDisk(const std::string& argument, CommandIo& io);

}  // namespace samdsk::commands
