#pragma once
// The exit statuses of both faces, the dialogue's and the command line's.
// Each means one thing, so that a script can tell what happened.

namespace samdsk::exit_status {

// All is well. The dialogue: a file was printed, or input ended at a
// question.
inline constexpr int kOk = 0;
// The command line: check found damage, an image could not be read, a FILE
// was not found or is of the wrong type, a terminal was refused. The
// dialogue: the abort report was shown, or the image named could not be read.
inline constexpr int kFailed = 1;
// The command line's arguments were wrong, whatever the argument parser's
// own code.
inline constexpr int kUsage = 2;
// Something the program did not foresee went wrong (EX_SOFTWARE).
inline constexpr int kInternalError = 70;
// Standard output, or the dialogue's transcript, cannot be written
// (EX_IOERR).
inline constexpr int kCannotWriteOutput = 74;

// The status a run ended by `signal` reports when it outlives the signal,
// as a shell reports one killed by it.
constexpr int bySignal(int signal) {
  return 128 + signal;
}

}  // namespace samdsk::exit_status
