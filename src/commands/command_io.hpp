#pragma once
// What the command line needs of its host: a file's whole content, read once
// into memory, a file written whole, and standard output and standard error. The Linux
// implementation is in host/command_io.cpp; tests use a fake.

#include <cstddef>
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

  // True when something of that name exists (a file, a folder...).
  virtual bool exists(const std::string& path) = 0;

  // Writes to standard output; the system's reason when that failed. A
  // reader that went away ends the process as SIGPIPE does, without coming
  // back.
  virtual std::optional<std::string> writeOutput(std::string_view bytes) = 0;
  // Writes to standard error; failures there are not reported anywhere.
  virtual void writeError(std::string_view bytes) = 0;

  // True when standard output is a terminal, where binary output such as a
  // PNG picture is refused.
  virtual bool standardOutputIsTerminal() = 0;

  // Writes `bytes` as the file at `path`, whole or not at all: first under a
  // temporary name in the same folder, then renamed into place. An existing
  // file (or anything else of that name) is left alone unless `replace`.
  // The system's reason when it failed ("File exists" for one left alone);
  // nothing of the new file is left behind then.
  virtual std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes,
                                                    bool replace) = 0;
};

}  // namespace samdsk::commands
