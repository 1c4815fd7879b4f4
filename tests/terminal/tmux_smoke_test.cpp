// The same executable in tmux, a terminal emulator of its own, driven by its
// command line: keys by send-keys, the screen by capture-pane, the cursor by
// display-message. A private socket and configuration keep it apart from
// any tmux the user runs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.hpp"
#include "workspace.hpp"

namespace samdsk::testing {
namespace {

using namespace std::chrono_literals;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class Tmux {
 public:
  explicit Tmux(const Workspace& workspace)
      : socket_(workspace.path() + "/tmux.sock"),
        config_(workspace.write("tmux.conf",
                                "set -g escape-time 0\n"
                                "set -g remain-on-exit on\n"
                                "set -g status off\n")) {}
  ~Tmux() { run("kill-server"); }

  // A tmux command; its standard output.
  std::string run(const std::string& arguments) const {
    // TERM only for the tmux client's own start; the program reads none.
    const std::string command = "TERM=xterm " + quoted(SAMDSK_TMUX) + " -S " + quoted(socket_) +
                                " -f " + quoted(config_) + " " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t count;
      while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
      ::pclose(pipe);
    }
    return output;
  }

  // The program in a pane, under a shell that shows its exit status when it
  // ends (tmux does not always record a pane's status itself). The shell
  // ignores SIGINT so that Ctrl+C reaches only the program, which sets its
  // own handler. `prefix`: words before the program on its command line,
  // assignments ("TERM=screen") or a program that runs it.
  void start(const std::string& directory, int columns, int rows,
             const std::string& prefix = "") const {
    const std::string script = "trap '' INT; " + prefix + (prefix.empty() ? "" : " ") +
                               quoted(SAMDSK_EXECUTABLE) + "; echo \"exit status $?\"";
    run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
        quoted(directory) + " " + quoted(script));
  }

  // A shell command line (samdsk named as `samdsk`) in a pane, under a shell
  // that shows its exit status as start() does and ignores SIGINT and
  // SIGQUIT, so that Ctrl+C and Ctrl+\ reach only the program; then
  // `after`, more shell.
  void startCommand(const std::string& directory, int columns, int rows,
                    const std::string& commandLine, const std::string& after = "") const {
    const std::string script = "trap '' INT QUIT; ulimit -c 0; samdsk() { " +
                               quoted(SAMDSK_EXECUTABLE) + " \"$@\"; }; " + commandLine +
                               "; echo \"exit status $?\"; " + after;
    run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
        quoted(directory) + " " + quoted(script));
  }

  std::string screen(bool withAttributes = false) const {
    return run(std::string("capture-pane -p") + (withAttributes ? " -e" : ""));
  }
  // The pane's cells with their colours: capture-pane -e, trailing blanks
  // kept, its SGR sequences applied.
  struct Cell {
    std::string glyph;
    int foreground = -1;  // ANSI index, -1 the default
    int background = -1;
    bool blink = false;
  };
  std::vector<std::vector<Cell>> cells() const;
  std::string query(const std::string& format) const {
    std::string out = run("display -p " + quoted(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Polls until `condition` holds for the pane; false after `patience`.
  template <typename Condition>
  bool waitUntil(Condition condition, std::chrono::milliseconds patience = 20s) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condition();
  }
  bool waitForText(const std::string& text) const {
    return waitUntil([&] { return screen().find(text) != std::string::npos; });
  }
  // The exit status the shell showed once the program ended, or "" when it
  // did not end in time.
  std::string exitStatus() const {
    std::string status;
    waitUntil([&] {
      const std::string text = screen();
      const std::size_t at = text.find("exit status ");
      if (at == std::string::npos) return false;
      status = text.substr(at + 12, text.find('\n', at) - at - 12);
      return true;
    });
    return status;
  }

 private:
  std::string socket_;
  std::string config_;
};

std::vector<std::vector<Tmux::Cell>> Tmux::cells() const {
  const std::string text = run("capture-pane -p -e -N");
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      rows.emplace_back();
      ++at;
    } else if (byte == 0x1b && at + 1 < text.size() && text[at + 1] == '[') {
      const std::size_t end = text.find('m', at);
      std::string parameters = text.substr(at + 2, end - at - 2);
      at = end + 1;
      if (parameters.empty()) parameters = "0";
      for (std::size_t from = 0; from <= parameters.size();) {
        std::size_t to = parameters.find(';', from);
        if (to == std::string::npos) to = parameters.size();
        const int code = std::stoi(parameters.substr(from, to - from));
        from = to + 1;
        if (code == 0) pen = Cell{};
        if (code == 5) pen.blink = true;
        if (code == 25) pen.blink = false;
        if (code >= 30 && code <= 37) pen.foreground = code - 30;
        if (code == 39) pen.foreground = -1;
        if (code >= 40 && code <= 47) pen.background = code - 40;
        if (code == 49) pen.background = -1;
        if (code >= 90 && code <= 97) pen.foreground = code - 90 + 8;
        if (code >= 100 && code <= 107) pen.background = code - 100 + 8;
      }
    } else {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      Cell cell = pen;
      cell.glyph = text.substr(at, length);
      rows.back().push_back(cell);
      at += length;
    }
  }
  return rows;
}

