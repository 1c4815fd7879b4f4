#include "render/byte_renderer.hpp"

#include "disk/layout.hpp"

namespace samdsk {

namespace {

bool isPrintable(int byte) {
  return byte >= control::kFirstPrintable && byte <= control::kLastPrintable;
}

// How many bytes `data` starts with that are printable.
std::size_t printableLength(std::string_view data) {
  std::size_t length = 0;
  while (length < data.size() && isPrintable(static_cast<unsigned char>(data[length]))) ++length;
  return length;
}

}  // namespace

void ByteRenderer::renderSector(std::string_view record) {
  const std::string_view data = record.substr(0, layout::kSectorDataBytes);
  std::size_t next = 0;
  while (next < data.size()) next += renderStep(data.substr(next));
  // The positions a short record does not reach.
  for (std::size_t missing = next; missing < layout::kSectorDataBytes; ++missing) renderStep({});
}

void ByteRenderer::renderByte(int byte) {
  if (byte < 0) {
    renderStep({});
    return;
  }
  const char character = static_cast<char>(byte);
  renderStep(std::string_view(&character, 1));
}

// The tests run in a fixed order and the first that ends the step wins; a
// step that ends early gets no pause. A line break does not end its step: it
// falls through the tests below, none of which takes a 13 in Text, to the
// pause. Text that shows as itself, the commonest step by far, is tested
// first: in Text with no prefix pending none of the tests before it in that
// order takes a printable byte. Inlined into the sector's loop: a call a step
// costs about as much as a short step.
[[gnu::always_inline]] inline std::size_t ByteRenderer::renderStep(std::string_view data) {
  const int byte = data.empty() ? -1 : static_cast<unsigned char>(data.front());
  if (!state_.prefixFlag && state_.controlState == ControlState::kText && isPrintable(byte)) {
    const std::size_t length = printsRunsAtOnce_ ? printableLength(data) : 1;
    output_.characters(data.substr(0, length));
    state_.lineStartFlag = false;
    if (pauseAfterBytes_) pacer_.pauseAfterByte();
    return length;
  }
  if (state_.prefixFlag) {
    keywords_.prefixedKeyword(byte);
    return 1;
  }
  if (state_.controlState == ControlState::kText && byte == control::kLineBreak) {
    output_.newLine();
    output_.tabTo(kLeftMarginColumn);
    state_.lineStartFlag = true;
  }
  if (state_.controlState == ControlState::kSkipOne) {
    state_.controlState = ControlState::kText;
    return 1;
  }
  if (state_.controlState == ControlState::kSkipTwo) {
    state_.controlState = ControlState::kSkipOne;
    return 1;
  }
  // An escape starts afresh even where a TAB column was due.
  if (byte == control::kEscape) {
    state_.controlState = ControlState::kSkipTwo;
    return 1;
  }
  if (state_.controlState == ControlState::kTabColumn) {
    state_.controlState = ControlState::kSkipOne;
    // The file's column 0 is the margin; a missing byte (-1) lands one left of it.
    output_.tabTo(byte + kLeftMarginColumn);
    state_.lineStartFlag = true;
    return 1;
  }
  if (byte == control::kTab) {
    state_.controlState = ControlState::kTabColumn;
    return 1;
  }
  if (byte >= token::kFirstMain) keywords_.mainKeyword(byte);
  if (pauseAfterBytes_) pacer_.pauseAfterByte();
  return 1;
}

}  // namespace samdsk
