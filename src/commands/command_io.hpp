#pragma once
// What the command line needs of its host: a file's whole content, read once
// into memory, standard input read whole, a file written whole, standard
// output and standard error, a folder to write extracted files into, the
// local time, the environment and a random number. The Linux implementation is in
// host/posix_command_io.cpp; tests use a fake.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace samdsk::commands {

// A folder that files are written into, opened once: every file is created
// in it, under a name of one component, and in no other place.
class OutputFolder {
 public:
  virtual ~OutputFolder() = default;

  struct Written {
    bool existed = false;                // `name` was there and was left as it was
    std::optional<std::string> failure;  // the system's reason, when nothing was written
  };
  // Writes `bytes` as the file `name`, whole or not at all: under a
  // temporary name first, flushed to the disk, then renamed to `name`. An
  // existing `name` is replaced only when `replace` is set.
  virtual Written writeFile(const std::string& name, std::string_view bytes, bool replace) = 0;

  // Makes the folder's new names last (flushes the folder itself).
  virtual std::optional<std::string> finish() = 0;
};

// Why a writer gave up waiting for an image's lock.
constexpr std::string_view kImageInUse = "in use by another samdsk";

// An exclusive lock on an image being rewritten in place, held from its
// read to the rename of the new image over it; released when destroyed.
class ImageLock {
 public:
  virtual ~ImageLock() = default;
};

// A moment of the local clock, to the minute, as a directory record keeps
// it: the month 1-12, the day 1-31.
struct LocalTime {
  int year, month, day, hour, minute;
};

class CommandIo {
 public:
  virtual ~CommandIo() = default;

  struct FileContents {
    std::string bytes;
    std::optional<std::string> failure;  // the system's reason, when it could not be read
    bool tooLarge = false;               // refused for its length (failure says so too)
  };
  // The whole file, in one go; a file longer than `limit` is refused.
  virtual FileContents readWholeFile(const std::string& path, std::size_t limit) = 0;

  // Standard input, read to its end; more than `limit` bytes are refused.
  virtual FileContents readStandardInput(std::size_t limit) = 0;

  // As readWholeFile, but only a regular file is opened: anything else (a
  // FIFO, a device, a socket: found in a folder, or put there since) is
  // refused without being opened, so that reading it can never wait.
  virtual FileContents readRegularFile(const std::string& path, std::size_t limit) = 0;

  // The regular file `name` in the folder `folder`, read as readWholeFile
  // does. `name` must be one path component; a symbolic link, or anything
  // but a regular file, is refused without being followed or read, so that
  // what is read is a file that is in the folder itself.
  virtual FileContents readFileInFolder(const std::string& folder, const std::string& name,
                                        std::size_t limit) = 0;

  // True when something of that name exists (a file, a folder...).
  virtual bool exists(const std::string& path) = 0;

  // True when standard output is a terminal, where binary output (a file's
  // body, a PNG picture) is refused.
  virtual bool outputIsTerminal() = 0;

  struct OpenedFolder {
    std::unique_ptr<OutputFolder> folder;
    std::optional<std::string> failure;  // the system's reason, when it could not be opened
  };
  // The folder at `path`, created (with its missing parents) when missing.
  virtual OpenedFolder openOutputFolder(const std::string& path) = 0;

  // True when the path names a folder (a symbolic link to one included).
  virtual bool isFolder(const std::string& path) = 0;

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
  // True when, without `recursive`, a subfolder was passed over.
  virtual bool walkFolder(const std::string& path, bool recursive,
                          const std::function<void(FoundEntry&&)>& each) = 0;

  // Writes to standard output; the system's reason when that failed. A
  // reader that went away ends the process as SIGPIPE does, without coming
  // back.
  virtual std::optional<std::string> writeOutput(std::string_view bytes) = 0;
  // Writes to standard error; failures there are not reported anywhere.
  virtual void writeError(std::string_view bytes) = 0;

  // Writes `bytes` as the file at `path`, whole or not at all: first under a
  // temporary name in the same folder, then renamed into place. An existing
  // file (or anything else of that name) is left alone unless `replace`; a
  // file replaced leaves its permissions to the new one. An interruption
  // (SIGINT, SIGTERM, SIGHUP) while the file is written ends the run only
  // once the file is whole in place or its temporary gone.
  // The system's reason when it failed ("File exists" for one left alone);
  // nothing of the new file is left behind then.
  virtual std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes,
                                                    bool replace) = 0;

  // Writes `bytes` over the existing file at `path` as writeWholeFile does
  // with `replace`, but through a symbolic link: the file the link names is
  // replaced, in that file's folder, and the link stays.
  virtual std::optional<std::string> rewriteFileInPlace(const std::string& path,
                                                        std::string_view bytes) = 0;

  struct LockedImage {
    std::unique_ptr<ImageLock> lock;     // none for a file that is not a regular one
    std::optional<std::string> failure;  // the system's reason, or kImageInUse
    bool inUse = false;                  // another writer held it for all of `patience`
  };
  // Takes the exclusive lock of the file `path` names (through links),
  // waiting up to `patience` for another writer to let it go. Once locked,
  // the file must still be the one the path names: a writer that renamed a
  // new image over it meanwhile leaves this one locking a file no longer
  // there, so it locks again the one there now.
  virtual LockedImage lockImage(const std::string& path, std::chrono::milliseconds patience) = 0;

  // The local time now; none when the clock cannot be read.
  virtual std::optional<LocalTime> localTimeNow() = 0;

  // The value of the environment variable `name`; none when it is not set.
  virtual std::optional<std::string> environmentValue(const std::string& name) = 0;

  // What tells a file changed: its size, its modification time to the
  // nanosecond and its inode (through links); none when it cannot be found.
  struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t inode = 0;
  };
  virtual std::optional<FileStamp> fileStamp(const std::string& /*path*/) { return std::nullopt; }

  // The path made absolute from the current folder, its "." and ".."
  // resolved as written (links are not followed); none when the current
  // folder cannot be told.
  virtual std::optional<std::string> absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return std::nullopt;
  }

  // Removes the file at `path` (never a folder); the system's reason when it
  // could not be. A file already gone is no failure.
  virtual std::optional<std::string> removeFile(const std::string& /*path*/) {
    return std::string("cannot remove files here");
  }

  // True when standard error is a terminal, where a progress line is shown.
  virtual bool errorIsTerminal() { return false; }

  // A number no one can foresee, from the system's source of randomness
  // (a new MasterDOS disk's serial is one).
  virtual std::uint32_t randomNumber() = 0;
};

}  // namespace samdsk::commands
