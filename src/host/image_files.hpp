#pragma once
// The dialogue's image files beyond the name lookup of posix_file_system:
// the one file named exactly, and the one image named on the command line
// (`samdsk IMAGE`), read from the host and typed as the keys would type it.
// Images in containers are decoded by image/container_files.

#include <memory>
#include <optional>
#include <string>

#include "common/byte_string.hpp"
#include "image/file_system.hpp"

namespace samdsk {

// A file system in which every name is the file at `path`, exactly: no
// ".dsk" added, no letter case folded. Kinds of file and failures are those
// of makePosixFileSystem.
std::unique_ptr<FileSystem> makeExactPathFileSystem(std::string path);

// The image named on the command line, ready for the dialogue: a bare raw
// MGT image in a regular file is the file itself; any other (a container, a
// zip's member, a FIFO, standard input) the raw image it holds, decoded in
// memory.
struct GivenImage {
  std::unique_ptr<FileSystem> fileSystem;
  // The path as typed keys would give it at the first question (code page
  // 437, at most 255 bytes); and the name for the image reader: the same
  // with its wildcards made '_', since the file system opens the one path
  // whatever it is asked for.
  ByteString shown;
  ByteString imageName;
};
// `decoded`: the disk's 819,200 bytes in MGT order; none to read the file at
// `path` itself.
GivenImage givenImage(const std::string& path, std::optional<std::string> decoded);

// A path as the keys that type it: each UTF-8 character its code page 437
// byte, or byte 0 where it has none; at most 255 bytes.
ByteString typedForm(std::string_view path);

}  // namespace samdsk
