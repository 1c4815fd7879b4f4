#pragma once
// The signals the program answers. Handlers only record what arrived; the
// program acts on it at its next safe point (a refresh, the wait for a key,
// the per-byte pause, a printer or spooler wait, a write), never inside a
// handler. Fatal signals and an escaping exception run the emergency
// terminal restore and then end the process as they would have.

#include <atomic>
#include <csignal>
#include <functional>

namespace samdsk::signals {

// Installs the handlers of the signals that end the run: SIGINT, SIGTERM,
// SIGHUP and SIGQUIT; a SIGHUP ignored when the program started (nohup)
// stays ignored. SIGPIPE
// is ignored, so that a reader that went away is a failed write the program
// answers itself. None restarts an interrupted call, so a wait or a write
// wakes with EINTR. Every run installs these; calling it again changes
// nothing.
void installEndingSignals();

// Installs what a live terminal needs on top: SIGWINCH is a resize, SIGTSTP
// a suspend, SIGCONT a resume; and the crash path (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT where no one else handles them, and std::terminate), which
// calls `restore` to give the terminal back first; `restore` must be
// async-signal-safe.
void installTerminalSignals(void (*restore)() noexcept);

// The signals installed, for waits that unblock them atomically (ppoll).
const sigset_t& handledSignals();

// The signal that asked the run to end (SIGINT, SIGTERM, SIGHUP or SIGQUIT),
// or 0.
int terminationRequested() noexcept;

// True when SIGPIPE had its default action when the program started: a
// reader that went away then ends the run by SIGPIPE, as it would any
// program. A caller that ignores SIGPIPE gets a failed write instead.
bool brokenPipeEndsTheRun() noexcept;

// Each returns true once per arrival and resets it.
bool takeResize() noexcept;
bool takeSuspend() noexcept;
bool takeResume() noexcept;

// True when any recorded signal waits to be acted on.
bool anyPending() noexcept;

// Suspends the process as SIGTSTP does by default; returns once it is
// continued. The terminal must already be given back.
void stopProcess();

// Ends the process by `signal` with its default action, so that whoever
// started it sees a death by that signal. Returns only when the signal does
// not end a process by default.
void raiseWithDefaultAction(int signal);

// True when `signal` is ignored (SIG_IGN) as the process stands now; before
// any of the installs above, what the caller started it with.
bool ignoredAtStart(int signal);

// Holds back the end of the run that an ending signal asks for while a file
// is being written, so that a signal at any step of a write leaves the old
// file or the whole new one, and no temporary: the run ends at once when no
// write is in progress, else as the last one in progress is left. One
// atomic word holds both the writes in progress and the signal that came,
// so that a signal handler on any thread may call arrived().
class EndingDeferral {
 public:
  // `end` ends the run by the signal given; it need not return.
  explicit EndingDeferral(std::function<void(int signal)> end) : end_(std::move(end)) {}

  // A write begins. A signal that came before ends the run here, before the
  // write has touched anything.
  void enter();
  // A write is over: its temporary renamed into place or removed.
  void leave();
  // An ending signal came, on whatever thread.
  void arrived(int signal);

 private:
  static constexpr unsigned kSignal = 0xFF;  // the low byte: the signal that came, or 0
  static constexpr unsigned kWrite = 0x100;  // one write in progress, above it
  std::atomic<unsigned> state_{0};
  std::function<void(int)> end_;
};

// The process's deferral: it ends the run by the signal's default action.
EndingDeferral& writesDeferral();

// A write in progress for as long as it lives.
class WriteInProgress {
 public:
  explicit WriteInProgress(EndingDeferral& deferral) : deferral_(deferral) { deferral_.enter(); }
  ~WriteInProgress() { deferral_.leave(); }
  WriteInProgress(const WriteInProgress&) = delete;
  WriteInProgress& operator=(const WriteInProgress&) = delete;

 private:
  EndingDeferral& deferral_;
};

// For the command line: SIGINT, SIGTERM and SIGHUP (those not ignored when
// the program started) are handed to writesDeferral() by a handler, on
// whatever thread they come to, so that one that is not writing does not end
// the run under a write. No thread of its own: a short run does not pay for
// starting and ending one.
void deferEndingSignalsWhileWriting();

}  // namespace samdsk::signals