// tmux is found when the build is configured (SAMDSK_TMUX).
class TmuxSmoke : public ::testing::Test {};

TEST_F(TmuxSmoke, FirstScreenInColourWithTheCursorAfterTheQuestion) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.start(workspace.path(), 80, 25);
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?")) << tmux.screen();
  ASSERT_TRUE(tmux.waitUntil([&] { return tmux.query("#{cursor_x},#{cursor_y}") == "18,10"; }))
      << tmux.query("#{cursor_x},#{cursor_y}");
  EXPECT_EQ(tmux.query("#{cursor_flag}"), "1");
  const std::string coloured = tmux.screen(true);
  // The banner red on green, the rest white on blue.
  EXPECT_NE(coloured.find("31"), std::string::npos);
  EXPECT_NE(coloured.find("42m"), std::string::npos);
  EXPECT_NE(coloured.find("44m"), std::string::npos);
  EXPECT_NE(coloured.find("QUORVELDANTIMBRASKOLE"), std::string::npos);
  tmux.run("send-keys C-c");
  EXPECT_EQ(tmux.exitStatus(), "130");
}

TEST_F(TmuxSmoke, ListingThenPrintedFileEndsWithStatusZero) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.start(workspace.path(), 80, 25);
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?"));
  tmux.run("send-keys test Enter");
  ASSERT_TRUE(tmux.waitForText("Sam File Name or ($) ?"));
  tmux.run("send-keys '$' Enter");
  ASSERT_TRUE(tmux.waitForText("SHORT")) << tmux.screen();
  EXPECT_NE(tmux.screen().find(kHostileGlyphs), std::string::npos) << tmux.screen();
  // Backspace and Left arrow each take back the last character typed.
  tmux.run("send-keys SHXY BSpace Left ORT Enter");
  ASSERT_TRUE(tmux.waitForText("Printer (y or n)?"));
  tmux.run("send-keys x Enter");
  EXPECT_EQ(tmux.exitStatus(), "0") << tmux.screen();
  EXPECT_NE(tmux.screen().find("Hello, terminal"), std::string::npos) << tmux.screen();
}

// True when a line of `screen` starts with `text`.
bool lineStartsWith(const std::string& screen, const std::string& text) {
  return screen.rfind(text, 0) == 0 || screen.find("\n" + text) != std::string::npos;
}

