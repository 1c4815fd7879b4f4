#pragma once
// The image formats samdsk reads and writes, one row each: the name that
// listings, JSON and --format use, the endings of a file's name that ask for
// it, which states of a sector it can hold, and the module (one file, see
// format_module.hpp) that bids on, reads and writes it. formatName, the
// endings a path is told by, keepsState, the stack of readers, the writers
// and the lists the command line's help and refusals show all read this one
// table. A new format is its module's file, its row and its Format.

#include <array>
#include <string>
#include <string_view>

#include "disk/record/disk_image.hpp"

namespace samdsk::disk {

enum class Format { kMgt, kImg, kSad, kEdsk, kDsk };

// What a format holds of a sector that is not all there.
enum class SectorKeeping {
  kNothing,      // every sector 512 bytes as the disk holds them
  kAllButShort,  // missing sectors and CRC errors; a short one is written whole
  kEverything,   // missing, short and CRC errors alike
};

namespace formats {
struct FormatModule;
}

struct FormatRow {
  Format format;
  std::string_view name;
  std::string_view title;  // as help texts name it: "raw MGT", "plain DSK"
  // The endings that ask for the format, in any ASCII case; an empty one is
  // no ending. Plain DSK has none of its own: ".dsk" is raw MGT order, as
  // nearly every real .dsk of a SAM disk holds, and EDSK is ".edsk".
  std::array<std::string_view, 2> endings;
  SectorKeeping keeps;
  const formats::FormatModule* module;
};

// The modules, each in a file of its own.
namespace formats {
extern const FormatModule kMgtModule;   // raw_format.cpp
extern const FormatModule kImgModule;   // raw_format.cpp
extern const FormatModule kSadModule;   // sad_format.cpp
extern const FormatModule kEdskModule;  // cpc_format.cpp
extern const FormatModule kDskModule;   // cpc_format.cpp
}  // namespace formats

// In the order the command line lists them, each row at its Format's place.
// clang-format off
inline constexpr std::array<FormatRow, 5> kFormatTable = {{
    {Format::kMgt,  "mgt",  "raw MGT",   {".mgt", ".dsk"}, SectorKeeping::kNothing,     &formats::kMgtModule},
    {Format::kImg,  "img",  "raw IMG",   {".img", ""},     SectorKeeping::kNothing,     &formats::kImgModule},
    {Format::kSad,  "sad",  "SAD",       {".sad", ""},     SectorKeeping::kNothing,     &formats::kSadModule},
    {Format::kEdsk, "edsk", "EDSK",      {".edsk", ""},    SectorKeeping::kEverything,  &formats::kEdskModule},
    {Format::kDsk,  "dsk",  "plain DSK", {"", ""},         SectorKeeping::kAllButShort, &formats::kDskModule},
}};
// clang-format on

constexpr const FormatRow& formatRow(Format format) {
  return kFormatTable[static_cast<std::size_t>(format)];
}

// The names listings and JSON use: "mgt", "img", "sad", "edsk", "dsk".
constexpr std::string_view formatName(Format format) {
  return formatRow(format).name;
}

// True when the format can say that a sector is in that state; a sector
// whose state it cannot hold is written as if it were all there.
constexpr bool keepsState(Format format, SectorState state) {
  switch (formatRow(format).keeps) {
    case SectorKeeping::kEverything:
      return true;
    case SectorKeeping::kAllButShort:
      return state != SectorState::kShort;
    case SectorKeeping::kNothing:
      break;
  }
  return state == SectorState::kPresent;
}

// The names as the command line lists them: "mgt, img, sad, edsk or dsk".
std::string formatNameList();
// Every ending, format by format: ".mgt, .dsk, .img, .sad, .edsk".
std::string formatEndingList();
// The formats as help texts name them: "raw MGT, raw IMG, SAD, EDSK or
// plain DSK".
std::string formatTitleList();
// What each ending asks for: ".mgt or .dsk (raw MGT), .img (raw IMG), .sad
// (SAD), .edsk (EDSK)".
std::string endingsByFormat();
// The formats no ending asks for, each with its title: "dsk (plain DSK)".
std::string formatsWithoutEnding();

}  // namespace samdsk::disk
