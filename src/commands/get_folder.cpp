/*
 * Turns a folder's manifest and the host files it names into one GetFolder. FolderReader::read()
 * checks the document as a whole, then passes each item of its file list to entry(), which
 * validates the fields and loads host files through hostFile(). A failed check goes through
 * refuse(), which reports it and gives the empty result that travels up, so one bad entry ends the
 * whole read. A file that is sound but cannot be restored does not end it: entry() returns it with
 * passedOver set.
 */
#include "commands/get_folder.hpp"

#include <nlohmann/json.hpp>

#include "commands/manifest.hpp"
#include "common/hex.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/record_codec.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

using nlohmann::json;

// 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB; read() passes it as the size limit for the
// manifest.
constexpr std::size_t kMaxManifestBytes = std::size_t{64} << 20;

// A manifest field's name as messages show it, in quotes.
std::string quoted(const char* field) {
  std::string shown(1, '"');
  shown.append(field).push_back('"');
  return shown;
}

// An absent field counts as null, so a manifest may leave out an optional one. The contains() test
// has to come first, because operator[] on a const json object must not be given a missing key.
bool isNull(const json& item, const char* field) {
  return !item.contains(field) || item[field].is_null();
}

// The bytes a string field spells in hex; none when it does not.
std::optional<ByteString> hexField(const json& item, const char* field) {
  // Absent, not a string and not hex all give the same empty result. Callers that must tell an
  // absent field from a malformed one ask isNull() first.
  if (!item.contains(field) || !item[field].is_string()) return std::nullopt;
  return bytesOfHex(item[field].get_ref<const std::string&>());
}

// A [track byte, sector] pair; none when it is not one.
std::optional<layout::SectorAddress> sectorPair(const json& pair) {
  if (!pair.is_array() || pair.size() != 2) return std::nullopt;
  for (const json& byte : pair) {
    // The range is checked before the values are narrowed to int. [4, 1] passes; [4, 256], [4, -1]
    // and [4, 1.0] do not, the last because a float is no integer to the parser.
    if (!byte.is_number_integer() || byte.get<long>() < 0 || byte.get<long>() > 255) {
      return std::nullopt;
    }
  }
  return layout::SectorAddress{pair[0].get<int>(), pair[1].get<int>()};
}

// One problem of damage severity is enough. A missing list, or an item that is not an object with
// a severity, counts as no damage and does not refuse the manifest.
bool recordsDamage(const json& item) {
  if (!item.contains(manifest::kProblems) || !item[manifest::kProblems].is_array()) return false;
  for (const json& problem : item[manifest::kProblems]) {
    if (problem.is_object() && problem.contains(manifest::kSeverity) &&
        problem[manifest::kSeverity] == manifest::kDamage) {
      return true;
    }
  }
  return false;
}

// Serves a single read(). It keeps references to the folder name and the io, so both must outlive
// it.
class FolderReader {
 public:
  FolderReader(const std::string& folder, CommandIo& io)
      : folder_(folder),
        io_(io),
        shownManifest_(terminalPath(folder) + "/" + std::string(manifest::kFileName)) {}

  std::optional<GetFolder> read() {
    const CommandIo::FileContents manifest =
        io_.readFileInFolder(folder_, std::string(manifest::kFileName), kMaxManifestBytes);
    if (manifest.failure) return refuse(shownManifest_, *manifest.failure);
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // must catch before the document is used.
    const json document = json::parse(manifest.bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains(manifest::kFiles) ||
        !document[manifest::kFiles].is_array()) {
      return refuse(shownManifest_,
                    "not a manifest samdsk get wrote (no " + quoted(manifest::kFiles) + " list)");
    }
    GetFolder folder;
    folder.shownManifest = shownManifest_;
    // No directory is a valid state, as get records one only for a whole image; a directory that
    // is present but malformed refuses the folder.
    if (!isNull(document, manifest::kDirectoryHex)) {
      folder.directory = hexField(document, manifest::kDirectoryHex);
      if (!folder.directory) {
        return refuse(shownManifest_, quoted(manifest::kDirectoryHex) + " is not hex");
      }
    }
    if (document.contains(manifest::kDos) && document[manifest::kDos].is_string()) {
      folder.dos = document[manifest::kDos].get<std::string>();
    }
    std::size_t index = 0;
    for (const json& item : document[manifest::kFiles]) {
      // The index is raised before use, so messages count entries from 1.
      std::optional<FolderFile> file = entry(item, ++index);
      if (!file) return std::nullopt;
      folder.files.push_back(std::move(*file));
    }
    return folder;
  }

 private:
  // Returning nullopt_t lets functions with different optional types report and give up in one
  // return statement.
  std::nullopt_t refuse(const std::string& where, const std::string& why) {
    io_.writeError(message(where, why));
    return std::nullopt;
  }

