#pragma once
// A folder `samdsk get` wrote, read back for `put --from` and `new --from`:
// its manifest checked whole and every host file it names read, before
// anything is written. A manifest that is hostile or contradicts itself (a
// path out of the folder, a link, bad hex, a record at odds with its own
// fields, a chain that is no list of sectors) is refused whole; a file that
// cannot go back as it was (damage recorded, no host file, a body not the
// length its record needs) is kept with the reason, for the command to pass
// over with a note.

#include <optional>
#include <string>
#include <vector>

#include "commands/command_io.hpp"
#include "common/byte_string.hpp"
#include "disk/record/layout.hpp"

namespace samdsk::commands {

struct FolderFile {
  std::string what;  // "slot N NAME", for messages
  std::optional<int> slot;
  ByteString record;  // 256 bytes
  std::optional<ByteString> header;
  std::optional<ByteString> body;    // the host file; none when get wrote none
  std::optional<ByteString> stored;  // a compressed SAVE's stored stream, when get wrote it
  std::optional<std::vector<layout::SectorAddress>> chain;
  layout::SectorAddress lastLink = layout::kEndOfChain;
  // Why it cannot go back, as a note says it ("its manifest records
  // damage"); none when it can.
  std::optional<std::string> passedOver;
};

struct GetFolder {
  std::string shownManifest;            // DIR/samdsk.json as messages show it
  std::optional<ByteString> directory;  // get of a whole image: every directory sector
  std::optional<std::string> dos;       // the DOS the document names
  std::vector<FolderFile> files;        // in the manifest's order
};

// The folder read and checked; none when it is refused, said on standard
// error.
std::optional<GetFolder> readGetFolder(const std::string& folder, CommandIo& io);

}  // namespace samdsk::commands
