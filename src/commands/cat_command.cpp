// samdsk cat [-i] [-f] [--stored] IMAGE FILE: one file's body to standard
// output.

#include <memory>
#include <string>

#include "commands/command.hpp"
#include "commands/file_lookup.hpp"
#include "common/message.hpp"

namespace samdsk::commands {
namespace {

// The exit statuses and the salvage rules told here are those runCat carries out, so the text and
// the function must be changed together.
constexpr std::string_view kHelpFooter =
    "Writes the file's body byte for byte, as LOAD leaves it in memory: for BASIC,\n"
    "arrays, CODE and SCREEN$ its data without the 9-byte header, read for the\n"
    "recorded length; a compressed SAVE expanded (--stored: as stored); for other\n"
    "types all its data. Hidden and protected files too. FILE is the name as\n"
    "'samdsk ls' shows it (\u00A3 for 0x60, \u00A9 for 0x7F, \\xNN for any byte), or #N\n"
    "for the file in slot N. A zip of several images names each as ARCHIVE:MEMBER.\n"
    "Standard output must not be a terminal unless -f is given.\n"
    "\n"
    "Exit status: 0 when the whole body was written; 1 when the image could not\n"
    "be read, FILE was not found, the terminal was refused, or the file is\n"
    "damaged (then what its chain holds is written, the damage named on\n"
    "standard error). Warnings ('samdsk check') are not named. With --salvage, a\n"
    "file whose chain breaks, and whose sector map begins with the sectors the\n"
    "chain read, is read on along the map to its length: the damage is still\n"
    "named, with how many bytes came from the map, and the status is 1.";

// Filled by CLI11 through references to its fields, then read by both of the Runner's lambdas.
struct CatOptions {
  bool ignoreCase = false;
  bool force = false;
  bool stored = false;
  bool salvage = false;
  std::string image;
  std::string file;
};

// Writes the body first and reports damage afterwards, so a broken file still yields the bytes its
// chain holds, with status 1.
int runCat(const CatOptions& options, CommandIo& io) {
  const std::optional<NamedFile> named =
      openNamedFile(options.image, options.file, options.ignoreCase, io, options.salvage);
  if (!named) return exit_status::kFailed;
  const ImageResult& image = named->image;
  const disk::FileReport& file = named->file();
  // Passed to salvageText, which can set it. That call therefore has to come before the write,
  // which a refusal holds back.
  bool refused = false;
  const std::optional<std::string> salvaged = salvageText(image, file, refused);
  // Both forms of the body come from the same report; --stored only picks the one that is not
  // expanded.
  if (!refused) Output(io).write(options.stored ? file.storedBody() : file.body());
  // Reached after the write: a file that does not count as damaged ends here with status 0, and
  // nothing is said on standard error.
  if (!file.damaged()) return exit_status::kOk;
  // The account of the salvage follows the damage in the same write, and adds nothing when
  // salvageText returned none.
  io.writeError(fileDamageText(image, file) + salvaged.value_or(""));
  return exit_status::kFailed;
}

}  // namespace

// Declares -f as the flag that lets output go to a terminal; the name given to withTerminalFlag
// must match the flag registered below.
Command catCommand() {
  return {"cat", "write a file's body to standard output",
          Traits(kReadsImages | kBinaryOutput).withTerminalFlag("-f"), [](CLI::App& app) {
            // Shared so that the fields outlive this lambda: parsing writes them later, and the
            // Runner's lambdas read them after that.
            auto options = std::make_shared<CatOptions>();
            app.add_flag("-i,--ignore-case", options->ignoreCase,
                         "match FILE without regard to ASCII case when no name matches exactly");
            app.add_flag("-f,--force", options->force, "write to standard output even a terminal");
            app.add_flag("--stored", options->stored, "a compressed SAVE as stored, not expanded");
            app.add_flag("--salvage", options->salvage,
                         "where the chain breaks, read on along the sector map");
            app.add_option("IMAGE", options->image, "the disk image, in any format")->required();
            app.add_option("FILE", options->file, "the file: its name as ls shows it, or #SLOT")
                ->required();
            app.footer(std::string(kHelpFooter));
            // Built only when the Runner calls it, after parsing, so it sees the final values of
            // the options.
            return Runner{[options] {
                            Frame frame({options->image});
                            frame.toStandardOutput = true;
                            // Carries -f into the frame; runCat itself does not look at `force`.
                            frame.terminalAllowed = options->force;
                            return frame;
                          },
                          [options](CommandIo& io) { return runCat(*options, io); }};
          }};
}

}  // namespace samdsk::commands
