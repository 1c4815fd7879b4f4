#pragma once
// The two column rules that the screen and the paper share, so that the
// printer's copy of a file breaks its lines where the screen does.

namespace samdsk::line_rules {

// A tab counts its argument modulo the width only up to this value; beyond
// it (and at 0 or below) the target is column 1.
inline constexpr int kLargestTabArgument = 256;

// The column (1..width) that a tab to `n` moves to.
constexpr int tabTarget(int n, int width) {
  const int m = (n <= 0 || n > kLargestTabArgument) ? 0 : n - 1;
  // Nearly every tab lands within the row: no division then.
  return (m < width ? m : m % width) + 1;
}

// Line-fit rule: a text of at most `width` bytes that would pass the last
// column when written from `column` starts on a new line. A longer text is
// written where it stands and wraps.
constexpr bool needsNewLineFirst(int column, int length, int width) {
  return length <= width && column + length - 1 > width;
}

}  // namespace samdsk::line_rules
