#pragma once
// The Linux host: one factory for each interface the program runs on, and the
// one choice made at start, by what standard input and output are, between
// the live terminal and the transcript (or both: the transcript on standard
// output while the person at the terminal sees the live display).

#include <memory>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/printer_port.hpp"
#include "image/file_system.hpp"
#include "render/pacer.hpp"

namespace samdsk {

struct Host {
  std::unique_ptr<Display> display;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<FileSystem> fileSystem;
  std::unique_ptr<PrinterPort> printer;
  std::unique_ptr<Pacer> pacer;
};

// Builds the host for this process's standard input and output.
Host makeHost();

// The pieces, each with one real implementation.
std::unique_ptr<FileSystem> makePosixFileSystem();
std::unique_ptr<PrinterPort> makeLinuxPrinterPort();
// The transcript of a screen `width` cells wide.
std::unique_ptr<Display> makeTranscriptDisplay(int outputFd, int width = 80);
// The transcript on a terminal that cannot be painted, written as the run
// goes for the person at the terminal, whose echo completes the questions'
// lines; the keys typed at `keyboardFd` (-1: none) that nothing asked for
// are discarded at the end.
std::unique_ptr<Display> makeTerminalTranscriptDisplay(int outputFd, int keyboardFd);
std::unique_ptr<Keyboard> makePipedKeyboard(int inputFd);

// True when `fd` is a terminal.
bool isTerminal(int fd);

// The live terminal on `outputFd`: its display, its raw keyboard when
// `inputFd` is a terminal too (else none), and the real 2 ms per-byte pause.
// They share one session that owns the terminal for the run and gives it
// back at the end, on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP, and on a
// crash.
struct LiveTerminal {
  std::unique_ptr<Display> display;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Pacer> pacer;
};
LiveTerminal makeLiveTerminal(int inputFd, int outputFd);

}  // namespace samdsk
