#include "console/console.hpp"

#include "common/failure.hpp"
#include "common/typed_line.hpp"

namespace samdsk {

namespace {

// Print zones are 14 columns wide, starting at column 1.
constexpr int kZoneWidth = 14;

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
    : display_(display), keyboard_(keyboard), screen_(display.width()) {}

void Console::start() {
  const CursorState initial = display_.initialCursor();
  attribute_ = Screen::Repeated(0x07);
  cursor_.visible = false;
  scrollPending_ = false;
  cursor_.column = std::clamp(initial.column, 1, screen_.width());
  cursor_.row = std::clamp(initial.row, 1, kScreenRows);
  if (cursor_.row > kTextRows) {
    // The cursor enters the text area on its bottom row. The rows above are
    // what the shell left there, so nothing is scrolled out.
    cursor_.row = kTextRows;
    cursor_.column = 1;
  }
}

void Console::nextZone() {
  const int spaces = kZoneWidth - (cursor_.column - 1) % kZoneWidth;
  const int nextZoneStart = cursor_.column + spaces;
  if (nextZoneStart - 1 + kZoneWidth >= screen_.width()) {
    newLine();
  } else {
    writeSpaces(spaces);
  }
}

void Console::setColours(int foreground, int background, int border) {
  // Each value takes effect before the next is checked, so a bad background
  // leaves the new foreground in place.
  if (foreground < 0 || foreground > kLargestForeground) raise(error::kBadColour);
  attribute_ = Screen::Repeated(static_cast<std::uint8_t>((attribute_.value() & kBackgroundBits) |
                                                          (foreground & 0x0F) |
                                                          (foreground >= 16 ? kBlinkBit : 0)));
  if (background < 0 || background > kLargestBackground) raise(error::kBadColour);
  attribute_ = Screen::Repeated(static_cast<std::uint8_t>(
      (attribute_.value() & (kForegroundBits | kBlinkBit)) | ((background & 0x07) << 4)));
  if (border < 0 || border > kLargestBorder) raise(error::kBadColour);
  border_ = border;
}

void Console::clearScreen() {
  screen_.fill(Cell{' ', attribute_.value()});
  cursor_.row = 1;
  cursor_.column = 1;
  scrollPending_ = false;
}

ByteString Console::promptLine(std::string_view prompt) {
  store(prompt);
  store("? ");

  ByteString typed;
  cursor_.visible = true;
  for (;;) {
    display_.beforeWait(screen_, cursor(), border_, Wait::kKey);
    const std::optional<std::uint8_t> key = keyboard_.readKey();
    if (!key) {
      cursor_.visible = false;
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
    } else if (typed.size() < kMaxTypedBytes) {
      typed.push_back(static_cast<char>(*key));
      store(std::string_view(&typed.back(), 1));
    }
  }
  cursor_.visible = false;
  newLine();
  display_.answerTaken();
  return cutAnswer(typed);
}

void Console::end() {
  display_.finish(screen_, cursor(), border_);
}

void Console::eraseBackOneCell() {
  if (scrollPending_) {
    // The cell to blank is the last one of row 24, still on screen: the
    // scroll that would have made room is no longer needed.
    scrollPending_ = false;
    cursor_.column = screen_.width();
  } else if (cursor_.column > 1) {
    --cursor_.column;
  } else if (cursor_.row > 1) {
    --cursor_.row;
    cursor_.column = screen_.width();
  } else {
    return;  // the typed byte's cell has scrolled out of the text area
  }
  screen_.fillRun(cursor_.row, cursor_.column, 1, ' ', attribute_);
}

void Console::scroll() {
  display_.beforeScroll(screen_, cursor(), border_);
  screen_.scrollTextArea(' ', attribute_);
}

}  // namespace samdsk
