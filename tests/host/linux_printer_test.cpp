// The Linux printer port on stand-ins for a printer: device nodes that fail
// the way a printer does, plain files and FIFOs bound where a device is
// expected, and a fake `lp` that records its job.

#include "host/linux_printer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "fakes.hpp"
#include "file_contents.hpp"
#include "host/run_end.hpp"
#include "host/signals.hpp"

namespace samdsk::printer {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;
using testing::readFile;

// A private directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "samdsk-printer-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void writeExecutable(const std::string& path, const std::string& script) {
  std::ofstream(path, std::ios::binary) << script;
  fs::permissions(path, fs::perms::owner_all);
}

// Every byte value, with the CR LF of a line end among them.
std::string everyByte() {
  std::string bytes = "\r\n";
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

using testing::sendAll;

// A fake `lp` in `dir`: records its arguments and its standard input, then
// exits with `exitCode`.
std::string fakeLp(const TempDir& dir, int exitCode = 0) {
  std::string lp = dir / "lp";
  writeExecutable(lp, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "args") + "'\ncat > '" +
                          (dir / "job") + "'\nexit " + std::to_string(exitCode) + "\n");
  return lp;
}

TEST(DevicePrinterPort, PlainFileTakesEveryByteExactly) {
  TempDir dir;
  std::string device = dir / "lp0";
  std::ofstream(device).close();
  DevicePrinterPort port(device, milliseconds(100));
  ASSERT_TRUE(port.isOpen());
  EXPECT_EQ(sendAll(port, everyByte()), printer_status::kReady);
  EXPECT_EQ(port.endJob(), printer_status::kReady);
  EXPECT_EQ(readFile(device), everyByte());
}

TEST(DevicePrinterPort, FullDeviceIsOutOfPaper) {
  DevicePrinterPort port("/dev/full", milliseconds(100));
  ASSERT_TRUE(port.isOpen());
  EXPECT_EQ(port.sendByte('A'), printer_status::kOutOfPaper);
}

TEST(DevicePrinterPort, DeviceThatDoesNotOpenIsAnIoError) {
  TempDir dir;
  DevicePrinterPort port(dir / "missing", milliseconds(100));
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.sendByte('A'), printer_status::kIoError);
}

TEST(DevicePrinterPort, TerminalWhoseOtherEndClosedIsAnIoError) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);

  DevicePrinterPort port(slave, milliseconds(100));
  ASSERT_TRUE(port.isOpen());
  EXPECT_EQ(port.sendByte('A'), printer_status::kReady);
  ::close(master);  // the line is hung up: writes fail with EIO
  EXPECT_EQ(port.sendByte('B'), printer_status::kIoError);
}

TEST(DevicePrinterPort, PipeWhoseReaderLeftIsAnIoErrorAndTheRunGoesOn) {
  TempDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DevicePrinterPort port(fifo, milliseconds(100));
  ASSERT_TRUE(port.isOpen());
  ::close(reader);
  EXPECT_EQ(port.sendByte('A'), printer_status::kIoError);  // EPIPE, and no SIGPIPE
}

TEST(DevicePrinterPort, DeviceThatStopsTakingBytesTimesOutWithinTheBound) {
  TempDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // opened, never read
  ASSERT_GE(reader, 0);

  const milliseconds timeOut(100);
  DevicePrinterPort port(fifo, timeOut);
  ASSERT_TRUE(port.isOpen());
  std::size_t taken = 0;
  std::uint8_t status = printer_status::kReady;
  auto lastByteStarted = std::chrono::steady_clock::now();
  while (status == printer_status::kReady && taken < (1u << 24)) {
    lastByteStarted = std::chrono::steady_clock::now();
    status = port.sendByte('x');
    if (status == printer_status::kReady) ++taken;
  }
  auto waited = std::chrono::steady_clock::now() - lastByteStarted;
  ::close(reader);

  EXPECT_EQ(status, printer_status::kTimeOut);
  EXPECT_GT(taken, 0u);  // the pipe's buffer took bytes before it was full
  EXPECT_GE(waited, timeOut);
  EXPECT_LT(waited, milliseconds(2000));
}

