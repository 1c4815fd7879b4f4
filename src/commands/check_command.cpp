// samdsk check [-r] [--json] [--strict] IMAGE|DIR...: the damage and warnings
// of each image.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"
#include "commands/command.hpp"
#include "commands/image_sources.hpp"

namespace samdsk::commands {
namespace {

// The help's account of the codes, made from the problem table.
std::string helpFooter() {
  std::string text =
      "Each file is read as a DOS loads it: along its chain for its 9-byte header\n"
      "and its recorded length, a compressed SAVE to the end of its stream. Each\n"
      "problem is one line, PATH: slot N NAME: CODE: message; a warning (the\n"
      "record's bookkeeping is wrong, the data reads whole) has 'warning:' before\n"
      "its code. The codes:\n";
  // One width is taken over both severities, so the summaries line up across the two lists. The 2
  // is the gap after the longest name: if that has 12 characters, each code is padded to 14, and
  // the resize below can only lengthen a name.
  std::size_t codeWidth = 0;
  for (const disk::ProblemKind& kind : disk::problemTable())
    codeWidth = std::max(codeWidth, kind.name.size() + 2);
  // Going through the whole table once per severity groups the codes without needing the table
  // itself to be sorted; within a group they keep the table's order.
  for (const disk::Severity severity : {disk::Severity::kDamage, disk::Severity::kWarning}) {
    text += severity == disk::Severity::kDamage ? "Damage:\n" : "Warnings:\n";
    for (const disk::ProblemKind& kind : disk::problemTable()) {
      if (kind.severity != severity) continue;
      std::string code(kind.name);
      code.resize(codeWidth, ' ');
      text += "  " + code + std::string(kind.summary) + "\n";
    }
  }
  return text +
         "A disk without problems prints nothing. A folder checks the images in it,\n"
         "found by their content; with -r those in its subfolders too, as 'samdsk ls'\n"
         "finds them, passing over what is no image and claims to be none (-v names\n"
         "those).\n"
         "\n"
         "Exit status: 0 when no image has damage, 1 when one has or could not be read;\n"
         "with --strict, 1 for a warning too.";
}

struct CheckOptions {
  bool json = false;
  bool recursive = false;
  // Changes only the exit status: warnings are printed with or without it.
  bool strict = false;
  bool verbose = false;
  std::vector<std::string> images;
};

// The status only ever moves from kOk to kFailed, so a good image after a bad one cannot hide the
// failure.
int runCheck(const CheckOptions& options, CommandIo& io) {
  Output out(io);
  const ListingOptions listing{};
  int status = exit_status::kOk;
  SourceOptions sources{options.recursive, 0, options.json};
  sources.verbose = options.verbose;
  catalogueSources(options.images, sources, io, [&](const ImageResult& result) {
    // Tested first because the other branch dereferences the report, which an image that was not
    // read may lack.
    if (result.error) {
      io.writeError(message(imageError(result)));
      status = exit_status::kFailed;
    } else if (result.report->damaged() || (options.strict && result.report->hasWarnings())) {
      status = exit_status::kFailed;
    }
    // With --json an unread image still goes to imageJson, besides its message on standard error.
    // As text it gives an empty string, which Output::write drops.
    out.write(options.json ? imageJson(result, listing) : result.error ? "" : damageText(result));
  });
  return status;
}

}  // namespace

Command checkCommand() {
  return {"check", "report the damage and warnings of disk images", Traits(kReadsImages),
          [](CLI::App& app) {
            // Shared, because the parser fills these fields and the Runner reads them after this
            // function has returned; the two lambdas' copies keep them alive.
            auto options = std::make_shared<CheckOptions>();
            app.add_flag("--json", options->json,
                         "one JSON document a line for each image, as ls writes");
            app.add_flag("-r,--recursive", options->recursive,
                         "also the images in the subfolders of each folder");
            app.add_flag("-v,--verbose", options->verbose,
                         "name the files a folder walk passes over");
            app.add_flag("--strict", options->strict, "exit with 1 for a warning too");
            app.add_option("IMAGE|DIR", options->images,
                           "disk image files, in any format, or folders of them")
                ->required();
            app.footer(helpFooter());
            // The frame is built when runFramed asks for it, after parsing; at this point the list
            // of images is still empty.
            return Runner{[options] { return Frame(options->images); },
                          [options](CommandIo& io) { return runCheck(*options, io); }};
          }};
}

}  // namespace samdsk::commands
