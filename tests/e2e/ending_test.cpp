// How a piped run ends when it does not end by itself: killed by a signal, a
// standard output that cannot be written, a reader that went away. What the
// shell sees (the exit status or the signal) and what the transcript keeps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "image_builder.hpp"
#include "test_pipe.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using namespace std::chrono_literals;
using testing::kSourceDir;
using testing::readFile;
using testing::samdskCommand;
using testing::TemporaryDirectory;

// How a process ended, as a shell sees it.
struct Ending {
  std::optional<int> exitStatus;  // set when it exited
  int signal = 0;                 // set when a signal ended it
  std::string errors;             // its standard error
};

// The executable started by hand, so that its standard output can be any
// descriptor (or none), SIGPIPE can start ignored, and it can be killed.
class ManualRun {
 public:
  struct Options {
    int input = -1;   // standard input (-1: closed)
    int output = -1;  // standard output (-1: closed)
    bool brokenPipesIgnored = false;
    int pendingSignal = 0;  // sent before the program starts, held until it unblocks it
    std::filesystem::path directory = kSourceDir;  // the working directory
  };

  explicit ManualRun(const Options& options) {
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> words = samdskCommand();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(errors[1], STDERR_FILENO);
      placeOrClose(options.input, STDIN_FILENO);
      placeOrClose(options.output, STDOUT_FILENO);
      ::signal(SIGPIPE, options.brokenPipesIgnored ? SIG_IGN : SIG_DFL);
      if (options.pendingSignal != 0) {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, options.pendingSignal);
        ::sigprocmask(SIG_BLOCK, &held, nullptr);
        ::raise(options.pendingSignal);
      }
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(errors[1]);
    errors_ = errors[0];
  }
  ~ManualRun() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(errors_);
  }

  pid_t pid() const { return pid_; }

  // True once the process sits waiting for its standard input (in read(0)
  // or in ppoll, the only wait a piped run makes), within `patience`.
  bool waitUntilReadingInput(std::chrono::milliseconds patience) const {
    constexpr const char* kPpoll = "271";  // x86-64
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
      std::string number, firstArgument;
      syscall >> number >> firstArgument;
      if ((number == "0" && firstArgument == "0x0") || number == kPpoll) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  Ending waitForEnd() {
    Ending ending;
    char buffer[4096];
    for (ssize_t n; (n = ::read(errors_, buffer, sizeof buffer)) > 0;)
      ending.errors.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    return ending;
  }

 private:
  static void placeOrClose(int fd, int target) {
    if (fd < 0) {
      ::close(target);
    } else if (fd != target) {
      ::dup2(fd, target);
    }
  }

  pid_t pid_ = -1;
  int errors_ = -1;
  bool ended_ = false;
};

using testing::Pipe;

std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

const std::string kListingAnswers = "samples/demo\n$\n";

struct KilledBy {
  const char* name;
  int signal;
};

class KilledPipeRun : public ::testing::TestWithParam<KilledBy> {};

