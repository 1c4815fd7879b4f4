#pragma once
// Turns the bytes a terminal sends for its keys into the console's key codes.
// It is fed bytes and the time that passed since the bytes before them, and
// yields keys; it never reads anything itself, so the lone-Esc rule can be
// tested without a clock.
//
// A terminal sends Esc as the byte 27, but it also starts every escape
// sequence (cursor keys, function keys, Alt with a key) with 27. An Esc is
// taken as the Esc key only when no further byte follows within
// kEscapeWait; a sequence split across reads is carried over until it ends.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace samdsk {

class KeyDecoder {
 public:
  // Longer than a terminal takes to send one sequence, shorter than a person
  // takes between two keys.
  static constexpr std::chrono::milliseconds kEscapeWait{50};

  // Bytes that arrived `sinceLastBytes` after the bytes fed before them. A
  // sequence left open for kEscapeWait or longer is complete before they
  // count.
  void feed(std::string_view bytes, std::chrono::milliseconds sinceLastBytes);

  // No byte arrived for `sinceLastBytes`: an open sequence that has waited
  // kEscapeWait is complete (a lone Esc becomes the Esc key).
  void wait(std::chrono::milliseconds sinceLastBytes);

  // Input has ended: an open sequence is complete as it stands.
  void end();

  // True while an open sequence waits for its next byte: the reader should
  // call wait() once kEscapeWait has passed without one.
  bool waitingForMore() const { return state_ != State::kGround; }

  // The oldest decoded key not yet taken.
  std::optional<std::uint8_t> nextKey();

 private:
  enum class State {
    kGround,           // between keys
    kEscape,           // after 27
    kMetaEscape,       // after 27 27: Alt with whatever key follows
    kControlSequence,  // after 27 '[' (CSI): parameters until a final byte
    kLinuxFunction,    // after 27 '[' '[': the Linux console's F1..F5, one byte more
    kSingleShift,      // after 27 'O' (SS3): one final byte, maybe parameters first
    kUtf8,             // inside a UTF-8 character
  };

  void take(std::uint8_t byte);
  void takeInGround(std::uint8_t byte);
  void startUtf8(std::uint8_t lead);
  // A sequence is complete: `key` is its code, and the state returns to ground.
  void complete(std::uint8_t key);
  // What an open sequence means when nothing more will come.
  void completeOpenSequence();

  State state_ = State::kGround;
  // Inside an escape sequence: it began with Alt (27 27 or 27 x), so the whole
  // sequence is one key with no character code, whatever it ends in.
  bool meta_ = false;
  std::string parameters_;  // CSI / SS3 parameter and intermediate bytes
  char32_t codePoint_ = 0;  // UTF-8 character being assembled
  int continuationBytesLeft_ = 0;
  std::deque<std::uint8_t> keys_;
};

}  // namespace samdsk
