#include "console/console.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "console/line_rules.hpp"

namespace samdsk {

namespace {

// Print zones are 14 columns wide, starting at column 1.
constexpr int kZoneWidth = 14;

// The line buffer of promptLine holds at most this many typed bytes.
constexpr std::size_t kLineBufferSize = 255;

// Highest colour numbers setColours accepts; a foreground of 16 and above
// sets the blink bit.
constexpr int kLargestForeground = 31;
constexpr int kLargestBackground = 15;
constexpr int kLargestBorder = 15;

// The attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundBits = 0x70;
constexpr std::uint8_t kBlinkBit = 0x80;

// Blanks skipped in front of an answer.
bool isLeadingBlank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n';
}

// The answer as the line editor cuts it from the typed line: leading blanks
// skipped; then either the bytes between a double quote and the next one (or
// the end), or the bytes up to the first comma (or the end), blanks kept.
ByteString cutAnswer(std::string_view typed) {
  std::size_t start = 0;
  while (start < typed.size() && isLeadingBlank(typed[start])) ++start;
  std::string_view rest = typed.substr(start);
  if (rest.empty()) return {};
  if (rest.front() == '"') {
    rest.remove_prefix(1);
    return ByteString(rest.substr(0, rest.find('"')));
  }
  return ByteString(rest.substr(0, rest.find(',')));
}

}  // namespace

Console::Console(Display& display, Keyboard& keyboard)
    : display_(display),
      keyboard_(keyboard),
      screen_(display.width()),
      displayShowsEveryOperation_(display.showsEveryOperation()) {}

void Console::start() {
  const CursorState initial = display_.initialCursor();
  attribute_ = 0x07;
  cursorVisible_ = false;
  scrollPending_ = false;
  column_ = std::clamp(initial.column, 1, screen_.width());
  row_ = std::clamp(initial.row, 1, kScreenRows);
  if (row_ > kTextRows) {
    // The cursor enters the text area on its bottom row. The rows above are
    // what the shell left there, so nothing is scrolled out.
    row_ = kTextRows;
    column_ = 1;
  }
  refresh();
}

void Console::printTextSlowPath(std::string_view text) {
  if (text.size() == 1) {
    // The renderer prints a file one byte at a time, so nearly every text is
    // one byte, and one byte always fits before column W: no line-fit test,
    // no run to cut into rows.
    writeCharacter(static_cast<std::uint8_t>(text.front()));
  } else {
    const int length = static_cast<int>(text.size());
    if (line_rules::needsNewLineFirst(column_, length, screen_.width())) lineEnd();
    writeText(text);
  }
  refresh();
}

void Console::newLine() {
  lineEnd();
  refresh();
}

void Console::tabTo(int n) {
  const int target = line_rules::tabTarget(n, screen_.width());
  if (target < column_) lineEnd();
  writeSpaces(target - column_);
  refresh();
}

void Console::nextZone() {
  const int spaces = kZoneWidth - (column_ - 1) % kZoneWidth;
  const int nextZoneStart = column_ + spaces;
  if (nextZoneStart - 1 + kZoneWidth >= screen_.width()) {
    lineEnd();
  } else {
    writeSpaces(spaces);
  }
  refresh();
}

void Console::setColours(int foreground, int background, int border) {
  // Each value takes effect before the next is checked, so a bad background
  // leaves the new foreground in place.
  if (foreground < 0 || foreground > kLargestForeground) {
    refresh();
    raise(error::kBadColour);
  }
  attribute_ = static_cast<std::uint8_t>((attribute_ & kBackgroundBits) | (foreground & 0x0F) |
                                         (foreground >= 16 ? kBlinkBit : 0));
  if (background < 0 || background > kLargestBackground) {
    refresh();
    raise(error::kBadColour);
  }
  attribute_ = static_cast<std::uint8_t>((attribute_ & (kForegroundBits | kBlinkBit)) |
                                         ((background & 0x07) << 4));
  if (border < 0 || border > kLargestBorder) {
    refresh();
    raise(error::kBadColour);
  }
  border_ = border;
  refresh();
}

