// The live session on a real pseudo-terminal, in this process.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "console/console.hpp"
#include "fakes.hpp"
#include "host/host.hpp"

namespace samdsk {
namespace {

// A keyboard that fails in a way nobody plans for.
class BrokenKeyboard : public Keyboard {
 public:
  std::optional<std::uint8_t> readKey() override { throw std::runtime_error("keyboard broke"); }
};

std::string drain(int fd) {
  std::string bytes;
  char buffer[65536];
  pollfd ready{fd, POLLIN, 0};
  while (::poll(&ready, 1, 0) > 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The console and its screen live inside the run; the session outlives them.
// Giving the terminal back then must not paint the screen that is gone
// (under AddressSanitizer, a read of it fails the test).
TEST(LiveSession, UnexpectedExceptionEscapingTheRunPaintsNoScreenThatIsGone) {
  EXPECT_EXIT(
      {
        int master = -1;
        int terminal = -1;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master, &terminal, nullptr, nullptr, &size) != 0) ::_exit(2);
        std::string sent;
        {
          LiveTerminal live = makeLiveTerminal(terminal, terminal);
          BrokenKeyboard keyboard;
          try {
            Console console(*live.display, keyboard);
            console.start();
            console.printText("a question");
            console.promptLine("?");
            ::_exit(3);
          } catch (const std::runtime_error&) {
          }
          sent = drain(master);
        }
        sent += drain(master);
        // Given back all the same: the cursor shown on a fresh line.
        const std::string end = "\x1b[0m\x1b[?25h";
        const std::size_t at = sent.rfind(end);
        if (at == std::string::npos) ::_exit(4);
        if (sent.compare(sent.size() - 2, 2, "\r\n") != 0) ::_exit(5);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace samdsk
