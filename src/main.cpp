// samdsk: views the directory and the files of a SAM Coupe disk image.

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_line.hpp"
#include "commands/image_names.hpp"
#include "common/exit_status.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "dialogue/main_driver.hpp"
#include "host/host.hpp"
#include "host/image_files.hpp"
#include "host/posix_command_io.hpp"
#include "host/run_end.hpp"
#include "host/signals.hpp"

namespace {

// The dialogue; with `given`, on that image, its first question answered.
int runDialogue(std::optional<samdsk::GivenImage> given) {
  std::optional<samdsk::RunEnded> endedEarly;
  try {
    samdsk::Host host = samdsk::makeHost();
    if (given) {
      host.fileSystem = std::move(given->fileSystem);
      return samdsk::runProgram(*host.display, *host.keyboard, *host.fileSystem, *host.printer,
                                *host.pacer, samdsk::GivenAnswer{given->shown, given->imageName});
    }
    return samdsk::runProgram(*host.display, *host.keyboard, *host.fileSystem, *host.printer,
                              *host.pacer);
  } catch (const samdsk::RunEnded& ended) {
    // Ended early (a signal, an unwritable transcript): everything is
    // finished and unwound.
    endedEarly = ended;
  } catch (const std::exception& unexpected) {
    // The host has been unwound, so the terminal is back in order.
    std::fputs(samdsk::message("internal error", unexpected.what()).c_str(), stderr);
    return samdsk::exit_status::kInternalError;
  }
  // Out of the handler, so that no exception is left alive when the process
  // ends as the cause asks (perhaps by a signal).
  return samdsk::run_end::conclude(*endedEarly);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    // With arguments samdsk is the command-line tool, or the dialogue on the
    // image named.
    try {
      const std::vector<std::string> arguments(argv, argv + argc);
      const std::unique_ptr<samdsk::commands::CommandIo> io = samdsk::makePosixCommandIo();
      if (std::optional<std::string> path = samdsk::commands::dialogueImage(arguments, *io)) {
        auto named = samdsk::commands::decodeNamedDisk(*path, *io);
        if (auto* failure = std::get_if<samdsk::Error>(&named)) {
          // Before any screen is painted.
          io->writeError(samdsk::message(*failure));
          return failure->status;
        }
        auto& disk = std::get<samdsk::commands::NamedDisk>(named);
        disk.kept.reset();  // the file as it stood: the dialogue only reads the disk
        return runDialogue(samdsk::givenImage(
            *path, disk.bareRawFile ? std::nullopt : std::optional(disk.disk.mgtBytes())));
      }
      // Before any thread starts: a signal then ends the run between writes.
      samdsk::signals::deferEndingSignalsWhileWriting();
      return samdsk::commands::runCommandLine(arguments, *io);
    } catch (const std::exception& unexpected) {
      std::fputs(samdsk::message("internal error", unexpected.what()).c_str(), stderr);
      return samdsk::exit_status::kInternalError;
    }
  }
  return runDialogue(std::nullopt);
}
