#pragma once
// One whole run of samdsk in memory, driven by arbitrary bytes: what the user
// types, the image, where the file layer or the printer fails. The fuzzer and
// the regression tests both run inputs through here.
//
// Input layout (every field reads as 0 where the input has ended):
//   byte 0     options: bits 0-1 where the file layer fails (0 nowhere,
//              1 the lookup, 2 the open, 3 the k-th read); bit 2 the image
//              is given sparse; bit 3 a 40-column screen; bit 4 the printer
//              fails; bit 5 the printer refuses the job at its end
//   byte 1     failure class of the file layer (modulo the number of classes)
//   byte 2     k - 1, for a failing k-th read
//   bytes 3-4  bytes the printer takes before it fails (little-endian)
//   byte 5     the printer's status once it fails, and for a refused job
//   bytes 6-7  the display's cursor at start: row, column
//   bytes 8-9  number of key bytes that follow (little-endian)
//   keys       one key per byte, 13 is Enter
//   image      the rest, as it stands; or, sparse: a 3-byte length, then
//              patches of a 3-byte offset, a 2-byte count and that many bytes
//              laid over zeros (bytes beyond the length are dropped)
//
// The image is there under whatever name the answers form, so most inputs
// reach the directory and the files.

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checking_display.hpp"
#include "console/keyboard.hpp"
#include "console/printer_port.hpp"
#include "dialogue/main_driver.hpp"
#include "fakes.hpp"
#include "image/file_system.hpp"
#include "input_reader.hpp"

namespace samdsk::fuzzing {

enum class FileFault { kNone = 0, kLookup = 1, kOpen = 2, kRead = 3 };

inline constexpr int kFileFailureClasses = 9;  // FileFailure::kNotFound .. kDeviceFailure
// A sparse image may reach past a whole disk: links can name positions up to
// about 1.4 MB.
inline constexpr std::size_t kLargestSparseImage = 1536 * 1024;

// One decoded input.
struct ProgramCase {
  FileFault fileFault = FileFault::kNone;
  FileFailure failureClass = FileFailure::kNotFound;
  int failingRead = 1;  // 1-based, counted over the whole run
  bool sparseImage = false;
  int width = 80;
  bool printerFails = false;
  bool jobRefused = false;
  std::size_t printerBytesTaken = 0;
  std::uint8_t printerStatus = 0;
  CursorState start;
  std::string keys;
  std::string image;
};

namespace option {
inline constexpr std::uint8_t kFaultBits = 0x03;
inline constexpr std::uint8_t kSparseImage = 0x04;
inline constexpr std::uint8_t kNarrowScreen = 0x08;
inline constexpr std::uint8_t kPrinterFails = 0x10;
inline constexpr std::uint8_t kJobRefused = 0x20;
}  // namespace option

inline ProgramCase decodeProgramInput(std::span<const std::uint8_t> bytes) {
  InputReader in(bytes);
  ProgramCase c;
  const std::uint8_t options = in.byte();
  c.fileFault = static_cast<FileFault>(options & option::kFaultBits);
  c.sparseImage = (options & option::kSparseImage) != 0;
  c.width = (options & option::kNarrowScreen) ? 40 : 80;
  c.printerFails = (options & option::kPrinterFails) != 0;
  c.jobRefused = (options & option::kJobRefused) != 0;
  c.failureClass = static_cast<FileFailure>(in.byte() % kFileFailureClasses);
  c.failingRead = in.byte() + 1;
  c.printerBytesTaken = in.littleEndian16();
  c.printerStatus = in.byte();
  c.start.row = 1 + in.byte() % kScreenRows;
  c.start.column = 1 + in.byte() % c.width;
  c.keys = in.take(in.littleEndian16());
  if (!c.sparseImage) {
    c.image = in.rest();
    return c;
  }
  const std::size_t length = in.littleEndian24();
  c.image.assign(length < kLargestSparseImage ? length : kLargestSparseImage, '\0');
  while (!in.atEnd()) {
    const std::size_t offset = in.littleEndian24();
    const std::string patch = in.take(in.littleEndian16());
    if (offset >= c.image.size()) continue;
    c.image.replace(offset, std::min(patch.size(), c.image.size() - offset), patch, 0,
                    std::min(patch.size(), c.image.size() - offset));
  }
  return c;
}

// The inverse of decodeProgramInput, for building seeds: the image goes in
// sparse form (runs of non-zero bytes) when the case asks for it.
inline std::string encodeProgramInput(const ProgramCase& c) {
  std::string out;
  auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  std::uint8_t options = static_cast<std::uint8_t>(c.fileFault);
  if (c.sparseImage) options |= option::kSparseImage;
  if (c.width == 40) options |= option::kNarrowScreen;
  if (c.printerFails) options |= option::kPrinterFails;
  if (c.jobRefused) options |= option::kJobRefused;
  put(options, 1);
  put(static_cast<std::uint32_t>(c.failureClass), 1);
  put(static_cast<std::uint32_t>(c.failingRead - 1), 1);
  put(static_cast<std::uint32_t>(c.printerBytesTaken), 2);
  put(c.printerStatus, 1);
  put(static_cast<std::uint32_t>(c.start.row - 1), 1);
  put(static_cast<std::uint32_t>(c.start.column - 1), 1);
  put(static_cast<std::uint32_t>(c.keys.size()), 2);
  out += c.keys;
  if (!c.sparseImage) return out + c.image;
  put(static_cast<std::uint32_t>(c.image.size()), 3);
  // Runs of non-zero bytes; short gaps of zeros stay inside a run.
  constexpr std::size_t kLongestGap = 16;
  constexpr std::size_t kLongestPatch = 0xFFFF;
  std::size_t at = 0;
  while (at < c.image.size()) {
    if (c.image[at] == '\0') {
      ++at;
      continue;
    }
    std::size_t end = at;
    std::size_t lastNonZero = at;
    while (end < c.image.size() && end - at < kLongestPatch && end - lastNonZero <= kLongestGap) {
      if (c.image[end] != '\0') lastNonZero = end;
      ++end;
    }
    const std::size_t length = lastNonZero + 1 - at;
    put(static_cast<std::uint32_t>(at), 3);
    put(static_cast<std::uint32_t>(length), 2);
    out.append(c.image, at, length);
    at += length;
  }
  return out;
}

// The file layer: one image, found under any name, failing where the case
// says. Counts open files, so that a run can be checked for leaks.
class AnyNameFileSystem : public FileSystem {
 public:
  explicit AnyNameFileSystem(const ProgramCase& c) : case_(c), image_(c.image) {}

