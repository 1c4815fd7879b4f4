// The live terminal: the display that shows the console's screen on a
// terminal, the raw keyboard that reads its keys, and the 2 ms pause, sharing
// one session. The session owns the terminal for the run: it hands it back
// at the end and when the run ends early (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// a failed transcript beside it), on SIGTSTP (and takes it again with a
// repaint on SIGCONT), on a resize repaints, and, through the restore list,
// on a crash. Handing it back leaves the cursor at column 1 of a fresh line
// below the text and discards the keys typed while nothing asked for them.
//
// During an unpaced print the frames go to the terminal through a writer
// thread, so that painting the next frame goes on while the terminal takes
// the last; before every wait, repaint and hand-back the session waits until
// the writer has written everything, and then writes itself.

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "host/host.hpp"
#include "host/output_writer.hpp"
#include "host/run_end.hpp"
#include "host/signals.hpp"
#include "host/terminal/key_decoder.hpp"
#include "host/terminal/terminal_abilities.hpp"
#include "host/terminal/terminal_painter.hpp"
#include "host/terminal/terminal_restore.hpp"

namespace samdsk {
namespace {

// Cancels a control sequence or a UTF-8 character cut off by an abandoned
// write, so that what follows is read afresh.
constexpr char kCancel = 0x18;
constexpr auto kPauseAfterByte = std::chrono::milliseconds(2);

// Changes made faster than a person can follow are written together. The
// console tells the display of every scroll before it is made and of every
// wait before it begins. Before a scroll what has changed is painted into the
// frame, so that every row leaves the terminal's screen (and enters its
// scrollback) as it was; the frame is handed to the writer only once this
// long has passed since the last write, or it has grown large. Before a wait
// (a key, a pause, a printer byte) it is painted and written at once, as it
// is at the end and on a signal, so the screen is never behind while the
// program waits. An unpaced print of a long file scrolls tens of thousands of
// times; writing each scroll would make the terminal, not the program, the
// bottleneck many times over.
constexpr auto kFrameInterval = std::chrono::milliseconds(4);
constexpr std::size_t kLargestFrame = 1 << 16;

// How long the end of a run that a signal ends waits for a terminal that is
// not taking what the writer holds; then the rest is dropped, so that the
// terminal is given back and the run ends within a tenth of a second.
constexpr auto kFinishingPatience = std::chrono::milliseconds(20);

// A clock that costs next to nothing to read; its steps of a few
// milliseconds at most are fine enough for the frame interval.
std::chrono::nanoseconds coarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TerminalSize querySize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return TerminalSize{80, 24};  // a terminal that does not say is taken as the classic one
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

bool lineFeedReturns(int fd) {
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return false;
  return (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
}

// The last row of `screen` that holds a character other than a blank.
int lastRowWithText(const Screen& screen) {
  for (int row = kScreenRows; row >= 1; --row) {
    const auto characters = screen.glyphs(row);
    if (!std::all_of(characters.begin(), characters.end(),
                     [](std::uint8_t c) { return isBlank(c); }))
      return row;
  }
  return 0;
}

class TerminalSession : public run_end::Finisher {
 public:
  TerminalSession(int inputFd, int outputFd, bool rawKeys)
      : inputFd_(inputFd),
        outputFd_(outputFd),
        writer_(outputFd),
        painter_(TerminalPainter::widthFor(querySize(outputFd).columns), querySize(outputFd),
                 lineFeedReturns(outputFd), readTerminalAbilities(outputFd).backColourErase) {
    signals::installEndingSignals();
    signals::installTerminalSignals(terminal_restore::run);
    // The undo steps go in the order that gives the terminal back cleanly:
    // the newest runs first, so the scroll region is reset before the cursor
    // is placed (resetting it homes the cursor).
    terminal_restore::pushBytes(outputFd_, TerminalPainter::kResetAndShowCursor);
    terminal_restore::pushCursorPlacement(outputFd_);
    terminal_restore::pushBytes(outputFd_, TerminalPainter::kResetScrollRegion);
    if (rawKeys) enterRawMode();
    run_end::enlist(*this);
  }

  // Reached without finish() only when something unexpected escaped the
  // run: the console and its screen are gone by now, so nothing of the
  // screen is painted; the terminal is given back as it stands.
  ~TerminalSession() {
    run_end::dismiss(*this);
    if (!finished_) giveBack(Ending::kForGood, nullptr);
    terminal_restore::clear();
  }

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int width() const { return painter_.width(); }
  bool rawKeys() const { return rawModes_.has_value(); }
  int inputFd() const { return inputFd_; }

  void beforeScroll(Screen& screen, const CursorState& cursor, int border) {
    look(screen, cursor, border);
    handleSignals();
    paintChanges();
    painter_.noteScroll();
    if (frame_.size() >= kLargestFrame || coarseNow() - lastWrite_ >= kFrameInterval) {
      handFrame();
      if (signals::terminationRequested() != 0) handleSignals();
    }
  }

  void beforeWait(Screen& screen, const CursorState& cursor, int border) {
    look(screen, cursor, border);
    handleSignals();
    showNow();
    if (signals::terminationRequested() != 0) handleSignals();
  }

  // Paints and writes whatever has changed since the last paint.
  void showNow() {
    paintChanges();
    writeFrame();
  }

  // Paints whatever has changed since the last paint into the frame.
  void paintChanges() {
    if (lastScreen_ == nullptr) return;
    paint(*lastScreen_);
    lastScreen_->clearChanges();
  }

  void finish(const Screen& screen, const CursorState& cursor, int border) {
    lastCursor_ = cursor;
    lastBorder_ = border;
    giveBack(Ending::kForGood, &screen);
    // A signal that came since the last look still ends the run by it.
    run_end::actOnSignals();
  }

  // The run ends early, from one of its waits: the screen as the console
  // holds it now, then the terminal given back.
  void finishEarly() noexcept override {
    if (!finished_) giveBack(Ending::kForGood, lastScreen_);
  }

  // Acts on the signals recorded since the last look. A request to end the
  // run does not return: RunEnded is thrown once the terminal is given back.
  void handleSignals() {
    if (!signals::anyPending()) return;
    run_end::actOnSignals();
    bool repaint = false;
    if (signals::takeSuspend()) {
      giveBack(Ending::kForAWhile, lastScreen_);
      signals::stopProcess();
      takeBack();
      repaint = true;
    }
    if (signals::takeResume()) {
      // Continued after a stop we did not see coming (SIGSTOP): the shell
      // may have reset the terminal's modes meanwhile.
      takeBack();
      repaint = true;
    }
    if (signals::takeResize()) {
      painter_.resize(querySize(outputFd_));
      repaint = true;
    }
    if (repaint) showNow();
  }

  // Waits for input on the keyboard, for at most `timeout` (none: without a
  // limit), acting on signals meanwhile. True when input is ready.
  bool waitForInput(std::optional<std::chrono::milliseconds> timeout) {
    pollfd input{inputFd_, POLLIN, 0};
    timespec limit{};
    if (timeout) limit = toTimespec(*timeout);
    return waitWithSignalsOpen(&input, 1, timeout ? &limit : nullptr) > 0;
  }

  void pause(std::chrono::milliseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    for (;;) {
      const auto left = end - std::chrono::steady_clock::now();
      if (left <= std::chrono::nanoseconds::zero()) return;
      timespec limit = toTimespec(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
      waitWithSignalsOpen(nullptr, 0, &limit);
    }
  }

 private:
  // The console's screen, cursor and border as it last told them.
  void look(Screen& screen, const CursorState& cursor, int border) {
    lastScreen_ = &screen;
    lastCursor_ = cursor;
    lastBorder_ = border;
  }

  template <typename Duration>
  static timespec toTimespec(Duration duration) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                    static_cast<long>(nanoseconds % 1'000'000'000)};
  }

  // ppoll with the session's signals blocked except inside the wait itself,
  // so a signal that arrives just before the wait still wakes it.
  int waitWithSignalsOpen(pollfd* fds, nfds_t count, const timespec* limit) {
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &signals::handledSignals(), &previous);
    handleSignalsBlocked(previous);
    const int result = ::ppoll(fds, count, limit, &previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    handleSignals();
    return result;
  }

  void handleSignalsBlocked(const sigset_t& previous) {
    if (!signals::anyPending()) return;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    handleSignals();
    sigprocmask(SIG_BLOCK, &signals::handledSignals(), nullptr);
  }

  // Raw keys: each key arrives as typed, at once, and is not echoed.
  void enterRawMode() {
    termios modes{};
    if (::tcgetattr(inputFd_, &modes) != 0) return;
    originalModes_ = modes;
    terminal_restore::pushModes(inputFd_, originalModes_);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the console echoes what it takes
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // keys one by one, no line editing
    modes.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl+V and Ctrl+O are keys too
    // ISIG stays on: Ctrl+C ends the run, Ctrl+Z suspends it.
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter stays 13
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);   // Ctrl+S and Ctrl+Q are keys, not flow control
    modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // UTF-8 needs all eight bits
    modes.c_cc[VMIN] = 1;                             // a read returns once a byte is there
    modes.c_cc[VTIME] = 0;
    // Output processing stays as it was: the painter's LF works either way.
    rawModes_ = modes;
    ::tcsetattr(inputFd_, TCSADRAIN, &modes);
  }

  enum class Ending {
    kForGood,   // the run is over: the keys nobody asked for are dropped
    kForAWhile  // a suspend: the terminal is taken back on resume
  };

  // The screen as it stands, the terminal's modes as they were, the cursor
  // shown at column 1 of a fresh line below the text, so that whatever the
  // shell writes next never lands inside it.
  // `screen`: the console's screen, or none when it is gone.
  void giveBack(Ending ending, const Screen* screen) {
    const bool terminalTakesOutput = settleTheWriter();
    // The cursor's row counts as used once the cursor has moved along it;
    // without the screen, it is all there is to go by.
    int lastRow = lastCursor_.column > 1 || screen == nullptr ? lastCursor_.row : 0;
    if (screen != nullptr) {
      painter_.paint(*screen, lastCursor_, lastBorder_, frame_);
      lastRow = std::max(lastRow, lastRowWithText(*screen));
    }
    painter_.finish(lastCursor_, frame_);
    appendFreshLineBelow(lastRow);
    if (terminalTakesOutput) {
      writeFrame();
    } else {
      frame_.clear();
    }
    if (ending == Ending::kForGood) {
      writer_.finish(OutputWriter::Clock::now());
      finished_ = true;
      run_end::dismiss(*this);
      // What was typed during a print never reaches the shell.
      if (rawModes_)
        setModesAfterOutput(originalModes_, true);
      else if (::isatty(inputFd_) == 1)
        ::tcflush(inputFd_, TCIFLUSH);
      terminal_restore::clear();
    } else if (rawModes_) {
      setModesAfterOutput(originalModes_, false);
    }
  }

  // Sets the keyboard's modes once what was written has gone out, and with
  // `dropTypedKeys` drops the keys typed meanwhile. A terminal that left the
  // writer stuck in a write would hold that up for ever: there the modes
  // are set at once.
  void setModesAfterOutput(const termios& modes, bool dropTypedKeys) {
    if (writer_.abandoned()) {
      ::tcsetattr(inputFd_, TCSANOW, &modes);
      if (dropTypedKeys) ::tcflush(inputFd_, TCIFLUSH);
    } else {
      ::tcsetattr(inputFd_, dropTypedKeys ? TCSAFLUSH : TCSADRAIN, &modes);
    }
  }

  void appendFreshLineBelow(int modelRow) {
    const int terminalRow = std::clamp(
        painter_.terminalPosition(CursorState{modelRow, 1, false}).row, 1, painter_.size().rows);
    std::array<char, 16> move{};
    frame_.append(move.data(), TerminalPainter::formatCursorMove(
                                   TerminalPainter::Position{terminalRow, 1}, move));
    frame_ += "\r\n";
  }

  void takeBack() {
    if (rawModes_) setModesAfterOutput(*rawModes_, false);
    painter_.forgetShown();
  }

  void paint(const Screen& screen) {
    painter_.paint(screen, lastCursor_, lastBorder_, frame_);
    const TerminalPainter::Position cursor = painter_.terminalPosition(lastCursor_);
    terminal_restore::recordCursor(cursor.row);
  }

  // The frame goes to the writer, and painting goes on while the terminal
  // takes it. When the writer waits for room and a signal asks the run to
  // end, the frame stays for the end.
  void handFrame() {
    if (!writer_.hand(frame_, frame_.size())) return;
    frame_.clear();
    lastWrite_ = coarseNow();
  }

  // Before a wait or a repaint: everything the writer holds is written
  // first, then the frame. A signal that asks the run to end while the
  // writer is still writing leaves the frame for the end.
  void writeFrame() {
    if (!writer_.drain()) return;
    write(frame_);
    frame_.clear();
    lastWrite_ = coarseNow();
  }

  // Before the terminal is given back, everything the writer holds goes
  // out. When a signal asks the run to end and the terminal does not take
  // that within the patience, the rest is dropped: a cancel byte ends what
  // was cut, and the screen is painted afresh, since what the terminal shows
  // is no longer known. False when the terminal takes nothing at all:
  // nothing more is written to it.
  bool settleTheWriter() {
    if (writer_.drain()) return true;
    switch (writer_.finish(OutputWriter::Clock::now() + kFinishingPatience)) {
      case OutputWriter::Finished::kWritten:
        return true;
      case OutputWriter::Finished::kCut:
        write(std::string_view(&kCancel, 1));
        frame_.clear();  // painted over what was dropped
        painter_.forgetShown();
        return true;
      case OutputWriter::Finished::kStuck:
        return false;
    }
    return false;
  }

  // One frame, one write (more only when the terminal takes it in parts),
  // made by this thread only while the writer holds nothing.
  void write(std::string_view frame) {
    if (writer_.abandoned()) return;  // a write to it would never return
    while (!frame.empty()) {
      const ssize_t written = ::write(outputFd_, frame.data(), frame.size());
      if (written > 0) {
        frame.remove_prefix(static_cast<std::size_t>(written));
      } else if (written < 0 && errno == EINTR) {
        if (signals::terminationRequested() != 0) {
          // The terminal is not taking output and the run is to end: drop
          // the rest of the frame so the restore can go out.
          const char cancel = kCancel;
          [[maybe_unused]] const ssize_t ignored = ::write(outputFd_, &cancel, 1);
          return;
        }
      } else {
        return;  // the terminal has gone; there is no one left to show it to
      }
    }
  }

  int inputFd_;
  int outputFd_;
  OutputWriter writer_;  // the frames of an unpaced print
  TerminalPainter painter_;
  termios originalModes_{};
  std::optional<termios> rawModes_;        // set when the keyboard is in raw mode
  Screen* lastScreen_ = nullptr;           // the console's screen, once it has refreshed
  std::string frame_;                      // painted, not yet written
  std::chrono::nanoseconds lastWrite_{0};  // on the coarse clock
  CursorState lastCursor_;
  int lastBorder_ = 0;
  bool finished_ = false;
};

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(std::shared_ptr<TerminalSession> session)
      : session_(std::move(session)) {}

  int width() const override { return session_->width(); }

  // The first paint paints the whole model over what the terminal held, so
  // the console starts on a blank screen with its cursor at the top-left.
  CursorState initialCursor() const override { return CursorState{1, 1, false}; }

  void beforeScroll(Screen& screen, const CursorState& cursor, int borderColour) override {
    session_->beforeScroll(screen, cursor, borderColour);
  }

  void beforeWait(Screen& screen, const CursorState& cursor, int borderColour, Wait) override {
    session_->beforeWait(screen, cursor, borderColour);
  }

  void finish(const Screen& screen, const CursorState& cursor, int borderColour) override {
    session_->finish(screen, cursor, borderColour);
  }

 private:
  std::shared_ptr<TerminalSession> session_;
};

class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(std::shared_ptr<TerminalSession> session)
      : session_(std::move(session)) {}

