// The lock every command that rewrites IMAGE in place takes, as the
// dispatcher asks the host for it: how long it waits, when it is not taken,
// and what a writer that gave up says and leaves.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "command_line_run.hpp"
#include "fake_command_io.hpp"
#include "fixture_disks.hpp"

namespace samdsk::commands {
namespace {

using testing::FakeCommandIo;
using testing::run;
using Requests = std::vector<std::pair<std::string, long long>>;

// Each call builds a fresh host, so lock requests, write counts and files never carry over from
// one case to the next. The disk holds a file GAME for rm to erase, and h.bin is the host file
// that put copies in.
FakeCommandIo withDisk() {
  FakeCommandIo io;
  io.files["d.mgt"] = imaging::cleanSamDisk().bytes();
  io.files["h.bin"] = "host bytes";
  return io;
}

TEST(ImageLock, EveryInPlaceWriterLocksImageAndWaitsAsLongAsItIsTold) {
  // One run of the command line: its arguments, the environment set for it, and the lock requests
  // it must make. The whole list is compared, so a second request for the same image fails as
  // surely as a missing one.
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    // Pairs of image path and longest wait in milliseconds: a variable of 2.5 seconds must arrive
    // as 2'500. A wait of 0 still asks for the lock, while an empty list means that no lock was
    // asked for at all.
    Requests requests;
  };
  const Case cases[] = {
      {"rm waits 30 s", {"rm", "d.mgt", "GAME"}, {}, {{"d.mgt", 30'000}}},
      {"put too", {"put", "d.mgt", "h.bin", "--name", "H"}, {}, {{"d.mgt", 30'000}}},
      {"--no-wait waits not at all", {"rm", "--no-wait", "d.mgt", "GAME"}, {}, {{"d.mgt", 0}}},
      {"the variable, in seconds",
       {"rm", "d.mgt", "GAME"},
       {{"SAMDSK_LOCK_TIMEOUT", "2.5"}},
       {{"d.mgt", 2'500}}},
      {"--no-wait over the variable",
       {"put", "d.mgt", "h.bin", "--no-wait"},
       {{"SAMDSK_LOCK_TIMEOUT", "9"}},
       {{"d.mgt", 0}}},
      {"-o locks nothing, --no-wait does nothing",
       {"rm", "d.mgt", "GAME", "-o", "o.mgt", "--no-wait"},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCommandIo io = withDisk();
    for (const auto& [name, value] : c.environment) io.environment[name] = value;
    EXPECT_EQ(run(io, c.arguments), 0) << io.errors;
    EXPECT_EQ(io.lockRequests, c.requests);
    // Checked only after run has returned, so a lock still held here would have outlived its
    // command.
    EXPECT_EQ(io.locksHeld, 0) << "released by the end of the run";
  }
}

TEST(ImageLock, AWriterThatGivesUpSaysSoAndWritesNothing) {
  FakeCommandIo io = withDisk();
  // A copy, not a reference, because the run could change the entry in io.files that it is
  // compared with.
  const std::string before = io.files["d.mgt"];
  io.imagesInUse = {"d.mgt"};
  EXPECT_EQ(run(io, {"rm", "d.mgt", "GAME"}), 1);
  EXPECT_EQ(io.errors, "samdsk: d.mgt: in use by another samdsk\n");
  EXPECT_EQ(io.files["d.mgt"], before);
  // Comparing the bytes alone would miss a rewrite with identical contents; the count of writes
  // catches that too.
  EXPECT_EQ(io.wholeFileWrites, 0);
}

// The status is 2, for usage, where an image in use gives 1. The values cover a word, a negative
// number, a huge one, a number with a unit after it and one that is not a number; each must stop
// rm before it writes.
TEST(ImageLock, ALockTimeoutThatIsNoNumberOfSecondsIsAUsageError) {
  for (const char* value : {"", "soon", "-1", "1e9", "3s", "nan"}) {
    SCOPED_TRACE(value);
    FakeCommandIo io = withDisk();
    io.environment["SAMDSK_LOCK_TIMEOUT"] = value;
    EXPECT_EQ(run(io, {"rm", "d.mgt", "GAME"}), 2);
    EXPECT_NE(io.errors.find("samdsk: SAMDSK_LOCK_TIMEOUT: "), std::string::npos) << io.errors;
    EXPECT_EQ(io.wholeFileWrites, 0);
  }
}

TEST(ImageLock, NoWaitIsRefusedByACommandThatDoesNotWriteImage) {
  const std::vector<std::vector<std::string>> runs = {{"ls", "--no-wait", "d.mgt"},
                                                      {"check", "d.mgt", "--no-wait"},
                                                      {"convert", "--no-wait", "d.mgt", "x.mgt"},
                                                      {"get", "--no-wait", "d.mgt", "-C", "x"},
                                                      {"new", "--no-wait", "x.mgt"}};
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments.front());
    FakeCommandIo io = withDisk();
    EXPECT_EQ(run(io, arguments), 2);
    // Every command whose row rewrites IMAGE is named; more may come.
    EXPECT_TRUE(io.errors.starts_with("samdsk: --no-wait: only put")) << io.errors;
    // Only the two ends of the message are fixed, which leaves the list of commands between them
    // free to grow. The hint must name the command that was run, taken from the first argument.
    EXPECT_TRUE(
        io.errors.ends_with(" write IMAGE, and wait for another samdsk writing it\n"
                            "Try 'samdsk " +
                            arguments.front() + " --help'.\n"))
        << io.errors;
    EXPECT_NE(io.errors.find(" rm"), std::string::npos) << io.errors;
    EXPECT_EQ(io.output, "");
    // x.mgt is the output of the convert and new runs, and x the folder of the get run, so these
    // two checks show that the refusal came before any output was made.
    EXPECT_EQ(io.files.count("x.mgt"), 0U);
    EXPECT_EQ(io.folders.size(), 0U);
  }
}

// Standard input has no file to lock and needs -o; a zip's member cannot
// be written back: both are refused as before, nothing locked.
TEST(ImageLock, WhatCannotBeWrittenBackIsNeverLocked) {
  FakeCommandIo io = withDisk();
  // Standard input carries a good disk, so the refusal can only be due to the missing -o and not
  // to the contents.
  io.input = io.files["d.mgt"];
  EXPECT_EQ(run(io, {"rm", "-", "GAME"}), 1);
  EXPECT_EQ(io.errors, "samdsk: -: standard input cannot be written back: give -o OUT\n");
  EXPECT_EQ(io.lockRequests, Requests{});
}

}  // namespace
}  // namespace samdsk::commands
