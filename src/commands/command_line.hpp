#pragma once
// samdsk with arguments: the command line. The first argument names a
// command from the dispatcher's table; the argument parser reads the rest.

#include <optional>
#include <string>
#include <vector>

#include "commands/command_io.hpp"

namespace samdsk::commands {

// Runs the command the arguments name (arguments[0] is the program's name)
// and returns the exit status.
int runCommandLine(const std::vector<std::string>& arguments, CommandIo& io);

// The image of `samdsk IMAGE`, the dialogue with that image open: the one
// argument, when it is no command and no option (whether it can be opened
// is for decodeNamedDisk to say).
std::optional<std::string> dialogueImage(const std::vector<std::string>& arguments, CommandIo& io);

}  // namespace samdsk::commands
