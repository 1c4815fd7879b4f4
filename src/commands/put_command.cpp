// samdsk put IMAGE HOSTFILE... [options] [-o OUT]: host files written onto a
// disk as a DOS saves them; samdsk put IMAGE --from DIR [-o OUT]: the files
// of a `get` folder put back with the records its manifest kept. Either
// way the disk is changed in memory, file after file, and written back
// whole once every file is on it: any refusal leaves IMAGE as it was.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "commands/image_rewrite.hpp"
#include "commands/manifest.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/basic/basic_tokeniser.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/record_codec.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Each HOSTFILE becomes a file as a SAM DOS saves it: CODE loading at START\n"
    "(default 32768) unless --basic (a text listing, the form 'samdsk basic'\n"
    "prints, tokenised into a program) or --screen MODE (a SCREEN$ body of mode\n"
    "1-4 as 'samdsk cat' writes it, loading at 507904 as SAVE SCREEN$ puts it).\n"
    "Its name is NAME, typed as ls shows names (ASCII 32-126, \u00A3, \u00A9 and\n"
    "\\xNN for any byte), or else the host file's own name: one that is no SAM\n"
    "name (at most 10 characters of ASCII, \u00A3 and \u00A9) needs --name. The\n"
    "date is the local time, or none when SOURCE_DATE_EPOCH is set. A name\n"
    "already on the disk is refused unless --replace, which erases the old file\n"
    "first.\n"
    "\n"
    "--from DIR puts back every file of a folder 'samdsk get' wrote, with the\n"
    "directory record its samdsk.json kept (all but the sectors it takes), each in\n"
    "its old slot where that is free; an entry without a host file is passed\n"
    "over, with a note.\n"
    "\n"
    "IMAGE is rewritten whole or not at all, in the format it was read in; a\n"
    "zip, or a member of one, needs -o OUT ('samdsk convert' it first to keep it\n"
    "changed). With -o OUT, IMAGE is left as it is and the new disk goes to OUT,\n"
    "never overwritten, in the format its ending names, else IMAGE's.\n"
    "\n"
    "Exit status: 0 when every file was put; 1 when nothing was written (a\n"
    "refusal, damage on the disk, a file that could not be read); 2 for a usage\n"
    "error.";

constexpr std::size_t kMaxManifestBytes = std::size_t{64} << 20;

struct PutOptions {
  std::string image;
  std::vector<std::string> hostFiles;
  std::optional<std::string> name;
  std::optional<long> code;  // --code START
  std::optional<long> exec;
  bool basic = false;
  std::optional<long> autorun;
  std::optional<int> screen;
  bool hidden = false;
  bool isProtected = false;
  bool replace = false;
  std::optional<std::string> out;
  std::optional<std::string> from;
};

// The record's fields that a DOS keeps for the date: a clock that reads
// outside the years a disk holds gives none.
std::optional<disk::DateTime> dateToSave(CommandIo& io) {
  // A build that must come out the same every time asks for no date.
  if (io.environmentValue("SOURCE_DATE_EPOCH")) return std::nullopt;
  const std::optional<LocalTime> now = io.localTimeNow();
  if (!now || !disk::record_codec::isStorableYear(now->year)) return std::nullopt;
  return disk::DateTime{now->year, now->month, now->day, now->hour, now->minute};
}

// A manifest field's name as messages show it, in quotes.
std::string quoted(const char* field) {
  return "\"" + std::string(field) + "\"";
}

// The last part of a host path.
std::string_view lastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A host file's name as a SAM name: ASCII, with the pound and copyright
// signs as the SAM's 0x60 and 0x7F, at most 10 bytes; none when it is not
// one.
std::optional<ByteString> samNameOfHostName(std::string_view hostName) {
  ByteString name;
  for (std::size_t at = 0; at < hostName.size();) {
    if (const auto symbol = disk::samSymbolAtStart(hostName.substr(at))) {
      name += static_cast<char>(symbol->byte);
      at += symbol->textBytes;
    } else {
      const auto byte = static_cast<unsigned char>(hostName[at++]);
      if (byte < 32 || byte > 126) return std::nullopt;
      name += static_cast<char>(byte);
    }
  }
  if (name.empty() || name.size() > layout::record::kNameBytes) return std::nullopt;
  return name;
}

