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

// The help's footer: what it says of the formats comes from their table.
std::string helpFooter() {
  return wrappedHelp(
      "IMAGE is any image samdsk reads: " + imagesReadHelp() + ". F is " + disk::formatNameList() +
      ", each also with .gz for gzipped (edsk.gz). Without --format, OUT's ending names it: " +
      endingsHelp() +
      "; any other ending needs --format. OUT - is standard output, which must not be a "
      "terminal. A zip of several images is refused, with their names. OUT is never "
      "overwritten, and is written whole or not at all.\n"
      "An EDSK keeps sectors the image lacks, holds short or with a CRC error as they are, and "
      "a DSK all but short ones; the other formats cannot say so: such sectors are written as "
      "the image holds them (zeros for what is missing), with a warning. An EDSK written from "
      "an EDSK or DSK keeps every track as it stood (more cylinders, other sectors, IDs and "
      "sizes, their order, weak copies, flags, gaps, the creator, what follows the last "
      "track); another format gets the SAM disk alone, and the warning names what was lost."
      "\n\n"
      "Exit status: 0 when OUT holds the whole disk; 1 when it was not written, or was written "
      "without what it cannot keep; 2 for a usage error, such as an OUT whose ending names no "
      "format without --format.");
}

struct ConvertOptions {
  std::optional<std::string> formatName;  // --format
  std::string image;
  std::string out;
  std::optional<disk::OutputFormat> format;  // what is written: none when OUT's ending names none
};

std::string warningOf(const disk::SectorsNotKept& lost, disk::Format format) {
  std::string parts;
  auto add = [&](int count, std::string_view one, std::string_view many, std::string_view what) {
    if (count == 0) return;
    parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " +
             std::string(count == 1 ? one : many) + " " + std::string(what);
  };
  add(lost.missing, "sector", "sectors", "missing (written as zeros)");
  add(lost.shortened, "sector", "sectors", "short (the rest written as zeros)");
  add(lost.crcErrors, "sector", "sectors", "with CRC errors (written as stored)");
  add(lost.extraSectors, "sector", "sectors", "beyond the SAM's 1,600 (left out)");
  add(lost.extraCylinders, "cylinder", "cylinders", "past 80 (left out)");
  add(lost.otherIds, "sector", "sectors", "with the ID of another track (written with its own)");
  add(lost.flagged, "sector", "sectors", "with status flags (written without them)");
  add(lost.weakCopies, "sector", "sectors", "with weak copies (written once)");
  add(lost.oddSizes, "sector", "sectors", "of another size (written as 512 bytes)");
  return parts + ": " + std::string(disk::formatName(format)) + " cannot keep them, edsk can";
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
  const NamedDisk& source = std::get<NamedDisk>(named);
  const std::string bytes = disk::writeImage(source.disk, source.kept.get(), *options.format);
  if (isStandardStream(options.out)) {
    Output(io).write(bytes);
  } else if (auto failure = io.writeWholeFile(options.out, bytes, false)) {
    return fail(options.out, *failure);
  }
  const disk::SectorsNotKept lost =
      disk::sectorsNotKept(source.disk, source.kept.get(), options.format->format);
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
            app.footer(helpFooter());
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
