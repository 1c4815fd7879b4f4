#pragma once
// Short runs of bytes stored, copied and scanned sixteen bytes at a time,
// through the vector registers. The screen's cells, the gathered text of a
// print, the printable runs of a sector and the transcript's rows are all
// short: words of fewer than eight bytes, rows of 80. For them a fixed-width
// block is one load or store where a copy or a scan of a length known only at
// run time is a library call or a loop a byte a step, and the few branches
// are the same for every length.
//
// Every operation gives what its plain byte-by-byte loop would; the tests of
// this header hold each to that loop.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace samdsk::blocks {

// The width of a block: the most any one store or scan below handles at once.
inline constexpr std::size_t kBlock = 16;

// Sixteen bytes as one value of the vector registers, and the lanes of a
// comparison of two (each 0, or -1 where it holds).
using Bytes = std::uint8_t __attribute__((vector_size(kBlock)));
using Lanes = std::int8_t __attribute__((vector_size(kBlock)));

inline Bytes load(const void* from) {
  Bytes block;
  std::memcpy(&block, from, kBlock);
  return block;
}
inline void store(void* to, Bytes block) {
  std::memcpy(to, &block, kBlock);
}

// The lanes of `block` whose byte lies outside `first` to `last`.
inline Lanes outside(Bytes block, std::uint8_t first, std::uint8_t last) {
  const auto span = static_cast<std::uint8_t>(last - first);
  return (block - first) > span;
}

// The index of the first lane set, or kBlock when none is.
inline std::size_t firstSet(Lanes lanes) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, &lanes, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&lanes) + sizeof low, sizeof high);
  if (low != 0) return static_cast<std::size_t>(std::countr_zero(low)) / 8;
  if (high != 0) return 8 + static_cast<std::size_t>(std::countr_zero(high)) / 8;
  return kBlock;
}

// One more than the index of the last lane set, or 0 when none is.
inline std::size_t endOfLastSet(Lanes lanes) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, &lanes, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&lanes) + sizeof low, sizeof high);
  if (high != 0) return kBlock - static_cast<std::size_t>(std::countl_zero(high)) / 8;
  if (low != 0) return kBlock / 2 - static_cast<std::size_t>(std::countl_zero(low)) / 8;
  return 0;
}

inline bool anySet(Lanes lanes) {
  return firstSet(lanes) != kBlock;
}

// Calls `block.template operator()<kSize>(at)` for blocks of 16, 8, 4 or 1
// bytes that cover bytes 0 to count - 1: blocks of 16 while 16 are left, the
// last block overlapping the one before where the count is not a multiple of
// it; below 16 that is two blocks, below four three single bytes (the first,
// the middle and the last). A byte may be covered twice, so a block must
// write the same bytes whenever it is called for them.
template <typename Block>
[[gnu::always_inline]] inline void cover(std::size_t count, const Block& block) {
  if (count >= 16) {
    for (std::size_t next = 0; next + 16 < count; next += 16) block.template operator()<16>(next);
    block.template operator()<16>(count - 16);
  } else if (count >= 8) {
    block.template operator()<8>(0);
    block.template operator()<8>(count - 8);
  } else if (count >= 4) {
    block.template operator()<4>(0);
    block.template operator()<4>(count - 4);
  } else if (count > 0) {
    block.template operator()<1>(0);
    block.template operator()<1>(count / 2);
    block.template operator()<1>(count - 1);
  }
}

// What a store writes, a block at a time: one byte over and over, or the
// bytes of a run.
class Repeated {
 public:
  // Copied across a block once, where the byte is chosen, not at every store.
  explicit Repeated(std::uint8_t value) : block_(Bytes{} + value) {}
  std::uint8_t value() const { return block_[0]; }

  template <std::size_t kSize>
  void storeBlock(void* out, std::size_t at) const {
    static_assert(kSize <= kBlock);
    std::memcpy(static_cast<char*>(out) + at, &block_, kSize);
  }

 private:
  Bytes block_;
};

struct Copied {
  const void* from;
  template <std::size_t kSize>
  void storeBlock(void* out, std::size_t at) const {
    std::memcpy(static_cast<char*>(out) + at, static_cast<const char*>(from) + at, kSize);
  }
};

// Where a store writes one of its sources.
template <typename Source>
struct Into {
  void* to;
  const Source& source;
};
template <typename Source>
Into<Source> into(void* to, const Source& source) {
  return {to, source};
}

// Bytes 0 to count - 1 of every source into its place, all of them together
// a block at a time (the planes of a row of cells are written so).
template <typename... Sources>
[[gnu::always_inline]] inline void storeRuns(std::size_t count, const Into<Sources>&... places) {
  cover(
      count, [&]<std::size_t kSize>(std::size_t at) __attribute__((always_inline)) {
        (places.source.template storeBlock<kSize>(places.to, at), ...);
      });
}

// memcpy of a short run: `count` bytes of `from` to `to`, which do not overlap.
[[gnu::always_inline]] inline void copyShort(void* to, const void* from, std::size_t count) {
  storeRuns(count, into(to, Copied{from}));
}

// How many bytes `data` starts with that lie in `first` to `last`.
inline std::size_t leadingInRange(std::string_view data, std::uint8_t first, std::uint8_t last) {
  std::size_t length = 0;
  while (data.size() - length >= kBlock) {
    const std::size_t inBlock = firstSet(outside(load(data.data() + length), first, last));
    if (inBlock != kBlock) return length + inBlock;
    length += kBlock;
  }
  const auto inRange = [&](char byte) {
    const auto value = static_cast<std::uint8_t>(byte);
    return value >= first && value <= last;
  };
  while (length < data.size() && inRange(data[length])) ++length;
  return length;
}

// Copies the blocks of `from`, which is a block long at least, that cover its
// bytes 0 to count - 1 to the same places of `to`: whole blocks, the last one
// ending at the end of `from` where it would pass it. Gives how many bytes
// that copied (0 for a count of 0), or none when a byte copied lies outside
// `first` to `last`.
inline std::optional<std::size_t> copyCoveringInRange(std::span<const std::uint8_t> from,
                                                      std::size_t count, char* to,
                                                      std::uint8_t first, std::uint8_t last) {
  Lanes outsideRange{};
  std::size_t end = 0;
  while (end < count) {
    const std::size_t at = std::min(end, from.size() - kBlock);
    const Bytes block = load(from.data() + at);
    store(to + at, block);
    outsideRange |= outside(block, first, last);
    end = at + kBlock;
  }
  if (anySet(outsideRange)) return std::nullopt;
  return end;
}

// The length of `data` without the copies of `byte` it ends with, looked for
// from the last block back.
inline std::size_t lengthWithoutTrailing(std::string_view data, char byte) {
  if (data.size() < kBlock) {
    std::size_t end = data.size();
    while (end > 0 && data[end - 1] == byte) --end;
    return end;
  }
  const Bytes repeated = Bytes{} + static_cast<std::uint8_t>(byte);
  for (std::size_t at = data.size() - kBlock;; at -= std::min(at, kBlock)) {
    const std::size_t end = endOfLastSet(load(data.data() + at) != repeated);
    if (end != 0) return at + end;
    if (at == 0) return 0;
  }
}

}  // namespace samdsk::blocks
