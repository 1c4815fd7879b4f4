// The live display gathers what it paints into frames: an unpaced print is
// written in a few large writes, yet every row passes through the terminal
// before it scrolls away, so the terminal's scrollback holds the whole text.

#include <gtest/gtest.h>

#include "emulated_terminal.hpp"
#include "workspace.hpp"

namespace samdsk::testing {
namespace {

TEST(LiveFrames, EveryLineOfAnUnpacedPrintPassesThroughTheTerminal) {
  Workspace workspace;
  imaging::ImageBuilder image;
  image.addFile("BIG", longText(300));
  workspace.write("big.dsk", image.bytes());
  PtyRun::Options options;
  options.workingDirectory = workspace.path();
  PtyRun run(SAMDSK_EXECUTABLE, options);
  ASSERT_TRUE(run.waitForText(11, "Disk Image Name ? "));
  run.type("big\rBIG\rq\r");  // neither y nor n: no pause
  ASSERT_EQ(run.waitForExit(), 0);

  std::vector<std::string> rows = run.terminal().scrollback();
  for (int row = 1; row <= 25; ++row) rows.push_back(run.terminal().text(row));
  std::size_t next = 0;
  for (int line = 1; line <= 300; ++line) {
    const std::string text = "Line " + std::to_string(line) + ": the quick brown fox";
    while (next < rows.size() && rows[next].find(text) == std::string::npos) ++next;
    ASSERT_LT(next, rows.size()) << "line " << line << " never reached the terminal";
  }
}

}  // namespace
}  // namespace samdsk::testing