  // The host file a field names, read; none (said) when it cannot be.
  std::optional<ByteString> hostFile(const json& item, const char* field,
                                     const std::string& where) {
    // The field must exist here: entry() calls this only after isNull() has said no.
    if (!item[field].is_string()) {
      refuse(where, quoted(field) + " is not a name");
      return std::nullopt;
    }
    const std::string name = item[field].get<std::string>();
    // Only a file in DIR itself, by a plain name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      refuse(where,
             quoted(field) + " " + terminalPath(name) + " is not a name of a file in the folder");
      return std::nullopt;
    }
    CommandIo::FileContents body = io_.readFileInFolder(folder_, name, disk::kMaxImageFileBytes);
    if (body.failure) {
      refuse(terminalPath(folder_) + "/" + terminalPath(name), *body.failure);
      return std::nullopt;
    }
    return std::move(body.bytes);
  }

  std::optional<FolderFile> entry(const json& item, std::size_t index) {
    const std::string where = shownManifest_ + ": entry " + std::to_string(index);
    if (!item.is_object()) return refuse(where, "not an object");
    FolderFile file;
    // The record is the one field an entry cannot do without; the type, name and needed body
    // length are worked out from it.
    const std::optional<ByteString> record = hexField(item, manifest::kRecordHex);
    if (!record || record->size() != std::size_t{layout::kRecordBytes}) {
      return refuse(where, quoted(manifest::kRecordHex) + " is not 256 bytes in hex");
    }
    file.record = *record;
    if (!isNull(item, manifest::kHeaderHex)) {
      file.header = hexField(item, manifest::kHeaderHex);
      if (!file.header || file.header->size() != std::size_t{layout::header::kBytes}) {
        return refuse(where, quoted(manifest::kHeaderHex) + " is not 9 bytes in hex");
      }
    }
    if (!isNull(item, manifest::kSlot)) {
      const json& slot = item[manifest::kSlot];
      if (!slot.is_number_integer() || slot.get<long>() < 1 ||
          slot.get<long>() > layout::slotCount(layout::kMaxDirectoryTracks)) {
        return refuse(where, quoted(manifest::kSlot) + " is not a slot number");
      }
      file.slot = slot.get<int>();
    }
    const int type = disk::record_codec::fileTypeOf(*record);
    // The listing's own fields must tell the record's story.
    if (item.contains("type") && item["type"].is_number_integer() && item["type"] != type) {
      return refuse(where, "its \"type\" is not its record's");
    }
    // Bad hex gives an empty optional, which is unequal to any name, so it is refused as well.
    if (item.contains("name_hex") && item["name_hex"].is_string() &&
        hexField(item, "name_hex") != ByteString(disk::record_codec::nameOf(*record))) {
      return refuse(where, "its \"name_hex\" is not its record's name");
    }
    file.what = "slot " + (file.slot ? std::to_string(*file.slot) : "?") + " " +
                disk::samText(disk::record_codec::nameOf(*record));
    if (!isNull(item, manifest::kChain)) {
      const json& chain = item[manifest::kChain];
      if (!chain.is_array()) return refuse(where, quoted(manifest::kChain) + " is not a list");
      // Created before the loop so that an empty list stays distinct from no chain at all.
      file.chain.emplace();
      for (const json& pair : chain) {
        const std::optional<layout::SectorAddress> sector = sectorPair(pair);
        if (!sector) {
          return refuse(where, quoted(manifest::kChain) + " holds " + pair.dump() +
                                   ", no [track byte, sector] pair");
        }
        file.chain->push_back(*sector);
      }
    }
    // Without this field lastLink keeps its default, the end of chain.
    if (!isNull(item, manifest::kLastLink)) {
      const std::optional<layout::SectorAddress> link = sectorPair(item[manifest::kLastLink]);
      if (!link)
        return refuse(where, quoted(manifest::kLastLink) + " is no [track byte, sector] pair");
      file.lastLink = *link;
    }
    if (!isNull(item, manifest::kFile)) {
      file.body = hostFile(item, manifest::kFile, where);
      if (!file.body) return std::nullopt;
    }
    if (!isNull(item, manifest::kStoredFile)) {
      file.stored = hostFile(item, manifest::kStoredFile, where);
      if (!file.stored) return std::nullopt;
    }
    // A directory entry has no body of its own, so it leaves before the checks that would pass it
    // over for lacking one.
    if (type == layout::type::kDir) return file;
    // Only the first reason that applies is kept. The length is compared last, as it needs a body,
    // and only when the record yields a length to compare with.
    if (recordsDamage(item)) {
      file.passedOver = "its manifest records damage";
    } else if (!file.body) {
      file.passedOver = "get wrote no file for it";
    } else if (const std::optional<long> length = disk::restoredBodyLength(*record);
               length && static_cast<long>(file.body->size()) != *length) {
      file.passedOver = "its host file is " + std::to_string(file.body->size()) +
                        " bytes and its record needs " + std::to_string(*length);
    }
    return file;
  }

  const std::string& folder_;
  CommandIo& io_;
  std::string shownManifest_;
};

}  // namespace

std::optional<GetFolder> readGetFolder(const std::string& folder, CommandIo& io) {
  return FolderReader(folder, io).read();
}

}  // namespace samdsk::commands
