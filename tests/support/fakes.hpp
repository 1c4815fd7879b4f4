#pragma once
// In-memory stand-ins for the host interfaces: they record what was touched
// and can be told to fail.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.hpp"
#include "console/keyboard.hpp"
#include "console/printer_port.hpp"
#include "image/file_system.hpp"
#include "render/pacer.hpp"
#include "screen_text.hpp"

namespace samdsk::testing {

// Shows nothing; keeps the rows that scrolled off and what it was told of
// the waits, the answers and the end.
class FakeDisplay : public Display {
 public:
  explicit FakeDisplay(int width = 80, CursorState start = {}) : width_(width), start_(start) {}
  int width() const override { return width_; }
  CursorState initialCursor() const override { return start_; }
  void beforeScroll(Screen& screen, const CursorState&, int) override {
    scrolledOff.push_back(rowCells(screen, 1));
  }
  void beforeWait(Screen& screen, const CursorState& cursor, int borderColour, Wait wait) override {
    waits.push_back(wait);
    lastCursor = cursor;
    lastBorder = borderColour;
    screen.clearChanges();
  }
  void answerTaken() override { ++answersTaken; }
  void finish(const Screen&, const CursorState& cursor, int borderColour) override {
    finished = true;
    lastCursor = cursor;
    lastBorder = borderColour;
  }

  std::vector<std::vector<Cell>> scrolledOff;
  std::vector<Wait> waits;
  int answersTaken = 0;
  CursorState lastCursor;  // at the last wait or the end
  int lastBorder = -1;
  bool finished = false;

 private:
  int width_;
  CursorState start_;
};

// Hands out the keys it was given, then reports the end of input.
class FakeKeyboard : public Keyboard {
 public:
  FakeKeyboard() = default;
  explicit FakeKeyboard(const std::string& typed) { type(typed); }
  // Each byte is one key; '\n' is Enter.
  void type(const std::string& typed) {
    for (char c : typed) keys.push_back(c == '\n' ? key::kEnter : static_cast<std::uint8_t>(c));
  }
  std::optional<std::uint8_t> readKey() override {
    if (keys.empty()) return std::nullopt;
    std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  std::deque<std::uint8_t> keys;
};

// Takes bytes until told to fail; records what it took.
class FakePrinterPort : public PrinterPort {
 public:
  std::uint8_t sendByte(std::uint8_t byte) override {
    if (failAfter && received.size() >= *failAfter) return failStatus;
    received.push_back(static_cast<char>(byte));
    return printer_status::kReady;
  }
  std::uint8_t endJob() override {
    ++jobsEnded;
    return endJobStatus;
  }
  std::string received;
  std::optional<std::size_t> failAfter;  // bytes taken before every send fails
  std::uint8_t failStatus = printer_status::kOutOfPaper;
  std::uint8_t endJobStatus = printer_status::kReady;
  int jobsEnded = 0;
};

// Hands `bytes` to `port` one at a time; the first status that is not
// ready, or ready when every byte was taken.
inline std::uint8_t sendAll(PrinterPort& port, std::string_view bytes) {
  for (char c : bytes) {
    const std::uint8_t status = port.sendByte(static_cast<std::uint8_t>(c));
    if (status != printer_status::kReady) return status;
  }
  return printer_status::kReady;
}

class FakePacer : public Pacer {
 public:
  void pauseAfterByte() override { ++pauses; }
  int pauses = 0;
};

// Files held in memory by their exact names. Records what reading asked for
// and delivered, and can fail the existence check, the open, or every read
// that asks for a given byte, as a medium with a bad spot there would.
class FakeFileSystem : public FileSystem {
 public:
  void addFile(const std::string& name, std::string bytes) { files[name] = std::move(bytes); }
  void addDirectory(const std::string& name) { directories.insert(name); }

  std::optional<FileFailure> findEntry(std::string_view name) override {
    ++lookups;
    lastLookup = std::string(name);
    if (findFailure) return findFailure;
    if (files.count(std::string(name)) || directories.count(std::string(name))) return std::nullopt;
    return FileFailure::kNotFound;
  }

  OpenResult openForReading(std::string_view name) override {
    if (openFailure) return {nullptr, openFailure};
    if (directories.count(std::string(name))) return {nullptr, FileFailure::kAccessDenied};
    auto found = files.find(std::string(name));
    if (found == files.end()) return {nullptr, FileFailure::kNotFound};
    ++opened;
    ++openFiles;
    return {std::make_unique<File>(*this, found->second), std::nullopt};
  }

  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::optional<FileFailure> findFailure;
  std::optional<FileFailure> openFailure;
  std::optional<std::uint64_t> failAtByte;  // the position of the bad spot
  FileFailure readFailure = FileFailure::kMediumError;
  std::string lastLookup;
  int lookups = 0;
  int opened = 0;
  int openFiles = 0;
  int reads = 0;
  std::uint64_t bytesDelivered = 0;
  std::size_t largestRead = 0;      // the most bytes one read asked for
  std::uint64_t furthestAsked = 0;  // the end of the furthest range a read asked for
  std::vector<std::uint64_t> seeks;

 private:
  class File : public ReadableFile {
   public:
    File(FakeFileSystem& owner, const std::string& bytes) : owner_(owner), bytes_(bytes) {}
    ~File() override { --owner_.openFiles; }
    ReadResult read(std::span<std::uint8_t> into) override {
      ++owner_.reads;
      owner_.largestRead = std::max(owner_.largestRead, into.size());
      const std::uint64_t end = position_ + into.size();
      owner_.furthestAsked = std::max(owner_.furthestAsked, end);
      const std::uint64_t deliverableEnd = std::min<std::uint64_t>(end, bytes_.size());
      if (owner_.failAtByte && *owner_.failAtByte >= position_ &&
          *owner_.failAtByte < deliverableEnd)
        return {0, owner_.readFailure};
      std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
      std::size_t count = std::min(available, into.size());
      std::copy_n(bytes_.data() + position_, count, into.data());
      position_ += count;
      owner_.bytesDelivered += count;
      return {count, std::nullopt};
    }
    std::optional<FileFailure> seek(std::uint64_t position) override {
      owner_.seeks.push_back(position);
      position_ = static_cast<std::size_t>(position);
      return std::nullopt;
    }

   private:
    FakeFileSystem& owner_;
    const std::string& bytes_;
    std::size_t position_ = 0;
  };
};

}  // namespace samdsk::testing