TEST(DecodePortStatus, ReadsEachLineWithItsPolarity) {
  // A ready printer: selected, not busy (the bit is inverted), no error (the
  // bit is active low), paper in.
  const int ready = LP_PSELECD | LP_PBUSY | LP_PERRORP;
  struct Case {
    int lpStatus;
    std::optional<std::uint8_t> status;
  } cases[] = {
      {ready, printer_status::kReady},
      {ready | LP_PACK, printer_status::kReady},
      {ready & ~LP_PBUSY, std::nullopt},
      {ready | LP_POUTPA, printer_status::kOutOfPaper},
      {ready & ~LP_PERRORP, printer_status::kIoError},
      {(ready | LP_POUTPA) & ~LP_PERRORP, 0x28},
      {(ready | LP_POUTPA) & ~LP_PBUSY, printer_status::kOutOfPaper},
  };
  for (const Case& c : cases) EXPECT_EQ(decodePortStatus(c.lpStatus), c.status) << c.lpStatus;
}

TEST(SpoolerPrinterPort, HandsTheWholeTextToLpAsOneRawJobAtTheEnd) {
  TempDir dir;
  SpoolerPrinterPort port(fakeLp(dir));
  EXPECT_EQ(sendAll(port, everyByte()), printer_status::kReady);
  EXPECT_FALSE(fs::exists(dir / "job")) << "nothing is started before the end of the file";

  EXPECT_EQ(port.endJob(), printer_status::kReady);
  EXPECT_EQ(readFile(dir / "args"), "-s\n-o\nraw\n");
  EXPECT_EQ(readFile(dir / "job"), everyByte());
}

TEST(SpoolerPrinterPort, NoBytesMeansNoJob) {
  TempDir dir;
  SpoolerPrinterPort port(fakeLp(dir));
  EXPECT_EQ(port.endJob(), printer_status::kReady);
  EXPECT_FALSE(fs::exists(dir / "args"));
}

TEST(SpoolerPrinterPort, RefusedOrLostJobIsAnIoError) {
  TempDir dir;
  std::string big(1 << 20, 'x');  // more than a pipe holds
  writeExecutable(dir / "leaves", "#!/bin/sh\nexit 0\n");
  struct Case {
    const char* what;
    std::string program;
    std::string job;
  } cases[] = {
      {"lp exits non-zero", fakeLp(dir, 1), "text"},
      {"lp cannot be started", dir / "no-such-lp", "text"},
      {"lp exits without reading the job", dir / "leaves", big},
  };
  for (const Case& c : cases) {
    SpoolerPrinterPort port(c.program);
    EXPECT_EQ(sendAll(port, c.job), printer_status::kReady) << c.what;
    EXPECT_EQ(port.endJob(), printer_status::kIoError) << c.what;
  }
}

TEST(SpoolerPrinterPort, SpoolerThatNeverAnswersIsStoppedAfterItsPatience) {
  TempDir dir;
  // Takes the job (or not) and never ends, as lp does against a server that
  // holds the connection without answering.
  writeExecutable(dir / "hangs", "#!/bin/sh\nexec sleep 600\n");
  for (const std::string& job : {std::string("text"), std::string(1 << 20, 'x')}) {
    SpoolerPrinterPort port(dir / "hangs", std::chrono::milliseconds(200));
    EXPECT_EQ(sendAll(port, job), printer_status::kReady);
    EXPECT_EQ(port.endJob(), printer_status::kIoError) << job.size() << " bytes";
  }
}

TEST(FindProgram, TakesTheFirstExecutableFileOnThePath) {
  TempDir dir;
  fs::create_directories(dir / "a/lp");  // a directory of that name does not count
  fs::create_directories(dir / "b");
  std::ofstream(dir / "b/lp") << "not executable";
  fs::create_directories(dir / "c");
  writeExecutable(dir / "c/lp", "#!/bin/sh\n");
  fs::create_directories(dir / "d");
  writeExecutable(dir / "d/lp", "#!/bin/sh\n");

  std::string path = (dir / "a") + ":" + (dir / "b") + "::" + (dir / "c") + ":" + (dir / "d");
  EXPECT_EQ(findProgram("lp", path), dir / "c/lp");
  EXPECT_EQ(findProgram("lp", dir / "a"), std::nullopt);
  EXPECT_EQ(findProgram("lp", ""), std::nullopt);
}

TEST(ChoosingPrinterPort, OpensAndStartsNothingBeforeTheFirstByte) {
  TempDir dir;
  fakeLp(dir);
  auto port = makeChoosingPrinterPort({.devices = {dir / "lp0"}, .searchPath = dir.path()});
  EXPECT_EQ(port->endJob(), printer_status::kReady);
  EXPECT_FALSE(fs::exists(dir / "args"));
}

