#include "common/blocks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace samdsk::blocks {
namespace {

// A buffer with guard bytes around the part an operation may write, so that
// a store past either end shows.
constexpr std::size_t kGuard = 32;
constexpr char kGuardByte = '#';

TEST(Blocks, CoverTouchesExactlyTheCountedBytesInBlocksOfTheRightSize) {
  for (std::size_t count = 0; count <= 100; ++count) {
    std::vector<int> covered(count + 2 * kBlock, 0);
    bool sizesRight = true;
    cover(count, [&]<std::size_t kSize>(std::size_t at) {
      // Blocks of 16 only for 16 bytes or more, and each block size for its own range.
      sizesRight &= count >= 16  ? kSize == 16
                    : count >= 8 ? kSize == 8
                    : count >= 4 ? kSize == 4
                                 : kSize == 1;
      for (std::size_t i = at; i < at + kSize; ++i) ++covered[i];
    });
    EXPECT_TRUE(sizesRight) << count;
    for (std::size_t i = 0; i < covered.size(); ++i)
      EXPECT_EQ(covered[i] > 0, i < count) << "count " << count << ", byte " << i;
  }
}

TEST(Blocks, StoredRunsWriteTheirBytesAndNothingAround) {
  std::string from(100, '\0');
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('A' + i % 26);
  const Repeated attribute(0x47);
  EXPECT_EQ(attribute.value(), 0x47);
  for (std::size_t count = 0; count <= from.size(); ++count) {
    std::string copied(count + 2 * kGuard, kGuardByte);
    std::string repeated = copied;
    storeRuns(count, into(copied.data() + kGuard, Copied{from.data()}),
              into(repeated.data() + kGuard, attribute));
    EXPECT_EQ(copied, std::string(kGuard, kGuardByte) + from.substr(0, count) +
                          std::string(kGuard, kGuardByte))
        << count;
    EXPECT_EQ(repeated, std::string(kGuard, kGuardByte) + std::string(count, '\x47') +
                            std::string(kGuard, kGuardByte))
        << count;

    std::string shortCopy(count + 2 * kGuard, kGuardByte);
    copyShort(shortCopy.data() + kGuard, from.data(), count);
    EXPECT_EQ(shortCopy, copied) << count;
  }
}

// Each byte value at each place of a run of bytes in range, for every range
// the program uses and one whose ends lie either side of 0x80.
TEST(Blocks, LeadingInRangeStopsAtTheFirstByteOutside) {
  struct Range {
    std::uint8_t first;
    std::uint8_t last;
  };
  for (const Range range : {Range{32, 127}, Range{0x20, 0x7E}, Range{0x70, 0x90}, Range{0, 255}}) {
    for (std::size_t length : {0, 1, 15, 16, 17, 40}) {
      for (std::size_t place = 0; place <= length; ++place) {
        for (int value = 0; value < 256; ++value) {
          std::string data(length, static_cast<char>(range.first));
          if (place < length) data[place] = static_cast<char>(value);
          const bool inRange = value >= range.first && value <= range.last;
          const std::size_t expected = place < length && !inRange ? place : length;
          ASSERT_EQ(leadingInRange(data, range.first, range.last), expected)
              << "range " << int{range.first} << "-" << int{range.last} << ", length " << length
              << ", byte " << value << " at " << place;
        }
      }
    }
  }
}

TEST(Blocks, CopyCoveringInRangeCopiesWholeBlocksAndChecksEachByte) {
  struct Case {
    std::size_t width;
    std::size_t count;
    std::size_t copied;  // whole blocks, the last one ending the row where it would pass it
  };
  for (const Case c :
       {Case{80, 0, 0}, Case{80, 1, 16}, Case{80, 16, 16}, Case{80, 17, 32}, Case{80, 79, 80},
        Case{80, 80, 80}, Case{40, 33, 40}, Case{40, 40, 40}, Case{16, 5, 16}}) {
    std::vector<std::uint8_t> row(c.width);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>('a' + i % 26);
    std::string to(c.width + kGuard, kGuardByte);
    EXPECT_EQ(copyCoveringInRange(row, c.count, to.data(), 0x20, 0x7E), c.copied)
        << c.width << " " << c.count;
    EXPECT_EQ(to.substr(0, c.copied), std::string(row.begin(), row.begin() + c.copied));
    EXPECT_EQ(to.substr(c.copied), std::string(to.size() - c.copied, kGuardByte));

    // A byte outside the range anywhere in what is copied, and only there, refuses.
    for (std::size_t place = 0; place < c.width; ++place) {
      for (const std::uint8_t outside : {0x00, 0x1F, 0x7F, 0x80, 0xFF}) {
        std::vector<std::uint8_t> other = row;
        other[place] = outside;
        const auto copied = copyCoveringInRange(other, c.count, to.data(), 0x20, 0x7E);
        EXPECT_EQ(copied.has_value(), place >= c.copied)
            << c.width << " " << c.count << " " << place << " " << int{outside};
      }
    }
  }
}

TEST(Blocks, LengthWithoutTrailingMatchesTheByteByByteLoop) {
  std::mt19937 random(28);
  for (std::size_t length = 0; length <= 80; ++length) {
    for (int round = 0; round < 40; ++round) {
      // Mostly spaces, so that runs of them end the text at every length.
      std::string data(length, ' ');
      for (char& byte : data)
        if (random() % 4 == 0) byte = random() % 2 == 0 ? 'x' : '\0';
      std::size_t expected = data.size();
      while (expected > 0 && data[expected - 1] == ' ') --expected;
      ASSERT_EQ(lengthWithoutTrailing(data, ' '), expected) << '"' << data << '"';
    }
  }
  EXPECT_EQ(lengthWithoutTrailing(std::string(80, ' '), ' '), 0u);
  EXPECT_EQ(lengthWithoutTrailing("x" + std::string(79, ' '), ' '), 1u);
  EXPECT_EQ(lengthWithoutTrailing(std::string(79, ' ') + "x", ' '), 80u);
}

}  // namespace
}  // namespace samdsk::blocks
