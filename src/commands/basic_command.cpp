// samdsk basic [--numbers] [-i] IMAGE FILE: a BASIC program as a numbered
// listing; samdsk basic --tokenise [TEXTFILE]: a listing back to a program's
// body.

#include <algorithm>
#include <memory>
#include <string>
#include <variant>

#include "commands/command.hpp"
#include "commands/file_lookup.hpp"
#include "commands/standard_stream.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/basic/basic_listing.hpp"
#include "disk/basic/basic_program.hpp"
#include "disk/basic/basic_tokeniser.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

// Shown below the option list by app.footer in basicCommand. Its exit statuses describe what
// runBasic and runTokenise return, and the 16 MiB limit is not mentioned here, so a change to
// either function's outcomes has to be carried over by hand.
constexpr std::string_view kHelpFooter =
    "One program line a text line: the line number in five columns, a space, the\n"
    "line with its keywords as words. Bytes below 32 or above 127 that are no\n"
    "keywords, and { itself, show as {N}; 0x60 as \u00A3 and 0x7F as \u00A9. Hidden\n"
    "numbers and the variables after the program are left out. Where the bytes\n"
    "would list as text that reads back otherwise, the listing shows what reads\n"
    "back: a blank between a name and a keyword, {32} for a stored blank beside a\n"
    "keyword, {N} for a byte that would go astray. FILE is named as for\n"
    "'samdsk cat'.\n"
    "\n"
    "--numbers shows every byte the plain listing hides, where it stood: 10[=20]\n"
    "(the digits 10, the form written for 20), 10[#8420000000] (the form's 5 bytes\n"
    "in hex), d1[=1] (a form after a name, as DEVICE d1 holds), {N} for digits with\n"
    "no form after them. Only the interpreter's caches after PROC and FN names and\n"
    "DEF FN's parameters are left out; --tokenise writes them as never run.\n"
    "\n"
    "--tokenise reads such a listing (with or without --numbers, or as the SAM\n"
    "lists it) from TEXTFILE, or from standard input when there is none or it is\n"
    "-, and writes the program's body to standard output, which must not be a\n"
    "terminal: the lines, 255, the 92 bytes a program saved without variables\n"
    "holds, and a gap of 512 zeros. Keywords are read in any letter case and in\n"
    "every spelling in use (GOTO and GO TO, DEF PROC and DEFPROC). No blank typed\n"
    "beside a keyword is stored: type {32} for one. A keyword glued to digits\n"
    "(GOTO10) is a name, and is warned of. {N} is the byte N.\n"
    "\n"
    "Exit status: 0 when the whole program was listed; 1 when the image could not\n"
    "be read, FILE was not found or is not BASIC, or the file is damaged or its\n"
    "lines break (then what can be listed is, and where it broke is said on\n"
    "standard error). With --tokenise: 0 when the body was written, warnings or\n"
    "not; 1 when TEXTFILE could not be read, a line could not be tokenised\n"
    "(nothing is written, the line is named) or standard output is a terminal.";

// A listing that long is no SAM program's.
constexpr std::size_t kMaxListingBytes = std::size_t{16} << 20;

// One struct serves both forms of the command. CLI11 writes into these fields while parsing, so
// the object must outlive basicCommand's setup lambda.
struct BasicOptions {
  bool numbers = false;
  bool ignoreCase = false;
  bool tokenise = false;
  std::string image;  // with --tokenise: the text file
  std::string file;
};

// Every failure returns before the one write to standard output, so a listing with an error in its
// last line leaves no partial body behind. Messages name the source through `shown`, never the raw
// path.
int runTokenise(const BasicOptions& options, CommandIo& io) {
  // TEXTFILE is optional, so an empty string means that none was given and counts as standard
  // input, as the stream's own name does.
  const bool fromInput = options.image.empty() || isStandardStream(options.image);
  const std::string shown = fromInput ? "standard input" : terminalPath(options.image);
  const CommandIo::FileContents text = fromInput
                                           ? io.readStandardInput(kMaxListingBytes)
                                           : io.readWholeFile(options.image, kMaxListingBytes);
  // The limit is 16 << 20, or 16777216 bytes. The message spells it out as 16 MiB, so the two must
  // change together.
  if (text.tooLarge) {
    io.writeError(message(shown, "too large for a BASIC listing (over 16 MiB)"));
    return exit_status::kFailed;
  }
  // A read that failed carries its own reason, which is passed on after the name of the source.
  if (text.failure) {
    io.writeError(message(shown, *text.failure));
    return exit_status::kFailed;
  }
  const TokeniseResult result = tokeniseBasicText(text.bytes);
  // The result holds either an error or a program. The error has to be ruled out first, since
  // std::get on the other alternative throws.
  if (const auto* error = std::get_if<BasicTextError>(&result)) {
    io.writeError(message(
        shown, "line " + std::to_string(error->textLine) + ": " + describeTextError(*error)));
    return exit_status::kFailed;
  }
  const TokenisedProgram& program = std::get<TokenisedProgram>(result);
  // Warnings go to standard error and leave the status at 0; the body is still written after them.
  for (const BasicTextWarning& warning : program.warnings) {
    io.writeError(message(
        shown, "line " + std::to_string(warning.textLine) + ": " + describeTextWarning(warning)));
  }
  // The bytes go out as they are, with no newline added, because the body is binary.
  Output(io).write(program.body);
  return exit_status::kOk;
}

