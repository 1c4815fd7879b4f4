#include "host/signals.hpp"

#include <array>
#include <cstdlib>
#include <exception>

#include "host/terminal_restore.hpp"

namespace samdsk::signals {
namespace {

volatile std::sig_atomic_t termination = 0;
volatile std::sig_atomic_t resize = 0;
volatile std::sig_atomic_t suspend = 0;
volatile std::sig_atomic_t resume = 0;

sigset_t handled;

void record(int signal) {
  switch (signal) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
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

// A fatal signal: the terminal is put right, then the signal ends the
// process as it would have (its handler is reset by SA_RESETHAND).
void crash(int signal) {
  terminal_restore::run();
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
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(signal, &action, nullptr);
}

std::terminate_handler previousTerminate = nullptr;

void terminateAfterRestore() {
  terminal_restore::run();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

constexpr std::array kRecorded = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array kFatal = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void install() {
  sigemptyset(&handled);
  for (int signal : kRecorded) {
    sigaddset(&handled, signal);
    installRecorder(signal);
  }
  // A mask inherited from whoever started the program must not keep them out.
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
  for (int signal : kFatal) installCrashHandler(signal);
  previousTerminate = std::set_terminate(terminateAfterRestore);
}

const sigset_t& handledSignals() {
  return handled;
}

int terminationRequested() noexcept {
  return termination;
}

bool takeResize() noexcept {
  if (resize == 0) return false;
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
  struct sigaction stopByDefault {};
  stopByDefault.sa_handler = SIG_DFL;
  sigemptyset(&stopByDefault.sa_mask);
  sigaction(SIGTSTP, &stopByDefault, nullptr);
  sigset_t justStop;
  sigemptyset(&justStop);
  sigaddset(&justStop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &justStop, nullptr);
  std::raise(SIGTSTP);  // returns once continued
  installRecorder(SIGTSTP);
}

}  // namespace samdsk::signals
