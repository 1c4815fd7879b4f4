#pragma once
// Prints one file of the image: the FILE FOUND header, a warning when the file
// is not of the open type, the left margin on screen (and printer), then the
// file's sectors in the order of their links, each handed to the byte
// renderer, until a link pair sums to 0 or names a sector already rendered.
// Closes the image at the end.

#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "image/directory_scan.hpp"
#include "image/image_reader.hpp"
#include "render/output_switches.hpp"
#include "render/pacer.hpp"

namespace samdsk {

class SectorChainWalker {
 public:
  SectorChainWalker(ImageReader& reader, Console& console, PrinterOutput& printer, Pacer& pacer)
      : reader_(reader), console_(console), printer_(printer), pacer_(pacer) {}

  // Prints the file of `entry`, mirrored to the printer and paced as
  // `switches` say. Failures of the reader and the printer are raised
  // through.
  void walkChain(const DirectoryEntry& entry, OutputSwitches switches);

 private:
  ImageReader& reader_;
  Console& console_;
  PrinterOutput& printer_;
  Pacer& pacer_;
};

}  // namespace samdsk
