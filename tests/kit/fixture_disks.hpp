#pragma once
// The disks the tests, the fuzzer's seeds and the README's examples share:
// one clean disk of SAM files, a table of copies of it with problems, one or
// more for each kind of problem the check reports, and a table of disks that
// hold what real disks hold and load whole.
//
// Made with the test kit's builders alone, independent of src/: each disk
// says which problem it holds by how it was damaged, not by what the
// program's analysis finds, so the tests of that analysis have an answer
// the analysis did not give.

#include <compare>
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

// A disk of four files whose first fits in one sector (its link is 0, 0)
// and whose first record keeps no header copy, as a real disk of tunes
// holds: nothing of its first file tells MGT order from IMG. The other
// three files hold 'A's, which read in the wrong order as records whose
// first sectors lie off the disk.
ImageBuilder oneSectorFirstFileDisk();

// A SAMDOS disk holding erased records as a DOS leaves them (byte 0 made 0,
// the rest of the record and the data kept), each in its slot:
//   1 KEEP     CODE, live
//   2 LOST     CODE, 1,300 bytes (erasedBody), erased; it was hidden,
//              protected and carried bit 5 of the type byte (0xF3)
//   3 TWICE    CODE "first", erased
//   4 TWICE    CODE "second", erased
//   5 TAKEN    CODE, erased; its map and first sector name NEWER's first
//              sector, given to NEWER since
//   6 NEWER    CODE, live
//   7 KEEP     CODE, erased: a live file has its name
//   8 PICTURE  SCREEN$ of mode 1 (6,953 bytes) loading at 507,904, erased
ImageBuilder erasedFilesDisk();
// The body of LOST.
std::string erasedBody();

// The BASIC listing of PROGRAM.
extern const char* const kCleanDiskListing;

// The first `count` sectors of the chain of the file in `slot`, followed in
// the image's bytes.
std::vector<SectorAddress> chainOf(const ImageBuilder& disk, int slot, int count);

// A disk with one problem the check must report: damage (the data cannot be
// read whole, or is not the file's own) or a warning (the record's
// bookkeeping is wrong, the data reads whole).
struct ProblemDisk {
  std::string name;      // a file name for it: the code, and more where one code has several
  std::string code;      // the problem code the check must report
  std::string severity;  // "damage" or "warning", as the check's JSON names it
  int slot;              // the file that carries it; 0 for the disk itself
  std::string bytes;     // the image (an EDSK where the container is what lacks a sector)
};
// One or more problem disks for each problem code (compressed SAVEs aside).
// A fixture may carry more problems that its own brings with it: the file
// whose record says one page more than its chain holds (length-past-chain)
// also has a header that disagrees on the length, and the file whose chain
// starts in another's (shared-sector) reads that file's bytes as its header
// and its map no longer matches.
std::vector<ProblemDisk> problemDisks();

// One problem the check must report for a disk, and no more than these.
struct ExpectedProblem {
  std::string code;
  std::string severity;  // "damage" or "warning"
  int slot;              // the file's slot (from 1); 0 for the disk itself

  auto operator<=>(const ExpectedProblem&) const = default;
};

// A disk holding what real disks written by other tools hold: records and
// headers that differ from what a DOS is meant to write, yet load whole.
struct RealDiskPattern {
  std::string name;   // a file name for it
  std::string bytes;  // a raw image in MGT order
  // Exactly the problems the check reports, in slot order: none for most.
  std::vector<ExpectedProblem> problems;
  // Every SAM file on the disk, in slot order, each with its slot: what cat
  // gives back for it.
  std::vector<SamFile> files;
  int slot;  // the file that carries the pattern; 0 for several
  // The listing a BASIC pattern's program was tokenised from.
  std::string listing;
};
// One disk per pattern, each allocated as a DOS does, and a last disk, the
// real-looking one, holding them all at once.
std::vector<RealDiskPattern> realDiskPatterns();

// The listing of a program with a title line 0, as real programs begin.
extern const char* const kTitleLineListing;

// A disk whose every byte a DOS reads a get folder must give back, and the
// sectors of it that no DOS reads of a healthy file.
struct WholeDisk {
  std::string bytes;  // a raw image in MGT order
  int damagedSlot;    // the one damaged file: its chain runs off the disk
  // The sectors only erased files and the damaged one hold, and those a
  // file's last link names past its end: a DOS reads none of them.
  std::vector<SectorAddress> unread;
};
// A MasterDOS disk of 5 directory tracks (98 slots, 84 of them used or
// erased, so that slots 81-84 lie on track 4), with a label and a serial:
// SAM files of every kind, the Spectrum's with their own header, both
// snapshots, microdrive, EXECUTE, OPENTYPE, UNIDOS CREATE, SPECIAL and
// UNIDOS DIR (whole sectors in map order), a DIR entry, two files of one
// name, erased records between used ones, a compressed SAVE, a file whose
// last sector links on past its end, and one damaged file.
WholeDisk everyKindDisk();
// A BDOS disk with a 16-character label and the clean disk's files.
WholeDisk bdosLabelDisk();

}  // namespace samdsk::imaging
