/*
 * Checks the expanders for saves stored as byte runs, as nibble runs or uncompressed, and the
 * fixture compressor that writes such saves. The first tests feed hand-built streams, made with
 * the byte-run head helper or the nibble writer, and compare the expanded bytes, the count of
 * stream bytes used, and the kind and offset of each fault. Later tests take the compressor's
 * output back through the expander and expect the same body. The last ones write saves into a disk
 * image, read the directory, follow the sector chain and expand what it holds.
 */
#include "disk/screen/compressed_save.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_string.hpp"
#include "compressed_files.hpp"
#include "disk/record/directory.hpp"
#include "disk/record/disk_image.hpp"
#include "sample_screen.hpp"
#include "save_compressor.hpp"
#include "screen_builder.hpp"

namespace samdsk::disk {

// The cast matters: without it the inner << would pick this same overload and never return. The
// number printed is the enumerator's value, since the kinds have no names here.
std::ostream& operator<<(std::ostream& out, ExpandFault::Kind kind) {
  return out << "fault kind " << static_cast<int>(kind);
}

namespace {

using testing::bytes;

using Kind = ExpandFault::Kind;
using imaging::ScreenBuilder;

// The palette tail of a screen saved with the colours the machine starts
// with and no line interrupts: 16 colours, the mode-3 store, the alternate
// colours and store, the 0xFF that ends the line interrupts.
const std::string kStartTail(
    "\x00\x10\x20\x30\x40\x50\x60\x78\x00\x11\x22\x33\x44\x55\x66\x7F"  // colours
    "\x00\x11\x22\x7F"                                                  // store
    "\x00\x10\x20\x30\x40\x50\x60\x78\x00\x11\x22\x33\x44\x55\x66\x7F"  // alternate
    "\x00\x11\x22\x7F"                                                  // store
    "\xFF",
    41);

// A byte-run block head: 5, escape, coded bytes and block bytes LE.
std::string head(int escape, int coded, int blockBytes) {
  // The counts are split low byte first. head(0xAA, 192, 16384) gives 5, AA, C0, 00, 00, 40: 192
  // is 00C0 and 16384 is 4000. Both must fit in 16 bits.
  return bytes({5, escape, coded & 0xFF, coded >> 8, blockBytes & 0xFF, blockBytes >> 8});
}

// Unwraps a result that should have worked. A fault is recorded as a test failure but does not
// stop the test: the caller gets an empty Expanded and goes on, so it must check the size before
// it indexes the bytes.
Expanded expandedOf(ExpandResult result) {
  if (const auto* fault = std::get_if<ExpandFault>(&result)) {
    ADD_FAILURE() << "not expanded: " << fault->kind << " at " << fault->streamOffset;
    return {};
  }
  return std::get<Expanded>(std::move(result));
}

// A nibble stream written by hand, high nibble first.
class Nibbles {
 public:
  // The value that the streams built here use as their escape. Tests that write a plain nibble
  // must keep off it, or the expander reads a run.
  static constexpr int kEscape = 0xE;

  // A nibble stream opens by naming its escape, so this first nibble is no pixel. It also counts
  // in size(), which makes the number of nibbles odd whenever the rest is even.
  Nibbles() { nibbles_.push_back(kEscape); }
  // Appends the nibbles as given, runs included. Each must be 0 to 15, as packed() does not mask
  // them and a larger value would spill into its neighbour.
  Nibbles& put(std::initializer_list<int> nibbles) {
    nibbles_.insert(nibbles_.end(), nibbles);
    return *this;
  }
  // `count` zero nibbles: long runs of 139 (escape, 0, F, F), the rest as
  // one shorter long run or, under 12, one nibble each.
  Nibbles& zeros(int count) {
    // 139 is the longest run of the long form: r = F gives 7 for the high part, so (7 * 16 + 15) +
    // 12.
    for (; count >= 139; count -= 139) put({kEscape, 0, 0xF, 0xF});
    if (count >= 12) {
      // What is left is 12 to 138, so count - 12 fits in seven bits: three go into r below its
      // marking bit 8, four into q. The shift binds before the |. For 100 zeros, 88 is 0x58, which
      // gives r = 8 | 5 = D and q = 8.
      put({kEscape, 0, 8 | (count - 12) >> 4, (count - 12) & 0xF});
    } else {
      for (; count > 0; --count) put({0});
    }
    return *this;
  }
  std::size_t size() const { return nibbles_.size(); }
  // Packed two to a byte; an odd last nibble shares its byte with `lowFill`.
  std::string packed(int lowFill = 0) const {
    std::string out;
    for (std::size_t i = 0; i < nibbles_.size(); i += 2) {
      // Only the last pair of an odd count can lack its second nibble; lowFill goes there, so a
      // test can show that the expander ignores that half.
      const int low = i + 1 < nibbles_.size() ? nibbles_[i + 1] : lowFill;
      out += static_cast<char>(nibbles_[i] << 4 | low);
    }
    return out;
  }