TEST(ChoosingPrinterPort, FirstDeviceThatOpensIsUsedAheadOfTheSpooler) {
  TempDir dir;
  fakeLp(dir);
  std::ofstream(dir / "usb-lp0").close();
  auto port = makeChoosingPrinterPort(
      {.devices = {dir / "lp0", dir / "usb-lp0"}, .searchPath = dir.path(), .deviceTimeOut = {}});
  EXPECT_EQ(sendAll(*port, "AB\r\n"), printer_status::kReady);
  EXPECT_EQ(port->endJob(), printer_status::kReady);
  EXPECT_EQ(readFile(dir / "usb-lp0"), "AB\r\n");
  EXPECT_FALSE(fs::exists(dir / "job"));
}

TEST(ChoosingPrinterPort, WithoutADeviceTheSpoolerGetsTheJobAndKeepsIt) {
  TempDir dir;
  fakeLp(dir);
  auto port = makeChoosingPrinterPort({.devices = {dir / "lp0"}, .searchPath = dir.path()});
  EXPECT_EQ(sendAll(*port, "AB"), printer_status::kReady);
  std::ofstream(dir / "lp0").close();  // a device that appears later is not taken up
  EXPECT_EQ(sendAll(*port, "\r\n"), printer_status::kReady);
  EXPECT_EQ(port->endJob(), printer_status::kReady);
  EXPECT_EQ(readFile(dir / "job"), "AB\r\n");
  EXPECT_EQ(readFile(dir / "lp0"), "");
}

TEST(ChoosingPrinterPort, WithNeitherDeviceNorSpoolerTheFirstByteTimesOut) {
  TempDir dir;
  auto port = makeChoosingPrinterPort({.devices = {dir / "lp0"}, .searchPath = dir.path()});
  EXPECT_EQ(port->sendByte(' '), printer_status::kTimeOut);
  EXPECT_EQ(port->sendByte(' '), printer_status::kTimeOut);
  EXPECT_FALSE(fs::exists(dir / "lp0")) << "a missing device is never created";
}

// A signal that ends the run, arriving while the printer or the spooler keeps
// the program waiting, ends it within a tenth of a second. Each case runs in
// a child process of its own, where the signal handlers are installed.
class EndingSignalDuringAWait : public ::testing::Test {
 protected:
  // Runs `wait`, sends SIGTERM 50 ms into it and exits 0 when RunEnded for
  // SIGTERM followed within 100 ms of the signal.
  [[noreturn]] static void endsSoonAfterTheSignal(const std::function<void()>& wait) {
    signals::installEndingSignals();
    std::atomic<std::int64_t> sentAt{0};
    std::thread sender([&] {
      std::this_thread::sleep_for(milliseconds(50));
      sentAt = std::chrono::steady_clock::now().time_since_epoch().count();
      ::kill(::getpid(), SIGTERM);
    });
    int exitCode = 1;
    try {
      wait();
      std::fprintf(stderr, "the wait returned\n");
    } catch (const RunEnded& ended) {
      const auto endedAt = std::chrono::steady_clock::now().time_since_epoch().count();
      const auto late = std::chrono::nanoseconds(endedAt - sentAt);
      std::fprintf(stderr, "ended %lld ms after the signal\n",
                   static_cast<long long>(std::chrono::duration_cast<milliseconds>(late).count()));
      if (ended.signal() == SIGTERM && late < milliseconds(100)) exitCode = 0;
    }
    sender.join();
    std::fflush(stderr);
    ::_exit(exitCode);
  }
};

TEST_F(EndingSignalDuringAWait, PrinterDeviceThatTakesNoMoreBytes) {
  TempDir dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never read
        DevicePrinterPort port(fifo, milliseconds(10'000));
        endsSoonAfterTheSignal([&] {
          while (port.sendByte('x') == printer_status::kReady) {
          }
        });
        ::close(reader);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EndingSignalDuringAWait, SpoolerThatHangsIsKilledAndItsJobWithdrawn) {
  TempDir dir;
  // Notes its process id and never reads the job nor ends.
  writeExecutable(dir / "hangs", "#!/bin/sh\necho $$ > '" + (dir / "pid") + "'\nexec sleep 600\n");
  for (const std::string& job : {std::string("text"), std::string(1 << 20, 'x')}) {
    EXPECT_EXIT(
        {
          SpoolerPrinterPort port(dir / "hangs");  // the full patience of 60 s
          sendAll(port, job);
          endsSoonAfterTheSignal([&] { port.endJob(); });
        },
        ::testing::ExitedWithCode(0), "")
        << job.size() << " bytes";
    // The spooler was stopped before it saw the end of its job, and waited for.
    const pid_t lp = std::stoi(readFile(dir / "pid"));
    EXPECT_EQ(::kill(lp, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

}  // namespace
}  // namespace samdsk::printer
