#include "commands/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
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
  return {lsCommand(),       checkCommand(),   catCommand(),   basicCommand(), getCommand(),
          screenCommand(),   convertCommand(), newCommand(),   putCommand(),   rmCommand(),
          undeleteCommand(), labelCommand(),   indexCommand(), findCommand(),  htmlCommand()};
}

constexpr std::string_view kDescription =
    "samdsk reads SAM Coupe floppy disk images: raw MGT and IMG, SAD, EDSK and DSK,\n"
    "bare or in gzip and zip. With no arguments it is the dialogue; 'samdsk IMAGE'\n"
    "is the dialogue with IMAGE open.";

// An empty command points to the help of the program as a whole; "check" points to that of check.
std::string usageHint(const std::string& command) {
  return "Try '" + std::string(kProgramName) + (command.empty() ? "" : " " + command) +
         " --help'.\n";
}

// The comparison is exact, so "LS" is no command and counts as an image name.
bool isCommandName(const std::vector<Command>& table, const std::string& word) {
  return std::any_of(table.begin(), table.end(), [&](const Command& c) { return c.name == word; });
}

// The commands that rewrite IMAGE in place, as a list in words: "put and rm".
std::string imageRewriters(const std::vector<Command>& table) {
  std::vector<std::string_view> names;
  for (const Command& command : table) {
    if (command.traits.has(kRewritesImage)) names.push_back(command.name);
  }
  std::string words;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) words += k + 1 == names.size() ? " and " : ", ";
    words += names[k];
  }
  return words;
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

// How long a writer waits for another to let go of IMAGE before it gives
// up: 30 seconds, or the seconds SAMDSK_LOCK_TIMEOUT gives (0 or more, a
// fraction allowed). A value that is no such number is a usage error.
constexpr std::string_view kLockTimeoutVariable = "SAMDSK_LOCK_TIMEOUT";
constexpr std::chrono::milliseconds kDefaultLockPatience{30'000};

std::chrono::milliseconds lockPatience(CommandIo& io) {
  const std::optional<std::string> given = io.environmentValue(std::string(kLockTimeoutVariable));
  if (!given) return kDefaultLockPatience;
  double seconds = -1;
  const char* end = given->data() + given->size();
  const auto parsed = std::from_chars(given->data(), end, seconds);
  if (given->empty() || parsed.ec != std::errc() || parsed.ptr != end || !(seconds >= 0) ||
      seconds > 86'400) {
    throw CLI::ValidationError(
        std::string(kLockTimeoutVariable),
        "'" + terminalPath(*given) + "' is not a number of seconds from 0 to 86400");
  }
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Runs a command once its traits allow it. A usage error is thrown as the
// argument parser throws its own.
int runFramed(const Traits& traits, const Runner& runner, bool noWait, CommandIo& io) {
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
  // In place, IMAGE is locked before it is read, and stays locked until the
  // new image has been renamed over it, so that no writer's change is lost.
  // With OUT nothing is locked: IMAGE is only read.
  std::unique_ptr<ImageLock> lock;
  if (!out) {
    const std::chrono::milliseconds patience =
        noWait ? std::chrono::milliseconds(0) : lockPatience(io);
    const ImageName name = parseImageName(frame.images.front(), io);
    if (!name.standardInput && name.members.empty()) {
      CommandIo::LockedImage locked = io.lockImage(name.hostPath, patience);
      // A file that cannot be opened is left for the read to report.
      if (locked.inUse) return failed({terminalPath(frame.images.front()), *locked.failure}, io);
      lock = std::move(locked.lock);
    }
  }
  auto opened = openForRewrite(frame.images.front(), out, frame.format, io);
  if (auto* failure = std::get_if<Error>(&opened)) return failed(*failure, io);
  ImageToRewrite& image = std::get<ImageToRewrite>(opened);
  std::optional<disk::DiskImage> changed = runner.edit(std::move(image.disk), io);
  if (!changed) return exit_status::kFailed;
  if (auto failure = writeRewritten(image, *changed, io)) return failed(*failure, io);
  return runner.statusOnceWritten ? runner.statusOnceWritten() : exit_status::kOk;
}

}  // namespace

std::optional<std::string> dialogueImage(const std::vector<std::string>& arguments, CommandIo&) {
  // Two entries are the program's name and one word; with more words the line is left to
  // runCommandLine.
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
  std::deque<bool> noWait(table.size(), false);
  for (std::size_t k = 0; k < table.size(); ++k) {
    const Command& command = table[k];
    CLI::App* sub = app.add_subcommand(std::string(command.name), std::string(command.summary));
    runners.emplace_back(sub, command.attach(*sub));
    if (command.traits.has(kRewritesImage)) {
      sub->add_flag("--no-wait", noWait[k], "give up at once if another samdsk is writing IMAGE");
    } else {
      // Taken, out of the help, only to say who takes it.
      sub->add_flag("--no-wait", noWait[k])->group("");
    }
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
        if (runners[k].first->parsed()) {
          if (noWait[k] && !table[k].traits.has(kRewritesImage)) {
            throw CLI::ValidationError("--no-wait", "only " + imageRewriters(table) +
                                                        " write IMAGE, and wait for another "
                                                        "samdsk writing it");
          }
          return runFramed(table[k].traits, runners[k].second, noWait[k], io);
        }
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