  std::optional<FileFailure> findEntry(std::string_view name) override {
    ++lookups;
    lastName = std::string(name);
    if (case_.fileFault == FileFault::kLookup) return fault();
    return std::nullopt;
  }

  OpenResult openForReading(std::string_view) override {
    if (case_.fileFault == FileFault::kOpen) return {nullptr, fault()};
    ++openFiles;
    return {std::make_unique<File>(*this), std::nullopt};
  }

  const std::string& image() const { return image_; }

  int lookups = 0;
  int openFiles = 0;
  int reads = 0;
  bool faultGiven = false;       // a lookup, open or read was answered with a failure
  bool answeredMissing = false;  // ... and the failure said there is no such file
  std::string lastName;

 private:
  class File : public ReadableFile {
   public:
    explicit File(AnyNameFileSystem& owner) : owner_(owner) {}
    ~File() override { --owner_.openFiles; }
    ReadResult read(std::span<std::uint8_t> into) override {
      ++owner_.reads;
      if (owner_.case_.fileFault == FileFault::kRead && owner_.reads == owner_.case_.failingRead) {
        return {0, owner_.fault()};
      }
      const std::string& bytes = owner_.image_;
      const std::size_t available = position_ < bytes.size() ? bytes.size() - position_ : 0;
      const std::size_t count = std::min(available, into.size());
      if (count > 0) std::memcpy(into.data(), bytes.data() + position_, count);
      position_ += count;
      return {count, std::nullopt};
    }
    std::optional<FileFailure> seek(std::uint64_t position) override {
      // The reader never asks for a position in front of the image.
      position_ = static_cast<std::size_t>(position);
      return std::nullopt;
    }

   private:
    AnyNameFileSystem& owner_;
    std::size_t position_ = 0;
  };

  FileFailure fault() {
    faultGiven = true;
    answeredMissing = answeredMissing || case_.failureClass == FileFailure::kNotFound;
    return case_.failureClass;
  }

