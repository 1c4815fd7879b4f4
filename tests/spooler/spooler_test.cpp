// Printing through a real CUPS spooler. Each test starts its own cupsd in the
// foreground, with its configuration, state, spool and logs under a private
// directory and a Unix socket as its only listener; CUPS_SERVER points lp
// (and samdsk) at it. The default queue is raw and its backend, a script of
// our own, writes each job's bytes to a file, so the tests see exactly what a
// printer would have been sent. cupsd, lp and lpadmin are the ones found
// when the build was configured.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "file_contents.hpp"
#include "host/host.hpp"
#include "host/linux_printer.hpp"
#include "image_builder.hpp"

namespace samdsk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::readFile;

void writeFile(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Waits, in short steps, until `condition` holds or `bound` has passed.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Starts `argv` (a full path first) with the given standard descriptors, in
// `workingDirectory` when one is given. The environment is inherited.
pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err,
            const std::string& workingDirectory = {}) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
    ::execv(arguments[0], arguments.data());
    ::_exit(127);
  }
  return child;
}

int waitForExit(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Finished {
  int exitStatus;
  std::string output;  // what the program wrote to standard output
};

// Runs a program to its end with `input` on its standard input; its errors
// go to `errorLog`.
Finished runToEnd(const std::vector<std::string>& argv, std::string_view input,
                  const fs::path& errorLog, const std::string& workingDirectory = {}) {
  int toChild[2];
  int fromChild[2];
  EXPECT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_t child = spawn(argv, toChild[0], fromChild[1], err, workingDirectory);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  ::close(err);
  // The answers are far smaller than a pipe holds: writing them all before
  // reading cannot block.
  EXPECT_EQ(::write(toChild[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(toChild[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fromChild[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fromChild[0]);
  return {waitForExit(child), output};
}

bool acceptsConnections(const fs::path& socketPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// A cupsd of our own under `root`, with one raw queue, "capture", whose
// backend writes job N's bytes to jobs/N.job (through N.part, so a file of
// that name is complete).
class PrivateCups {
 public:
  explicit PrivateCups(fs::path root) : root_(std::move(root)) {
    for (const char* folder :
         {"conf", "state", "cache", "spool/tmp", "log", "jobs", "bin/backend", "bin/filter"}) {
      fs::create_directories(root_ / folder);
    }
    // ServerBin: the installed helpers (cups-exec runs every backend) and
    // our backend. CUPS runs a backend as root only when it is root's and
    // mode 0700; the tests run as root, so the capture can write anywhere.
    for (const char* helper : {"daemon", "notifier"}) {
      if (fs::exists(fs::path("/usr/lib/cups") / helper)) {
        fs::create_directory_symlink(fs::path("/usr/lib/cups") / helper, root_ / "bin" / helper);
      }
    }
    fs::path backend = root_ / "bin/backend/capture";
    writeFile(
        backend,
        "#!/bin/sh\n"
        "# With no arguments CUPS asks which devices exist.\n"
        "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Job capture\"'; exit 0; fi\n"
        "dir=${DEVICE_URI#capture:}\n"
        "cat ${6:+\"$6\"} > \"$dir/$1.part\" && mv \"$dir/$1.part\" \"$dir/$1.job\"\n");
    fs::permissions(backend, fs::perms::owner_all);

    writeFile(conf("cupsd.conf"), "Listen " + socket().string() +
                                      "\n"
                                      "LogLevel debug\n"
                                      "Browsing No\n"
                                      "WebInterface No\n"
                                      "DefaultAuthType None\n"
                                      "<Policy default>\n"
                                      "  <Limit All>\n"
                                      "    Order deny,allow\n"
                                      "  </Limit>\n"
                                      "</Policy>\n");
    writeFile(conf("cups-files.conf"),
              "ServerRoot " + (root_ / "conf").string() + "\nStateDir " +
                  (root_ / "state").string() + "\nCacheDir " + (root_ / "cache").string() +
                  "\nRequestRoot " + (root_ / "spool").string() + "\nTempDir " +
                  (root_ / "spool/tmp").string() + "\nServerBin " + (root_ / "bin").string() +
                  "\nPrintcap " + (root_ / "state/printcap").string() + "\nErrorLog " +
                  (root_ / "log/error_log").string() + "\nAccessLog " +
                  (root_ / "log/access_log").string() + "\nPageLog " +
                  (root_ / "log/page_log").string() +
                  "\nDataDir /usr/share/cups"
                  "\nUser lp\nGroup lp\nSystemGroup root\n");
  }

  ~PrivateCups() { stop(); }

  fs::path socket() const { return root_ / "cups.sock"; }

  // Starts cupsd and waits until its socket takes connections.
  ::testing::AssertionResult start() {
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int log = ::open((root_ / "log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    pid_ = spawn({SAMDSK_CUPSD, "-f", "-c", conf("cupsd.conf"), "-s", conf("cups-files.conf")},
                 null, log, log);
    ::close(null);
    ::close(log);
    bool up = waitFor(
        [&] {
          int status;
          if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
          return pid_ < 0 || acceptsConnections(socket());
        },
        std::chrono::seconds(20));
    if (up && pid_ > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cupsd did not come up:\n" << logs();
  }

  // Ends cupsd by its process id and waits for it.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    bool ended = waitFor([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                         std::chrono::seconds(20));
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // Adds the raw capture queue, accepting jobs; the server's default
  // destination only when asked.
  ::testing::AssertionResult addCaptureQueue(bool asDefault) {
    std::string lpadmin = SAMDSK_LPADMIN;
    std::string device = "capture:" + (root_ / "jobs").string();
    if (runToEnd({lpadmin, "-p", "capture", "-E", "-v", device}, "", root_ / "log/lpadmin")
                .exitStatus != 0 ||
        (asDefault &&
         runToEnd({lpadmin, "-d", "capture"}, "", root_ / "log/lpadmin").exitStatus != 0)) {
      return ::testing::AssertionFailure() << "lpadmin failed:\n" << logs();
    }
    return ::testing::AssertionSuccess();
  }

  // The bytes of the first captured job, once it is complete.
  std::optional<std::string> waitForJob() const {
    std::optional<fs::path> job;
    waitFor(
        [&] {
          for (const auto& entry : fs::directory_iterator(root_ / "jobs")) {
            if (entry.path().extension() == ".job") job = entry.path();
          }
          return job.has_value();
        },
        std::chrono::seconds(30));
    if (!job) return std::nullopt;
    return readFile(*job);
  }

  bool anyJobCaptured() const { return !fs::is_empty(root_ / "jobs"); }

  std::string logs() const {
    return readFile(root_ / "log/cupsd.out") + readFile(root_ / "log/lpadmin") +
           readFile(root_ / "log/error_log");
  }

 private:
  std::string conf(const char* name) const { return (root_ / "conf" / name).string(); }

  fs::path root_;
  pid_t pid_ = -1;
};

// Every test gets a fresh server, and lp finds it through CUPS_SERVER; HOME
// and the destination variables are set aside so that no personal default
// printer takes part.
class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a private cupsd here needs root";

    std::string pattern = (fs::temp_directory_path() / "samdsk-spooler-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "work");
    if (const char* home = std::getenv("HOME")) savedHome_ = home;
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");

    cups_ = std::make_unique<PrivateCups>(root_ / "cups");
    ASSERT_TRUE(cups_->start());
    ::setenv("CUPS_SERVER", cups_->socket().c_str(), 1);
  }

  void TearDown() override {
    cups_.reset();
    ::unsetenv("CUPS_SERVER");
    if (savedHome_) ::setenv("HOME", savedHome_->c_str(), 1);
    if (!root_.empty()) fs::remove_all(root_);
  }

  // samdsk with the answers typed, in the work folder.
  Finished runSamdsk(std::string_view answers) {
    return runToEnd({SAMDSK_EXECUTABLE}, answers, root_ / "samdsk.err", (root_ / "work").string());
  }

  fs::path root_;
  std::optional<std::string> savedHome_;
  std::unique_ptr<PrivateCups> cups_;
};

// Line ends, the margin's spaces and every byte value from 0 to 255: the job
// must reach the printer untouched.
std::string everyKindOfByte() {
  std::string bytes = "         MARGIN\r\n";
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

using testing::sendAll;

TEST_F(SpoolerTest, RawJobReachesThePrinterByteForByte) {
  ASSERT_TRUE(cups_->addCaptureQueue(/*asDefault=*/true));
  printer::SpoolerPrinterPort port(SAMDSK_LP);
  ASSERT_EQ(sendAll(port, everyKindOfByte()), printer_status::kReady);
  EXPECT_FALSE(cups_->anyJobCaptured()) << "the job goes to the spooler only at its end";

  ASSERT_EQ(port.endJob(), printer_status::kReady) << cups_->logs();
  EXPECT_EQ(cups_->waitForJob(), everyKindOfByte()) << cups_->logs();
}

TEST_F(SpoolerTest, WithoutAPrinterDeviceTheLinuxPortPrintsThroughTheSpooler) {
  if (fs::exists(printer::kLinePrinterDevice) || fs::exists(printer::kUsbPrinterDevice)) {
    GTEST_SKIP() << "this machine has a printer device, which would take the job";
  }
  ASSERT_TRUE(cups_->addCaptureQueue(/*asDefault=*/true));
  std::unique_ptr<PrinterPort> port = makeLinuxPrinterPort();
  ASSERT_EQ(sendAll(*port, everyKindOfByte()), printer_status::kReady);
  ASSERT_EQ(port->endJob(), printer_status::kReady) << cups_->logs();
  EXPECT_EQ(cups_->waitForJob(), everyKindOfByte()) << cups_->logs();
}

// A file of three lines, the second of 71 characters: after the margin it
// fills columns 10 to 80, so the printer gets an automatic line end and then
// the file's own.
constexpr std::string_view kLetterText =
    "HELLO\r"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\rEND";
constexpr std::string_view kLetterOnPaper =
    "         HELLO\r\n"
    "         xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n\r\n"
    "         END";
// The same text in the transcript: the screen makes the same line ends.
constexpr std::string_view kLetterOnScreen =
    "         HELLO\n"
    "         xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n\n"
    "         END\n";
constexpr std::string_view kPrintLetter = "PRINTME\nLETTER\ny\n";

void writeLetterImage(const fs::path& work) {
  imaging::ImageBuilder image;
  image.addFile("LETTER", kLetterText);
  writeFile(work / "PRINTME.dsk", image.bytes());
}

TEST_F(SpoolerTest, SamdskPrintsTheFileAsOneRawJob) {
  ASSERT_TRUE(cups_->addCaptureQueue(/*asDefault=*/true));
  writeLetterImage(root_ / "work");
  Finished run = runSamdsk(kPrintLetter);
  EXPECT_EQ(run.exitStatus, 0) << run.output << readFile(root_ / "samdsk.err");
  EXPECT_TRUE(run.output.ends_with(kLetterOnScreen)) << run.output;
  EXPECT_EQ(cups_->waitForJob(), kLetterOnPaper) << cups_->logs();
}

// The ways a spooler refuses a job: it is there but has no default
// destination, or it is not running at all.
struct Refusal {
  const char* name;
  bool defaultDestination;
  bool serverRunning;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class SpoolerRefusal : public SpoolerTest, public ::testing::WithParamInterface<Refusal> {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(cups_->addCaptureQueue(GetParam().defaultDestination));
    if (!GetParam().serverRunning) cups_->stop();
  }
};

TEST_P(SpoolerRefusal, JobFailsAtItsEndWithAnIoError) {
  printer::SpoolerPrinterPort port(SAMDSK_LP);
  ASSERT_EQ(sendAll(port, "         TEXT"), printer_status::kReady);
  EXPECT_EQ(port.endJob(), printer_status::kIoError);
  EXPECT_FALSE(cups_->anyJobCaptured());
}

TEST_P(SpoolerRefusal, SamdskShowsTheWholeTextThenTheAbortReportAndFails) {
  writeLetterImage(root_ / "work");
  Finished run = runSamdsk(kPrintLetter);
  EXPECT_EQ(run.exitStatus, 1) << readFile(root_ / "samdsk.err");
  EXPECT_TRUE(run.output.ends_with(std::string(kLetterOnScreen) + "--- E R R O R   A B O R T  ---\n"
                                                                  "--- File not found ---\n"))
      << run.output;
  EXPECT_FALSE(cups_->anyJobCaptured());
}

INSTANTIATE_TEST_SUITE_P(, SpoolerRefusal,
                         ::testing::Values(Refusal{"NoDefaultDestination", false, true},
                                           Refusal{"ServerStopped", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace samdsk
