#pragma once
// The longest file a disk can hold, for the benchmarks: one chain through all
// 1,600 sectors of a full image in disk order, each sector holding the same
// 510 bytes of tokenised SAM BASIC lines.

#include <string>
#include <utility>
#include <vector>

#include "disk/layout.hpp"
#include "image/directory_scan.hpp"
#include "image/image_reader.hpp"

namespace samdsk::bench {

// 510 data bytes of program lines: line number, length, PRINT, a string, a
// prefixed function, a TAB control and the line end; then a link pair.
inline std::string basicSector() {
  const std::vector<int> line{0,   10,  24,  0,    187, '"', 'H', 'E', 'L', 'L', 'O', ' ',
                              'W', 'O', 'R', 'L',  'D', '"', ';', 255, 108, 'A', '$', 23,
                              4,   0,   '1', 0x0E, 0,   0,   1,   0,   0,   13};
  std::string record;
  while (record.size() < 510)
    record.push_back(static_cast<char>(line[record.size() % line.size()]));
  record.push_back('\x04');
  record.push_back('\x02');
  return record;
}

// Every sector of the disk in the order the chain takes them.
inline std::vector<std::pair<int, int>> diskOrder() {
  std::vector<std::pair<int, int>> order;
  for (int cylinder = 0; cylinder < 80; ++cylinder)
    for (int side = 0; side < 2; ++side)
      for (int s = 1; s <= 10; ++s) order.emplace_back(cylinder + 128 * side, s);
  return order;
}

// The image: the chain from (0, 1) to (207, 10).
inline std::string longestImage() {
  std::string image(layout::kDiskBytes, '\0');
  const std::string sector = basicSector();
  const std::vector<std::pair<int, int>> order = diskOrder();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [track, s] = order[i];
    const std::size_t at = static_cast<std::size_t>(ImageReader::sectorPosition(track, s));
    image.replace(at, 510, sector, 0, 510);
    const bool last = i + 1 == order.size();
    image[at + 510] = static_cast<char>(last ? 0 : order[i + 1].first);
    image[at + 511] = static_cast<char>(last ? 0 : order[i + 1].second);
  }
  return image;
}

// The directory record of that file: open type, first sector (0, 1).
inline DirectoryEntry longestEntry() {
  std::string record(256, '\0');
  record[0] = 10;
  record[13] = 0;
  record[14] = 1;
  return DirectoryEntry{record};
}

inline constexpr std::int64_t kLongestFileBytes = 1600 * 510;

}  // namespace samdsk::bench