  const ProgramCase& case_;
  const std::string image_;
};

// The fake printer, also counting the bytes it was handed, taken or not.
class CountingPrinterPort : public testing::FakePrinterPort {
 public:
  std::uint8_t sendByte(std::uint8_t byte) override {
    ++sends;
    return FakePrinterPort::sendByte(byte);
  }
  // Did the port answer a byte or the job's end with a failure?
  bool reportedFailure() const {
    return (sends > received.size() && (failStatus & kFailureBits) != 0) ||
           (jobsEnded > 0 && (endJobStatus & kFailureBits) != 0);
  }
  std::size_t sends = 0;

 private:
  static constexpr std::uint8_t kFailureBits =
      printer_status::kOutOfPaper | printer_status::kIoError | printer_status::kTimeOut;
};

struct ProgramRun {
  int exitStatus = -1;
  std::vector<std::string> violations;   // empty when every check held
  std::string printed;                   // bytes the printer took
  std::vector<std::string> finalScreen;  // characters of rows 1..25 at the end
};

namespace detail {

inline bool rowStartsWith(const std::vector<std::string>& rows, int row, std::string_view text) {
  if (row < 1 || row > static_cast<int>(rows.size())) return false;
  return std::string_view(rows[static_cast<std::size_t>(row - 1)]).starts_with(text);
}

}  // namespace detail

// Runs the program on one case and checks what must hold after any run: it
// ends with status 0 or 1, the display is finished with the cursor inside
// the text area, no file is left open, the image is unchanged, only the two
// colour sets were written, status 1 comes with the abort report just above
// the cursor, and a failure of the file layer or the printer always gives
// status 1.
inline ProgramRun runProgramCase(const ProgramCase& c) {
  ProgramRun run;
  CheckingDisplay display(c.width, c.start);
  display.attributeAllowed = [](std::uint8_t attribute) {
    return attribute == 0x17 || attribute == 0x24;  // white on blue, red on green
  };
  testing::FakeKeyboard keyboard;
  for (char key : c.keys) keyboard.keys.push_back(static_cast<std::uint8_t>(key));
  AnyNameFileSystem files(c);
  CountingPrinterPort printer;
  if (c.printerFails) {
    printer.failAfter = c.printerBytesTaken;
    printer.failStatus = c.printerStatus;
  }
  if (c.jobRefused) printer.endJobStatus = c.printerStatus;
  testing::FakePacer pacer;

  try {
    run.exitStatus = runProgram(display, keyboard, files, printer, pacer);
  } catch (const std::exception& escaped) {
    run.violations.push_back(std::string("an exception left the program: ") + escaped.what());
  }
  run.violations.insert(run.violations.end(), display.violations.begin(), display.violations.end());
  run.printed = printer.received;
  run.finalScreen = display.finalRows;

  auto check = [&run](bool holds, const std::string& message) {
    if (!holds) run.violations.push_back(message);
  };
  check(run.exitStatus == exit_status::kOk || run.exitStatus == exit_status::kFailed,
        "exit status " + std::to_string(run.exitStatus));
  check(files.openFiles == 0, std::to_string(files.openFiles) + " file(s) left open");
  check(files.image() == c.image, "the image changed");
  check(display.finished, "the display was not finished");
  if (run.exitStatus == exit_status::kFailed && display.finished) {
    const int row = display.finalCursor.row;
    const bool imageNotFound =
        detail::rowStartsWith(display.finalRows, row - 1, "--- Image not found ---");
    check(display.finalCursor.column == 1 &&
              detail::rowStartsWith(display.finalRows, row - 2, "--- E R R O R   A B O R T  ---") &&
              (imageNotFound ||
               detail::rowStartsWith(display.finalRows, row - 1, "--- File not found ---")),
          "status 1 without the abort report above the cursor");
    check(!imageNotFound || files.answeredMissing,
          "image not found reported for an image that was there");
  }
  // Every failure of the file layer or the printer ends in the abort report.
  check(!files.faultGiven || run.exitStatus == exit_status::kFailed,
        "a failing file layer ended with status " + std::to_string(run.exitStatus));
  check(!printer.reportedFailure() || run.exitStatus == exit_status::kFailed,
        "a failing printer ended with status " + std::to_string(run.exitStatus));
  return run;
}

inline ProgramRun runProgramInput(std::span<const std::uint8_t> bytes) {
  return runProgramCase(decodeProgramInput(bytes));
}

}  // namespace samdsk::fuzzing
