// samdsk check [--json] IMAGE...: the damage report of each image.

#include <memory>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"
#include "commands/command.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Each problem is one line, PATH: slot N NAME: CODE: message. The codes:\n"
    "  chain-loops             a sector repeats within the file's sector count\n"
    "  link-off-disk           a link names no sector of the disk\n"
    "  link-into-directory     a link names a directory sector\n"
    "  chain-short             the chain ends before the file's sector count\n"
    "  sector-missing          the image lacks a sector, holds it short or with a\n"
    "                          CRC error\n"
    "  map-differs             the chain's sectors are not those of the sector map\n"
    "  shared-sector           a sector belongs to two files (named for both)\n"
    "  length-exceeds-sectors  the length with its header needs more sectors\n"
    "  header-differs          the header in the data differs from the record's\n"
    "  basic-structure         a BASIC program's lines break before its length\n"
    "  after-end-of-directory  a record the DOS will not see\n"
    "A disk without damage prints nothing.\n"
    "\n"
    "Exit status: 0 when no image has damage, 1 when one has or could not be read.";

struct CheckOptions {
  bool json = false;
  std::vector<std::string> images;
};

int runCheck(const CheckOptions& options, CommandIo& io) {
  Output out(io);
  const ListingOptions listing{};
  int status = exit_status::kOk;
  for (const std::string& path : options.images) {
    for (const ImageResult& result : catalogueFile(path, io)) {
      if (result.error) {
        io.writeError(errorText(result));
        status = exit_status::kFailed;
      } else if (result.report->damaged()) {
        status = exit_status::kFailed;
      }
      out.write(options.json ? imageJson(result, listing) : result.error ? "" : damageText(result));
    }
  }
  return status;
}

}  // namespace

Command checkCommand() {
  return {"check", "report the damage on disk images", [](CLI::App& app) {
            auto options = std::make_shared<CheckOptions>();
            app.add_flag("--json", options->json,
                         "one JSON document a line for each image, as ls writes");
            app.add_option("IMAGE", options->images, "disk image files, in any format")->required();
            app.footer(std::string(kHelpFooter));
            return [options](CommandIo& io) { return runCheck(*options, io); };
          }};
}

}  // namespace samdsk::commands
