// samdsk: views the directory and the files of a SAM Coupe disk image.

#include <cstdio>
#include <exception>
#include <optional>

#include "dialogue/main_driver.hpp"
#include "host/host.hpp"
#include "host/run_end.hpp"

int main() {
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