// Lists what can be listed first and judges the file afterwards: the text is written even when the
// status will be 1. The error text gathered at the end decides the status, so whatever should make
// the command fail must add to it.
int runBasic(const BasicOptions& options, CommandIo& io) {
  if (options.tokenise) return runTokenise(options, io);
  const std::optional<NamedFile> named =
      openNamedFile(options.image, options.file, options.ignoreCase, io);
  // Only the status is set here; this function adds no message of its own for a failed lookup.
  if (!named) return exit_status::kFailed;
  const ImageResult& image = named->image;
  const disk::FileReport& file = named->file();
  const std::string shown = terminalPath(image.path) + ": " + disk::samText(file.record.name);
  // The type is tested before the body is walked, so the bytes of a CODE file, say, are not read
  // as program lines.
  if (file.record.type != layout::type::kBasic) {
    const auto typeName = layout::typeName(file.record.type);
    // A type without a name in the layout table is shown by its number instead.
    io.writeError(message(
        shown, "not a BASIC program (type " +
                   (typeName ? std::string(*typeName) : std::to_string(file.record.type)) + ")"));
    return exit_status::kFailed;
  }
  const std::string_view body = file.body();
  // Stays empty when the record holds no program length. The listing and the account of a break
  // get the same value, so both judge the program by the same bounds.
  std::optional<std::size_t> programLength;
  if (file.record.programLength)
    programLength = static_cast<std::size_t>(*file.record.programLength);
  const BasicListing listing = listBasicProgram(body, programLength, {options.numbers});
  std::string text;
  // Each line ends in a newline, the last one too; a program without lines gives empty text.
  for (const std::string& line : listing.lines) text += line + "\n";
  Output(io).write(text);

  // The check walks the program as the listing does, so its account of a
  // break is the listing's; a file whose chain broke was not walked there.
  std::string errors = fileDamageText(image, file);
  // True when the disk's check has already recorded a break in the program's structure among the
  // file's problems. Without this test the same break would be named twice, once from the problems
  // and once from the listing.
  const bool walked = std::any_of(file.problems.begin(), file.problems.end(), [](const auto& p) {
    return p.code == disk::ProblemCode::kBasicStructure;
  });
  // Covers the remaining case: the listing met a break that the check did not record, so it is
  // described here from the listing's own result.
  if (listing.structureBreak && !walked)
    errors += message(shown, describeBreak(*listing.structureBreak, body.size(), programLength));
  // Nothing gathered means status 0. Otherwise the damage and the break go out in a single write.
  if (errors.empty()) return exit_status::kOk;
  io.writeError(errors);
  return exit_status::kFailed;
}

}  // namespace

// Describes the command and wires up its options. The setup lambda registers them and returns a
// Runner of two functions: one builds the frame from the parsed options, the other does the work.
Command basicCommand() {
  return {"basic", "list a SAM BASIC program with its line numbers, or tokenise one",
          Traits(kReadsImages | kBinaryOutput), [](CLI::App& app) {
            // Shared, because parsing fills the fields after this lambda has returned; the copies
            // of the pointer held by the Runner's two lambdas keep the object alive until the
            // command has run.
            auto options = std::make_shared<BasicOptions>();
            CLI::Option* numbers =
                app.add_flag("--numbers", options->numbers,
                             "show every byte the listing hides: 10[=20], 10[#8420000000], d1[=1]");
            CLI::Option* ignoreCase = app.add_flag(
                "-i,--ignore-case", options->ignoreCase,
                "match FILE without regard to ASCII case when no name matches exactly");
            CLI::Option* tokenise =
                app.add_flag("--tokenise", options->tokenise,
                             "read a listing, TEXTFILE, and write the program's body");
            CLI::Option* image = app.add_option(
                "IMAGE", options->image,
                "the disk image, in any format (with --tokenise: TEXTFILE, - for standard input)");
            CLI::Option* file = app.add_option("FILE", options->file,
                                               "the program: its name as ls shows it, or #SLOT");
            // Giving --tokenise with --numbers, -i or a second positional is a parse error. IMAGE
            // is not excluded, since it holds TEXTFILE in that form.
            tokenise->excludes(numbers)->excludes(ignoreCase)->excludes(file);
            // Without --tokenise, IMAGE and FILE are both needed.
            app.callback([tokenise, image, file] {
              // Marking the positionals as required would make CLI11 refuse a bare --tokenise,
              // which reads standard input. The callback therefore asks for them only in the
              // listing form, and raises the error that CLI11 itself uses for a missing option.
              if (tokenise->count() != 0) return;
              if (image->count() == 0) throw CLI::RequiredError(image->get_name());
              if (file->count() == 0) throw CLI::RequiredError(file->get_name());
            });
            app.footer(std::string(kHelpFooter));
            return Runner{[options] {
                            // With --tokenise IMAGE is a listing, and the body is binary.
                            Frame frame;
                            // In the tokenising form the list of images stays empty, so a text
                            // file is not put forward as a disk image.
                            if (!options->tokenise) frame.images.push_back(options->image);
                            // Set for the binary body only; a listing is text and may go to a
                            // terminal.
                            frame.toStandardOutput = options->tokenise;
                            return frame;
                          },
                          [options](CommandIo& io) { return runBasic(*options, io); }};
          }};
}

}  // namespace samdsk::commands
