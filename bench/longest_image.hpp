#pragma once
// The longest file a disk can hold, for the benchmarks: the image that
// bench/make_longest_image.py writes for the whole-process measurements, so
// that both time the same text. One chain through all 1,600 sectors of a full
// image in disk order, (0, 1) first and (207, 10) last; its text SAM
// BASIC-like lines with keyword tokens, a line break every 11 bytes or so,
// so the screen scrolls all the way.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "disk/record/layout.hpp"
#include "image/directory_scan.hpp"
#include "image/image_reader.hpp"

namespace samdsk::bench {

inline constexpr std::int64_t kLongestFileBytes = 1600 * 510;

// The file's text: PRINT "SAM Coupe";a$;TAB b / FOR i=1 TO 20 / NEXT i /
// GOTO 100 / IF a$="" THEN LET n=INT x, over and over.
inline std::string longestText() {
  constexpr std::string_view kLine =
      "\xbb\"SAM Coupe\";a$;\x88"
      "b\x0d\xc0i=1\x8e"
      "20\x0d\xc1i\x0d\xb4"
      "100\x0d\xd7"
      "a$=\"\"\x8d\x9an=\xff\x5ex\x0d";
  std::string text;
  while (text.size() < static_cast<std::size_t>(kLongestFileBytes)) text += kLine;
  text.resize(static_cast<std::size_t>(kLongestFileBytes));
  return text;
}

// One sector of that text, the first, with a link pair after it.
inline std::string basicSector() {
  std::string record = longestText().substr(0, 510);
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

// The image. Record 1 of the directory lies in the chain's first sector, so
// its bytes are file data too: type 10, the name LONGEST, first sector (0, 1).
inline std::string longestImage() {
  std::string image(layout::kDiskBytes, '\0');
  const std::string text = longestText();
  const std::vector<std::pair<int, int>> order = diskOrder();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [track, s] = order[i];
    const auto at = static_cast<std::size_t>(ImageReader::sectorPosition(track, s));
    image.replace(at, 510, text, i * 510, 510);
    const bool last = i + 1 == order.size();
    image[at + 510] = static_cast<char>(last ? 0 : order[i + 1].first);
    image[at + 511] = static_cast<char>(last ? 0 : order[i + 1].second);
  }
  image[0] = 10;
  image.replace(1, 10, "LONGEST   ");
  image[13] = 0;
  image[14] = 1;
  return image;
}

// The directory record of that file, as it stands in the image.
inline DirectoryEntry longestEntry() {
  return DirectoryEntry{longestImage().substr(0, 256)};
}

}  // namespace samdsk::bench
