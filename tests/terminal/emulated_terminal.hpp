#pragma once
// A terminal emulator (libvterm) for the tests, and the real executable run
// on a pseudo-terminal whose output it reads. The tests look at the emulated
// screen cell by cell: glyph, indexed colours, blink, the cursor and whether
// it shows, the way a person at the terminal would see it.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/utf8.hpp"

namespace samdsk::testing {

// One emulated cell. Colours are ANSI indices, -1 when the terminal default.
struct EmulatedCell {
  std::string glyph;  // UTF-8; a blank cell is " "
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

// `backColourErase`: cells that an erase clears or a scroll brings in take
// the current background, as libvterm, xterm and most emulators do. Without
// it they take the terminal's default colours, whatever the pen, as GNU
// screen does: the emulator then clears them with the pen reset around each
// erase and each line feed.
class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns, bool backColourErase = true)
      : rows_(rows), columns_(columns), backColourErase_(backColourErase) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &EmulatedTerminal::onTermProp;
    callbacks_.sb_pushline = &EmulatedTerminal::onPushLine;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &EmulatedTerminal::onOutput, this);
  }
  ~EmulatedTerminal() { vterm_free(vt_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  // Where the terminal's answers to queries go (the pty master).
  void answerTo(int fd) { replyFd_ = fd; }

  void feed(std::string_view bytes) {
    received_ += bytes;
    if (backColourErase_) {
      vterm_input_write(vt_, bytes.data(), bytes.size());
    } else {
      feedWithoutBackColourErase(bytes);
    }
  }

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
  }

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // 1-based.
  EmulatedCell cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    EmulatedCell cell;
    if (raw.chars[0] == 0) {
      cell.glyph = " ";
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
        utf8::append(cell.glyph, raw.chars[i]);
    }
    if (VTERM_COLOR_IS_INDEXED(&raw.fg)) cell.foreground = raw.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&raw.bg)) cell.background = raw.bg.indexed.idx;
    cell.blink = raw.attrs.blink != 0;
    return cell;
  }

  // Rows that scrolled off the top of the screen into the scrollback, as text.
  const std::vector<std::string>& scrollback() const { return scrollback_; }

  // The glyphs of columns first..last of a row, blanks as spaces.
  std::string text(int row, int first, int last) const {
    std::string out;
    for (int column = first; column <= last; ++column) out += cell(row, column).glyph;
    return out;
  }
  std::string text(int row) const { return text(row, 1, columns_); }

  // 1-based.
  std::pair<int, int> cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return {position.row + 1, position.col + 1};
  }
  bool cursorVisible() const { return cursorVisible_; }

  // The pen the next character would be written with is the terminal's
  // default: no colours, no blink.
  bool penIsReset() const {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue foreground{}, background{}, blink{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
    return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) &&
           VTERM_COLOR_IS_DEFAULT_BG(&background.color) && !blink.boolean;
  }

  // Every byte the program sent.
  const std::string& received() const { return received_; }

 private:
  // Bytes go to libvterm as they come, except that an escape sequence is
  // held until it is complete (it may arrive in parts), and each one that
  // clears cells, and each line feed (a scroll at the region's bottom),
  // goes with the pen reset around it.
  void feedWithoutBackColourErase(std::string_view bytes) {
    std::size_t plainFrom = 0;
    auto feedPlain = [&](std::size_t upTo) {
      if (upTo > plainFrom) vterm_input_write(vt_, bytes.data() + plainFrom, upTo - plainFrom);
    };
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const char byte = bytes[at];
      if (sequence_.empty()) {
        if (byte == '\x1b') {
          feedPlain(at);
          sequence_ = byte;
          plainFrom = at + 1;
        } else if (byte == '\n' || byte == '\v' || byte == '\f') {
          feedPlain(at);
          feedInDefaultPen(std::string_view(&byte, 1));
          plainFrom = at + 1;
        }
        continue;
      }
      plainFrom = at + 1;
      if (byte == '\x18' || byte == '\x1a' || byte == '\x1b') {
        // A sequence cancelled, or cut off by a new one.
        vterm_input_write(vt_, sequence_.data(), sequence_.size());
        sequence_.clear();
        if (byte == '\x1b') {
          sequence_ = byte;
        } else {
          vterm_input_write(vt_, &byte, 1);
        }
        continue;
      }
      sequence_ += byte;
      const bool csi = sequence_.size() >= 2 && sequence_[1] == '[';
      const bool complete = csi ? sequence_.size() >= 3 && byte >= 0x40 && byte <= 0x7e
                                : sequence_.size() >= 2 && byte >= 0x30;
      if (!complete) continue;
      // CSI @ L M P X J K S T, and ESC D E M (index, next line, reverse index).
      const std::string_view clearing = csi ? "@LMPXJKST" : "DEM";
      if (clearing.find(byte) != std::string_view::npos) {
        feedInDefaultPen(sequence_);
      } else {
        vterm_input_write(vt_, sequence_.data(), sequence_.size());
      }
      sequence_.clear();
    }
    if (sequence_.empty()) feedPlain(bytes.size());
  }

  // Feeds `bytes` with the pen at the terminal's default, then puts the pen
  // back: the colours and blink, all the program ever sets.
  void feedInDefaultPen(std::string_view bytes) {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue foreground{}, background{}, blink{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
    auto colour = [](const VTermColor& value, int normal, int bright, int standard) {
      const bool isDefault = VTERM_COLOR_IS_DEFAULT_FG(&value) || VTERM_COLOR_IS_DEFAULT_BG(&value);
      if (isDefault || !VTERM_COLOR_IS_INDEXED(&value)) return standard;
      const int index = value.indexed.idx;
      return index < 8 ? normal + index : bright + index - 8;
    };
    const std::string pen = "\x1b[0;" + std::to_string(colour(foreground.color, 30, 90, 39)) + ";" +
                            std::to_string(colour(background.color, 40, 100, 49)) +
                            (blink.boolean ? ";5m" : "m");
    vterm_input_write(vt_, "\x1b[m", 3);
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_input_write(vt_, pen.data(), pen.size());
  }

  static int onPushLine(int columns, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<EmulatedTerminal*>(user);
    std::string text;
    for (int column = 0; column < columns; ++column) {
      if (cells[column].chars[0] == 0) {
        text += ' ';
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cells[column].chars[i] != 0; ++i)
        utf8::append(text, cells[column].chars[i]);
    }
    self->scrollback_.push_back(std::move(text));
    return 1;
  }

  static int onTermProp(VTermProp property, VTermValue* value, void* user) {
    auto* self = static_cast<EmulatedTerminal*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  static void onOutput(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<EmulatedTerminal*>(user);
    if (self->replyFd_ >= 0) {
      [[maybe_unused]] ssize_t ignored = ::write(self->replyFd_, bytes, length);
    }
  }

  int rows_;
  int columns_;
  bool backColourErase_;
  std::string sequence_;  // an escape sequence not yet complete, without back-colour erase
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::vector<std::string> scrollback_;
  bool cursorVisible_ = true;
  int replyFd_ = -1;
  std::string received_;
};

// The executable on a pseudo-terminal, its output fed into an emulator.
class PtyRun {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kPatience{20};

  struct Options {
    int rows = 25;
    int columns = 80;
    std::string workingDirectory = ".";
    // Standard input from this file instead of the terminal.
    std::optional<std::string> inputFile;
    // Standard output to this file instead of the terminal.
    std::optional<std::string> outputFile;
    // The terminal's name in TERM; none: TERM unset. An emulator without
    // back-colour erase is always TERM=screen, whose entry says so.
    std::optional<std::string> term = "xterm";
    // The emulator clears in the current background (as xterm's entry says
    // it does), or in the default colours (as screen's entry says).
    bool backColourErase = true;
  };

  PtyRun(const std::string& executable, const Options& options)
      : terminal_(options.rows, options.columns, options.backColourErase) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // forkpty, taken apart so that the terminal's modes can be read before
    // the program starts, and a second hold on the terminal keeps it alive
    // after the program ends, so its modes can still be read then.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty failed");
    ::tcgetattr(slave_, &initialModes_);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(master_);
      if (::login_tty(slave_) != 0) ::_exit(126);
      if (::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
      if (options.inputFile) {
        const int input = ::open(options.inputFile->c_str(), O_RDONLY);
        if (input < 0) ::_exit(126);
        ::dup2(input, STDIN_FILENO);
        ::close(input);
      }
      if (options.outputFile) {
        const int output = ::open(options.outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output < 0) ::_exit(126);
        ::dup2(output, STDOUT_FILENO);
        ::close(output);
      }
      // The emulator is an xterm, whatever terminal the tests run in, unless
      // told otherwise; a death by SIGQUIT leaves no core file behind.
      if (!options.backColourErase) {
        ::setenv("TERM", "screen", 1);
      } else if (options.term) {
        ::setenv("TERM", options.term->c_str(), 1);
      } else {
        ::unsetenv("TERM");
      }
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    terminal_.answerTo(master_);
  }

  ~PtyRun() {
    if (!exitStatus_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(slave_);
    ::close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  EmulatedTerminal& terminal() { return terminal_; }
  pid_t pid() const { return pid_; }
  const termios& initialModes() const { return initialModes_; }

  // Types bytes at the terminal.
  void type(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(master_, bytes.data(), bytes.size());
      if (written <= 0) throw std::runtime_error("cannot type at the terminal");
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // Resizes the terminal; the kernel tells the program with SIGWINCH.
  void resize(int rows, int columns) {
    pump(std::chrono::milliseconds(0));
    terminal_.resize(rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // Reads what the program sent until `condition` holds; false after the
  // patience runs out.
  bool waitUntil(const std::function<bool(const EmulatedTerminal&)>& condition,
                 std::chrono::milliseconds patience = kPatience) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
      if (condition(terminal_)) return true;
      if (Clock::now() >= deadline) return false;
      if (!pump(std::chrono::milliseconds(20)) && exitStatus_) return condition(terminal_);
    }
  }

  // Waits until the row holds `text` somewhere.
  bool waitForText(int row, const std::string& text,
                   std::chrono::milliseconds patience = kPatience) {
    return waitUntil(
        [&](const EmulatedTerminal& t) { return t.text(row).find(text) != std::string::npos; },
        patience);
  }

  // Waits for the program to end and reads all it sent; its exit status, or
  // 1000 + the signal that killed it, or nullopt when it did not end in time.
  std::optional<int> waitForExit(std::chrono::milliseconds patience = kPatience) {
    const auto deadline = Clock::now() + patience;
    while (!exitStatus_ && Clock::now() < deadline) {
      pump(std::chrono::milliseconds(20));
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
    }
    if (exitStatus_) {
      ::tcgetattr(slave_, &finalModes_);
      while (pump(std::chrono::milliseconds(50))) {
      }
    }
    return exitStatus_;
  }

  // Waits for the program to end without reading what it sends, as a
  // terminal that has stopped taking its input; as waitForExit() otherwise.
  std::optional<int> waitForExitUnread(std::chrono::milliseconds patience) {
    return waitForExitReadingSlowly(0, patience);
  }

  // Waits for the program to end reading at most `bytesPerMillisecond` of
  // what it sends, as a slow terminal; as waitForExit() otherwise.
  std::optional<int> waitForExitReadingSlowly(std::size_t bytesPerMillisecond,
                                              std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    while (!exitStatus_ && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      } else {
        if (bytesPerMillisecond > 0) pump(std::chrono::milliseconds(0), bytesPerMillisecond);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    if (exitStatus_) {
      ::tcgetattr(slave_, &finalModes_);
      while (pump(std::chrono::milliseconds(50))) {
      }
    }
    return exitStatus_;
  }

  // The terminal's modes now, as the program (or a shell) left them.
  termios currentModes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }
  // Sets the terminal's modes from outside, as a shell does when it takes
  // the terminal back from a stopped job.
  void setModes(const termios& modes) { ::tcsetattr(slave_, TCSANOW, &modes); }

  // Bytes typed at the terminal that no one has read.
  int unreadInput() const {
    int count = 0;
    ::ioctl(slave_, FIONREAD, &count);
    return count;
  }

  // The terminal's modes once the program has ended.
  const termios& finalModes() const { return finalModes_; }

 private:
  // Feeds whatever arrives within `wait`, at most `most` bytes, into the
  // emulator; false when nothing more can come (the program has closed the
  // terminal) or nothing came.
  bool pump(std::chrono::milliseconds wait, std::size_t most = 65536) {
    pollfd output{master_, POLLIN, 0};
    if (::poll(&output, 1, static_cast<int>(wait.count())) <= 0) return false;
    char bytes[65536];
    const ssize_t count = ::read(master_, bytes, std::min(sizeof bytes, most));
    if (count <= 0) return false;
    terminal_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
    return true;
  }

  EmulatedTerminal terminal_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  termios initialModes_{};
  termios finalModes_{};
  std::optional<int> exitStatus_;
};

}  // namespace samdsk::testing
