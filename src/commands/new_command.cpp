// samdsk new [--format F] [--dos samdos|masterdos] [--label TEXT]
// [--dir-tracks N] OUT: an empty formatted disk. No DOS file is on it, so it
// does not boot until one is put there. samdsk new [--format F] OUT --from
// DIR: the disk a get folder came from, made again. OUT is never overwritten
// and is written whole or not at all.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "commands/get_folder.hpp"
#include "commands/image_rewrite.hpp"
#include "commands/manifest.hpp"
#include "commands/standard_stream.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/directory.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/record_codec.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

// The help's footer, after what it says of the formats (from their table).
constexpr std::string_view kHelpFooter =
    "OUT - is standard output, which must not\n"
    "be a terminal, and needs --format. A SAMDOS disk has 4 directory tracks (80\n"
    "files) and no label; a MasterDOS disk has N directory tracks (4-39, 4 by\n"
    "default: 20 files a track, less 2 past the fourth), the label TEXT (at most\n"
    "10 bytes, typed as ls shows names) or none, '*', and a random serial (0 when\n"
    "SOURCE_DATE_EPOCH is set). No DOS file is written: the disk boots once one\n"
    "is put on it. OUT is never overwritten, and is written whole or not at all.\n"
    "\n"
    "--from DIR makes again the disk a folder of 'samdsk get IMAGE' (no FILE)\n"
    "came from: its DOS, directory tracks, label and serial, every directory\n"
    "record in its own slot, erased ones too, and every file's sectors where its\n"
    "chain stood, links and all. A file whose manifest records damage, or whose\n"
    "host file is not the length its record needs, is passed over with a note and\n"
    "its record written erased.\n"
    "\n"
    "Exit status: 0 when OUT was written; 1 when it was not, or when --from passed\n"
    "a file over; 2 for a usage error.";

// The raw arguments of one run, filled in by the parser through references to these members. An
// empty optional means the option was not given, which the checks in newCommand and the defaults
// in runNew both depend on; dos has a default instead, so its value alone does not tell whether
// --dos was typed.
struct NewOptions {
  std::optional<std::string> formatName;  // --format
  std::string dos = "samdos";
  std::optional<std::string> label;
  std::optional<int> directoryTracks;  // --dir-tracks
  std::optional<std::string> from;     // --from DIR
  std::string out;
  disk::OutputFormat format;  // told once the arguments are parsed
};

