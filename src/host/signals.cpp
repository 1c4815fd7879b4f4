#include "host/signals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <exception>

#include "common/exit_status.hpp"

namespace samdsk::signals {
namespace {

volatile std::sig_atomic_t termination = 0;
volatile std::sig_atomic_t resize = 0;
volatile std::sig_atomic_t suspend = 0;
volatile std::sig_atomic_t resume = 0;

sigset_t handled;
bool handledReady = false;
bool endingInstalled = false;
bool terminalInstalled = false;
bool brokenPipeByDefault = true;
void (*restoreTerminal)() noexcept = nullptr;  // set once, before any crash handler

void record(int signal) {
  switch (signal) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
      // The first ending signal wins and is never cleared: SIGINT followed by SIGTERM still
      // reports SIGINT.
      if (termination == 0) termination = signal;
      break;
    case SIGWINCH:
      resize = 1;
      break;
    case SIGTSTP:
      suspend = 1;
      break;
    case SIGCONT:
      resume = 1;
      break;
    default:
      break;
  }
}

void installRecorder(int signal) {
  struct sigaction action {};
  action.sa_handler = record;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: waits and writes wake with EINTR
  sigaction(signal, &action, nullptr);
}

void prepareHandledSet() {
  // Empties the set only once, since a later installer or handledSignals() would otherwise wipe
  // out the signals already added.
  if (handledReady) return;
  sigemptyset(&handled);
  handledReady = true;
}

void unblock(int signal) {
  sigset_t justThis;
  sigemptyset(&justThis);
  sigaddset(&justThis, signal);
  sigprocmask(SIG_UNBLOCK, &justThis, nullptr);
}

void handle(int signal) {
  sigaddset(&handled, signal);
  installRecorder(signal);
  // A mask inherited from whoever started the program must not keep it out.
  unblock(signal);
}

// A fatal signal: the terminal is put right, then the signal ends the
// process as it would have (its handler is reset by SA_RESETHAND).
void crash(int signal) {
  restoreTerminal();
  std::raise(signal);
}

void installCrashHandler(int signal) {
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  // A sanitizer or debugger that handles the signal keeps it.
  if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) return;
  struct sigaction action {};
  action.sa_handler = crash;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER leaves the signal unblocked inside crash(), so its raise takes effect there and not
  // after the handler returns.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(signal, &action, nullptr);
}

std::terminate_handler previousTerminate = nullptr;

void terminateAfterRestore() {
  restoreTerminal();
  if (previousTerminate != nullptr) previousTerminate();
  // SIGABRT has a crash handler too, where none was there before, so an abort on this path can
  // call restoreTerminal a second time.
  std::abort();
}

constexpr std::array kEnding = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array kTerminal = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array kFatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void installEndingSignals() {
  if (endingInstalled) return;
  endingInstalled = true;
  prepareHandledSet();
  for (int signal : kEnding) {
    // Started under nohup: hanging up is not to end the run.
    if (signal == SIGHUP && ignoredAtStart(signal)) continue;
    handle(signal);
  }
  // Has to be read before SIGPIPE is set to ignored below, or the answer would always be false.
  brokenPipeByDefault = !ignoredAtStart(SIGPIPE);
  ::signal(SIGPIPE, SIG_IGN);
}

void installTerminalSignals(void (*restore)() noexcept) {
  if (terminalInstalled) return;
  terminalInstalled = true;
  restoreTerminal = restore;
  prepareHandledSet();
  for (int signal : kTerminal) handle(signal);
  for (int signal : kFatal) installCrashHandler(signal);
  previousTerminate = std::set_terminate(terminateAfterRestore);
}

const sigset_t& handledSignals() {
  prepareHandledSet();
  return handled;
}

int terminationRequested() noexcept {
  return termination;
}

bool brokenPipeEndsTheRun() noexcept {
  return brokenPipeByDefault;
}

bool takeResize() noexcept {
  if (resize == 0) return false;
  // Cleared before the caller acts, so a resize arriving during that work is recorded anew.
  // Several arrivals before one take count as one.
  resize = 0;
  return true;
}

bool takeSuspend() noexcept {
  if (suspend == 0) return false;
  suspend = 0;
  return true;
}

bool takeResume() noexcept {
  if (resume == 0) return false;
  resume = 0;
  return true;
}

bool anyPending() noexcept {
  return termination != 0 || resize != 0 || suspend != 0 || resume != 0;
}

void stopProcess() {
  raiseWithDefaultAction(SIGTSTP);  // returns once continued
  // The raise left the default action in place; without the recorder, the next SIGTSTP would stop
  // the process at once, unrecorded.
  installRecorder(SIGTSTP);
}

void raiseWithDefaultAction(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // A blocked signal would stay pending, and the raise would return without effect.
  unblock(signal);
  std::raise(signal);
}

bool ignoredAtStart(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  // With SA_SIGINFO set, the handler is held in sa_sigaction, so sa_handler says nothing.
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void EndingDeferral::enter() {
  const unsigned before = state_.fetch_add(kWrite);
  if ((before & kSignal) != 0) end_(static_cast<int>(before & kSignal));
}

void EndingDeferral::leave() {
  const unsigned before = state_.fetch_sub(kWrite);
  if (before / kWrite == 1 && (before & kSignal) != 0) end_(static_cast<int>(before & kSignal));
}

void EndingDeferral::arrived(int signal) {
  // The first signal asked is the one that ends the run.
  unsigned before = state_.load();
  unsigned after = 0;
  do {
    after = (before & kSignal) != 0 ? before : before | (static_cast<unsigned>(signal) & kSignal);
  } while (!state_.compare_exchange_weak(before, after));
  if (before / kWrite == 0) end_(static_cast<int>(after & kSignal));
}

EndingDeferral& writesDeferral() {
  static EndingDeferral deferral([](int signal) {
    raiseWithDefaultAction(signal);
    ::_exit(exit_status::bySignal(signal));
  });
  return deferral;
}

void deferEndingSignalsWhileWriting() {
  static bool started = false;
  if (started) return;
  started = true;
  // Made before any handler may ask for it: a handler must not be the first.
  (void)writesDeferral();
  struct sigaction deferred {};
  deferred.sa_handler = [](int signal) { writesDeferral().arrived(signal); };
  deferred.sa_flags = SA_RESTART;
  sigemptyset(&deferred.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&deferred.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // Ignored by whoever started us (nohup, a background job): it stays so.
    if (!ignoredAtStart(signal)) sigaction(signal, &deferred, nullptr);
  }
}

}  // namespace samdsk::signals