TEST_F(TmuxSmoke, CtrlBackslashAtAQuestionGivesTheTerminalBackAndDiesBySigquit) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.startCommand(workspace.path(), 80, 25, "samdsk");
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?")) << tmux.screen();
  tmux.run("send-keys 'C-\\'");
  EXPECT_EQ(tmux.exitStatus(), "131") << tmux.screen();
  // The shell's next words start a line of their own.
  EXPECT_TRUE(lineStartsWith(tmux.screen(), "exit status 131")) << tmux.screen();
}

TEST_F(TmuxSmoke, PrintedFileEndedByItsEndLeavesTheShellAFreshLine) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.startCommand(workspace.path(), 80, 25, "samdsk");
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?"));
  tmux.run("send-keys test Enter MIDLINE Enter x Enter");
  EXPECT_EQ(tmux.exitStatus(), "0") << tmux.screen();
  EXPECT_TRUE(lineStartsWith(tmux.screen(), "exit status 0")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("No line end"), std::string::npos) << tmux.screen();
}

TEST_F(TmuxSmoke, KeysTypedDuringAPacedPrintNeverRunAsAShellCommand) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.startCommand(workspace.path(), 80, 25, "samdsk",
                    "read -t 2 -r line; echo \"shell read [$line]\"");
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?"));
  tmux.run("send-keys test Enter LONG Enter n Enter");
  ASSERT_TRUE(tmux.waitForText("Line 3:")) << tmux.screen();
  tmux.run("send-keys 'echo LEAKED' Enter");
  EXPECT_EQ(tmux.exitStatus(), "0") << tmux.screen();
  ASSERT_TRUE(tmux.waitForText("shell read [")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("shell read []"), std::string::npos) << tmux.screen();
}

// `samdsk > out.txt` typed at a shell: the questions on the terminal, raw
// keys, the transcript in the file.
TEST_F(TmuxSmoke, RedirectedOutputStillShowsTheQuestionsAndFillsTheFile) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.startCommand(workspace.path(), 80, 25, "samdsk > out.txt");
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?")) << tmux.screen();
  tmux.run("send-keys tesx Left t Enter SHORT Enter x Enter");
  EXPECT_EQ(tmux.exitStatus(), "0") << tmux.screen();
  EXPECT_NE(tmux.screen().find("Second line"), std::string::npos) << tmux.screen();
  const ProcessResult piped = runProcess({SAMDSK_EXECUTABLE}, "test\nSHORT\nx\n", workspace.path());
  EXPECT_EQ(readFile(workspace.path() + "/out.txt"), piped.output);
}

TEST_F(TmuxSmoke, DumbTerminalGetsTheTranscriptQuestionByQuestion) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.startCommand(workspace.path(), 80, 25, "TERM=dumb samdsk");
  // The pane's capture drops trailing blanks: "? " shows as "?".
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?")) << tmux.screen();
  tmux.run("send-keys test Enter");
  ASSERT_TRUE(tmux.waitForText("Sam File Name or ($) ?")) << tmux.screen();
  tmux.run("send-keys '$' Enter");
  ASSERT_TRUE(tmux.waitForText("SHORT")) << tmux.screen();
  tmux.run("send-keys C-d");
  EXPECT_EQ(tmux.exitStatus(), "0") << tmux.screen();
  const std::string screen = tmux.screen();
  EXPECT_NE(screen.find("Disk Image Name ? test\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Disk Image Name ?"), screen.rfind("Disk Image Name ?")) << screen;
  EXPECT_TRUE(lineStartsWith(screen, "exit status 0")) << screen;
}