// The disk a get folder describes; none when it cannot be made, said.
// `status` becomes 1 where a file was passed over.
std::optional<disk::DiskImage> diskOfFolder(const std::string& path, CommandIo& io, int& status) {
  // A folder that cannot be read ends the work without a further message from here, since
  // readGetFolder was handed io for its own.
  const std::optional<GetFolder> folder = readGetFolder(path, io);
  if (!folder) return std::nullopt;
  const std::string& shown = folder->shownManifest;
  // Returns nullopt so that each refusal can be one return statement. The manifest's path heads
  // the message, as the folder and not OUT is what is at fault.
  auto refuse = [&](const std::string& why) {
    io.writeError(message(shown, why));
    return std::nullopt;
  };
  // The whole directory is needed because erased records and the order of slots live only there;
  // the files' own records would not bring them back.
  if (!folder->directory) {
    return refuse("written by get of some files only, with no \"" +
                  std::string(manifest::kDirectoryHex) +
                  "\": it cannot make the disk again (put --from puts its files on one)");
  }
  // The DOS is told from the directory's first record alone, the one in slot 1.
  const disk::DosInfo dos =
      disk::identifyDos(std::string_view(*folder->directory).substr(0, layout::kRecordBytes));
  // A manifest that names no DOS passes; one that does must agree with the directory, or the
  // records would be read by the rules of the wrong DOS.
  if (folder->dos && *folder->dos != disk::dosName(dos.dos)) {
    return refuse("its \"" + std::string(manifest::kDos) + "\" is " + terminalPath(*folder->dos) +
                  " and its directory is " + std::string(disk::dosName(dos.dos)) + "'s");
  }
  disk::DiskRebuild rebuild;
  rebuild.directory = *folder->directory;
  // Slots the manifest has named so far. It catches a second entry for a slot here, and after the
  // loop it shows which used records of the directory no entry covers.
  std::set<int> listed;
  std::vector<const FolderFile*> passedOver;
  for (const FolderFile& file : folder->files) {
    // The missing slot is tested first, so the dereference in the insert is reached only when
    // there is one. insert gives false in second for a slot already there: entries for slots 1, 2
    // and 2 are refused at the third.
    if (!file.slot || !listed.insert(*file.slot).second) {
      return refuse(file.what + ": " +
                    (file.slot ? "a second entry for its slot" : "it has no \"slot\""));
    }
    // Body and chain start out empty and are filled in below only for a file that can be put back.
    disk::RebuiltFile rebuilt{*file.slot, file.record, {}, file.header, {}, file.lastLink};
    std::optional<std::string> why = file.passedOver;
    const int type = disk::record_codec::fileTypeOf(file.record);
    // The flags byte is tested for compression only where the type has a file header; for other
    // types the answer is false without looking at it.
    const bool compressed = layout::hasFileHeader(type) &&
                            (disk::record_codec::byteAt(file.record, layout::record::kFlags) &
                             static_cast<unsigned>(disk::kCompressionBits)) != 0;
    // A DIR entry needs neither a chain nor a host file, so it gets an empty body and skips those
    // tests. For the other types the first reason found is kept, beginning with the one
    // readGetFolder gave.
    if (type == layout::type::kDir) {
      rebuilt.body = ByteString{};
    } else if (!why && !file.chain) {
      why = "its manifest gives no \"" + std::string(manifest::kChain) + "\"";
    } else if (!why && compressed && !file.stored) {
      why = "get wrote no stored stream for it";
    } else if (!why) {
      // A compressed file goes back as the stream that stood in its sectors, because the expanded
      // body would not fit the recorded chain. The dereference of body counts on a file with no
      // passedOver reason having one.
      rebuilt.body = compressed ? *file.stored : *file.body;
      rebuilt.chain = *file.chain;
    }
    if (why) {
      io.writeError(
          message(shown, file.what + ": passed over, its record written erased: " + *why));
      // Only the exit status changes: the loop goes on, and the other files are still put on the
      // disk.
      status = exit_status::kFailed;
    }
    // A file passed over is handed on as well, without body or chain, so that rebuildDisk knows of
    // its slot and can write the record erased.
    rebuild.files.push_back(std::move(rebuilt));
  }
  // Every used record of the directory is one the manifest lists.
  const int slots = static_cast<int>(folder->directory->size() / layout::kRecordBytes);
  // Slots count from 1 and records from byte 0, so slot 3 begins at 2 * kRecordBytes. The division
  // drops a last partial record, which keeps each substr inside the directory.
  for (int slot = 1; slot <= slots; ++slot) {
    const std::string_view record =
        std::string_view(*folder->directory)
            .substr(static_cast<std::size_t>(slot - 1) * layout::kRecordBytes,
                    layout::kRecordBytes);
    // Free records are let by, as they need no entry. A used one without an entry stops the whole
    // rebuild, since nothing would say where its sectors were or what they held.
    if (disk::record_codec::fileTypeOf(record) != layout::type::kFree && !listed.contains(slot)) {
      return refuse("slot " + std::to_string(slot) + " of its directory holds a file " +
                    disk::samText(disk::record_codec::nameOf(record)) +
                    " the manifest does not list");
    }
  }
  // The result holds either a refusal or the rebuilt disk, so the refusal must be looked for
  // before std::get takes the disk.
  auto made = disk::rebuildDisk(rebuild);
  if (auto* refusal = std::get_if<disk::EditRefusal>(&made)) {
    return refuse(disk::refusalMessage(*refusal));
  }
  disk::RebuiltDisk& rebuilt = std::get<disk::RebuiltDisk>(made);
  // Only the rebuild can tell that a body does not fill its chain, and it reports bare slot
  // numbers. They are matched with the folder's entries to name the file; slots are unique by now,
  // so at most one entry answers to each.
  for (int slot : rebuilt.unfitSlots) {
    for (const FolderFile& file : folder->files) {
      if (file.slot != slot) continue;
      io.writeError(message(shown, file.what +
                                       ": passed over, its record written erased: its host file "
                                       "does not fill the sectors of its chain"));
    }
    status = exit_status::kFailed;
  }
  // rebuilt is a reference into the variant, so without the move the return would copy the whole
  // disk image.
  return std::move(rebuilt.disk);
}

