#include "commands/command_line.hpp"

#include <algorithm>
#include <sstream>

#include "commands/command.hpp"
#include "commands/image_names.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"

#ifndef SAMDSK_VERSION
#define SAMDSK_VERSION "1.0"
#endif

namespace samdsk::commands {
namespace {

// The dispatcher's table, one entry a command in the order --help lists
// them. convert takes its place here.
std::vector<Command> commandTable() {
  return {lsCommand(),     checkCommand(),   catCommand(), basicCommand(), getCommand(),
          screenCommand(), convertCommand(), newCommand(), putCommand(),   rmCommand()};
}

constexpr std::string_view kDescription =
    "samdsk reads SAM Coupe floppy disk images: raw MGT and IMG, SAD, EDSK and DSK,\n"
    "bare or in gzip and zip. With no arguments it is the dialogue; 'samdsk IMAGE'\n"
    "is the dialogue with IMAGE open.";

std::string usageHint(const std::string& command) {
  return "Try '" + std::string(kProgramName) + (command.empty() ? "" : " " + command) +
         " --help'.\n";
}

bool isCommandName(const std::vector<Command>& table, const std::string& word) {
  return std::any_of(table.begin(), table.end(), [&](const Command& c) { return c.name == word; });
}

}  // namespace

std::optional<std::string> dialogueImage(const std::vector<std::string>& arguments, CommandIo&) {
  if (arguments.size() != 2) return std::nullopt;
  const std::string& first = arguments[1];
  if (first.empty() || first.front() == '-' || isCommandName(commandTable(), first)) {
    return std::nullopt;
  }
  return first;
}

int runCommandLine(const std::vector<std::string>& arguments, CommandIo& io) {
  const std::vector<Command> table = commandTable();
  const std::string first = arguments.size() > 1 ? arguments[1] : "";
  if (first == kStandardInputName && arguments.size() == 2) {
    // The dialogue's keys come from standard input; it cannot hold the image too.
    io.writeError(message("-",
                          "the dialogue reads its keys from standard input: name an image "
                          "file, or give - to a command") +
                  usageHint(""));
    return exit_status::kUsage;
  }
  if (!first.empty() && first.front() != '-' && !isCommandName(table, first)) {
    // `samdsk IMAGE` alone is the dialogue (dialogueImage); it takes
    // nothing more.
    io.writeError(
        message(terminalPath(first), "an image opens the dialogue and takes no further arguments") +
        usageHint(""));
    return exit_status::kUsage;
  }

  CLI::App app{std::string(kDescription), std::string(kProgramName)};
  app.set_version_flag("-V,--version", std::string(kProgramName) + " " + SAMDSK_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);
  std::vector<std::pair<CLI::App*, std::function<int(CommandIo&)>>> runners;
  for (const Command& command : table) {
    CLI::App* sub = app.add_subcommand(std::string(command.name), std::string(command.summary));
    runners.emplace_back(sub, command.attach(*sub));
  }

  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend() - 1);
  try {
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError& error) {
      std::ostringstream out, err;
      const int code = app.exit(error, out, err);
      if (code == 0) {
        Output(io).write(out.str());
        return exit_status::kOk;
      }
      std::string selected;
      for (const auto& [sub, run] : runners) {
        if (sub->parsed()) selected = sub->get_name();
      }
      io.writeError(message(error.what()) + usageHint(selected));
      return exit_status::kUsage;
    }
    for (const auto& [sub, run] : runners) {
      if (sub->parsed()) return run(io);
    }
    return exit_status::kUsage;
  } catch (const OutputFailed& failure) {
    io.writeError(message("cannot write the output", failure.what()));
    return exit_status::kCannotWriteOutput;
  }
}

}  // namespace samdsk::commands
