#pragma once
// The command line's host on Linux: files read whole with POSIX calls,
// standard output and standard error written directly.

#include <memory>

#include "commands/command_io.hpp"

namespace samdsk {

std::unique_ptr<commands::CommandIo> makePosixCommandIo();

}  // namespace samdsk
