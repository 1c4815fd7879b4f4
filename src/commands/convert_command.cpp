// samdsk convert [--format F] IMAGE OUT: the disk in another format, any
// of those samdsk reads, gzipped or not; by default the one OUT's ending
// names. OUT is never overwritten and is written whole or not at all. A
// disk whose container lacks sectors (or holds them short, or with CRC
// errors) is written as the new format can hold it; where it cannot say
// what a sector was, the sector is written with what the disk has, zeros
// for the rest, with a warning and exit status 1: the copy is not the
// whole disk.

#include <memory>
#include <optional>
#include <string>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "commands/image_names.hpp"
#include "commands/image_rewrite.hpp"
#include "commands/standard_stream.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/formats/image_writers.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "IMAGE is any image samdsk reads: raw MGT or IMG, SAD, EDSK or DSK, bare or in\n"
    "gzip or zip. F is mgt, img (raw images in MGT or IMG order, 819,200 bytes), sad,\n"
    "edsk or dsk (plain DSK), each also with .gz for gzipped (edsk.gz). Without\n"
    "--format, OUT's ending names it: .mgt or .dsk (raw MGT), .img, .sad, .edsk,\n"
    "each also with .gz; any other ending needs --format. OUT - is standard output, which\n"
    "must not be a terminal. A zip of several images is refused, with their names.\n"
    "OUT is never overwritten, and is written whole or not at all.\n"
    "An EDSK keeps sectors the image lacks, holds short or with a CRC error as\n"
    "they are, and a DSK all but short ones; the other formats cannot say so: such\n"
    "sectors are written as the image holds them (zeros for what is missing), with\n"
    "a warning.\n"
    "\n"
    "Exit status: 0 when OUT holds the whole disk; 1 when it was not written, or\n"
    "was written with sectors it cannot mark as missing or damaged; 2 for a usage\n"
    "error, such as an OUT whose ending names no format without --format.";

struct ConvertOptions {
  std::optional<std::string> formatName;  // --format
  std::string image;
  std::string out;
  std::optional<disk::OutputFormat> format;  // what is written: none when OUT's ending names none
};

std::string warningOf(const disk::SectorsNotKept& lost, disk::Format format) {
  std::string parts;
  auto add = [&](int count, std::string_view what) {
    if (count == 0) return;
    parts += (parts.empty() ? "" : ", ") + std::to_string(count) +
             (count == 1 ? " sector " : " sectors ") + std::string(what);
  };
  add(lost.missing, "missing (written as zeros)");
  add(lost.shortened, "short (the rest written as zeros)");
  add(lost.crcErrors, "with CRC errors (written as stored)");
  return parts + ": " + std::string(disk::formatName(format)) + " cannot mark them, edsk can";
}

int runConvert(const ConvertOptions& options, CommandIo& io) {
  auto fail = [&](const std::string& path, const std::string& why) {
    io.writeError(message(terminalPath(path), why));
    return exit_status::kFailed;
  };
  // OUT is no folder, so its ending is to blame: a usage error.
  if (!options.format) outputFormatAskedFor(options.formatName, options.out);
  auto named = decodeNamedDisk(options.image, io);
  if (auto* failure = std::get_if<Error>(&named)) return failed(*failure, io);
  const disk::DiskImage& image = std::get<NamedDisk>(named).disk;
  const std::string bytes = disk::writeImage(image, *options.format);
  if (isStandardStream(options.out)) {
    Output(io).write(bytes);
  } else if (auto failure = io.writeWholeFile(options.out, bytes, false)) {
    return fail(options.out, *failure);
  }
  const disk::SectorsNotKept lost = disk::sectorsNotKept(image, options.format->format);
  if (lost.any()) return fail(options.image, warningOf(lost, options.format->format));
  return exit_status::kOk;
}

}  // namespace

Command convertCommand() {
  return {"convert", "write a disk in another format",
          Traits(kReadsImages | kBinaryOutput | kWritesNewOut), [](CLI::App& app) {
            auto options = std::make_shared<ConvertOptions>();
            app.add_option("--format", options->formatName, formatOptionHelp())->option_text("F");
            app.add_option("IMAGE", options->image, "a disk image file, in any format")->required();
            app.add_option("OUT", options->out, "the image to write; - for standard output")
                ->required();
            app.footer(std::string(kHelpFooter));
            // An OUT whose ending names no format may be a folder: that is
            // said when the command runs.
            app.callback([options] {
              if (options->formatName || isStandardStream(options->out) ||
                  disk::outputFormatOfPath(options->out)) {
                options->format = outputFormatAskedFor(options->formatName, options->out);
              }
            });
            return Runner{[options] { return outputFrame(options->image, options->out); },
                          [options](CommandIo& io) { return runConvert(*options, io); }};
          }};
}

}  // namespace samdsk::commands