// Lists the directory until the banner has scrolled away: the screen then
// waits at the question with rows that scrolls brought in.
void listUntilTheBannerHasScrolledAway(const Tmux& tmux) {
  ASSERT_TRUE(tmux.waitForText("Disk Image Name ?")) << tmux.screen();
  tmux.run("send-keys test Enter");
  for (int listing = 1; listing <= 5; ++listing) {
    ASSERT_TRUE(tmux.waitForText("Sam File Name or ($) ?"));
    tmux.run("send-keys '$' Enter");
    ASSERT_TRUE(tmux.waitUntil([&] {
      std::string text = tmux.screen();
      std::size_t listings = 0;
      for (std::size_t at = text.find("SHORT"); at != std::string::npos;
           at = text.find("SHORT", at + 1))
        ++listings;
      return listings >= static_cast<std::size_t>(std::min(listing, 3)) &&
             text.rfind("Sam File Name or ($) ?") > text.rfind("SHORT");
    })) << tmux.screen();
  }
  ASSERT_EQ(tmux.screen().find("QUORVELDANTIMBRASKOLE"), std::string::npos) << tmux.screen();
}

// Every cell of a 100 x 30 pane shows in colours the program gave it: white
// on blue or red on green in the 80 x 25 screen, blue in the border around.
void expectEveryCellInItsOwnColours(const Tmux& tmux) {
  constexpr int kBlue = 4, kWhite = 7, kGreen = 2, kRed = 1;
  const auto rows = tmux.cells();
  ASSERT_GE(rows.size(), 30u);
  for (int row = 1; row <= 30; ++row) {
    const auto& cells = rows[static_cast<std::size_t>(row - 1)];
    ASSERT_EQ(cells.size(), 100u) << "row " << row << " has cells whose colours are not shown";
    for (int column = 1; column <= 100; ++column) {
      const Tmux::Cell& cell = cells[static_cast<std::size_t>(column - 1)];
      const std::string where = std::to_string(row) + "," + std::to_string(column);
      if (row > 25 || column > 80) {
        EXPECT_EQ(cell.background, kBlue) << "border " << where;
        continue;
      }
      const bool normal = cell.background == kBlue && cell.foreground == kWhite;
      const bool banner = cell.background == kGreen && cell.foreground == kRed;
      EXPECT_TRUE(normal || banner)
          << where << " '" << cell.glyph << "' " << cell.foreground << " on " << cell.background;
      EXPECT_FALSE(cell.blink) << where;
    }
  }
}

// TERM=screen has no back-colour erase: the program writes every blank
// cell in its own colours, the rows that scrolls bring in and the border
// beside and below the screen included.
TEST_F(TmuxSmoke, WithoutBackColourEraseEveryBlankCellIsWrittenInItsOwnColours) {
  Workspace workspace;
  Tmux tmux(workspace);
  tmux.start(workspace.path(), 100, 30, "TERM=screen");
  listUntilTheBannerHasScrolledAway(tmux);
  if (HasFatalFailure()) return;
  expectEveryCellInItsOwnColours(tmux);
  tmux.run("send-keys C-c");
  EXPECT_EQ(tmux.exitStatus(), "130");
}

// GNU screen itself, in the pane: a terminal whose erases and scrolls do
// not carry the background, drawing its own screen on tmux's.
TEST_F(TmuxSmoke, InsideGnuScreenEveryCellShowsInItsOwnColours) {
  if (std::system("command -v screen >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU screen is not installed";
  Workspace workspace;
  const std::string sockets = workspace.path() + "/screen";
  ASSERT_EQ(::mkdir(sockets.c_str(), 0700), 0);
  // GNU screen's session outlives the pane it was started in: it is ended
  // on the way out, whatever happens.
  struct EndsTheSession {
    std::string quit;
    ~EndsTheSession() { [[maybe_unused]] const int ignored = std::system(quit.c_str()); }
  } ending{"SCREENDIR=" + quoted(sockets) + " screen -X quit >/dev/null 2>&1"};
  Tmux tmux(workspace);
  tmux.start(workspace.path(), 100, 30,
             "SCREENDIR=" + quoted(sockets) + " screen -q -c /dev/null -T screen");
  listUntilTheBannerHasScrolledAway(tmux);
  if (HasFatalFailure()) return;
  expectEveryCellInItsOwnColours(tmux);
}

}  // namespace
}  // namespace samdsk::testing
