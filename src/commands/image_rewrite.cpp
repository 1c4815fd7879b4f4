/*
 * Works out from -o and --format where and in what format a changed disk goes, reads the image to
 * be edited, and writes the result. A rewrite passes through openForRewrite, which settles target
 * and format before anything is written, then through the edit, whose result editedDisk unwraps,
 * and last through writeRewritten, which follows the ImageToRewrite it is given. Help and refusal
 * texts are put together from the format tables, so they stay in step with them. Usage errors are
 * thrown as CLI::ValidationError, while trouble with an image is returned as an Error.
 */
#include "commands/image_rewrite.hpp"

#include <CLI/CLI.hpp>

#include "commands/command.hpp"
#include "commands/image_names.hpp"
#include "commands/standard_stream.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"

namespace samdsk::commands {
namespace {

// The formats --format takes.
std::string formatNames() {
  return disk::formatNameList() + ", each also with .gz";
}

}  // namespace

std::string formatOptionHelp() {
  return disk::formatNameList() + "; .gz after any";
}

std::string endingNames() {
  return disk::formatEndingList() + ", each also with .gz";
}

std::string imagesReadHelp() {
  std::string containers;
  for (std::size_t at = 0; at < disk::kContainers.size(); ++at) {
    // Two names give "a or b", three give "a, b or c".
    if (at > 0) containers += at + 1 == disk::kContainers.size() ? " or " : ", ";
    containers += disk::containerName(disk::kContainers[at]);
  }
  return disk::formatTitleList() + ", bare or in " + containers;
}

std::string endingsHelp() {
  std::string help = disk::endingsByFormat() + ", each also with .gz";
  const std::string unnamed = disk::formatsWithoutEnding();
  return unnamed.empty() ? help : help + "; " + unnamed + " only with --format";
}

std::string wrappedHelp(std::string_view text) {
  constexpr std::size_t kWidth = 79;
  std::string wrapped;
  std::size_t lineStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Tested before the single-space case below, which would otherwise swallow the blank line and
    // run two paragraphs together. Any further newlines are skipped with it, and when none but
    // newlines are left, find_first_not_of gives npos, which ends the loop.
    if (text.substr(at, 2) == "\n\n") {
      wrapped += "\n\n";
      lineStart = wrapped.size();
      at = text.find_first_not_of('\n', at);
      continue;
    }
    if (text[at] == ' ' || text[at] == '\n') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (wrapped.size() > lineStart) {
      // The 1 is the space before the word: after 70 columns a word of 8 makes 79 and still fits,
      // one of 9 starts a new line. A word longer than 79 is not split and stands alone on its
      // line.
      if (wrapped.size() - lineStart + 1 + word.size() > kWidth) {
        wrapped += '\n';
        lineStart = wrapped.size();
      } else {
        wrapped += ' ';
      }
    }
    wrapped += word;
    at = end;
  }
  return wrapped;
}

disk::OutputFormat outputFormatAskedFor(const std::optional<std::string>& formatName,
                                        const std::string& out) {
  // A name given with --format wins over OUT's ending, and an unknown one is refused here rather
  // than passed on to the ending.
  if (formatName) {
    if (auto named = disk::outputFormatNamed(*formatName)) return *named;
    throw CLI::ValidationError(
        "--format", "no format '" + terminalPath(*formatName) + "' (" + formatNames() + ")");
  }
  if (out == kStandardStream) {
    throw CLI::ValidationError("standard output needs --format (" + formatNames() + ")");
  }
  if (auto byEnding = disk::outputFormatOfPath(out)) return *byEnding;
  throw CLI::ValidationError(terminalPath(out),
                             "its ending names no format (" + endingNames() + "): give --format");
}

void RewriteArguments::addTo(CLI::App& app) {
  // CLI11 keeps references to out and formatName and fills them during parsing, so this object
  // must stay alive and in place until then.
  CLI::Option* output =
      app.add_option("-o,--output", out, "write the new disk to OUT and leave IMAGE as it is")
          ->option_text("OUT");
  app.add_option("--format", formatName, formatOptionHelp())->option_text("F")->needs(output);
}

std::optional<disk::DiskImage> editedDisk(disk::EditResult result, const std::string& image,
                                          CommandIo& io) {
  if (const auto* refusal = std::get_if<disk::EditRefusal>(&result)) {
    io.writeError(message(terminalPath(image), disk::refusalMessage(*refusal)));
    return std::nullopt;
  }
  return std::move(std::get<disk::EditedDisk>(result).disk);
}