 private:
  std::vector<int> nibbles_;
};

// Two nibbles for each of the 6,912 bytes that come before the palette tail in mode 1: 13,824. The
// nibble tests must fill exactly this many, as the tail is looked for only after them.
constexpr int kModeOneNibbles = 2 * 6'912;

TEST(Compression, ComesFromBitsThreeAndTwoOfTheFlags) {
  struct Case {
    std::uint8_t flags;
    Compression compression;
    std::string_view name;
  };
  // Bit 2 says whether a save is compressed and bit 3 chooses the kind. 0x08 has bit 3 alone and
  // so is not compressed, 0x24 has bit 2 alone, and 0x2C has both.
  const std::vector<Case> cases = {
      {0x00, Compression::kNone, ""},
      {0x20, Compression::kNone, ""},
      {0x08, Compression::kNone, ""},
      {0x24, Compression::kByteRuns, "byte-runs"},
      {0x06, Compression::kByteRuns, "byte-runs"},  // bit 1 is merge-protect
      {0x2C, Compression::kNibbleRuns, "nibble-runs"},
      {0xFF, Compression::kNibbleRuns, "nibble-runs"},
  };
  for (const Case& c : cases) {
    // Widened to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(compressionOf(c.flags), c.compression) << "flags 0x" << std::hex << int{c.flags};
    EXPECT_EQ(compressionName(compressionOf(c.flags)), c.name);
  }
}

TEST(ByteRuns, LiteralsAndEscapeRunsIncludingTheEscapeItself) {
  // 'A'; 3 x 'B'; the escape 0x99 once; 'C'; then a 0 head ends the stream.
  const std::string stream = head(0x99, 8, 6) + "A" + bytes({0x99, 'B', 3, 0x99, 0x99, 1}) + "C" +
                             std::string(1, '\0') + "junk";
  // The coded count of 8 covers A, two runs of three bytes and C; the block count of 6 is what
  // they expand to, 1 + 3 + 1 + 1. A lone escape byte has to be written as a run of one.
  const Expanded result = expandedOf(expandByteRuns(stream, 6));
  // The literal is in two parts because C is a hex digit and would otherwise be read as part of
  // the \x99 escape.
  EXPECT_EQ(result.bytes,
            "ABBB\x99"
            "C");
  EXPECT_EQ(result.streamBytes, 15u);  // head 6, coded 8, the 0
}

TEST(ByteRuns, ModeFourScreenIsTwoBlocksAndCountZeroMeans256) {
  // Block 1: 64 runs of 256 zeros. Block 2: 32 runs of 256 x 0x11, then the
  // 41 bytes of the tail as they are.
  std::string first = head(0xAA, 192, 16'384);
  for (int i = 0; i < 64; ++i) first += bytes({0xAA, 0x00, 0});
  std::string second = head(0xAA, 96 + 41, 8'233);
  for (int i = 0; i < 32; ++i) second += bytes({0xAA, 0x11, 0});
  // The tail can stand unescaped because none of its bytes is 0xAA, the escape of this block. Its
  // 41 bytes bring the block to 8,192 + 41 = 8,233.
  second += kStartTail;
  const std::string stream = first + second + std::string(1, '\0');

  const Expanded result = expandedOf(expandByteRuns(stream, 24'617));
  EXPECT_EQ(result.bytes, std::string(16'384, '\0') + std::string(8'192, '\x11') + kStartTail);
  EXPECT_EQ(result.streamBytes, 6u + 192 + 6 + 137 + 1);
}

TEST(ByteRuns, EndOfTheBytesEndsAWholeStreamAsAZeroHeadDoes) {
  // No 0 follows the block, so the stream is 6 bytes of head and 3 coded bytes. This is accepted
  // only because the wanted length has been reached by then.
  const Expanded result = expandedOf(expandByteRuns(head(0x99, 3, 3) + "ABC", 3));
  EXPECT_EQ(result.bytes, "ABC");
  EXPECT_EQ(result.streamBytes, 9u);
  EXPECT_EQ(expandedOf(expandByteRuns(std::string(1, '\0'), 0)).bytes, "");
}

TEST(ByteRuns, DamagedStreamsGiveTheirFaultAndWhere) {
  struct Case {
    const char* what;
    std::string stream;
    std::size_t length;
    ExpandFault fault;
  };
  const std::string end(1, '\0');
  // A fault inside a block is reported at that block's head, not at the bad byte: the second head
  // follows 6 + 1 bytes, hence 7. When the stream stops short of the length, the offset is where
  // the next head was due, 6 + 3 = 9, and the kind tells a 0 head from missing bytes.
  const std::vector<Case> cases = {
      {"no bytes", "", 1, {Kind::kStreamEnds, 0}},
      {"head byte 4", bytes({4, 0x99, 1, 0, 1, 0, 'A', 0}), 1, {Kind::kBadHead, 0}},
      {"second head byte 6",
       head(0x99, 1, 1) + "A" + bytes({6, 0x99, 1, 0, 1, 0, 'B', 0}),
       2,
       {Kind::kBadHead, 7}},
      {"head cut short", bytes({5, 0x99, 1}), 1, {Kind::kStreamEnds, 0}},
      {"coded bytes past the stream", head(0x99, 10, 3) + "ABC", 3, {Kind::kStreamEnds, 0}},
      {"block of 16,385",
       head(0x99, 3, 16'385) + bytes({0x99, 'A', 0}) + end,
       16'385,
       {Kind::kBlockMismatch, 0}},
      {"fewer than N", head(0x99, 2, 3) + "AB" + end, 3, {Kind::kBlockMismatch, 0}},
      {"more than N", head(0x99, 3, 2) + "ABC" + end, 2, {Kind::kBlockMismatch, 0}},
      {"run past N", head(0x99, 3, 2) + bytes({0x99, 'A', 3}) + end, 2, {Kind::kBlockMismatch, 0}},
      {"run crossing the coded end",
       head(0x99, 3, 3) + bytes({'A', 'B', 0x99, 'A', 1}) + end,
       3,
       {Kind::kBlockMismatch, 0}},
      {"second block past the length",
       head(0x99, 1, 1) + "A" + head(0x99, 1, 1) + "B" + end,
       1,
       {Kind::kLengthMismatch, 7}},
      {"zero head short of the length",
       head(0x99, 3, 3) + "ABC" + end,
       4,
       {Kind::kLengthMismatch, 9}},
      {"bytes end short of the length", head(0x99, 3, 3) + "ABC", 4, {Kind::kStreamEnds, 9}},
  };
  for (const Case& c : cases) {
    const ExpandResult result = expandByteRuns(c.stream, c.length);
    // Must be an ASSERT, since std::get below throws when the result holds no fault.
    ASSERT_TRUE(std::holds_alternative<ExpandFault>(result)) << c.what;
    EXPECT_EQ(std::get<ExpandFault>(result).kind, c.fault.kind) << c.what;
    EXPECT_EQ(std::get<ExpandFault>(result).streamOffset, c.fault.streamOffset) << c.what;
  }
}

TEST(NibbleRuns, FillEach256BytesAsTwoInterleavedHalves) {
  Nibbles stream;
  // Nibble n of a group of 512 lands in byte n / 4, plus 128 when n is odd, and in the high half
  // unless n & 2 is set. So nibble 3 goes to the low half of byte 128. The eight nibbles and 504
  // zeros fill one group, and the 9 opens the next.
  stream.put({1, 2, 3, 4, 5, 6, 7, 8}).zeros(512 - 8).put({9});
  // 513 nibbles are down and one is kept for the A, so the zeros fill all between. That last
  // nibble is 511 in its group: byte 127 + 128 of the last 256, low half.
  stream.zeros(kModeOneNibbles - 513 - 1).put({0xA});
  const Expanded result = expandedOf(expandNibbleRuns(stream.packed() + kStartTail, 1));

  std::string want(6'912, '\0');
  want[0] = '\x13';  // nibbles 0 and 2: byte 0, high then low
  want[128] = '\x24';
  want[1] = '\x57';
  want[129] = '\x68';
  want[256] = '\x90';    // nibble 512 starts the second 256 bytes
  want[6'911] = '\x0A';  // the last nibble: the last byte's low half
  EXPECT_EQ(result.bytes, want + kStartTail);
  EXPECT_EQ(result.streamBytes, stream.packed().size() + kStartTail.size());
}

TEST(NibbleRuns, RunLengthsOfTheShortAndLongFormsAndOfTheEscape) {
  // A run of value 5 (or of the escape E) from nibble 0, then a marker 9:
  // the marker's place shows the run's length.
  struct Case {
    std::vector<int> run;  // value, r and q where there is one
    int length;
    std::size_t markerByte;  // nibble `length` lands here...
    bool markerHigh;         // ...in this half
  };
  // An r below 8 is the short form, 4 to 11 nibbles; with bit 8 set, q follows and the length is
  // 12 to 139. Runs of the escape are 3 shorter, so that a single escape can be written at all.
  // The marker's place follows from the length: nibble 11 is odd with bit 2 set, so byte 11 / 4 +
  // 128 = 130, low half.
  const std::vector<Case> cases = {
      {{5, 0}, 4, 1, true},              // (0 & 7) + 4
      {{5, 7}, 11, 130, false},          // (7 & 7) + 4
      {{5, 8, 0}, 12, 3, true},          // (0 * 16 + 0) + 12
      {{5, 0xF, 0xF}, 139, 162, false},  // (7 * 16 + 15) + 12
      {{0xE, 0}, 1, 128, true},          // 4 - 3
      {{0xE, 7}, 8, 2, true},            // 11 - 3
      {{0xE, 8, 0}, 9, 130, true},       // 12 - 3
      {{0xE, 0xF, 0xF}, 136, 34, true},  // 139 - 3
  };
  for (const Case& c : cases) {
    Nibbles stream;
    // This escape starts the run; the one that names the escape is already there from the
    // constructor.
    stream.put({Nibbles::kEscape});
    for (int nibble : c.run) stream.put({nibble});
    // The run and the marker take length + 1 nibbles, so the zeros make up the exact pixel count
    // and the tail starts where the expander looks for it.
    stream.put({9}).zeros(kModeOneNibbles - c.length - 1);
    const Expanded result = expandedOf(expandNibbleRuns(stream.packed() + kStartTail, 1));
    // Stops the test here on a failed expansion, whose empty result must not be indexed below.
    ASSERT_EQ(result.bytes.size(), 6'912u + 41) << "run of " << c.length;
    // char may be signed, and shifting a negative value right would not give the high nibble.
    const auto marker = static_cast<std::uint8_t>(result.bytes[c.markerByte]);
    EXPECT_EQ(c.markerHigh ? marker >> 4 : marker & 0xF, 9) << "run of " << c.length;
    // The run itself starts at nibble 0: byte 0's high half.
    EXPECT_EQ(static_cast<std::uint8_t>(result.bytes[0]) >> 4, c.run[0]) << "run of " << c.length;
  }
}

TEST(NibbleRuns, TailSkipsItsLeading0xFFsAfterAHalfUsedByte) {
  Nibbles stream;
  stream.zeros(kModeOneNibbles);
  ASSERT_EQ(stream.size() % 2, 1u);  // the escape and 100 runs of 4
  // The last pixel nibble's byte is used up, its low half (7) no tail byte;
  // the 0xFFs are skipped; what follows the tail's 0xFF is chain padding.
  const std::string packed = stream.packed(7);
  // The skipped 0xFFs come before the tail's first colour. Once the tail has begun, its own 0xFF
  // ends it, so the 0xFF after the two zeros must not be reached.
  const std::string input = packed + "\xFF\xFF" + kStartTail + bytes({0, 0, 0xFF});
  const Expanded result = expandedOf(expandNibbleRuns(input, 1));
  EXPECT_EQ(result.bytes, std::string(6'912, '\0') + kStartTail);
  // The skipped bytes count as used, the padding does not: 201 + 2 + 41 = 244.
  EXPECT_EQ(result.streamBytes, packed.size() + 2 + 41);
}

TEST(NibbleRuns, DamagedStreamsGiveTheirFaultAndWhere) {
  // X and 13,824 zero nibbles are 401 nibbles: 201 bytes, the last half used.
  Nibbles pixels;
  pixels.zeros(kModeOneNibbles);
  // X and 13,821 zero nibbles are 401 nibbles too, so the run after them
  // (escape, 5, r = 1: 5 nibbles for the last 3) starts in byte 200.
  Nibbles overrun;
  overrun.zeros(kModeOneNibbles - 3).put({Nibbles::kEscape, 5, 1});
  struct Case {
    const char* what;
    std::string stream;
    int mode;
    ExpandFault fault;
  };
  // The offset is the byte in which the unfinished item starts, not where the missing nibble would
  // be. In E0 E5 the run begins in byte 1, in EE 58 it shares byte 0 with the escape's own nibble.
  // After 201 bytes of pixels a missing tail is reported past the skipped 0xFFs, at 203, while a
  // tail without its end is reported at its start, 201.
  const std::vector<Case> cases = {
      {"no bytes", "", 1, {Kind::kStreamEnds, 0}},
      {"pixels cut short", "\xE0", 1, {Kind::kStreamEnds, 1}},
      {"run without its length", "\xE0\xE5", 1, {Kind::kStreamEnds, 1}},
      {"long run without its last nibble", "\xEE\x58", 1, {Kind::kStreamEnds, 0}},
      {"run past the last pixel", overrun.packed() + kStartTail, 1, {Kind::kRunPastPixels, 200}},
      {"no tail", pixels.packed(), 1, {Kind::kStreamEnds, 201}},
      {"only 0xFFs after the pixels", pixels.packed() + "\xFF\xFF", 1, {Kind::kStreamEnds, 203}},
      {"no 0xFF after the tail",
       pixels.packed() + kStartTail.substr(0, 40),
       1,
       {Kind::kNoPaletteEnd, 201}},
      {"mode 0", pixels.packed() + kStartTail, 0, {Kind::kNoScreenMode, 0}},
      {"mode 5", pixels.packed() + kStartTail, 5, {Kind::kNoScreenMode, 0}},
  };
  for (const Case& c : cases) {
    const ExpandResult result = expandNibbleRuns(c.stream, c.mode);
    ASSERT_TRUE(std::holds_alternative<ExpandFault>(result)) << c.what;
    EXPECT_EQ(std::get<ExpandFault>(result).kind, c.fault.kind) << c.what;
    EXPECT_EQ(std::get<ExpandFault>(result).streamOffset, c.fault.streamOffset) << c.what;
  }
}

TEST(ExpandSave, ChecksTheNibbleResultAgainstTheRecordsLength) {
  Nibbles pixels;
  pixels.zeros(kModeOneNibbles);
  const std::string stream = pixels.packed() + kStartTail;
  EXPECT_EQ(expandedOf(expandSave(Compression::kNibbleRuns, stream, 6'953, 1)).bytes.size(),
            6'953u);
  // Gives the fault of an expansion that should fail. If it succeeds, the offset of 999,999
  // matches no expected fault, so the comparison fails instead of std::get throwing.
  const auto fault = [&](Compression compression, std::string_view bytes, std::size_t length,
                         std::optional<int> mode) {
    const ExpandResult result = expandSave(compression, bytes, length, mode);
    return std::holds_alternative<ExpandFault>(result) ? std::get<ExpandFault>(result)
                                                       : ExpandFault{Kind::kStreamEnds, 999'999};
  };
  EXPECT_EQ(fault(Compression::kNibbleRuns, stream, 6'957, 1),
            (ExpandFault{Kind::kLengthMismatch, 242}));  // 201 bytes of pixels, 41 of tail
  // Nibble runs need the mode and are refused without it, whereas the byte-run case below gets as
  // far as its bad head with no mode given.
  EXPECT_EQ(fault(Compression::kNibbleRuns, stream, 6'953, std::nullopt),
            (ExpandFault{Kind::kNoScreenMode, 0}));
  EXPECT_EQ(fault(Compression::kByteRuns, "\x04", 1, std::nullopt),
            (ExpandFault{Kind::kBadHead, 0}));

  // Stored as it is: the first `length` bytes, padding left behind.
  const Expanded stored = expandedOf(expandSave(Compression::kNone, "ABCpad", 3, std::nullopt));
  EXPECT_EQ(stored.bytes, "ABC");
  EXPECT_EQ(stored.streamBytes, 3u);
  // An uncompressed save shorter than its length is a fault too, not a short result.
  EXPECT_EQ(fault(Compression::kNone, "AB", 3, std::nullopt), (ExpandFault{Kind::kStreamEnds, 0}));
}

// Screens of each mode: the patterns a picture has, and noise, in which
// every byte value and every nibble value appears, the escape included.
std::vector<std::pair<std::string, ScreenBuilder>> screensOfEveryMode() {
  std::vector<std::pair<std::string, ScreenBuilder>> screens;
  // A fixed seed makes the noise the same on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    // The arithmetic is unsigned, so it wraps at 32 bits by definition; with int the overflow
    // would be undefined.
    seed = seed * 1'103'515'245u + 12'345u;
    // Takes the upper half, as the low bits of such a generator repeat after very few steps. The
    // result is 0 to 65,535, never negative, so % values gives a valid pixel.
    return static_cast<int>(seed >> 16);
  };
  for (int mode = 1; mode <= 4; ++mode) {
    // The number of pixel values that a mode can show, and so the bound for every setPixel below.
    const int values = mode <= 2 ? 2 : mode == 3 ? 4 : 16;
    ScreenBuilder pattern(mode);
    for (int y = 0; y < 192; y += 3) {
      for (int x = 0; x < pattern.width(); x += 5) pattern.setPixel(x, y, (x + y) % values);
    }
    ScreenBuilder noise(mode);
    for (int y = 0; y < 192; ++y) {
      for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, next() % values);
    }
    // Only modes 1 and 2 are given attributes. The pattern changes them along a diagonal, while
    // the noise sets one for every 8 pixels of each line.
    if (mode <= 2) {
      for (int y = 0; y < 192; y += 8) pattern.setAttribute(y, y, static_cast<std::uint8_t>(0x47));
      for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; x += 8) {
          noise.setAttribute(x, y, static_cast<std::uint8_t>(next()));
        }
      }
    }
    pattern.setColour(1, 0x2A)
        .addLineInterrupt(40, 2, 0x33, 0x44)
        .addLineInterrupt(120, 1, 0x7F, 0x00);
    screens.emplace_back("mode " + std::to_string(mode) + " pattern", pattern);
    screens.emplace_back("mode " + std::to_string(mode) + " noise", noise);
    screens.emplace_back("mode " + std::to_string(mode) + " blank", ScreenBuilder(mode));
  }
  screens.emplace_back("sunset", imaging::sunsetScreen());
  return screens;
}

TEST(SaveCompressor, EveryModeComesBackWholeFromBothKinds) {
  for (const auto& [what, screen] : screensOfEveryMode()) {
    const std::string body = screen.body();
    const std::string byteRuns = imaging::encodeByteRuns(body);
    const Expanded fromBytes =
        expandedOf(expandSave(Compression::kByteRuns, byteRuns, body.size(), screen.mode()));
    // Compared inside EXPECT_TRUE, so that a mismatch prints the screen's name and not two whole
    // screen bodies.
    EXPECT_TRUE(fromBytes.bytes == body) << what << " in byte runs";
    // The expander must use up exactly what the encoder wrote; bytes left over would mean that the
    // two disagree about where the stream ends.
    EXPECT_EQ(fromBytes.streamBytes, byteRuns.size()) << what;

    const std::string nibbleRuns = imaging::encodeNibbleRuns(body, screen.mode());
    const Expanded fromNibbles =
        expandedOf(expandSave(Compression::kNibbleRuns, nibbleRuns, body.size(), screen.mode()));
    EXPECT_TRUE(fromNibbles.bytes == body) << what << " in nibble runs";
    EXPECT_EQ(fromNibbles.streamBytes, nibbleRuns.size()) << what;
  }
}

TEST(SaveCompressor, ByteRunsOfAnyBodyComeBackWhole) {
  std::string code;
  // Every seventh byte counts up through all 256 values, again and again, so no choice of escape
  // is free of this data. Between them stand runs of six 0xC9, and 40,000 bytes need more than one
  // block of 16,384.
  for (int i = 0; i < 40'000; ++i) code += static_cast<char>(i % 7 == 0 ? i / 7 : 0xC9);
  for (const std::string& body : {std::string(), std::string(1, '\x05'), code}) {
    const std::string stream = imaging::encodeByteRuns(body);
    EXPECT_TRUE(expandedOf(expandByteRuns(stream, body.size())).bytes == body)
        << body.size() << " bytes";
  }
  // Blank pixels of mode 4 compress to little: blocks of 64 and 32 runs.
  EXPECT_EQ(imaging::encodeByteRuns(std::string(24'576, '\0')).size(), 6u + 192 + 6 + 96 + 1);
}

TEST(SaveCompressor, RefusesTailsNibbleRunsCannotHold) {
  const std::string pixels(6'912, '\0');
  EXPECT_THROW(imaging::encodeNibbleRuns(pixels, 1), std::invalid_argument);
  EXPECT_THROW(imaging::encodeNibbleRuns(pixels + "\x10", 1), std::invalid_argument);
  // A tail that starts with 0xFF cannot be kept: the expander skips 0xFFs before the tail, so the
  // first colour would be lost on the way back.
  EXPECT_THROW(imaging::encodeNibbleRuns(pixels + "\xFF\x10\xFF", 1), std::invalid_argument);
  EXPECT_THROW(imaging::encodeNibbleRuns(pixels + kStartTail, 5), std::invalid_argument);
}

// The sectors of a chain from its first, and the bytes they hold.
struct Chain {
  std::vector<layout::SectorAddress> sectors;
  std::string data;
};

// Each sector holds 510 bytes of data and then the track and sector of the next; a link of 0, 0
// ends the chain. The data therefore comes back in whole sectors, with the padding of the last one
// still on it.
Chain chainFrom(const std::string& image, layout::SectorAddress first) {
  Chain chain;
  layout::SectorAddress at = first;
  // The cap ends the walk if the links ever form a loop.
  while ((at.track != 0 || at.sector != 0) && chain.sectors.size() < 1'600) {
    chain.sectors.push_back(at);
    const std::size_t offset = imaging::ImageBuilder::sectorOffset({at.track, at.sector});
    chain.data += image.substr(offset, 510);
    at = {static_cast<std::uint8_t>(image[offset + 510]),
          static_cast<std::uint8_t>(image[offset + 511])};
  }
  return chain;
}

// A SAM file of `type` as our fixtures save one.
imaging::SamFile samFile(std::string name, int type, std::string body, long start = 32'768) {
  // Only these four fields are set. The rest keep their defaults, so a test that needs an exec
  // address sets it afterwards.
  imaging::SamFile file;
  file.name = std::move(name);
  file.type = type;
  file.body = std::move(body);
  file.start = start;
  return file;
}

TEST(CompressedFiles, SaveWritesTheStreamInAShortChainWithARecordThatSaysSo) {
  imaging::ImageBuilder image;
  const std::string body = imaging::sunsetScreen().body();
  const imaging::SamFile sunset = samFile("SUNSET", 20, body, 16'384);
  EXPECT_EQ(imaging::addCompressedSave(image, sunset, imaging::SaveCompression::kNibbleRuns, 4), 1);
  imaging::SamFile code = samFile("CODE", 19, std::string(3'000, '\x11'));
  code.exec = 32'768;
  EXPECT_EQ(imaging::addCompressedSave(image, code, imaging::SaveCompression::kByteRuns), 2);
  EXPECT_EQ(image.addFile("NEXT", "data"), 3);  // the builder sees both slots taken

  const std::string stream = imaging::encodeNibbleRuns(body, 4);
  // The 9 bytes of header come before the stream, and adding 509 rounds up to whole sectors of
  // 510.
  const std::size_t sectors = (9 + stream.size() + 509) / 510;
  // Without this the sector count below could not tell a compressed chain from a plain one.
  ASSERT_LT(sectors, (9 + body.size() + 509) / 510);

  const Directory directory = readDirectory(DiskImage::fromMgtOrder(image.bytes()));
  ASSERT_GE(directory.records.size(), 2u);
  const FileRecord& record = directory.records[0];
  EXPECT_EQ(record.type, 20);
  EXPECT_EQ(record.name, "SUNSET    ");
  EXPECT_EQ(record.length, static_cast<long>(body.size()));  // expanded
  EXPECT_EQ(record.sectors, static_cast<int>(sectors));
  EXPECT_EQ(record.flags, 0x2C);
  EXPECT_EQ(record.screenMode, 4);
  EXPECT_EQ(record.start, 16'384);
  EXPECT_FALSE(record.exec);
  EXPECT_EQ(compressionOf(static_cast<std::uint8_t>(record.flags)), Compression::kNibbleRuns);

  const Chain chain = chainFrom(image.bytes(), record.first);
  ASSERT_EQ(chain.sectors.size(), sectors);
  // With the sector count checked above, this ties the record's map to the chain that was really
  // written.
  for (const layout::SectorAddress& sector : chain.sectors) EXPECT_TRUE(record.mapHas(sector));
  EXPECT_EQ(chain.data.substr(0, 9), record.headerCopy());
  // The header is built from the expanded size, not from the length of the stream that follows it.
  EXPECT_EQ(chain.data.substr(0, 9), imaging::screenFileHeader(body.size()));
  // The view runs on into the padding of the last sector, as a loader's would; streamBytes below
  // shows that the expander stopped before it.
  const Expanded loaded = expandedOf(
      expandSave(Compression::kNibbleRuns, std::string_view(chain.data).substr(9), body.size(), 4));
  EXPECT_TRUE(loaded.bytes == body);
  EXPECT_EQ(loaded.streamBytes, stream.size());
  EXPECT_EQ(chain.data.substr(9 + stream.size()),
            std::string(chain.data.size() - 9 - stream.size(), '\0'));

  const FileRecord& codeRecord = directory.records[1];
  EXPECT_EQ(codeRecord.flags, 0x24);
  EXPECT_EQ(codeRecord.length, 3'000);
  // Stored plainly, the same code would need (9 + 3,000 + 509) / 510 = 6 sectors.
  EXPECT_EQ(codeRecord.sectors, 1);
  EXPECT_EQ(codeRecord.exec, 32'768);
  const Chain codeChain = chainFrom(image.bytes(), codeRecord.first);
  EXPECT_EQ(expandedOf(expandSave(Compression::kByteRuns,
                                  std::string_view(codeChain.data).substr(9), 3'000, std::nullopt))
                .bytes,
            code.body);
}

TEST(CompressedFiles, ScreenAndNibbleRunsNeedAMode) {
  imaging::ImageBuilder image;
  // A screen needs its mode even for byte runs, which themselves expand without one; here the mode
  // argument is left out.
  const imaging::SamFile screen = samFile("PIC", 20, ScreenBuilder(1).body());
  EXPECT_THROW(imaging::addCompressedSave(image, screen, imaging::SaveCompression::kByteRuns),
               std::invalid_argument);
  // The body is a whole mode 1 screen, so the mode of 0 is the only thing wrong with the call.
  const imaging::SamFile code = samFile("CODE", 19, ScreenBuilder(1).body());
  EXPECT_THROW(imaging::addCompressedSave(image, code, imaging::SaveCompression::kNibbleRuns, 0),
               std::invalid_argument);
}

}  // namespace
}  // namespace samdsk::disk
