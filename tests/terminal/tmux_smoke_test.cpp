// The same executable in tmux, a terminal emulator of its own, driven by its
// command line: keys by send-keys, the screen by capture-pane, the cursor by
// display-message. A private socket and configuration keep it apart from
// any tmux the user runs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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
  // own handler.
  void start(const std::string& directory, int columns, int rows) const {
    const std::string script =
        "trap '' INT; " + quoted(SAMDSK_EXECUTABLE) + "; echo \"exit status $?\"";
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

}  // namespace
}  // namespace samdsk::testing
