#pragma once
// Files written whole beside the name they take, and the temporaries that a
// killed writer left swept away.
//
// A file is written under a temporary name, `.samdsk-XXXXXXXX.tmp`, in the
// folder of its name, with an exclusive flock held on the temporary for its
// whole life; it is flushed, then renamed to its name (or removed, on any
// failure). The write is one EndingDeferral section: a signal at any step
// ends the run only once the folder holds the old file or the whole new
// one, and no temporary.
//
// A temporary is left only when the process is killed outright (SIGKILL, a
// crash, the power). The next writer in that folder removes every one older
// than a minute that it can lock without waiting: no process holds it.

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "host/signals.hpp"

namespace samdsk {

// The calls a write makes, each as the system call does (-1 with errno set
// on failure), one virtual function each so that a test can make any one
// of them fail, or a signal come at it. This class is the real one.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int openAt(int folder, const char* name, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* bytes, std::size_t count);
  virtual int fsync(int fd);
  virtual int fchmod(int fd, mode_t mode);
  virtual int flock(int fd, int operation);
  // renameat2(2), flags RENAME_NOREPLACE or 0.
  virtual int renameAt(int folder, const char* from, const char* to, unsigned flags);
  virtual int linkAt(int folder, const char* from, const char* to);
  virtual int unlinkAt(int folder, const char* name);
  virtual int close(int fd);
};

// The real calls.
FileCalls& systemFileCalls();

// The beginning and end of every temporary's name.
constexpr std::string_view kTemporaryPrefix = ".samdsk-";
constexpr std::string_view kTemporarySuffix = ".tmp";

struct FileWritten {
  bool existed = false;  // `name` was there and was left as it was (not `replace`)
  int error = 0;         // the errno of the failure; 0 when written
};

// Writes `bytes` as `name` in the open folder `folder`, whole or not at
// all. An existing `name` is replaced only with `replace`; a regular file
// replaced gives its permissions to the new one. Without `replace` the
// rename itself refuses a name made meanwhile.
FileWritten writeFileBeside(FileCalls& calls, signals::EndingDeferral& deferral, int folder,
                            const std::string& name, std::string_view bytes, bool replace);

// Removes the temporaries of the folder that are older than a minute at
// `now` and that no process holds; those it cannot lock at once stay.
void sweepTemporaries(int folder, std::time_t now);

}  // namespace samdsk
