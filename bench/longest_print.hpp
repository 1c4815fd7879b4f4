#pragma once
// The print of the longest file on a display, as the dialogue makes it: a
// started console, the walker over an image held in memory, a printer and a
// pause that keep nothing, and the end of the run.

#include <string>

#include "console/console.hpp"
#include "console/printer_output.hpp"
#include "fakes.hpp"
#include "image/image_reader.hpp"
#include "longest_image.hpp"
#include "render/sector_chain_walker.hpp"

namespace samdsk::bench {

inline void printLongestFile(Display& display, const std::string& image,
                             const DirectoryEntry& entry, OutputSwitches switches = {}) {
  testing::FakeKeyboard keyboard;
  Console console(display, keyboard);
  console.start();
  testing::FakePrinterPort port;
  PrinterOutput printer(port);
  testing::FakePacer pacer;
  testing::FakeFileSystem files;
  files.addFile("DISK.DSK", image);
  ImageReader reader(files);
  reader.openImage("disk");
  SectorChainWalker(reader, console, printer, pacer).walkChain(entry, switches);
  console.end();
}

}  // namespace samdsk::bench
