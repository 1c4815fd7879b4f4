#pragma once
// Images in containers, for the dialogue's reader. The reader reads a raw
// image a sector at a time; a container (gzip, zip, SAD, EDSK, DSK) must be
// decoded whole first, so these file systems do that when a file is opened
// and hand the reader the decoded bytes as if they were the file. Only a file
// that begins with a container's signature is read ahead for this: a raw
// image, and a file whose decoding fails, is the file itself, read from its
// start, so that it behaves exactly as it always did.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image/file_system.hpp"

namespace samdsk {

// `inner`'s files, except that one whose content is a container holding one
// SAM disk is served from memory as the 819,200 raw bytes of that disk in
// MGT order. A raw image, and a file that only begins like a container but
// does not decode as one, is `inner`'s file itself, read exactly as it would
// be without this.
std::unique_ptr<FileSystem> makeContainerReadingFileSystem(std::unique_ptr<FileSystem> inner);

// A file system in which every name is the one file holding `bytes`.
std::unique_ptr<FileSystem> makeMemoryFileSystem(std::string bytes);

// The file system through which the dialogue reads the image named on the
// command line, chosen by the whole of the file's bytes (`contents`): for a
// raw MGT image `fileItself`, which serves the file, so that it is read
// exactly as an image found by name; for any other form the raw image it
// holds, decoded in memory. None, with the decoder's reason, when the bytes
// hold no one SAM disk.
struct ImageFileSystem {
  std::unique_ptr<FileSystem> fileSystem;  // set when the image can be read
  std::optional<std::string> failure;      // why not
};
ImageFileSystem fileSystemOfImage(std::string_view contents,
                                  std::unique_ptr<FileSystem> fileItself);

}  // namespace samdsk
