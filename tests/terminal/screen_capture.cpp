// samdsk-screen-capture: runs samdsk on a pseudo-terminal read by libvterm,
// with its keys from a file, and prints the emulated screen when it has
// ended: one line a row, each cell as "foreground background glyph" (ANSI
// colour indexes, -1 for the terminal's default), cells separated by tabs.
// doc/make_screenshot.py draws the README's picture from it.
//
// Usage: samdsk-screen-capture SAMDSK ROWS COLUMNS DIRECTORY KEYS-FILE

#include <cstdio>
#include <string>

#include "emulated_terminal.hpp"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s SAMDSK ROWS COLUMNS DIRECTORY KEYS-FILE\n", argv[0]);
    return 2;
  }
  samdsk::testing::PtyRun::Options options;
  options.rows = std::stoi(argv[2]);
  options.columns = std::stoi(argv[3]);
  options.workingDirectory = argv[4];
  options.inputFile = argv[5];
  samdsk::testing::PtyRun run(argv[1], options);
  if (!run.waitForExit()) {
    std::fprintf(stderr, "samdsk did not end\n");
    return 1;
  }
  const samdsk::testing::EmulatedTerminal& screen = run.terminal();
  for (int row = 1; row <= options.rows; ++row) {
    std::string line;
    for (int column = 1; column <= options.columns; ++column) {
      const samdsk::testing::EmulatedCell cell = screen.cell(row, column);
      if (column > 1) line += '\t';
      line += std::to_string(cell.foreground) + ' ' + std::to_string(cell.background) + ' ' +
              cell.glyph;
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
