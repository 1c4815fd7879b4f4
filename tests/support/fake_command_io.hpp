#pragma once
// An in-memory stand-in for the command line's host: files to read and
// write whole, folders to walk, standard input, output and error as
// strings, folders to write into.
// Standard output can be told to fail after a number of writes and to be a
// terminal, a folder to run out of space, a file write to fail. The clock,
// the environment and the random number are fields; links, for readFileInFolder, are names.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_io.hpp"

namespace samdsk::testing {

class FakeCommandIo : public commands::CommandIo {
 public:
  std::map<std::string, std::string> files;
  std::string input, output, errors;
  int inputReads = 0;                       // times standard input was read
  std::optional<std::string> inputFailure;  // the reason every read of standard input fails with
  int writesBeforeFailure = -1;
  bool terminal = false;
  // Folders written into, by path: each file's name and bytes.
  std::map<std::string, std::map<std::string, std::string>> folders;
  std::optional<std::string> folderFailure;     // refuses to open any folder
  std::size_t spaceLeft = std::size_t(-1);      // bytes the folders can still take, together
  std::optional<std::string> fileWriteFailure;  // the reason every writeWholeFile fails with
  std::map<std::string, std::vector<FoundEntry>> walks;  // the folders to walk: what each holds
  std::optional<commands::LocalTime> now = commands::LocalTime{2024, 5, 17, 9, 41};
  std::map<std::string, std::string> environment;
  std::uint32_t random = 0xC0FFEE;  // what randomNumber gives
  std::set<std::string> links;      // paths that are symbolic links
  int wholeFileWrites = 0;          // writeWholeFile calls that wrote

  FileContents readWholeFile(const std::string& path, std::size_t limit) override {
    const auto found = files.find(path);
    if (found == files.end()) return {{}, "No such file or directory"};
    if (found->second.size() > limit) return {{}, "too large", true};
    return {found->second, std::nullopt};
  }
  FileContents readStandardInput(std::size_t limit) override {
    ++inputReads;
    if (inputFailure) return {{}, inputFailure};
    if (input.size() > limit) return {{}, "too large", true};
    return {input, std::nullopt};
  }
  FileContents readRegularFile(const std::string& path, std::size_t limit) override {
    return readWholeFile(path, limit);
  }
  FileContents readFileInFolder(const std::string& folder, const std::string& name,
                                std::size_t limit) override {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return {{}, "Invalid argument"};
    const std::string path = folder + "/" + name;
    if (links.count(path) != 0) return {{}, "a symbolic link, which is not followed"};
    if (walks.count(path) != 0) return {{}, "Is a directory"};
    return readWholeFile(path, limit);
  }
  bool exists(const std::string& path) override {
    return files.count(path) != 0 || walks.count(path) != 0;
  }
  bool isFolder(const std::string& path) override { return walks.count(path) != 0; }
  bool walkFolder(const std::string& path, bool recursive,
                  const std::function<void(FoundEntry&&)>& each) override {
    for (FoundEntry entry : walks[path]) each(std::move(entry));
    // A walk of a folder whose name begins "path/" is one of its subfolders.
    return !recursive && std::any_of(walks.begin(), walks.end(), [&](const auto& walk) {
      return walk.first.rfind(path + "/", 0) == 0;
    });
  }
  bool outputIsTerminal() override { return terminal; }
  OpenedFolder openOutputFolder(const std::string& path) override {
    if (folderFailure) return {nullptr, *folderFailure};
    return {std::make_unique<Folder>(*this, folders[path]), std::nullopt};
  }
  std::optional<std::string> writeOutput(std::string_view bytes) override {
    if (writesBeforeFailure == 0) return "No space left on device";
    if (writesBeforeFailure > 0) --writesBeforeFailure;
    output += bytes;
    return std::nullopt;
  }
  void writeError(std::string_view bytes) override { errors += bytes; }
  // A file written whole lands among `files`, where a later read finds it.
  std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes,
                                            bool replace) override {
    if (fileWriteFailure) return fileWriteFailure;
    if (!replace && files.count(path) != 0) return "File exists";
    files[path] = std::string(bytes);
    ++wholeFileWrites;
    return std::nullopt;
  }
  std::optional<std::string> rewriteFileInPlace(const std::string& path,
                                                std::string_view bytes) override {
    return writeWholeFile(path, bytes, true);
  }
  // Images another writer holds: a lock on them is refused as in use.
  std::set<std::string> imagesInUse;
  std::vector<std::pair<std::string, long long>> lockRequests;  // path, patience in ms
  int locksHeld = 0;                                            // locks not yet released
  LockedImage lockImage(const std::string& path, std::chrono::milliseconds patience) override {
    lockRequests.emplace_back(path, patience.count());
    if (imagesInUse.count(path) != 0) {
      return {nullptr, std::string(commands::kImageInUse), true};
    }
    return {std::make_unique<Lock>(locksHeld), std::nullopt};
  }
  std::optional<commands::LocalTime> localTimeNow() override { return now; }
  std::optional<std::string> environmentValue(const std::string& name) override {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  }
  std::uint32_t randomNumber() override { return random; }

 private:
  class Lock : public commands::ImageLock {
   public:
    explicit Lock(int& held) : held_(held) { ++held_; }
    ~Lock() override { --held_; }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    int& held_;
  };
  class Folder : public commands::OutputFolder {
   public:
    Folder(FakeCommandIo& io, std::map<std::string, std::string>& names) : io_(io), names_(names) {}
    Written writeFile(const std::string& name, std::string_view bytes, bool replace) override {
      if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {false, "Invalid argument"};
      if (!replace && names_.count(name) != 0) return {true, std::nullopt};
      if (bytes.size() > io_.spaceLeft) return {false, "No space left on device"};
      io_.spaceLeft -= bytes.size();
      names_[name] = std::string(bytes);
      return {false, std::nullopt};
    }
    std::optional<std::string> finish() override { return std::nullopt; }

   private:
    FakeCommandIo& io_;
    std::map<std::string, std::string>& names_;
  };
};

}  // namespace samdsk::testing