  std::optional<std::uint8_t> readKey() override {
    for (;;) {
      if (auto key = decoder_.nextKey()) return key;
      if (ended_) return std::nullopt;
      const auto sinceLastBytes = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - lastBytes_);
      };
      std::optional<std::chrono::milliseconds> timeout;
      if (decoder_.waitingForMore()) {
        timeout =
            std::max(KeyDecoder::kEscapeWait - sinceLastBytes(), std::chrono::milliseconds::zero());
      }
      if (!session_->waitForInput(timeout)) {
        decoder_.wait(sinceLastBytes());
        continue;
      }
      char bytes[256];
      const ssize_t count = ::read(session_->inputFd(), bytes, sizeof bytes);
      if (count > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)), sinceLastBytes());
        lastBytes_ = std::chrono::steady_clock::now();
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal has hung up or input is closed.
        decoder_.end();
        ended_ = true;
      }
    }
  }

 private:
  std::shared_ptr<TerminalSession> session_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point lastBytes_ = std::chrono::steady_clock::now();
  bool ended_ = false;
};

// A real pause that a signal cuts short only to be acted on.
class TerminalPacer : public Pacer {
 public:
  explicit TerminalPacer(std::shared_ptr<TerminalSession> session) : session_(std::move(session)) {}
  void pauseAfterByte() override { session_->pause(kPauseAfterByte); }

 private:
  std::shared_ptr<TerminalSession> session_;
};

}  // namespace

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

LiveTerminal makeLiveTerminal(int inputFd, int outputFd) {
  const bool rawKeys = isTerminal(inputFd);
  auto session = std::make_shared<TerminalSession>(inputFd, outputFd, rawKeys);
  LiveTerminal live;
  live.display = std::make_unique<TerminalDisplay>(session);
  if (rawKeys) live.keyboard = std::make_unique<TerminalKeyboard>(session);
  live.pacer = std::make_unique<TerminalPacer>(session);
  return live;
}

}  // namespace samdsk
