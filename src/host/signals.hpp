#pragma once
// The signals a live terminal session answers. Handlers only record what
// arrived; the session acts on it at its next safe point (a refresh, the wait
// for a key, the per-byte pause), never inside a handler. Fatal signals and
// an escaping exception run the emergency terminal restore and then end the
// process as they would have.

#include <csignal>

namespace samdsk::signals {

// Installs the handlers: SIGINT, SIGTERM, SIGHUP end the run; SIGWINCH is a
// resize; SIGTSTP a suspend; SIGCONT a resume. None restarts an interrupted
// call, so a wait or a write wakes with EINTR. Also installs the crash path
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT where no one else handles them,
// and std::terminate).
void install();

// The set of signals above, for waits that unblock them atomically (ppoll).
const sigset_t& handledSignals();

// The signal that asked the run to end (SIGINT, SIGTERM or SIGHUP), or 0.
int terminationRequested() noexcept;

// Each returns true once per arrival and resets it.
bool takeResize() noexcept;
bool takeSuspend() noexcept;
bool takeResume() noexcept;

// True when any recorded signal waits to be acted on.
bool anyPending() noexcept;

// Suspends the process as SIGTSTP does by default; returns once it is
// continued. The terminal must already be given back.
void stopProcess();

}  // namespace samdsk::signals
