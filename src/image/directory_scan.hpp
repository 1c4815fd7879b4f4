#pragma once
// The one pass over the image's 80 directory records, in one of two modes:
// the listing hands on every used record as it is read, the lookup finds the
// first used record whose name field begins with the typed name. The scan
// shows nothing itself; whoever asked for the listing prints it.

#include <functional>
#include <optional>
#include <string_view>

#include "common/byte_string.hpp"
#include "disk/record/layout.hpp"
#include "image/image_reader.hpp"

namespace samdsk {

// One directory record, as read (shorter where the image ended).
struct DirectoryEntry {
  ByteString record;
  // The whole type byte, its protected and hidden bits included. A record
  // wholly past the end of the image reads type -1: it counts as used, with
  // an empty name.
  int type() const { return field(layout::record::kType); }
  bool isUsed() const { return type() != layout::type::kFree; }
  // The 10 bytes of the name field as stored, fewer or none where the record
  // is short.
  std::string_view name() const;
  int firstTrack() const { return field(layout::record::kFirstTrack); }
  int firstSector() const { return field(layout::record::kFirstSector); }

 private:
  // The byte at `offset` (0-based) of the record, -1 past its end.
  int field(int offset) const { return byteAt(record, offset + 1); }
};

class DirectoryScan {
 public:
  // Scans the image `reader` has just opened (read position 0).
  explicit DirectoryScan(ImageReader& reader) : reader_(reader) {}

  // Listing mode: the whole pass, each used record handed to `listed` as soon
  // as it is read, in directory order, so that a read failing part way
  // through has handed on every record before it. The reader ends at the
  // start of track 4. Read failures are raised through.
  void listDirectory(const std::function<void(const DirectoryEntry&)>& listed);

  // Lookup mode: the first used record whose bytes from byte 2 on begin with
  // `typedName` (letter case significant), the reader left just behind it; or
  // nothing after record 80. Read failures are raised through.
  std::optional<DirectoryEntry> findFile(std::string_view typedName);

 private:
  // The pass both modes make: the records in disk order, each handed to
  // `visit` as it is read, until visit returns true for one; that record, or
  // nothing after record 80.
  std::optional<DirectoryEntry> scanDirectory(
      const std::function<bool(const DirectoryEntry&)>& visit);

  ImageReader& reader_;
};

}  // namespace samdsk