Frame RewriteArguments::frame(const std::string& image) const {
  Frame framed = outputFrame(image, out);
  // The empty OUT is never looked at, since with a name set the function returns or throws before
  // it gets to OUT.
  if (formatName) framed.format = outputFormatAskedFor(formatName, {});
  return framed;
}

std::variant<ImageToRewrite, Error> openForRewrite(const std::string& image,
                                                   const std::optional<std::string>& out,
                                                   const std::optional<disk::OutputFormat>& asked,
                                                   CommandIo& io) {
  const std::string shown = terminalPath(image);
  const ImageName name = parseImageName(image, io);
  // These two refusals need only the name, so they come before any input is read.
  if (!out && name.standardInput) {
    return Error{shown, "standard input cannot be written back: give -o OUT"};
  }
  if (!out && !name.members.empty()) {
    return Error{shown,
                 "a member of an archive cannot be written back: give -o OUT or convert it first"};
  }
  // Rewritten in place, IMAGE must be a file that a rename can replace: a
  // FIFO or a device would be swapped for a file.
  CommandIo::FileContents contents =
      name.standardInput ? io.readStandardInput(disk::kMaxImageFileBytes)
      : out              ? io.readWholeFile(name.hostPath, disk::kMaxImageFileBytes)
                         : io.readRegularFile(name.hostPath, disk::kMaxImageFileBytes);
  if (contents.failure) {
    // Tied to the wording of the failure text: if that changes, the hint about -o is no longer
    // added.
    const bool notRegular = contents.failure->starts_with("not a regular file");
    return Error{shown, *contents.failure + (notRegular && !out ? ": give -o OUT" : "")};
  }
  auto one = oneNamedImage(name, std::move(contents.bytes));
  if (auto* failure = std::get_if<Error>(&one)) return std::move(*failure);
  // Points into `one`, which must outlive each use of found below, up to the moves into the
  // result.
  disk::DecodedImage* found = &std::get<disk::DecodedImage>(one);

  std::optional<disk::OutputFormat> format = asked;
  if (!format) format = disk::outputFormatOf(*found);
  // A raw image whose order cannot be told is read as MGT, as an empty IMG
  // image always is: rewritten in place, it keeps the order its name says.
  // Either order holds the same disk, so a true MGT image named .img loses
  // nothing by it.
  const std::optional<disk::OutputFormat> named = disk::outputFormatOfPath(name.hostPath);
  // For example, a bare image named disk.img and read as MGT goes back as IMG. The gzipped flags
  // must agree too, so the name never adds or drops compression in place.
  if (!out && !asked && format && format->format == disk::Format::kMgt && named &&
      named->format == disk::Format::kImg && named->gzipped == format->gzipped) {
    format = named;
  }
  // From a zip, OUT is the bare image, gzipped as its ending says.
  if (!format && out) {
    format = disk::OutputFormat{found->format, *out != kStandardStream && disk::gzippedPath(*out)};
  }
  // Reached without a format only when there is no OUT, because the step above gives one whenever
  // OUT is set.
  if (!format) {
    // Named as listings name them, the innermost first: "tar in gzip".
    std::string held;
    for (auto c = found->place.containers.rbegin(); c != found->place.containers.rend(); ++c) {
      held += (held.empty() ? "" : " in ") + std::string(disk::containerName(*c));
    }
    return Error{shown,
                 "cannot be written back into its " + held + ": give -o OUT or convert it first"};
  }
  ImageToRewrite rewrite{
      image,  out, std::move(found->disk), std::move(found->kept), out.value_or(name.hostPath),
      *format};
  return rewrite;
}

std::optional<Error> writeRewritten(const ImageToRewrite& image, const disk::DiskImage& changed,
                                    CommandIo& io) {
  // The whole image is built in memory first, so nothing has been written yet while it is being
  // encoded.
  const std::string bytes = disk::writeImage(changed, image.kept.get(), image.format);
  if (image.target == kStandardStream) {
    Output(io).write(bytes);
    return std::nullopt;
  }
  // In place the old image is replaced (through a link, the file it names);
  // OUT, never.
  if (auto failure = image.out ? io.writeWholeFile(image.target, bytes, false)
                               : io.rewriteFileInPlace(image.target, bytes)) {
    return Error{terminalPath(image.target), *failure};
  }
  return std::nullopt;
}

}  // namespace samdsk::commands
