#pragma once
// Fields of a fuzz input, read front to back.

#include <cstdint>
#include <span>
#include <string>

namespace samdsk::fuzzing {

// Reads fields front to back; past the end every byte is 0.
class InputReader {
 public:
  explicit InputReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t byte() { return position_ < bytes_.size() ? bytes_[position_++] : 0; }
  std::uint16_t littleEndian16() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  std::uint32_t littleEndian24() {
    const std::uint32_t low = littleEndian16();
    return low | (static_cast<std::uint32_t>(byte()) << 16);
  }
  // Up to `count` bytes, fewer where the input ends.
  std::string take(std::size_t count) {
    const std::size_t available = bytes_.size() - position_;
    const std::size_t length = count < available ? count : available;
    std::string out(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return out;
  }
  std::string rest() { return take(bytes_.size() - position_); }
  bool atEnd() const { return position_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace samdsk::fuzzing
