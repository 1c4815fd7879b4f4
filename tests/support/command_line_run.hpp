#pragma once
// Runs samdsk's command line on a fake host as a shell would start it:
// run(io, {"ls", "d.mgt"}) is `samdsk ls d.mgt`.

#include <string>
#include <utility>
#include <vector>

#include "commands/command_line.hpp"
#include "fake_command_io.hpp"

namespace samdsk::testing {

// The exit status; what the command wrote is in io.
inline int run(FakeCommandIo& io, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "samdsk");
  return commands::runCommandLine(arguments, io);
}

}  // namespace samdsk::testing
