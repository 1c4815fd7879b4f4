#include "commands/command_line.hpp"

#include <algorithm>
#include <sstream>

#include "commands/command.hpp"
#include "commands/image_names.hpp"
#include "commands/image_rewrite.hpp"
#include "commands/standard_stream.hpp"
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

// The refusals the traits share, each worded here once.
Error terminalRefused(const Traits& traits) {
  std::string reason = "standard output is a terminal: redirect it to a file or a pipe";
  if (!traits.terminalFlag.empty()) reason.append(", or give ").append(traits.terminalFlag);
  return {"", reason};
}

Error outExists(const Traits& traits, const std::string& out) {
  return {terminalPath(out),
          traits.replaceFlag.empty()
              ? std::string("already exists (it is never overwritten)")
              : "already exists (" + std::string(traits.replaceFlag) + " replaces it)"};
}

// Runs a command once its traits allow it. A usage error is thrown as the
// argument parser throws its own.
int runFramed(const Traits& traits, const Runner& runner, CommandIo& io) {
  const Frame frame = runner.frame ? runner.frame() : Frame();
  if (traits.has(kReadsImages) &&
      std::count(frame.images.begin(), frame.images.end(), kStandardStream) > 1) {
    throw CLI::ValidationError(std::string(kStandardStream),
                               "standard input is named twice, and can be read only once");
  }
  if (traits.has(kBinaryOutput) && frame.toStandardOutput && !frame.terminalAllowed &&
      io.outputIsTerminal()) {
    return failed(terminalRefused(traits), io);
  }
  if (traits.has(kWritesNewOut) && frame.out) {
    if (io.isFolder(*frame.out)) {
      return failed({terminalPath(*frame.out), "is a folder"}, io);
    }
    if (!frame.replacing && io.exists(*frame.out)) {
      return failed(outExists(traits, *frame.out), io);
    }
  }
  if (!traits.has(kRewritesImage)) return runner.run(io);

  const std::optional<std::string> out =
      frame.toStandardOutput ? std::optional<std::string>(kStandardStream) : frame.out;
  auto opened = openForRewrite(frame.images.front(), out, io);
  if (auto* failure = std::get_if<Error>(&opened)) return failed(*failure, io);
  ImageToRewrite& image = std::get<ImageToRewrite>(opened);
  std::optional<disk::DiskImage> changed = runner.edit(std::move(image.disk), io);
  if (!changed) return exit_status::kFailed;
  if (auto failure = writeRewritten(image, *changed, io)) return failed(*failure, io);
  return runner.statusOnceWritten ? runner.statusOnceWritten() : exit_status::kOk;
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

  CLI::App app{std::string(kDescription), std::string(kProgramName)};
  app.set_version_flag("-V,--version", std::string(kProgramName) + " " + SAMDSK_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);
  std::vector<std::pair<CLI::App*, Runner>> runners;
  for (const Command& command : table) {
    CLI::App* sub = app.add_subcommand(std::string(command.name), std::string(command.summary));
    runners.emplace_back(sub, command.attach(*sub));
  }

  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend() - 1);
  try {
    try {
      if (isStandardStream(first) && arguments.size() == 2) {
        // The dialogue's keys come from standard input; it cannot hold the image too.
        throw CLI::ValidationError(std::string(kStandardStream),
                                   "the dialogue reads its keys from standard input: name an "
                                   "image file, or give - to a command");
      }
      if (!first.empty() && first.front() != '-' && !isCommandName(table, first)) {
        // `samdsk IMAGE` alone is the dialogue (dialogueImage); it takes
        // nothing more.
        throw CLI::ValidationError(terminalPath(first),
                                   "an image opens the dialogue and takes no further arguments");
      }
      app.parse(reversed);
      for (std::size_t k = 0; k < table.size(); ++k) {
        if (runners[k].first->parsed()) return runFramed(table[k].traits, runners[k].second, io);
      }
      return exit_status::kUsage;
    } catch (const CLI::ParseError& error) {
      std::ostringstream out, err;
      const int code = app.exit(error, out, err);
      if (code == 0) {
        Output(io).write(out.str());
        return exit_status::kOk;
      }
      std::string selected;
      for (const auto& [sub, runner] : runners) {
        if (sub->parsed()) selected = sub->get_name();
      }
      io.writeError(message(error.what()) + usageHint(selected));
      return exit_status::kUsage;
    }
  } catch (const OutputFailed& failure) {
    io.writeError(message("cannot write the output", failure.what()));
    return exit_status::kCannotWriteOutput;
  }
}

}  // namespace samdsk::commands
