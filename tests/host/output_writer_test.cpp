// The output writer: what is handed reaches the descriptor whole and in
// order from a thread that exists only while there is writing to do; a
// failure is kept for the owner; a reader that takes nothing is left behind
// within the patience.

#include "host/output_writer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>

#include "test_pipe.hpp"

namespace samdsk {
namespace {

using namespace std::chrono_literals;

using testing::Pipe;

// The threads of this process.
int threadCount() {
  int count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
  ::closedir(tasks);
  return count;
}

// Reads `fd` to its end on a thread of its own.
class Reader {
 public:
  explicit Reader(int fd)
      : thread_([this, fd] {
          char buffer[4096];
          for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text_.append(buffer, static_cast<std::size_t>(n));
        }) {}
  // What was read, once the descriptor has ended.
  std::string text() {
    thread_.join();
    return text_;
  }

 private:
  std::string text_;
  std::thread thread_;
};

TEST(OutputWriter, BuffersArriveWholeAndInTheOrderHandedFromAThreadThatEnds) {
  Pipe pipe;
  Reader reader(pipe.ends[0]);
  const int before = threadCount();
  std::string expected;
  {
    OutputWriter writer(pipe.ends[1]);
    EXPECT_EQ(threadCount(), before);  // nothing handed: no thread
    std::string buffer;
    for (int k = 0; k < 200; ++k) {
      // Sizes that are and are not whole pieces; the spare handed back
      // holds old bytes, and only `length` of the buffer counts.
      const std::size_t length = static_cast<std::size_t>(k) * 997 % 70'000;
      buffer.assign(length + 5, static_cast<char>('a' + k % 26));
      buffer[0] = static_cast<char>(k);
      expected.append(buffer, 0, length);
      ASSERT_TRUE(writer.hand(buffer, length));
      if (k == 0) {
        EXPECT_EQ(threadCount(), before + 1);
      }
    }
    EXPECT_TRUE(writer.drain());
    EXPECT_EQ(writer.finish(OutputWriter::Clock::now()), OutputWriter::Finished::kWritten);
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(writer.failure(), 0);
  }
  pipe.closeWrite();
  EXPECT_EQ(reader.text(), expected);
}

TEST(OutputWriter, AFailedWriteIsKeptAndWhatFollowsIsDropped) {
  Pipe pipe;
  pipe.closeRead();  // EPIPE; the writer's thread takes no signal for it
  OutputWriter writer(pipe.ends[1]);
  std::string buffer(1000, 'x');
  ASSERT_TRUE(writer.hand(buffer, 1000));
  EXPECT_TRUE(writer.drain());
  EXPECT_EQ(writer.failure(), EPIPE);
  buffer.assign(1000, 'y');
  EXPECT_TRUE(writer.hand(buffer, 1000));
  EXPECT_TRUE(writer.drain());
  EXPECT_EQ(writer.finish(OutputWriter::Clock::now()), OutputWriter::Finished::kWritten);
  EXPECT_EQ(writer.failure(), EPIPE);
}

TEST(OutputWriter, AReaderThatTakesNothingIsLeftBehindWithinThePatience) {
  Pipe pipe;
  OutputWriter writer(pipe.ends[1]);
  // More than the pipe holds: the thread ends up inside a write.
  std::string buffer(1 << 20, 'x');
  ASSERT_TRUE(writer.hand(buffer, buffer.size()));
  const auto start = OutputWriter::Clock::now();
  EXPECT_EQ(writer.finish(start + 20ms), OutputWriter::Finished::kStuck);
  EXPECT_LT(OutputWriter::Clock::now() - start, 500ms);
  EXPECT_TRUE(writer.abandoned());
  // Nothing more is written, and closing the reader lets the thread go. Its
  // descriptor stays open for the rest of the process, as standard output
  // or the terminal would: the thread may still be inside its write.
  EXPECT_TRUE(writer.hand(buffer, buffer.size()));
  pipe.closeRead();
  pipe.ends[1] = -1;
}

TEST(OutputWriter, ASlowReaderIsCutAtAPieceEndOnceThePatienceRunsOut) {
  Pipe pipe;
  OutputWriter writer(pipe.ends[1]);
  std::string buffer(1 << 20, 'x');
  ASSERT_TRUE(writer.hand(buffer, buffer.size()));
  // A reader that takes a little at a time, for longer than the patience.
  std::thread reader([fd = pipe.ends[0]] {
    char bytes[1 << 14];
    for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;) std::this_thread::sleep_for(2ms);
  });
  EXPECT_EQ(writer.finish(OutputWriter::Clock::now() + 20ms), OutputWriter::Finished::kCut);
  EXPECT_FALSE(writer.abandoned());
  pipe.closeWrite();
  reader.join();
}

}  // namespace
}  // namespace samdsk
