#pragma once
// What the command line needs of its host: a file's whole content, read once
// into memory, and standard output and standard error. The Linux
// implementation is in host/command_io.cpp; tests use a fake.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace samdsk::commands {

class CommandIo {
 public:
  virtual ~CommandIo() = default;

  struct FileContents {
    std::string bytes;
    std::optional<std::string> failure;  // the system's reason, when it could not be read
  };
  // The whole file, in one go; a file longer than `limit` is refused.
  virtual FileContents readWholeFile(const std::string& path, std::size_t limit) = 0;

  // As readWholeFile, but only a regular file is opened: anything else (a
  // FIFO, a device, a socket: found in a folder, or put there since) is
  // refused without being opened, so that reading it can never wait.
  virtual FileContents readRegularFile(const std::string& path, std::size_t limit) {
    return readWholeFile(path, limit);
  }

  // True when something of that name exists (a file, a folder...).
  virtual bool exists(const std::string& path) = 0;

  // True when the path names a folder (a symbolic link to one included).
  virtual bool isFolder(const std::string&) { return false; }

  // What a folder walk finds: a file that may hold images, or an entry that
  // cannot be one (a FIFO, a device, a dangling link, a folder that cannot
  // be read), with the reason.
  struct FoundEntry {
    std::string path;
    std::optional<std::string> failure;
  };
  // Calls `each` for every entry of the folder that is not a folder itself,
  // and with `recursive` for those of its subfolders too, in sorted order:
  // each folder's names in byte order, a subfolder's entries where its name
  // falls. Symbolic links to files are followed; links to folders are not.
  virtual void walkFolder(const std::string&, bool /*recursive*/,
                          const std::function<void(FoundEntry&&)>& /*each*/) {}

  // Writes a new file whole or not at all: never over anything that exists
  // at `path` (then "File exists"), and never a part of it on any failure.
  // The system's reason when it was not written.
  virtual std::optional<std::string> writeNewFile(const std::string&, std::string_view) {
    return "cannot write files here";
  }

  // Writes to standard output; the system's reason when that failed. A
  // reader that went away ends the process as SIGPIPE does, without coming
  // back.
  virtual std::optional<std::string> writeOutput(std::string_view bytes) = 0;
  // Writes to standard error; failures there are not reported anywhere.
  virtual void writeError(std::string_view bytes) = 0;
};

}  // namespace samdsk::commands