class PutRun {
 public:
  PutRun(const PutOptions& options, CommandIo& io) : options_(options), io_(io) {}

  std::optional<disk::DiskImage> edit(disk::DiskImage disk) {
    const bool put = options_.from ? putBack(disk) : putHostFiles(disk);
    if (!put) return std::nullopt;
    return disk;
  }

 private:
  bool fail(const std::string& where, const std::string& why) {
    io_.writeError(message(where, why));
    return false;
  }
  std::string shownImage() const { return terminalPath(options_.image); }

  // Applies a change to `disk`; false, with the refusal said, when it was
  // refused.
  bool applied(disk::DiskImage& disk, const disk::EditResult& result, const std::string& what) {
    if (const auto* refusal = std::get_if<disk::EditRefusal>(&result)) {
      return fail(shownImage(), what + ": " + disk::refusalMessage(*refusal));
    }
    disk = std::get<disk::EditedDisk>(result).disk;
    return true;
  }

  // ---- Host files

  bool putHostFiles(disk::DiskImage& disk) {
    const std::optional<disk::DateTime> date = dateToSave(io_);
    for (const std::string& path : options_.hostFiles) {
      const std::string shown = terminalPath(path);
      if (io_.isFolder(path)) return fail(shown, "is a folder: put takes files");
      CommandIo::FileContents contents = io_.readWholeFile(path, disk::kMaxImageFileBytes);
      if (contents.failure) return fail(shown, *contents.failure);
      std::optional<disk::NewFile> file = newFile(path, std::move(contents.bytes));
      if (!file) return false;
      file->date = date;
      if (!applied(disk, disk::writeFile(disk, *file, {options_.replace}), shown)) return false;
    }
    return true;
  }

  std::optional<disk::NewFile> newFile(const std::string& path, ByteString bytes) {
    const std::string shown = terminalPath(path);
    disk::NewFile file;
    if (options_.name) {
      if (auto stray = disk::strayNameCharacter(*options_.name)) {
        fail(shown, "the name " + terminalPath(*options_.name) + ": " +
                        disk::strayCharacterReason(*stray));
        return std::nullopt;
      }
      file.name = disk::typedSamName(*options_.name);
    } else if (auto name = samNameOfHostName(lastPart(path))) {
      file.name = *name;
    } else {
      fail(shown,
           "its name is no SAM name (at most 10 characters of ASCII, \u00A3 and \u00A9): "
           "give --name");
      return std::nullopt;
    }
    file.hidden = options_.hidden;
    file.isProtected = options_.isProtected;
    if (options_.basic) {
      // The program as SAVE writes one that made no variables of its own.
      auto tokenised = tokeniseBasicText(bytes);
      if (auto* error = std::get_if<BasicTextError>(&tokenised)) {
        fail(shown, "line " + std::to_string(error->textLine) + ": " + describeTextError(*error));
        return std::nullopt;
      }
      TokenisedProgram& program = std::get<TokenisedProgram>(tokenised);
      for (const BasicTextWarning& warning : program.warnings) {
        io_.writeError(message(shown, "line " + std::to_string(warning.textLine) + ": " +
                                          describeTextWarning(warning)));
      }
      file.type = layout::type::kBasic;
      file.basicAreas = disk::NewFile::BasicAreas{static_cast<long>(program.programLength),
                                                  static_cast<long>(program.numericVariablesEnd),
                                                  static_cast<long>(program.gapEnd)};
      file.body = std::move(program.body);
      file.autorun = options_.autorun;
    } else if (options_.screen) {
      file.type = layout::type::kScreen;
      file.screenMode = *options_.screen;
      file.body = std::move(bytes);
    } else {
      file.type = layout::type::kCode;
      file.start = options_.code.value_or(disk::sam_memory::kCodeStart);
      file.exec = options_.exec;
      file.body = std::move(bytes);
    }
    return file;
  }

  // ---- A get folder put back

