// samdsk ls [-a] [-r] [--json] IMAGE|DIR...: the catalogue of each image.

#include <memory>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"
#include "commands/command.hpp"
#include "commands/image_sources.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "For each image: its format and containers, its DOS and label, and every used\n"
    "record in every directory slot (also those after the end of the directory):\n"
    "slot, name, type (a SCREEN$ with its mode), flags (h hidden, p protected,\n"
    "c a compressed SAVE, f bit 5 of the type byte), sectors, length, start,\n"
    "execution address or auto-RUN line, date, and on a disk with MasterDOS\n"
    "subdirectories the directory a file is in. '!' marks a damaged file (see\n"
    "'samdsk check'); warnings are not marked. '?' marks a slot whose directory\n"
    "sector is missing or has a CRC error: 'unreadable' where nothing of it could\n"
    "be read. Names are shown so that they can be typed back: \u00A3 for 0x60,\n"
    "\u00A9 for 0x7F, \\xNN for other bytes.\n"
    "\n"
    "The line above the table ends with the free slots and the free space (the\n"
    "free sectors' 510 data bytes each, in KB of 1,024), then 'bootable' where\n"
    "BOOT would run the disk. The JSON adds disk_sha256, of the disk's 819,200\n"
    "bytes in MGT order: the same disk in any format has the same one.\n"
    "\n"
    "A folder lists the images in it, found by their content whatever their\n"
    "names; with -r those in its subfolders too, in sorted path order. A file in\n"
    "it that is no image and does not claim to be one (by an image ending such as\n"
    ".mgt or .dsk.gz, or as an archive with a member that has one or reads as an\n"
    "image) is passed over, named only with -v; one that claims to be an image\n"
    "and cannot be read is reported. Links to files are followed, links to\n"
    "folders are not; anything that is not a regular file (a FIFO, a device, a\n"
    "socket) is reported and never opened.\n"
    "\n"
    "Exit status: 0 when every image was read, 1 when one could not be.";

// lsCommand has this filled by the parser and runLs splits it: `all` and `withPath` shape the
// listing, `recursive` and `verbose` the walk, and `json` reaches both the walk and the output.
struct LsOptions {
  bool all = false;
  bool withPath = false;
  bool json = false;
  bool recursive = false;
  bool verbose = false;
  std::vector<std::string> images;
};

// Writes each image's result as the walk hands it over, so output follows the walk's order. The
// callback returns nothing and so cannot ask the walk to stop: an unreadable image is recorded in
// the exit status.
int runLs(const LsOptions& options, CommandIo& io) {
  Output out(io);
  ListingOptions listing{options.all};
  listing.withPath = options.withPath;
  int status = exit_status::kOk;
  bool first = true;
  // These three values are positional, so a change in the order of SourceOptions' members would
  // change what they set.
  SourceOptions sources{options.recursive, 0, options.json};
  sources.verbose = options.verbose;
  catalogueSources(options.images, sources, io, [&](const ImageResult& result) {
    // A failed image is reported as an error and, with --json, still written as a document, so
    // that a reader of the JSON also meets the failure. `status` is never set back to kOk: one
    // failure among ten images gives kFailed.
    if (result.error) {
      io.writeError(message(imageError(result)));
      status = exit_status::kFailed;
      if (options.json) out.write(imageJson(result, listing));
      return;
    }
    if (options.json) {
      out.write(imageJson(result, listing));
    } else {
      // The blank line goes between tables, not after each. Failures leave `first` alone: if the
      // first of three images cannot be read, the second is printed without a blank line before it
      // and the third with one.
      out.write((first ? "" : "\n") + listingText(result, listing));
      first = false;
    }
  });
  return status;
}

}  // namespace

Command lsCommand() {
  return {"ls", "list the files of disk images", Traits(kReadsImages), [](CLI::App& app) {
            // CLI11 writes through references into this struct, and both lambdas below run after
            // this function has returned, so shared ownership keeps it alive.
            auto options = std::make_shared<LsOptions>();
            app.add_flag("-a,--all", options->all, "also list erased files");
            app.add_flag("--json", options->json, "one JSON document a line for each image");
            app.add_flag("-p,--path", options->withPath,
                         "start each line of a table with its image's path, as grep -H does");
            app.add_flag("-r,--recursive", options->recursive,
                         "also the images in the subfolders of each folder");
            app.add_flag("-v,--verbose", options->verbose,
                         "name the files a folder walk passes over");
            app.add_option("IMAGE|DIR", options->images,
                           "disk image files, in any format, or folders of them")
                ->required();
            app.footer(std::string(kHelpFooter));
            // The image list is read when the runner is called, since it is still empty while the
            // options are being declared.
            return Runner{[options] { return Frame(options->images); },
                          [options](CommandIo& io) { return runLs(*options, io); }};
          }};
}

}  // namespace samdsk::commands
