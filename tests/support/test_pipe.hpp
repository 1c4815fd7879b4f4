#pragma once
// A pipe for a test: both ends closed at the end unless closed before; an
// end is handed to a program only by dup2, never inherited.

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace samdsk::testing {

struct Pipe {
  Pipe() {
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeRead() {
    if (ends[0] >= 0) ::close(ends[0]);
    ends[0] = -1;
  }
  void closeWrite() {
    if (ends[1] >= 0) ::close(ends[1]);
    ends[1] = -1;
  }
  int ends[2];
};

}  // namespace samdsk::testing
