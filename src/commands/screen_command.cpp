// samdsk screen [--flash] [-i] [--scale N] [--salvage] IMAGE FILE
// [-o OUT.png [--force]]: a SCREEN$ file as a PNG picture.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "commands/file_lookup.hpp"
#include "commands/png_encoder.hpp"
#include "commands/standard_stream.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/damage.hpp"
#include "disk/record/layout.hpp"
#include "disk/screen/screen_decoder.hpp"

namespace samdsk::commands {
namespace {

// ScreenRun::run keeps the exit statuses given here. Of the usage errors, only the odd scale in
// mode 3 is raised there, because it depends on the file's mode; CLI11 checks the rest of the
// command line while parsing.
constexpr std::string_view kHelpFooter =
    "FILE is the name as 'samdsk ls' shows it (trailing blanks left out; \u00A3 for\n"
    "0x60, \u00A9 for 0x7F, \\xNN for any byte), the first match in slot order; #N is\n"
    "the file in slot N; a zip of several images names each as ARCHIVE:MEMBER.\n"
    "The picture is 256 x 192 pixels in modes 1, 2 and 4, and\n"
    "512 x 192 in mode 3, each pixel in the colour of its palette entry, with the\n"
    "line interrupts' changes of colour down the screen; a compressed SAVE is\n"
    "expanded first. The PNG says what shape its pixels are shown in (a pHYs\n"
    "chunk: mode 3's are half as wide as they are high), so that viewers that\n"
    "honour it show the SAM's shape. --scale N (1 to 8) draws each pixel as N x N\n"
    "square pixels instead, in mode 3 as N/2 x N (so N must be even there), with no\n"
    "pHYs. A damaged SCREEN$ is drawn as far as its data reads, the rest black;\n"
    "with --salvage, a broken chain is read on along the sector map first, as\n"
    "'samdsk cat --salvage' does. Without -o the PNG goes\n"
    "to standard output, which must not be a terminal; -o - is standard output too.\n"
    "An existing OUT.png is left alone unless --force; the file is written whole or\n"
    "not at all.\n"
    "\n"
    "Exit status: 0 when the picture was written; 1 when the image could not be\n"
    "read, FILE was not found, is not a SCREEN$ or is too short, is damaged (the\n"
    "picture is written all the same, as far as it reads), standard output is a\n"
    "terminal, or OUT.png exists or could not be written; 2 for a usage error, an\n"
    "odd --scale for a mode 3 SCREEN$ among them.";

// The command line as parsed, bound field by field in screenCommand. The defaults are what a run
// without options gets: the normal flash frame, an exact name, no overwriting and the PNG on
// standard output.
struct ScreenOptions {
  bool flash = false;
  bool ignoreCase = false;
  bool force = false;
  bool salvage = false;
  std::optional<int> scale;  // none: the SAM's own pixels, with their shape
  std::string image;
  std::string file;
  std::string out{kStandardStream};
};

// What a record that is not a SCREEN$ is instead, for the message (erased
// records are never found).
std::string whatItIs(const disk::FileRecord& record) {
  // A type that has no name in the layout table is still reported, by its number alone.
  const std::optional<std::string_view> name = layout::typeName(record.type);
  return name ? "a " + std::string(*name) + " file (type " + std::to_string(record.type) + ")"
              : "a file of type " + std::to_string(record.type);
}

// One run of the command. It keeps references only, so the options and the io must outlive it; the
// runner below builds it as a temporary and calls run() at once.
class ScreenRun {
 public:
  ScreenRun(const ScreenOptions& options, CommandIo& io) : options_(options), io_(io) {}

