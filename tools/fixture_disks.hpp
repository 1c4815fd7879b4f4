#pragma once
// The disks the tests, the fuzzer's seeds and the README's examples share:
// one clean disk of SAM files, and a table of damaged copies of it, one for
// each kind of damage the check reports.

#include <string>
#include <vector>

#include "image_builder.hpp"

namespace samdsk::imaging {

// A clean SAMDOS disk of four SAM files, allocated as a DOS does:
//   slot 1 PROGRAM  BASIC, 2 sectors, auto-RUN at line 10
//   slot 2 GAME     CODE, 1,200 bytes in 3 sectors, runs at 32768
//   slot 3 PICTURE  SCREEN$, 14 sectors
//   slot 4 SECRET   CODE, hidden and protected, a packed date
ImageBuilder cleanSamDisk();
// The SAM files of the clean disk, as they are added to it.
std::vector<SamFile> cleanSamDiskFiles();
// A disk of the given SAM files, allocated as a DOS does.
ImageBuilder samDiskOf(const std::vector<SamFile>& files);
// SAM files whose names are awkward on a host: names that would leave a
// folder or start with "-", control and high bytes, two names that become
// the same host name, 0x60 and 0x7F, a blank name.
std::vector<SamFile> awkwardNameFiles();

// The BASIC listing of PROGRAM.
extern const char* const kCleanDiskListing;

// The first `count` sectors of the chain of the file in `slot`, followed in
// the image's bytes.
std::vector<SectorAddress> chainOf(const ImageBuilder& disk, int slot, int count);

struct DamagedDisk {
  std::string name;   // a file name for it: the code, and more where one code has several
  std::string code;   // the damage code the check must report
  int slot;           // the file that carries it; 0 for the disk itself
  std::string bytes;  // the image (an EDSK where the container is what lacks a sector)
};
// One or more damaged disks for each damage code.
std::vector<DamagedDisk> damagedDisks();

}  // namespace samdsk::imaging