// The run waits at the file-name question after a listing, its input still
// open, when the signal comes: the transcript is what the end of input there
// would have left, and the run dies by the signal.
TEST_P(KilledPipeRun, KeepsTheTranscriptAndDiesByTheSignal) {
  const int signal = GetParam().signal;
  Pipe input;
  Pipe output;
  // The answers are in the pipe before the program starts, so its first
  // read takes them all and the next waits after the listing.
  ASSERT_EQ(::write(input.ends[1], kListingAnswers.data(), kListingAnswers.size()),
            static_cast<ssize_t>(kListingAnswers.size()));
  ManualRun run({.input = input.ends[0], .output = output.ends[1]});
  input.closeRead();
  output.closeWrite();
  ASSERT_TRUE(run.waitUntilReadingInput(30s));
  ::kill(run.pid(), signal);
  const std::string transcript = readAll(output.ends[0]);
  const Ending ending = run.waitForEnd();
  EXPECT_EQ(ending.signal, signal);
  EXPECT_FALSE(ending.exitStatus.has_value());
  EXPECT_EQ(transcript, readFile(kSourceDir / "tests/e2e/golden/demo_listing.txt"));
  EXPECT_EQ(ending.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledPipeRun,
                         ::testing::Values(KilledBy{"Sigint", SIGINT}, KilledBy{"Sigterm", SIGTERM},
                                           KilledBy{"Sighup", SIGHUP},
                                           KilledBy{"Sigquit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Unwritable {
  const char* name;
  const char* output;  // a path opened for writing; nullptr: standard output closed
  const char* reason;
};

class UnwritableTranscript : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableTranscript, IsAFailureWithStatus74NotASuccess) {
  const Unwritable param = GetParam();
  Pipe input;
  ASSERT_GT(::write(input.ends[1], kListingAnswers.data(), kListingAnswers.size()), 0);
  input.closeWrite();
  const int output = param.output != nullptr ? ::open(param.output, O_WRONLY | O_CLOEXEC) : -1;
  ManualRun run({.input = input.ends[0], .output = output});
  if (output >= 0) ::close(output);
  const Ending ending = run.waitForEnd();
  EXPECT_EQ(ending.exitStatus, 74);
  EXPECT_EQ(ending.errors,
            std::string("samdsk: cannot write the transcript: ") + param.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableTranscript,
    ::testing::Values(Unwritable{"FullDisk", "/dev/full", "No space left on device"},
                      Unwritable{"ClosedOutput", nullptr, "Bad file descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });

// `samdsk ... | head`: the reader has gone before the transcript is written.
TEST(ReaderGone, EndsTheRunQuietlyBySigpipe) {
  Pipe input;
  Pipe output;
  ASSERT_GT(::write(input.ends[1], kListingAnswers.data(), kListingAnswers.size()), 0);
  input.closeWrite();
  ManualRun run({.input = input.ends[0], .output = output.ends[1]});
  output.closeRead();
  output.closeWrite();
  const Ending ending = run.waitForEnd();
  EXPECT_EQ(ending.signal, SIGPIPE);
  EXPECT_EQ(ending.errors, "");
}

// A caller that ignores SIGPIPE asks for the error instead of the signal.
TEST(ReaderGone, WithSigpipeIgnoredByTheCallerIsAFailedWrite) {
  Pipe input;
  Pipe output;
  ASSERT_GT(::write(input.ends[1], kListingAnswers.data(), kListingAnswers.size()), 0);
  input.closeWrite();
  ManualRun run({.input = input.ends[0], .output = output.ends[1], .brokenPipesIgnored = true});
  output.closeRead();
  output.closeWrite();
  const Ending ending = run.waitForEnd();
  EXPECT_EQ(ending.exitStatus, 74);
  EXPECT_EQ(ending.errors, "samdsk: cannot write the transcript: Broken pipe\n");
}

// A signal that arrives while the program is busy, not waiting (here: before
// its handlers are even installed), is not lost: the next wait acts on it,
// even with every answer already there to be read.
TEST(SignalWhileBusy, EndsTheRunAtTheNextWait) {
  Pipe input;
  Pipe output;
  ASSERT_GT(::write(input.ends[1], kListingAnswers.data(), kListingAnswers.size()), 0);
  input.closeWrite();
  ManualRun run({.input = input.ends[0], .output = output.ends[1], .pendingSignal = SIGTERM});
  input.closeRead();
  output.closeWrite();
  const std::string transcript = readAll(output.ends[0]);
  const Ending ending = run.waitForEnd();
  EXPECT_EQ(ending.signal, SIGTERM);
  // Ended at the first question: the first screen, nothing answered.
  EXPECT_EQ(transcript.find("Sam File Name"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Disk Image Name ?"), std::string::npos) << transcript;
}

// A disk whose one file fills every data sector with BASIC-like lines full of
// keywords: printed unpaced, its transcript (some 2 MB) is more than a pipe
// holds, so the print is still going when the reader stops or goes away.
class LongPrint {
 public:
  LongPrint() {
    constexpr std::string_view kLine =
        "\xbb\"SAM Coupe\";a$;\x88"
        "b\x0d\xc0i=1\x8e"
        "20\x0d";
    std::string text;
    while (text.size() < kDataSectors * 510) text += kLine;
    text.resize(kDataSectors * 510);
    imaging::ImageBuilder image;
    image.addFile("LONG", text);
    directory_.write("LONG.DSK", image.bytes());
  }
  const std::filesystem::path& directory() const { return directory_.path(); }
  static constexpr std::string_view kAnswers = "long\nLONG\nq\n";  // q: no pause

  // The whole transcript, from a run that nothing disturbs.
  std::string transcript() const {
    return testing::runProcess(samdskCommand(), std::string(kAnswers), directory()).output;
  }

 private:
  static constexpr std::size_t kDataSectors = 1560;
  TemporaryDirectory directory_;
};

// Reads `fd` until `count` bytes have come (or its end).
std::string readSome(int fd, std::size_t count) {
  std::string text;
  char buffer[65536];
  while (text.size() < count) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - text.size()));
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// What the pipe may hold ahead of its reader: the program asks for 1 MB.
constexpr std::size_t kPipeHolds = 1 << 20;

struct LongPrintCut {
  const char* name;
  bool reads;  // the reader takes the first 300 KB, and then reads no more
};

class KilledDuringALongPrint : public ::testing::TestWithParam<LongPrintCut> {};

// Killed mid-print, with a megabyte of it still in the pipe: the transcript
// holds the rows that went before, whole, then the final screen's rows, so
// that it is the start of the whole transcript (its last row perhaps cut
// short where the print stopped); the run dies by the signal within a tenth
// of a second, even when nobody reads any more.
TEST_P(KilledDuringALongPrint, KeepsTheRowsSoFarAndDiesByTheSignalAtOnce) {
  const LongPrint print;
  const std::string whole = print.transcript();
  ASSERT_GT(whole.size(), kPipeHolds + 300'000);
  Pipe input;
  Pipe output;
  ASSERT_EQ(::write(input.ends[1], print.kAnswers.data(), print.kAnswers.size()),
            static_cast<ssize_t>(print.kAnswers.size()));
  input.closeWrite();
  ManualRun run({.input = input.ends[0], .output = output.ends[1], .directory = print.directory()});
  output.closeWrite();
  std::string transcript;
  if (GetParam().reads) {
    transcript = readSome(output.ends[0], 300'000);
  } else {
    // Long enough for the pipe to fill and the writes to stop.
    std::this_thread::sleep_for(300ms);
  }
  const auto killed = std::chrono::steady_clock::now();
  ::kill(run.pid(), SIGTERM);
  if (GetParam().reads) {
    transcript += readAll(output.ends[0]);  // to the end: the program has gone
  } else {
    // Waits for the end, leaving the process to waitForEnd().
    const auto ended = [&] {
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(run.pid()), &info, WEXITED | WNOHANG | WNOWAIT) ==
                 0 &&
             info.si_pid != 0;
    };
    while (!ended() && std::chrono::steady_clock::now() - killed < 5s)
      std::this_thread::sleep_for(1ms);
  }
  const auto took = std::chrono::steady_clock::now() - killed;
  if (!GetParam().reads) transcript = readAll(output.ends[0]);
  const Ending ending = run.waitForEnd();
  EXPECT_EQ(ending.signal, SIGTERM);
  EXPECT_EQ(ending.errors, "");
  // A tenth of a second, and room for a busy machine and the sanitizers.
  EXPECT_LT(took, 1s);
  ASSERT_LT(transcript.size(), whole.size());
  ASSERT_GT(transcript.size(), GetParam().reads ? 300'000u : 0u);
  // A reader that does not read may get the rows cut where the writes
  // stopped; one that reads gets whole lines.
  const bool wholeLines = transcript.back() == '\n';
  if (GetParam().reads) {
    EXPECT_TRUE(wholeLines);
  }
  const std::string body = wholeLines ? transcript.substr(0, transcript.size() - 1) : transcript;
  const std::size_t lastLine = body.rfind('\n') + 1;
  EXPECT_EQ(body.substr(0, lastLine), whole.substr(0, lastLine));
  const std::string last = body.substr(lastLine);
  EXPECT_EQ(whole.compare(lastLine, last.size(), last), 0) << last;
}

INSTANTIATE_TEST_SUITE_P(Readers, KilledDuringALongPrint,
                         ::testing::Values(LongPrintCut{"ReaderReads", true},
                                           LongPrintCut{"ReaderStopped", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LongPrintFailure {
  const char* name;
  const char* output;  // a path opened for writing; nullptr: a pipe whose reader goes away
  bool brokenPipesIgnored;
  int signal;  // the death expected, or 0
  const char* errors;
};

class FailedWriteDuringALongPrint : public ::testing::TestWithParam<LongPrintFailure> {};

// A write that fails in the middle of a long print ends the run as a failed
// write at a question does: never as a success.
TEST_P(FailedWriteDuringALongPrint, EndsTheRunAsAnyFailedWrite) {
  const LongPrintFailure param = GetParam();
  const LongPrint print;
  Pipe input;
  Pipe output;
  ASSERT_GT(::write(input.ends[1], print.kAnswers.data(), print.kAnswers.size()), 0);
  input.closeWrite();
  const int into =
      param.output != nullptr ? ::open(param.output, O_WRONLY | O_CLOEXEC) : output.ends[1];
  ManualRun run({.input = input.ends[0],
                 .output = into,
                 .brokenPipesIgnored = param.brokenPipesIgnored,
                 .directory = print.directory()});
  if (param.output != nullptr) ::close(into);
  output.closeWrite();
  // The reader takes the first screen and some rows, then goes away.
  if (param.output == nullptr) {
    EXPECT_EQ(readSome(output.ends[0], 300'000).size(), 300'000u);
  }
  output.closeRead();
  const Ending ending = run.waitForEnd();
  EXPECT_EQ(ending.signal, param.signal);
  if (param.signal == 0) {
    EXPECT_EQ(ending.exitStatus, 74);
  }
  EXPECT_EQ(ending.errors, param.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedWriteDuringALongPrint,
    ::testing::Values(LongPrintFailure{"ReaderGone", nullptr, false, SIGPIPE, ""},
                      LongPrintFailure{"ReaderGoneWithSigpipeIgnored", nullptr, true, 0,
                                       "samdsk: cannot write the transcript: Broken pipe\n"},
                      LongPrintFailure{
                          "FullDisk", "/dev/full", false, 0,
                          "samdsk: cannot write the transcript: No space left on device\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace samdsk
