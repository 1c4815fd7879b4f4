#pragma once
// How a run ends early, from wherever the program is waiting. A signal that
// ends the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT), a reader of the transcript
// that went away (SIGPIPE's case) and a transcript that cannot be written are
// acted on at the program's safe points: the wait for a key, the pause, the
// printer's and the spooler's waits, a write. There everything that shows the
// run (the live terminal, the transcript) is finished as at a normal end and
// RunEnded is thrown. Its unwinding closes the image and withdraws a spooler
// job not yet handed over; main() then gives it to conclude(), which ends
// the process as the cause asks.

#include <string>

#include "common/exit_status.hpp"

namespace samdsk {

class RunEnded {
 public:
  // Ended by `signal`: the process is to die by it.
  static RunEnded bySignal(int signal) {
    return RunEnded(signal, exit_status::bySignal(signal), {});
  }
  // Ended by a failure: `message` (a whole line) goes to standard error,
  // `status` is the exit status.
  static RunEnded byFailure(int status, std::string message) {
    return RunEnded(0, status, std::move(message));
  }

  int signal() const { return signal_; }
  int status() const { return status_; }
  const std::string& message() const { return message_; }

 private:
  RunEnded(int signal, int status, std::string message)
      : signal_(signal), status_(status), message_(std::move(message)) {}
  int signal_;
  int status_;
  std::string message_;
};

namespace run_end {

// Something that shows the run and must be finished when the run ends early:
// it writes what it still owes and gives its device back. It must not throw.
class Finisher {
 public:
  virtual void finishEarly() noexcept = 0;

 protected:
  ~Finisher() = default;
};

// A finisher is enlisted while it has something to finish, and dismissed
// once it has finished (or is destroyed).
void enlist(Finisher& finisher);
void dismiss(Finisher& finisher);

// When a signal has asked the run to end, ends it: every finisher runs,
// newest first, then RunEnded is thrown. Otherwise, and while the finishers
// run, does nothing.
void actOnSignals();

// Ends the run by `signal` (a reader that went away: SIGPIPE).
[[noreturn]] void endBySignal(int signal);

// Ends the run because the transcript cannot be written: `errorNumber` is
// the write's errno.
[[noreturn]] void endByUnwritableTranscript(int errorNumber);

// For main(): writes the message, then ends the process by the signal with
// its default action; returns the exit status when there is no signal (or
// the process outlived it).
int conclude(const RunEnded& ended) noexcept;

}  // namespace run_end
}  // namespace samdsk
