#pragma once
// What every command shares: its entry in the dispatcher's table, the exit
// statuses (common/exit_status.hpp), and standard output that stops the run
// when it cannot be written.

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "commands/command_io.hpp"
#include "common/exit_status.hpp"

namespace samdsk::commands {

// Standard output that cannot be written: the run ends there.
class OutputFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Standard output for a command; throws OutputFailed with the system's
// reason when a write fails.
class Output {
 public:
  explicit Output(CommandIo& io) : io_(io) {}
  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    if (auto failure = io_.writeOutput(bytes)) throw OutputFailed(*failure);
  }

 private:
  CommandIo& io_;
};

// A command: its name, a line on what it does, and how it attaches its
// options to its subcommand. `attach` returns the run function, called once
// the arguments are parsed.
struct Command {
  std::string_view name;
  std::string_view summary;
  std::function<std::function<int(CommandIo&)>(CLI::App&)> attach;
};

// The commands, one file each.
Command lsCommand();
Command checkCommand();
Command catCommand();
Command basicCommand();
Command getCommand();
Command screenCommand();
Command convertCommand();
Command newCommand();
Command putCommand();
Command rmCommand();

}  // namespace samdsk::commands
