// samdsk new [--format F] [--dos samdos|masterdos] [--label TEXT]
// [--dir-tracks N] OUT: an empty formatted disk. No DOS file is on it, so it does not boot until
// one is put there. OUT is never overwritten and is written whole or not at all.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "commands/command.hpp"
#include "commands/image_rewrite.hpp"
#include "commands/standard_stream.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "F is mgt, img, sad, edsk or dsk, each also with .gz for gzipped, as for\n"
    "'samdsk convert'; without --format, OUT's ending names it (.mgt or .dsk for\n"
    "raw MGT, .img, .sad, .edsk, each also with .gz). OUT - is standard output, which must not\n"
    "be a terminal, and needs --format. A SAMDOS disk has 4 directory tracks (80\n"
    "files) and no label; a MasterDOS disk has N directory tracks (4-39, 4 by\n"
    "default: 20 files a track, less 2 past the fourth), the label TEXT (at most\n"
    "10 bytes, typed as ls shows names) or none, '*', and a random serial (0 when\n"
    "SOURCE_DATE_EPOCH is set). No DOS file is written: the disk boots once one\n"
    "is put on it. OUT is never overwritten, and is written whole or not at all.\n"
    "\n"
    "Exit status: 0 when OUT was written; 1 when it was not; 2 for a usage error.";

struct NewOptions {
  std::optional<std::string> formatName;  // --format
  std::string dos = "samdos";
  std::optional<std::string> label;
  std::optional<int> directoryTracks;  // --dir-tracks
  std::string out;
  disk::OutputFormat format;  // told once the arguments are parsed
};

int runNew(const NewOptions& options, CommandIo& io) {
  auto fail = [&](const std::string& why) {
    io.writeError(message(terminalPath(options.out), why));
    return exit_status::kFailed;
  };
  disk::DiskFormat format;
  format.dos =
      options.dos == "masterdos" ? disk::NewDiskDos::kMasterdos : disk::NewDiskDos::kSamdos;
  if (options.label) {
    if (auto stray = disk::strayNameCharacter(*options.label)) {
      return fail("the label " + terminalPath(*options.label) + ": " +
                  disk::strayCharacterReason(*stray));
    }
    format.label = disk::typedSamName(*options.label);
  }
  if (options.directoryTracks) format.directoryTracks = *options.directoryTracks;
  // A build that must come out the same every time gets serial 0.
  if (format.dos == disk::NewDiskDos::kMasterdos && !io.environmentValue("SOURCE_DATE_EPOCH")) {
    format.serial = static_cast<std::uint16_t>(io.randomNumber());
  }
  auto made = disk::formatDisk(format);
  if (auto* refusal = std::get_if<disk::EditRefusal>(&made)) {
    return fail(disk::refusalMessage(*refusal));
  }
  const std::string bytes = disk::writeImage(std::get<disk::DiskImage>(made), options.format);
  if (isStandardStream(options.out)) {
    Output(io).write(bytes);
  } else if (auto failure = io.writeWholeFile(options.out, bytes, false)) {
    return fail(*failure);
  }
  return exit_status::kOk;
}

}  // namespace

Command newCommand() {
  return {"new", "make an empty formatted disk", Traits(kBinaryOutput | kWritesNewOut),
          [](CLI::App& app) {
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
            app.footer(std::string(kHelpFooter));
            app.callback([options] {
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
              if (options->directoryTracks &&
                  (*options->directoryTracks < layout::kStandardDirectoryTracks ||
                   *options->directoryTracks > layout::kMaxDirectoryTracks)) {
                throw CLI::ValidationError(
                    "--dir-tracks",
                    "MasterDOS keeps " + std::to_string(layout::kStandardDirectoryTracks) + "-" +
                        std::to_string(layout::kMaxDirectoryTracks) + " directory tracks, not " +
                        std::to_string(*options->directoryTracks));
              }
              options->format = outputFormatAskedFor(options->formatName, options->out);
            });
            return Runner{[options] { return outputFrame(std::nullopt, options->out); },
                          [options](CommandIo& io) { return runNew(*options, io); }};
          }};
}

}  // namespace samdsk::commands
