#pragma once
// Disks the disk library's tests share, built with our own image builder.

#include <string>

#include "image_builder.hpp"

namespace samdsk::testing {

inline const char* const kListing =
    "10 REM demo of a program longer than one sector: "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog, "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog, "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog\n"
    "15 REM the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog, "
    "the quick brown fox jumps over the lazy dog, the quick brown fox jumps over the lazy dog\n"
    "20 PRINT \"HELLO\"\n"
    "30 GOTO 20\n";

// A clean SAMDOS disk of four SAM files: a BASIC program that auto-runs at
// line 10, a CODE file that runs, a SCREEN$ and a hidden, protected CODE file
// dated in the packed form.
inline imaging::ImageBuilder cleanDisk() {
  imaging::ImageBuilder disk;
  disk.allocateAsDos();
  imaging::SamFile program;
  program.name = "PROGRAM";
  program.type = 16;
  program.body = imaging::tokeniseBasic(kListing) + "\xff";
  program.start = 23765;
  program.autorun = 10;
  program.date = {{7, 9, 104, 12, 2}};
  disk.addSamFile(program);
  imaging::SamFile code;
  code.name = "GAME";
  code.body = std::string(1200, 'c');
  code.start = 32768;
  code.exec = 32768;
  code.date = {{31, 12, 99, 23, 59}};
  disk.addSamFile(code);
  imaging::SamFile screen;
  screen.name = "PICTURE";
  screen.type = 20;
  screen.body = std::string(6953, 's');
  screen.start = 0x4000 * 2;
  disk.addSamFile(screen);
  imaging::SamFile secret;
  secret.name = "SECRET";
  secret.body = "top secret";
  secret.hidden = true;
  secret.isProtected = true;
  // 24 March 2001 (a Saturday), 17:45:30
  secret.date = {{24, 0x80 | 3 << 3 | 6, 101, 17 << 3 | (45 & 7), (45 >> 3) << 5 | 15}};
  disk.addSamFile(secret);
  return disk;
}

}  // namespace samdsk::testing
