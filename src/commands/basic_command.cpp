// samdsk basic [--numbers] [-i] IMAGE FILE: a BASIC program as a numbered
// listing.

#include <algorithm>
#include <memory>
#include <string>

#include "commands/command.hpp"
#include "commands/file_lookup.hpp"
#include "commands/printable.hpp"
#include "disk/sam_text.hpp"
#include "common/message.hpp"
#include "disk/basic_listing.hpp"
#include "disk/basic_program.hpp"
#include "disk/layout.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "One program line a text line: the line number in five columns, a space, the\n"
    "line with its keywords as words. Inside strings and REMs, bytes below 32 or\n"
    "above 127 show as {N}; 0x60 as \u00A3 and 0x7F as \u00A9. The variables after the\n"
    "program are left out. FILE is named as for 'samdsk cat'.\n"
    "\n"
    "Exit status: 0 when the whole program was listed; 1 when the image could not\n"
    "be read, FILE was not found or is not BASIC, or the file is damaged or its\n"
    "lines break (then what can be listed is, and where it broke is said on\n"
    "standard error).";

struct BasicOptions {
  bool numbers = false;
  bool ignoreCase = false;
  std::string image;
  std::string file;
};

int runBasic(const BasicOptions& options, CommandIo& io) {
  const std::optional<NamedFile> named =
      openNamedFile(options.image, options.file, options.ignoreCase, io);
  if (!named) return exit_status::kFailed;
  const ImageResult& image = named->image;
  const disk::FileReport& file = named->file();
  const std::string shown = terminalPath(image.path) + ": " + disk::samText(file.record.name);
  if (file.record.type != layout::type::kBasic) {
    const auto typeName = layout::typeName(file.record.type);
    io.writeError(message(
        shown, "not a BASIC program (type " +
                   (typeName ? std::string(*typeName) : std::to_string(file.record.type)) + ")"));
    return exit_status::kFailed;
  }
  const std::string_view body = file.body();
  std::optional<std::size_t> programLength;
  if (file.record.programLength)
    programLength = static_cast<std::size_t>(*file.record.programLength);
  const BasicListing listing = listBasicProgram(body, programLength, {options.numbers});
  std::string text;
  for (const std::string& line : listing.lines) text += line + "\n";
  Output(io).write(text);

  // The check walks the program as the listing does, so its account of a
  // break is the listing's; a file whose chain broke was not walked there.
  std::string errors = fileDamageText(image, file);
  const bool walked = std::any_of(file.problems.begin(), file.problems.end(), [](const auto& p) {
    return p.code == disk::ProblemCode::kBasicStructure;
  });
  if (listing.structureBreak && !walked)
    errors += message(shown, describeBreak(*listing.structureBreak, body.size(), programLength));
  if (errors.empty()) return exit_status::kOk;
  io.writeError(errors);
  return exit_status::kFailed;
}

}  // namespace

Command basicCommand() {
  return {"basic", "list a SAM BASIC program with its line numbers", [](CLI::App& app) {
            auto options = std::make_shared<BasicOptions>();
            app.add_flag("--numbers", options->numbers,
                         "show hidden numbers that differ from their digits, as 10[=20]");
            app.add_flag("-i,--ignore-case", options->ignoreCase,
                         "match FILE without regard to ASCII case when no name matches exactly");
            app.add_option("IMAGE", options->image, "the disk image, in any format")->required();
            app.add_option("FILE", options->file, "the program: its name as ls shows it, or #SLOT")
                ->required();
            app.footer(std::string(kHelpFooter));
            return [options](CommandIo& io) { return runBasic(*options, io); };
          }};
}

}  // namespace samdsk::commands
