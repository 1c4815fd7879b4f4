#pragma once
// The signals the program answers. Handlers only record what arrived; the
// program acts on it at its next safe point (a refresh, the wait for a key,
// the per-byte pause, a printer or spooler wait, a write), never inside a
// handler. Fatal signals and an escaping exception run the emergency
// terminal restore and then end the process as they would have.

#include <csignal>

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

}  // namespace samdsk::signals