  struct ManifestEntry {
    disk::RestoredFile file;
    std::string what;  // "slot N NAME", for messages
  };

  bool putBack(disk::DiskImage& disk) {
    std::vector<ManifestEntry> entries;
    if (!readManifest(entries)) return false;
    for (const ManifestEntry& entry : entries) {
      if (!applied(disk, disk::restoreFile(disk, entry.file, {options_.replace}), entry.what)) {
        return false;
      }
    }
    return true;
  }

  // Every entry of the manifest, checked and with its host file read, before
  // anything is put back.
  bool readManifest(std::vector<ManifestEntry>& entries) {
    const std::string& folder = *options_.from;
    const std::string shownManifest = terminalPath(folder) + "/" + std::string(manifest::kFileName);
    const CommandIo::FileContents manifest =
        io_.readFileInFolder(folder, std::string(manifest::kFileName), kMaxManifestBytes);
    if (manifest.failure) return fail(shownManifest, *manifest.failure);
    const nlohmann::json json = nlohmann::json::parse(manifest.bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains(manifest::kFiles) ||
        !json[manifest::kFiles].is_array()) {
      return fail(shownManifest,
                  "not a manifest samdsk get wrote (no " + quoted(manifest::kFiles) + " list)");
    }
    std::size_t index = 0;
    for (const nlohmann::json& item : json[manifest::kFiles]) {
      ++index;
      std::optional<ManifestEntry> entry = manifestEntry(item, index, shownManifest);
      if (!entry) {
        if (!failed_) continue;  // passed over, with a note
        return false;
      }
      entries.push_back(std::move(*entry));
    }
    return true;
  }

