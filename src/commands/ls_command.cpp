// samdsk ls [-a] [--json] IMAGE...: the catalogue of each image.

#include <memory>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"
#include "commands/command.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "For each image: its format and containers, its DOS and label, and every used\n"
    "record in every directory slot (also those after the end of the directory):\n"
    "slot, name, type, flags (h hidden, p protected), sectors, length, start,\n"
    "execution address or auto-RUN line, date. '!' marks a damaged file (see\n"
    "'samdsk check'). Names are shown so that they can be typed back: \u00A3 for 0x60,\n"
    "\u00A9 for 0x7F, \\xNN for other bytes.\n"
    "\n"
    "Exit status: 0 when every image was read, 1 when one could not be.";

struct LsOptions {
  bool all = false;
  bool json = false;
  std::vector<std::string> images;
};

int runLs(const LsOptions& options, CommandIo& io) {
  Output out(io);
  const ListingOptions listing{options.all};
  int status = exit_status::kOk;
  bool first = true;
  for (const std::string& path : options.images) {
    for (const ImageResult& result : catalogueFile(path, io)) {
      if (result.error) {
        io.writeError(errorText(result));
        status = exit_status::kFailed;
        if (options.json) out.write(imageJson(result, listing));
        continue;
      }
      if (options.json) {
        out.write(imageJson(result, listing));
      } else {
        out.write((first ? "" : "\n") + listingText(result, listing));
        first = false;
      }
    }
  }
  return status;
}

}  // namespace

Command lsCommand() {
  return {"ls", "list the files of disk images", [](CLI::App& app) {
            auto options = std::make_shared<LsOptions>();
            app.add_flag("-a,--all", options->all, "also list erased files");
            app.add_flag("--json", options->json, "one JSON document a line for each image");
            app.add_option("IMAGE", options->images, "disk image files, in any format")->required();
            app.footer(std::string(kHelpFooter));
            return [options](CommandIo& io) { return runLs(*options, io); };
          }};
}

}  // namespace samdsk::commands
