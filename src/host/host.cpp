// The host for this process: the live terminal when standard output is one,
// else the transcript; raw keys when standard input is a terminal, else the
// piped keyboard.

#include "host/host.hpp"

#include <unistd.h>

namespace samdsk {
namespace {

// The transcript has no per-byte pause.
class NoPause : public Pacer {
 public:
  void pauseAfterByte() override {}
};

}  // namespace

Host makeHost() {
  Host host;
  host.fileSystem = makePosixFileSystem();
  host.printer = makeLinuxPrinterPort();
  if (isTerminal(STDOUT_FILENO)) {
    LiveTerminal live = makeLiveTerminal(STDIN_FILENO, STDOUT_FILENO, std::move(host.printer));
    host.display = std::move(live.display);
    host.keyboard = live.keyboard ? std::move(live.keyboard) : makePipedKeyboard(STDIN_FILENO);
    host.pacer = std::move(live.pacer);
    host.printer = std::move(live.printer);
    return host;
  }
  host.display = makeTranscriptDisplay(STDOUT_FILENO);
  host.keyboard = makePipedKeyboard(STDIN_FILENO);
  host.pacer = std::make_unique<NoPause>();
  return host;
}

}  // namespace samdsk
