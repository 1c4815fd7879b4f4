#pragma once
// The renderer's per-byte pause (printer answer "n"). How long it lasts is the
// host's: a real pause on a live terminal, none in a transcript.

namespace samdsk {

class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void pauseAfterByte() = 0;
};

}  // namespace samdsk