  // Finds the file, checks its type and scale, reports damage, decodes, encodes and only then
  // writes. Each refusal comes before the first byte of output, so a failed check leaves neither
  // part of a PNG nor an empty OUT.png.
  int run() {
    const bool toStandardOutput = isStandardStream(options_.out);

    const std::optional<NamedFile> named =
        openNamedFile(options_.image, options_.file, options_.ignoreCase, io_, options_.salvage);
    if (!named) return exit_status::kFailed;
    // This refers into named, which therefore has to stay alive until the end of the run.
    const ImageResult& image = named->image;
    const disk::FileReport& file = named->file();
    if (file.record.type != layout::type::kScreen) {
      return failedFile("is " + whatItIs(file.record) + ", not a SCREEN$ (type 20)");
    }

    // A record without a screen mode goes on as mode 0, and pixelShape and decodeScreen are left
    // to deal with it.
    const int mode = file.record.screenMode.value_or(0);
    if (options_.scale && !disk::scalesToSquarePixels(disk::pixelShape(mode), *options_.scale)) {
      // Known only once the mode is: a usage error all the same.
      throw CLI::ValidationError("--scale " + std::to_string(*options_.scale),
                                 "a mode " + std::to_string(mode) +
                                     " picture's pixels are half as wide as they are high, so "
                                     "its scale must be even");
    }

    // A damaged file is shown as far as its chain goes (or its map, when
    // salvaged), and said to be; one that cannot be salvaged is not shown,
    // as cat writes nothing of it.
    bool refused = false;
    // This has to come before both lines below: it sets refused, and its text is added to the end
    // of the damage message.
    const std::optional<std::string> salvaged = salvageText(image, file, refused);
    if (file.damaged()) io_.writeError(fileDamageText(image, file) + salvaged.value_or(""));
    if (refused) return exit_status::kFailed;
    // A compressed SAVE that did not expand holds no picture to show.
    if (file.compression() != disk::Compression::kNone && !file.expanded) {
      return exit_status::kFailed;
    }
    const std::string_view body = file.body();
    // The decoder is told whether the body is whole or cut by damage, since a short body means
    // different things: a damaged file is drawn as far as it reads, while an undamaged one that is
    // too short is an error.
    const disk::ScreenResult decoded = disk::decodeScreen(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), mode,
        options_.flash ? disk::FlashFrame::kAlternate : disk::FlashFrame::kNormal,
        file.damaged() ? disk::BodyEnd::kCut : disk::BodyEnd::kWhole);
    // The result holds either an error or a picture, so the error has to be ruled out before
    // std::get takes the picture, which would throw otherwise.
    if (const auto* error = std::get_if<disk::ScreenError>(&decoded)) {
      return failedFile(error->message);
    }
    const disk::Picture& picture = std::get<disk::Picture>(decoded);
    // With a scale, the pixels are made square first: a mode 3 picture of 512 x 192 at --scale 2
    // has each pixel drawn 1 x 2 and becomes 512 x 384. Without one, the picture is encoded with
    // its own pixel shape.
    const std::vector<std::uint8_t> png =
        encodePng(options_.scale ? disk::scaledToSquarePixels(picture, *options_.scale) : picture);
    // A view of png, not a copy, so png must live until the write is done.
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());

    if (toStandardOutput) {
      Output(io_).write(bytes);
    } else if (const auto failure = io_.writeWholeFile(options_.out, bytes, options_.force)) {
      return failedOutput(*failure);
    }
    // The picture of a damaged file has been written by now, but the status still says failed, so
    // that a script can tell it from a whole one.
    return file.damaged() ? exit_status::kFailed : exit_status::kOk;
  }

 private:
  // Returns the status as well as writing the message, so that a check in run() can end with a
  // single return.
  int failedFile(const std::string& reason) {
    io_.writeError(
        message(terminalPath(options_.image) + ": " + terminalPath(options_.file), reason));
    return exit_status::kFailed;
  }
  int failedOutput(const std::string& reason) {
    io_.writeError(message(terminalPath(options_.out), reason));
    return exit_status::kFailed;
  }

  const ScreenOptions& options_;
  CommandIo& io_;
};

}  // namespace

Command screenCommand() {
  return {
      "screen", "write a SCREEN$ file as a PNG picture",
      Traits(kReadsImages | kBinaryOutput | kWritesNewOut).withReplaceFlag("--force"),
      [](CLI::App& app) {
        // CLI11 keeps references to these fields and fills them after this function has returned,
        // so they live on the heap, owned by the two lambdas of the Runner.
        auto options = std::make_shared<ScreenOptions>();
        app.add_flag("--flash", options->flash, "the other frame of flashing (alternate colours)");
        app.add_flag("-i,--ignore-case", options->ignoreCase,
                     "ignore ASCII case when no name matches exactly");
        app.add_option("-o,--output", options->out, "write the PNG there, not to standard output")
            ->option_text("OUT.png");
        app.add_flag("--force", options->force, "replace an existing OUT.png");
        // Only the range is checked here; whether an odd scale is allowed waits for the file's
        // mode.
        app.add_option("--scale", options->scale, "draw each pixel N x N, square (mode 3: N/2 x N)")
            ->option_text("N")
            ->check(CLI::Range(1, 8));
        app.add_flag("--salvage", options->salvage,
                     "where the chain breaks, read on along the sector map");
        app.add_option("IMAGE", options->image, "the disk image, in any format")->required();
        app.add_option("FILE", options->file, "the SCREEN$ file: its name, or #N for slot N")
            ->required();
        app.footer(std::string(kHelpFooter));
        return Runner{[options] {
                        // Tells the caller, ahead of the run, what is read and where the result
                        // goes. An output path is set only when it is a real file, never for
                        // standard output.
                        Frame frame({options->image});
                        frame.toStandardOutput = isStandardStream(options->out);
                        if (!frame.toStandardOutput) frame.out = options->out;
                        frame.replacing = options->force;
                        return frame;
                      },
                      [options](CommandIo& io) { return ScreenRun(*options, io).run(); }};
      }};
}

}  // namespace samdsk::commands