// Makes the disk in memory, from the folder or from the options, and only then writes it. Both
// ways end in the write lambda, so a refusal on either leaves OUT untouched.
int runNew(const NewOptions& options, CommandIo& io) {
  auto fail = [&](const std::string& why) {
    io.writeError(message(terminalPath(options.out), why));
    return exit_status::kFailed;
  };
  auto write = [&](const disk::DiskImage& disk) {
    // The image is turned into bytes in full before either kind of output is opened, in the format
    // the parser's callback stored.
    const std::string bytes = disk::writeImage(disk, options.format);
    if (isStandardStream(options.out)) {
      Output(io).write(bytes);
    } else if (auto failure = io.writeWholeFile(options.out, bytes, false)) {
      return fail(*failure);
    }
    return exit_status::kOk;
  };
  if (options.from) {
    int status = exit_status::kOk;
    const std::optional<disk::DiskImage> disk = diskOfFolder(*options.from, io, status);
    if (!disk) return exit_status::kFailed;
    // The worse status wins: a file passed over gives 1, and a write that succeeds with 0 does not
    // hide it.
    return std::max(status, write(*disk));
  }
  // Any word but masterdos would mean SAMDOS here; the parser lets only the two names through.
  disk::DiskFormat format;
  format.dos =
      options.dos == "masterdos" ? disk::NewDiskDos::kMasterdos : disk::NewDiskDos::kSamdos;
  if (options.label) {
    // The typed text is checked before it is converted, so that the message can show the label as
    // the user gave it and name the character that does not belong.
    if (auto stray = disk::strayNameCharacter(*options.label)) {
      return fail("the label " + terminalPath(*options.label) + ": " +
                  disk::strayCharacterReason(*stray));
    }
    format.label = disk::typedSamName(*options.label);
  }
  // When the option is absent, DiskFormat's own default stands.
  if (options.directoryTracks) format.directoryTracks = *options.directoryTracks;
  // A build that must come out the same every time gets serial 0.
  if (format.dos == disk::NewDiskDos::kMasterdos && !io.environmentValue("SOURCE_DATE_EPOCH")) {
    // The cast keeps the low 16 bits of the random number: 0x12345 becomes 0x2345.
    format.serial = static_cast<std::uint16_t>(io.randomNumber());
  }
  auto made = disk::formatDisk(format);
  if (auto* refusal = std::get_if<disk::EditRefusal>(&made)) {
    return fail(disk::refusalMessage(*refusal));
  }
  return write(std::get<disk::DiskImage>(made));
}

}  // namespace

// Describes the command in three stages: the options are declared, a callback checks them together
// once they are parsed, and the Runner does the work later.
Command newCommand() {
  return {"new", "make an empty formatted disk", Traits(kBinaryOutput | kWritesNewOut),
          [](CLI::App& app) {
            // Shared because the parser fills it in and the Runner reads it after this function
            // has returned; the lambdas below each hold a copy of the pointer to keep it alive.
            auto options = std::make_shared<NewOptions>();
            app.add_option("--format", options->formatName, formatOptionHelp())->option_text("F");
            app.add_option("--dos", options->dos, "the DOS the disk is formatted for")
                ->check(CLI::IsMember({"samdos", "masterdos"}))
                ->option_text("samdos|masterdos");
            app.add_option("--label", options->label, "MasterDOS: the disk's label")
                ->option_text("TEXT");
            app.add_option("--dir-tracks", options->directoryTracks,
                           "MasterDOS: the directory tracks, 4-39")
                ->option_text("N");
            app.add_option("OUT", options->out, "the image to write; - for standard output")
                ->required();
            app.add_option("--from", options->from, "make again the disk a 'get' folder came from")
                ->option_text("DIR");
            app.footer(wrappedHelp("F is " + disk::formatNameList() +
                                   ", each also with .gz for gzipped, as for 'samdsk convert'; "
                                   "without --format, OUT's ending names it (" +
                                   endingsHelp() + "). " + std::string(kHelpFooter)));
            app.callback([options, &app] {
              // --dos is looked for by its count, because its default fills the string even when
              // it was not typed. The other two are optionals and speak for themselves.
              if (options->from &&
                  (app.count("--dos") > 0 || options->label || options->directoryTracks)) {
                throw CLI::ValidationError("--from",
                                           "the folder's manifest gives the DOS, label and "
                                           "directory tracks: no --dos, --label, --dir-tracks");
              }
              // As --dos defaults to samdos, a label given on its own is refused too.
              if (options->label && options->dos != "masterdos") {
                throw CLI::ValidationError("--label",
                                           "only a MasterDOS disk has a label: give "
                                           "--dos masterdos");
              }
              if (options->directoryTracks && options->dos != "masterdos") {
                throw CLI::ValidationError("--dir-tracks",
                                           "only a MasterDOS disk has more than 4 directory "
                                           "tracks: give --dos masterdos");
              }
              // Reached only for MasterDOS, after the check above. Both ends are allowed: 4 and 39
              // pass, 3 and 40 do not.
              if (options->directoryTracks &&
                  (*options->directoryTracks < layout::kStandardDirectoryTracks ||
                   *options->directoryTracks > layout::kMaxDirectoryTracks)) {
                throw CLI::ValidationError(
                    "--dir-tracks",
                    "MasterDOS keeps " + std::to_string(layout::kStandardDirectoryTracks) + "-" +
                        std::to_string(layout::kMaxDirectoryTracks) + " directory tracks, not " +
                        std::to_string(*options->directoryTracks));
              }
              // Comes after the checks, so a bad combination of options is reported before any
              // trouble with the format. runNew relies on this having been set.
              options->format = outputFormatAskedFor(options->formatName, options->out);
            });
            return Runner{[options] { return outputFrame(std::nullopt, options->out); },
                          [options](CommandIo& io) { return runNew(*options, io); }};
          }};
}

}  // namespace samdsk::commands