  // The entry's file to put back; none when it is passed over (failed_
  // false) or refused (failed_ true, said).
  std::optional<ManifestEntry> manifestEntry(const nlohmann::json& item, std::size_t index,
                                             const std::string& shownManifest) {
    const std::string where = shownManifest + ": entry " + std::to_string(index);
    auto refuse = [&](const std::string& why) {
      failed_ = true;
      fail(where, why);
      return std::nullopt;
    };
    if (!item.is_object()) return refuse("not an object");
    ManifestEntry entry;
    const std::optional<ByteString> record = hexField(item, manifest::kRecordHex);
    if (!record || record->size() != std::size_t{layout::kRecordBytes}) {
      return refuse(quoted(manifest::kRecordHex) + " is not 256 bytes in hex");
    }
    entry.file.record = *record;
    if (item.contains(manifest::kHeaderHex) && !item[manifest::kHeaderHex].is_null()) {
      const std::optional<ByteString> header = hexField(item, manifest::kHeaderHex);
      if (!header || header->size() != std::size_t{layout::header::kBytes}) {
        return refuse(quoted(manifest::kHeaderHex) + " is not 9 bytes in hex");
      }
      entry.file.header = *header;
    }
    if (item.contains(manifest::kSlot) && !item[manifest::kSlot].is_null()) {
      const nlohmann::json& slot = item[manifest::kSlot];
      if (!slot.is_number_integer() || slot.get<long>() < 1 ||
          slot.get<long>() > layout::slotCount(layout::kMaxDirectoryTracks)) {
        return refuse(quoted(manifest::kSlot) + " is not a slot number");
      }
      entry.file.slot = slot.get<int>();
    }
    entry.what = "slot " + (entry.file.slot ? std::to_string(*entry.file.slot) : "?") + " " +
                 disk::samText(disk::record_codec::nameOf(*record));
    const int type = disk::record_codec::fileTypeOf(*record);
    if (!item.contains(manifest::kFile) || item[manifest::kFile].is_null()) {
      // A directory entry holds no data; any other file without one was not
      // written by get, and there is nothing to put back.
      if (type == layout::type::kDir) return entry;
      io_.writeError(
          message(shownManifest, entry.what + ": passed over: get wrote no file for it"));
      return std::nullopt;
    }
    if (!item[manifest::kFile].is_string())
      return refuse(quoted(manifest::kFile) + " is not a name");
    const std::string name = item[manifest::kFile].get<std::string>();
    // Only a file in DIR itself, by a plain name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      return refuse(quoted(manifest::kFile) + " " + terminalPath(name) +
                    " is not a name of a file in the folder");
    }
    CommandIo::FileContents body =
        io_.readFileInFolder(*options_.from, name, disk::kMaxImageFileBytes);
    if (body.failure) {
      failed_ = true;
      fail(terminalPath(*options_.from) + "/" + terminalPath(name), *body.failure);
      return std::nullopt;
    }
    entry.file.body = std::move(body.bytes);
    return entry;
  }

  // The bytes a string field spells in hex; none when it does not.
  static std::optional<ByteString> hexField(const nlohmann::json& item, const char* field) {
    if (!item.contains(field) || !item[field].is_string()) return std::nullopt;
    const std::string& hex = item[field].get_ref<const std::string&>();
    if (hex.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    ByteString bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
      const int high = digit(hex[at]), low = digit(hex[at + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
  }

  const PutOptions& options_;
  CommandIo& io_;
  bool failed_ = false;  // a manifest entry was refused
};

// The combinations of options that make no sense together, as usage errors.
void checkCombinations(const PutOptions& options) {
  auto usage = [](const std::string& what) { throw CLI::ValidationError(what); };
  if (options.from) {
    if (!options.hostFiles.empty()) usage("--from DIR puts back a folder's files: no HOSTFILE");
    if (options.name || options.code || options.exec || options.basic || options.autorun ||
        options.screen || options.hidden || options.isProtected) {
      usage("--from DIR puts files back with their own records: only -o and --replace go with it");
    }
    return;
  }
  if (options.hostFiles.empty()) usage("HOSTFILE is required (or --from DIR)");
  if (options.name && options.hostFiles.size() > 1) {
    usage("--name names one file, and " + std::to_string(options.hostFiles.size()) +
          " HOSTFILEs were given");
  }
  if (int(options.code.has_value()) + int(options.basic) + int(options.screen.has_value()) > 1) {
    usage("--code, --basic and --screen each make a different type of file: give one");
  }
  if (options.exec && (options.basic || options.screen)) {
    usage("--exec is for CODE files");
  }
  if (options.autorun && !options.basic) usage("--autorun is for BASIC programs: give --basic");
}

}  // namespace

Command putCommand() {
  return {
      "put", "write host files onto a disk",
      Traits(kReadsImages | kBinaryOutput | kWritesNewOut | kRewritesImage), [](CLI::App& app) {
        auto options = std::make_shared<PutOptions>();
        app.add_option("IMAGE", options->image, "the disk image to change")->required();
        app.add_option("HOSTFILE", options->hostFiles, "the host files to put on it");
        app.add_option("--name", options->name, "the file's name on the disk")->option_text("NAME");
        app.add_option("--code", options->code, "a CODE file loading at START (the default)")
            ->option_text("START");
        app.add_option("--exec", options->exec, "CODE: the address it is run from")
            ->option_text("ADDR");
        app.add_flag("--basic", options->basic, "a BASIC program, from its text listing");
        app.add_option("--autorun", options->autorun, "BASIC: the line it is run from")
            ->option_text("LINE");
        app.add_option("--screen", options->screen, "a SCREEN$ of mode 1-4")
            ->check(CLI::Range(1, 4))
            ->option_text("MODE");
        app.add_flag("--hidden", options->hidden, "hidden from the DOS's listing");
        app.add_flag("--protected", options->isProtected, "protected from erasing");
        app.add_flag("--replace", options->replace, "erase a file of the same name first");
        app.add_option("-o,--output", options->out,
                       "write the new disk to OUT and leave IMAGE as it is")
            ->option_text("OUT");
        app.add_option("--from", options->from, "put back the files of a 'get' folder")
            ->option_text("DIR");
        app.footer(std::string(kHelpFooter));
        app.callback([options] { checkCombinations(*options); });
        return Runner{[options] { return outputFrame(options->image, options->out); },
                      [options](disk::DiskImage disk, CommandIo& io) {
                        return PutRun(*options, io).edit(std::move(disk));
                      }};
      }};
}

}  // namespace samdsk::commands
