#pragma once
// What every command shares: its entry in the dispatcher's table, the exit
// statuses (common/exit_status.hpp), and standard output that stops the run
// when it cannot be written.

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_io.hpp"
#include "common/exit_status.hpp"
#include "common/message.hpp"
#include "disk/formats/image_writers.hpp"
#include "disk/record/disk_image.hpp"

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

// Says on standard error what failed; the exit status it ends the run with.
inline int failed(const Error& failure, CommandIo& io) {
  io.writeError(message(failure));
  return failure.status;
}

// What a command does that the dispatcher handles for it, the same way for
// every command: the refusals they share are worded there once.
enum Trait : unsigned {
  // Its IMAGE arguments are images to read: standard input is named once
  // at most.
  kReadsImages = 1U << 0,
  // It may write bytes to standard output (a body, a picture, an image),
  // which is refused when that is a terminal.
  kBinaryOutput = 1U << 1,
  // It writes OUT, which must not be a folder and is never overwritten.
  kWritesNewOut = 1U << 2,
  // It changes IMAGE: the dispatcher reads it, the command edits the disk,
  // and the dispatcher writes it back (to OUT, when given). In place, the
  // image is locked from its read to its rename, and the command takes
  // --no-wait, given to it by the dispatcher.
  kRewritesImage = 1U << 3,
};

struct Traits {
  explicit Traits(unsigned kinds = 0) : kinds(kinds) {}
  bool has(Trait trait) const { return (kinds & trait) != 0; }
  // The flag that lets binary output reach a terminal (cat's -f).
  Traits& withTerminalFlag(std::string_view flag) {
    terminalFlag = flag;
    return *this;
  }
  // The flag that lets OUT be replaced (screen's --force).
  Traits& withReplaceFlag(std::string_view flag) {
    replaceFlag = flag;
    return *this;
  }

  unsigned kinds;
  std::string_view terminalFlag;  // empty: none
  std::string_view replaceFlag;   // empty: none
};

// What the traits act on in one run, as its parsed arguments say.
struct Frame {
  explicit Frame(std::vector<std::string> named = {}) : images(std::move(named)) {}

  std::vector<std::string> images;  // the images named
  std::optional<std::string> out;   // OUT, when a file of that name is written
  bool toStandardOutput = false;    // binary output goes to standard output this run
  bool terminalAllowed = false;     // the terminal flag was given
  bool replacing = false;           // the replace flag was given
  // A command that rewrites IMAGE: the format --format names for the new
  // image; none for IMAGE's own.
  std::optional<disk::OutputFormat> format;
};

// The frame of a command that reads `image` (when it reads one) and writes
// OUT, when given: "-" for standard output.
inline Frame outputFrame(const std::optional<std::string>& image,
                         const std::optional<std::string>& out) {
  Frame frame;
  if (image) frame.images.push_back(*image);
  frame.toStandardOutput = out && *out == "-";
  if (out && !frame.toStandardOutput) frame.out = out;
  return frame;
}

// The changed disk, or none when the change was refused (and said so).
using Edit = std::function<std::optional<disk::DiskImage>(disk::DiskImage, CommandIo&)>;

// What a command attaches to its subcommand: the frame its arguments give,
// and its work, run once the dispatcher has applied its traits: `run`, or
// for a command that rewrites IMAGE, `edit`.
struct Runner {
  Runner(std::function<Frame()> frameOf, std::function<int(CommandIo&)> runs)
      : frame(std::move(frameOf)), run(std::move(runs)) {}
  Runner(std::function<Frame()> frameOf, Edit edits)
      : frame(std::move(frameOf)), edit(std::move(edits)) {}

  std::function<Frame()> frame;
  std::function<int(CommandIo&)> run;
  Edit edit;
  // For a command that rewrites IMAGE: its exit status once the change is
  // written (1 where it left something out and said so); 0 when not set.
  std::function<int()> statusOnceWritten;
};

// A command: its name, a line on what it does, its traits, and how it
// attaches its options to its subcommand.
struct Command {
  std::string_view name;
  std::string_view summary;
  Traits traits;
  std::function<Runner(CLI::App&)> attach;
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
Command undeleteCommand();
Command labelCommand();
Command indexCommand();
Command findCommand();
Command htmlCommand();

}  // namespace samdsk::commands
