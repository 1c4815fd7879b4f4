#pragma once
// A display's output written by a thread of its own, so that the program's
// work (rendering, painting, formatting rows) goes on while a write waits for
// a slow reader, a terminal still parsing the last frame. The display fills
// a buffer and hands it over; the thread writes the buffers to the one
// descriptor, whole and in the order handed, while the display fills the
// next. At most two buffers wait to be written; a third handed waits for
// room. It pays where the descriptor holds little ahead of its reader, as a
// terminal does; a pipe that holds a megabyte lets the program run ahead by
// itself, and there the thread's switches would cost more than they save.
//
// What it guarantees:
// - The descriptor receives exactly the bytes handed, in order, and nothing
//   else writes to it while any of them is unwritten: the display writes
//   there itself only once drain() or finish() says the thread is done.
// - No thread runs before the first hand(), nor once finish() has returned,
//   but for one still inside a write to a reader that takes nothing, which
//   is left to the end of the process.
// - The thread blocks every signal, so each signal reaches the main thread
//   and wakes its waits as in a program of one thread; the waits here wake
//   for a signal that asks the run to end.
// - A write that fails stops the writing: what was handed after it is
//   dropped, and failure() tells the display at its next hand or wait.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace samdsk {

class OutputWriter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit OutputWriter(int fd);
  // As finish() with no patience left.
  ~OutputWriter();

  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Hands over the first `length` bytes of `buffer`, to be written after all
  // handed before, and leaves in `buffer` a spare one to fill next: an
  // earlier buffer (its old bytes still in it) or an empty string. Starts
  // the thread if it is not running; where none can be started, writes the
  // bytes itself at once. While two buffers wait to be written, waits for
  // one first; false, `buffer` left as it is, when a signal asks the run to
  // end before that. After a failure, or once the thread is abandoned, the
  // bytes are dropped.
  bool hand(std::string& buffer, std::size_t length);

  // Waits until everything handed is written (or dropped after a failure):
  // true then; false when a signal asks the run to end first, at once when
  // one already has.
  bool drain();

  enum class Finished {
    kWritten,  // everything handed is written (or a failure dropped it)
    kCut,      // the rest was dropped and the writing stopped at a piece's
               // end, perhaps inside a control sequence or a character
    kStuck,    // the thread is still inside a write that the reader does not
               // take: the descriptor is not to be written to again
  };
  // Ends the thread, whatever signals arrive meanwhile: waits until
  // everything handed is written or `deadline` passes, then drops what is
  // left and waits a little longer for the write in progress to end. A later
  // hand() starts a thread anew, unless this one is stuck.
  Finished finish(Clock::time_point deadline);

  // The errno of the write that failed, or 0.
  int failure() const;

  // True once finish() left the thread stuck: nothing may write to the
  // descriptor any more.
  bool abandoned() const { return abandoned_; }

 private:
  struct Shared;  // what the thread and the main thread share; see the .cpp

  void start();
  // Sleeps until the thread reports progress, a signal arrives or
  // `deadline` passes. False when `endRequestWakes` and a signal asks the
  // run to end.
  bool awaitProgress(Clock::time_point deadline, bool endRequestWakes);

  int fd_;
  std::shared_ptr<Shared> shared_;  // while a thread runs, or none could start
  std::thread thread_;
  int failure_ = 0;  // a failure of a thread that has been finished
  bool abandoned_ = false;
};

}  // namespace samdsk
