#pragma once
// The command line's host in memory: files as strings, standard output and
// error as strings. Standard output can be told to fail after a number of
// writes, and to be a terminal.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_io.hpp"

namespace samdsk::commands {

class FakeCommandIo : public CommandIo {
 public:
  std::map<std::string, std::string> files;
  std::string output, errors;
  int writesBeforeFailure = -1;
  bool outputIsTerminal = false;
  std::optional<std::string> fileWriteFailure;  // the reason every file write fails with

  FileContents readWholeFile(const std::string& path, std::size_t) override {
    const auto found = files.find(path);
    if (found == files.end()) return {{}, "No such file or directory"};
    return {found->second, std::nullopt};
  }
  bool exists(const std::string& path) override { return files.count(path) != 0; }
  std::optional<std::string> writeOutput(std::string_view bytes) override {
    if (writesBeforeFailure == 0) return "No space left on device";
    if (writesBeforeFailure > 0) --writesBeforeFailure;
    output += bytes;
    return std::nullopt;
  }
  void writeError(std::string_view bytes) override { errors += bytes; }
  bool standardOutputIsTerminal() override { return outputIsTerminal; }
  std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes,
                                            bool replace) override {
    if (fileWriteFailure) return fileWriteFailure;
    if (!replace && files.count(path) != 0) return "File exists";
    files[path] = std::string(bytes);
    return std::nullopt;
  }
};

}  // namespace samdsk::commands
