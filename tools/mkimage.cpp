// samdsk-mkimage: writes a SAM Coupe disk image from a short text description.
//
// A user tool: it makes the sample images in samples/ from their
// descriptions there, and any image a user wants to try samdsk on, in any
// of the containers samdsk reads. It is a thin front to the test kit's
// builder (tests/kit), so an image it writes is one the tests could build.
//
//   samdsk-mkimage [--force] [--format mgt|img|sad|edsk|dsk] [--gzip] DESCRIPTION OUTPUT
//
// The image is written raw in MGT order unless --format names another
// container; --gzip compresses what is written.
//
// The description is read line by line; "#" starts a comment, blank lines are
// skipped, words are separated by blanks and a word in double quotes may hold
// blanks and the escapes \" \\ and \xNN. Numbers are decimal or 0x hex. Paths
// are relative to the description's folder.
//
//   file NAME [type T] [record K] basic PATH   a SAM BASIC listing, tokenised
//   file NAME [type T] [record K] text PATH    a text file, line feeds made 13
//   file NAME [type T] [record K] raw PATH     a file's bytes as they are
//   file NAME [type T] [record K] hex 0d 41 .. the bytes given in hex
//       The file takes the next free directory record (or record K) and the
//       next free sectors in disk order from side 1 of track 0 on. T is 10
//       unless given. NAME is at most 10 bytes; shorter names are padded with
//       spaces.
//   samfile NAME [type T] [start A] [exec A] [autorun L] [mode M]
//           [date DAY MONTH YEAR HOUR MINUTE] [hidden] [protected] [slot K]
//           basic PATH | text PATH | raw PATH | hex BYTES
//       A SAM file as a DOS saves it: a 9-byte header before the data, and
//       a full record: sector count, sector map, header copy, 0x20 at 220,
//       start, length, exec address or auto-RUN line, date. A BASIC program
//       is saved as typed in and never run: its lines in the forms the SAM
//       stores (a procedure call's slot after its name, a name after FN and
//       a DEF FN parameter theirs), the end marker, the numeric variables
//       and the gap such a program holds, their ends at 221-229. T is 16-20
//       (19, CODE, unless given); A is an address; M a SCREEN$'s mode (1
//       unless given).
//       What real disks hold where a DOS writes otherwise, before SOURCE:
//         one-sector-short     a sector count one fewer than the chain holds
//         header-copy-zeros    nine zeros at 211-219
//         page-bits B          bits 5-7 of the start page (0x20, 0x40 ... 0xE0)
//         header-start A       the first sector's header starts the file at A
//         unused B B           header bytes 5-6 (FF FF unless given)
//         type-flag            bit 5 of the record's type byte
//         flags B              record byte 220
//         program-areas T1 T2 T3  BASIC: the lengths 221-229 record
//         map-whole-disk       a sector map claiming every sector
//   opentype NAME [type T] [slot K] text PATH | raw PATH | hex BYTES
//       A file with no header of its own (OPENTYPE, type 10, unless T) as a
//       DOS writes it: its sectors, and a record with the sector count,
//       sector map and the length at 210 and 212-213.
//   erase K                              erases slot K as a DOS does: its
//                                        type byte 0, the rest kept (its
//                                        sectors are not handed out again)
//   allocate-as-dos                      sectors from now on in the DOS's
//                                        order: track 4 sector 1 first
//   directory-tracks D                   a MasterDOS directory of D tracks
//   label masterdos|bdos TEXT            the disk's label, in slot 1
//   record K [type T] [name NAME] [first TRACK SECTOR]
//       A bare directory record, pointing wherever it is told to (type 10,
//       name blank and first sector (0, 0) unless given).
//   link TRACK SECTOR -> TRACK SECTOR    sets the link bytes of a sector
//   poke OFFSET BYTE [BYTE ...]          bytes from OFFSET on
//   flip OFFSET                          inverts one byte
//   image-size LENGTH                    the image's final length, applied
//                                        last: shorter cuts, longer pads
//
// The image starts as 819,200 zero bytes and the lines act in order. An
// OUTPUT that exists is left alone unless --force is given. A bad line is
// reported on stderr with its number and nothing is written; the exit code is
// then 1.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "image_builder.hpp"
#include "image_containers.hpp"

namespace {

constexpr std::string_view kProgram = "samdsk-mkimage";

int usage() {
  std::cerr << "usage: " << kProgram
            << " [--force] [--format mgt|img|sad|edsk|dsk] [--gzip] DESCRIPTION OUTPUT\n";
  return 1;
}

int fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  bool gzip = false;
  std::string format = "mgt";
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--force") {
      force = true;
    } else if (argument == "--gzip") {
      gzip = true;
    } else if (argument == "--format" && i + 1 < argc) {
      format = argv[++i];
      if (format != "mgt" && format != "img" && format != "sad" && format != "edsk" &&
          format != "dsk") {
        std::cerr << kProgram << ": unknown format " << format << '\n';
        return usage();
      }
    } else if (argument == "--help" || argument == "-h") {
      std::cout << "usage: " << kProgram
                << " [--force] [--format mgt|img|sad|edsk|dsk] [--gzip] DESCRIPTION OUTPUT\n"
                << "Writes a SAM Coupe disk image from a text description.\n";
      return 0;
    } else if (argument.size() > 1 && argument.front() == '-') {
      std::cerr << kProgram << ": unknown option " << argument << '\n';
      return usage();
    } else {
      paths.emplace_back(argument);
    }
  }
  if (paths.size() != 2) return usage();
  const std::string& descriptionPath = paths[0];
  const std::string& outputPath = paths[1];

  std::ifstream in(descriptionPath, std::ios::binary);
  if (!in) return fail("cannot read " + descriptionPath);
  const std::string description((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());

  std::string image;
  try {
    const std::filesystem::path base = std::filesystem::path(descriptionPath).parent_path();
    image = samdsk::imaging::buildImageFromDescription(description, base.string());
    image = samdsk::imaging::inContainer(image, format, gzip);
  } catch (const std::exception& error) {
    return fail(descriptionPath + ": " + error.what());
  }

  // "x" opens only a file that does not exist yet, so an existing image is
  // never overwritten by accident, not even by a race.
  std::FILE* out = std::fopen(outputPath.c_str(), force ? "wb" : "wbx");
  if (out == nullptr) {
    if (errno == EEXIST) return fail(outputPath + " exists (use --force to replace it)");
    return fail("cannot write " + outputPath + ": " + std::strerror(errno));
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::remove(outputPath.c_str());
    return fail("cannot write " + outputPath);
  }
  return 0;
}
