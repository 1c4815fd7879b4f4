#pragma once
// A scratch directory holding test.dsk, the disk image the terminal tests
// open: a short file, a long one and a directory name full of bytes that a
// terminal would act on.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "image_builder.hpp"

namespace samdsk::testing {

// A directory name holding bytes a terminal would act on: ESC [ 2 J (erase
// the screen), BEL, NUL, the 8-bit CSI, and two bytes from the top half.
inline const std::string kHostileName(
    "\x1b[2J\x07\x00\x9b\xe9\xff"
    "Z",
    10);
// What the terminal must show for it instead: code page 437 glyphs.
inline const std::string kHostileGlyphs = "\u2190[2J\u2022 \u00a2\u0398\u00a0Z";

inline std::string longText(int lines) {
  std::string text;
  for (int line = 1; line <= lines; ++line) {
    text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r";
  }
  return text;
}

// A scratch directory with test.dsk in it.
class Workspace {
 public:
  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "samdsk-terminal-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    imaging::ImageBuilder image;
    image.addFile("SHORT", "Hello, terminal\rSecond line\r");
    image.addFile("LONG", longText(30));
    image.addFile("MIDLINE", "No line end");
    image.addFile(kHostileName, "x");
    std::ofstream(path_ / "test.dsk", std::ios::binary) << image.bytes();
  }
  ~Workspace() { std::filesystem::remove_all(path_); }
  std::string path() const { return path_.string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace samdsk::testing
