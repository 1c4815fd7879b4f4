// The host for this process. Standard output a terminal that can be painted:
// the live terminal. A terminal that cannot (no cursor addressing: TERM
// unset, dumb or unknown): the transcript, written as the run goes, with keys
// read a line at a time as the terminal gives them. Standard output anything
// else: the transcript there; and when standard input is a terminal, the live
// display beside it on the controlling terminal, so the person still sees the
// questions. Raw keys when standard input is a terminal the live display is
// on, else the piped keyboard.

#include "host/host.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "host/signals.hpp"
#include "host/terminal/terminal_abilities.hpp"
#include "image/container_files.hpp"

namespace samdsk {
namespace {

// The transcript has no per-byte pause.
class NoPause : public Pacer {
 public:
  void pauseAfterByte() override {}
};

// The live display and the transcript of the same screen, side by side:
// each is told everything and decides for itself what to show when.
class BothDisplays : public Display {
 public:
  BothDisplays(std::unique_ptr<Display> live, std::unique_ptr<Display> transcript)
      : live_(std::move(live)), transcript_(std::move(transcript)) {}

  int width() const override { return live_->width(); }
  CursorState initialCursor() const override { return live_->initialCursor(); }
  void beforeScroll(Screen& screen, const CursorState& cursor, int borderColour) override {
    live_->beforeScroll(screen, cursor, borderColour);
    transcript_->beforeScroll(screen, cursor, borderColour);
  }
  void beforeWait(Screen& screen, const CursorState& cursor, int borderColour, Wait wait) override {
    live_->beforeWait(screen, cursor, borderColour, wait);
    transcript_->beforeWait(screen, cursor, borderColour, wait);
  }
  void answerTaken() override {
    live_->answerTaken();
    transcript_->answerTaken();
  }
  void finish(const Screen& screen, const CursorState& cursor, int borderColour) override {
    live_->finish(screen, cursor, borderColour);
    transcript_->finish(screen, cursor, borderColour);
  }

 private:
  std::unique_ptr<Display> live_;
  std::unique_ptr<Display> transcript_;
};

// A standard descriptor that was closed when the program started is held by
// /dev/null opened the wrong way round, so that nothing opened later (an
// image, the terminal) takes its number, and using it still fails as on a
// closed descriptor (EBADF).
void holdClosedStandardDescriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

bool canBePainted(int fd) {
  return readTerminalAbilities(fd).cursorAddressing;
}

// The controlling terminal, for the live display when standard output is
// taken by the transcript; -1 when there is none or it cannot be painted.
int openControllingTerminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!canBePainted(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void useLiveTerminal(Host& host, int inputFd, int outputFd) {
  LiveTerminal live = makeLiveTerminal(inputFd, outputFd);
  host.display = std::move(live.display);
  host.keyboard = live.keyboard ? std::move(live.keyboard) : makePipedKeyboard(inputFd);
  host.pacer = std::move(live.pacer);
}

}  // namespace

Host makeHost() {
  holdClosedStandardDescriptors();
  signals::installEndingSignals();
  Host host;
  // An image found by name may be in a container too.
  host.fileSystem = makeContainerReadingFileSystem(makePosixFileSystem());
  host.printer = makeLinuxPrinterPort();
  if (isTerminal(STDOUT_FILENO)) {
    if (canBePainted(STDOUT_FILENO)) {
      useLiveTerminal(host, STDIN_FILENO, STDOUT_FILENO);
      return host;
    }
    // The terminal's own echo completes each question's line, when the
    // keys come from a terminal.
    host.display = isTerminal(STDIN_FILENO)
                       ? makeTerminalTranscriptDisplay(STDOUT_FILENO, STDIN_FILENO)
                       : makeTranscriptDisplay(STDOUT_FILENO);
  } else if (int terminal = isTerminal(STDIN_FILENO) ? openControllingTerminal() : -1;
             terminal >= 0) {
    // The descriptor stays open for the run; the process's end closes it.
    useLiveTerminal(host, STDIN_FILENO, terminal);
    std::unique_ptr<Display> transcript =
        makeTranscriptDisplay(STDOUT_FILENO, host.display->width());
    host.display = std::make_unique<BothDisplays>(std::move(host.display), std::move(transcript));
    return host;
  } else {
    host.display = makeTranscriptDisplay(STDOUT_FILENO);
  }
  host.keyboard = makePipedKeyboard(STDIN_FILENO);
  host.pacer = std::make_unique<NoPause>();
  return host;
}

}  // namespace samdsk