void Console::clearScreen() {
  screen_.fill(Cell{' ', attribute_});
  row_ = 1;
  column_ = 1;
  scrollPending_ = false;
  refresh();
}

ByteString Console::promptLine(std::string_view prompt) {
  writeText(prompt);
  writeText("? ");

  ByteString typed;
  cursorVisible_ = true;
  refreshBeforeKey();
  for (;;) {
    const std::optional<std::uint8_t> key = keyboard_.readKey();
    if (!key) {
      cursorVisible_ = false;
      throw InputEnded();
    }
    if (*key == key::kEnter) break;
    if (*key == key::kBackspace) {
      if (!typed.empty()) {
        typed.pop_back();
        eraseBackOneCell();
      }
    } else if (*key == key::kEscape) {
      while (!typed.empty()) {
        typed.pop_back();
        eraseBackOneCell();
      }
    } else if (typed.size() < kLineBufferSize) {
      typed.push_back(static_cast<char>(*key));
      writeCharacter(*key);
    }
    refreshBeforeKey();
  }
  cursorVisible_ = false;
  lineEnd();
  refresh();
  return cutAnswer(typed);
}

void Console::end() {
  display_.finish(screen_, cursor());
}

CursorState Console::cursor() const {
  return CursorState{row_, column_, cursorVisible_};
}

void Console::writeCharacter(std::uint8_t character) {
  scrollIfPending();
  screen_.fillRun(row_, column_, 1, Cell{character, attribute_});
  if (column_ < screen_.width()) {
    ++column_;
    return;
  }
  column_ = 1;
  if (row_ < kTextRows) {
    ++row_;
  } else {
    scrollPending_ = true;
  }
}

void Console::writeText(std::string_view text) {
  if (!storedWithinRow(text)) writeTextRowByRow(text);
}

void Console::writeTextRowByRow(std::string_view text) {
  // Each piece that fits in the rest of the row is stored at once, with the
  // same cursor moves as writing its bytes one at a time.
  const int width = screen_.width();
  while (!text.empty()) {
    scrollIfPending();
    const int room = width - column_ + 1;
    const std::size_t count = std::min(static_cast<std::size_t>(room), text.size());
    screen_.putRun(row_, column_, std::string_view(text.data(), count), attribute_);
    text.remove_prefix(count);
    column_ += static_cast<int>(count);
    if (column_ > width) {
      column_ = 1;
      if (row_ < kTextRows) {
        ++row_;
      } else {
        scrollPending_ = true;
      }
    }
  }
}

void Console::writeSpaces(int count) {
  // Tabs and zones never pass column W, so their spaces stay on one row.
  if (count <= 0) return;
  scrollIfPending();
  screen_.fillRun(row_, column_, count, Cell{' ', attribute_});
  column_ += count;
}

void Console::lineEnd() {
  scrollIfPending();
  column_ = 1;
  if (row_ < kTextRows) {
    ++row_;
  } else {
    scroll();
  }
}

void Console::eraseBackOneCell() {
  if (scrollPending_) {
    // The cell to blank is the last one of row 24, still on screen: the
    // scroll that would have made room is no longer needed.
    scrollPending_ = false;
    column_ = screen_.width();
  } else if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = screen_.width();
  } else {
    return;  // the typed byte's cell has scrolled out of the text area
  }
  screen_.fillRun(row_, column_, 1, Cell{' ', attribute_});
}

void Console::scrollIfPending() {
  if (!scrollPending_) return;
  scrollPending_ = false;
  scroll();
}

void Console::scroll() {
  display_.beforeScroll(screen_);
  screen_.scrollTextArea(Cell{' ', attribute_});
}

void Console::refresh() {
  if (displayShowsEveryOperation_) display_.refresh(screen_, cursor(), border_);
}

void Console::refreshBeforeKey() {
  display_.refresh(screen_, cursor(), border_);
}

}  // namespace samdsk
