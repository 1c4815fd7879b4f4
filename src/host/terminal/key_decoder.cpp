#include "host/terminal/key_decoder.hpp"

#include "common/utf8.hpp"
#include "console/keyboard.hpp"
#include "host/cp437.hpp"

namespace samdsk {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kDelete = 0x7F;

// CSI parameter bytes (0x30..0x3F) and intermediate bytes (0x20..0x2F).
bool isSequenceParameter(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}

// A final byte ends a control sequence.
bool isSequenceFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::chrono::milliseconds sinceLastBytes) {
  wait(sinceLastBytes);
  for (char byte : bytes) take(static_cast<std::uint8_t>(byte));
}

void KeyDecoder::wait(std::chrono::milliseconds sinceLastBytes) {
  if (waitingForMore() && sinceLastBytes >= kEscapeWait) completeOpenSequence();
}

void KeyDecoder::end() {
  if (waitingForMore()) completeOpenSequence();
}

std::optional<std::uint8_t> KeyDecoder::nextKey() {
  if (keys_.empty()) return std::nullopt;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::take(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      takeInGround(byte);
      return;

    case State::kEscape:
    case State::kMetaEscape:
      if (byte == '[') {
        state_ = State::kControlSequence;
        parameters_.clear();
      } else if (byte == 'O') {
        state_ = State::kSingleShift;
        parameters_.clear();
      } else if (byte == kEsc && state_ == State::kEscape) {
        // Esc Esc: Alt held with a key that itself starts with Esc (Alt+Up
        // arrives as 27 27 '[' 'A').
        state_ = State::kMetaEscape;
        meta_ = true;
      } else if (utf8::sequenceLength(byte) > 1) {
        // Alt with a character beyond ASCII: its UTF-8 bytes belong to it.
        meta_ = true;
        startUtf8(byte);
      } else {
        // Alt+x: one key with no character code.
        complete(key::kNoCharacter);
      }
      return;

    case State::kControlSequence:
      if (byte == '[' && parameters_.empty()) {
        state_ = State::kLinuxFunction;
      } else if (isSequenceParameter(byte)) {
        parameters_.push_back(static_cast<char>(byte));
      } else if (isSequenceFinal(byte)) {
        // Left arrow without modifiers acts as Backspace; every other key
        // sent as a sequence has no character code.
        const bool plainLeft = !meta_ && byte == 'D' && (parameters_.empty() || parameters_ == "1");
        complete(plainLeft ? key::kBackspace : key::kNoCharacter);
      } else {
        // A byte that cannot belong to a sequence breaks it off; it is a key
        // of its own.
        complete(key::kNoCharacter);
        takeInGround(byte);
      }
      return;

    case State::kLinuxFunction:
      complete(key::kNoCharacter);
      return;

    case State::kSingleShift:
      if (isSequenceParameter(byte)) {
        parameters_.push_back(static_cast<char>(byte));
      } else if (isSequenceFinal(byte)) {
        const bool plainLeft = !meta_ && byte == 'D' && parameters_.empty();
        complete(plainLeft ? key::kBackspace : key::kNoCharacter);
      } else {
        complete(key::kNoCharacter);
        takeInGround(byte);
      }
      return;

    case State::kUtf8:
      if (!utf8::isContinuation(byte)) {
        // A character cut short is one key with no code; the byte starts
        // the next key.
        complete(key::kNoCharacter);
        takeInGround(byte);
        return;
      }
      codePoint_ = utf8::continued(codePoint_, byte);
      if (--continuationBytesLeft_ > 0) return;
      if (meta_) {
        complete(key::kNoCharacter);
      } else {
        complete(cp437::fromUnicode(codePoint_).value_or(key::kNoCharacter));
      }
      return;
  }
}

void KeyDecoder::takeInGround(std::uint8_t byte) {
  meta_ = false;
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == kCarriageReturn) {
    // Enter, with CR-to-LF translation off in raw mode. Ctrl+J (LF) stays
    // a key of its own: it is typed and shown as its glyph.
    keys_.push_back(key::kEnter);
  } else if (byte == kDelete || byte == key::kBackspace) {
    keys_.push_back(key::kBackspace);
  } else if (byte < 0x80) {
    keys_.push_back(byte);
  } else if (utf8::sequenceLength(byte) > 1) {
    startUtf8(byte);
  } else {
    // A byte that cannot start a UTF-8 character.
    keys_.push_back(key::kNoCharacter);
  }
}

void KeyDecoder::startUtf8(std::uint8_t lead) {
  state_ = State::kUtf8;
  const std::size_t length = utf8::sequenceLength(lead);
  codePoint_ = utf8::leadBits(lead, length);
  continuationBytesLeft_ = static_cast<int>(length) - 1;
}

void KeyDecoder::complete(std::uint8_t key) {
  keys_.push_back(key);
  state_ = State::kGround;
  meta_ = false;
  parameters_.clear();
}

void KeyDecoder::completeOpenSequence() {
  // Only 27 on its own is the Esc key; any other unfinished sequence (Alt+[,
  // a cut-off cursor key, half a character) is a key with no code.
  complete(state_ == State::kEscape ? key::kEscape : key::kNoCharacter);
}

}  // namespace samdsk
