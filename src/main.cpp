// samdsk: views the directory and the files of a SAM Coupe disk image.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_line.hpp"
#include "dialogue/main_driver.hpp"
#include "host/command_io.hpp"
#include "host/host.hpp"
#include "host/run_end.hpp"

int main(int argc, char** argv) {
  if (argc > 1) {
    // With arguments samdsk is the command-line tool.
    try {
      return samdsk::commands::runCommandLine(std::vector<std::string>(argv, argv + argc),
                                              *samdsk::makePosixCommandIo());
    } catch (const std::exception& unexpected) {
      std::fprintf(stderr, "samdsk: internal error: %s\n", unexpected.what());
      return 70;
    }
  }
  std::optional<samdsk::RunEnded> endedEarly;
  try {
    samdsk::Host host = samdsk::makeHost();
    return samdsk::runProgram(*host.display, *host.keyboard, *host.fileSystem, *host.printer,
                              *host.pacer);
  } catch (const samdsk::RunEnded& ended) {
    // Ended early (a signal, an unwritable transcript): everything is
    // finished and unwound.
    endedEarly = ended;
  } catch (const std::exception& unexpected) {
    // The host has been unwound, so the terminal is back in order.
    std::fprintf(stderr, "samdsk: internal error: %s\n", unexpected.what());
    return 70;
  }
  // Out of the handler, so that no exception is left alive when the process
  // ends as the cause asks (perhaps by a signal).
  return samdsk::run_end::conclude(*endedEarly);
}
