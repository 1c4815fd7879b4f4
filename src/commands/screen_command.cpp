// samdsk screen [--flash] [-i] IMAGE FILE [-o OUT.png [--force]]: a SCREEN$
// file as a PNG picture.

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

constexpr std::string_view kHelpFooter =
    "FILE is the name as 'samdsk ls' shows it (trailing blanks left out; \u00A3 for\n"
    "0x60, \u00A9 for 0x7F, \\xNN for any byte), the first match in slot order; #N is\n"
    "the file in slot N; a zip of several images names each as ARCHIVE:MEMBER.\n"
    "The picture is 256 x 192 pixels in modes 1, 2 and 4, and\n"
    "512 x 192 in mode 3, each pixel in the colour of its palette entry, with the\n"
    "line interrupts' changes of colour down the screen; a compressed SAVE is\n"
    "expanded first. Without -o the PNG goes\n"
    "to standard output, which must not be a terminal; -o - is standard output too.\n"
    "An existing OUT.png is left alone unless --force; the file is written whole or\n"
    "not at all.\n"
    "\n"
    "Exit status: 0 when the picture was written; 1 when the image could not be\n"
    "read, FILE was not found, is not a SCREEN$, is too short or damaged (the\n"
    "picture is written all the same), standard output is a\n"
    "terminal, or OUT.png exists or could not be written.";

struct ScreenOptions {
  bool flash = false;
  bool ignoreCase = false;
  bool force = false;
  std::string image;
  std::string file;
  std::string out{kStandardStream};
};

// What a record that is not a SCREEN$ is instead, for the message (erased
// records are never found).
std::string whatItIs(const disk::FileRecord& record) {
  const std::optional<std::string_view> name = layout::typeName(record.type);
  return name ? "a " + std::string(*name) + " file (type " + std::to_string(record.type) + ")"
              : "a file of type " + std::to_string(record.type);
}

class ScreenRun {
 public:
  ScreenRun(const ScreenOptions& options, CommandIo& io) : options_(options), io_(io) {}

  int run() {
    const bool toStandardOutput = isStandardStream(options_.out);

    const std::optional<NamedFile> named =
        openNamedFile(options_.image, options_.file, options_.ignoreCase, io_);
    if (!named) return exit_status::kFailed;
    const ImageResult& image = named->image;
    const disk::FileReport& file = named->file();
    if (file.record.type != layout::type::kScreen) {
      return failedFile("is " + whatItIs(file.record) + ", not a SCREEN$ (type 20)");
    }

    // A damaged file is shown as far as its chain goes, and said to be.
    if (file.damaged()) io_.writeError(fileDamageText(image, file));
    // A compressed SAVE that did not expand holds no picture to show.
    if (file.compression() != disk::Compression::kNone && !file.expanded) {
      return exit_status::kFailed;
    }
    const std::string_view body = file.body();
    const disk::ScreenResult decoded = disk::decodeScreen(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
        file.record.screenMode.value_or(0),
        options_.flash ? disk::FlashFrame::kAlternate : disk::FlashFrame::kNormal);
    if (const auto* error = std::get_if<disk::ScreenError>(&decoded)) {
      return failedFile(error->message);
    }
    const std::vector<std::uint8_t> png = encodePng(std::get<disk::Picture>(decoded));
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());

    if (toStandardOutput) {
      Output(io_).write(bytes);
    } else if (const auto failure = io_.writeWholeFile(options_.out, bytes, options_.force)) {
      return failedOutput(*failure);
    }
    return file.damaged() ? exit_status::kFailed : exit_status::kOk;
  }

 private:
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
        auto options = std::make_shared<ScreenOptions>();
        app.add_flag("--flash", options->flash, "the other frame of flashing (alternate colours)");
        app.add_flag("-i,--ignore-case", options->ignoreCase,
                     "ignore ASCII case when no name matches exactly");
        app.add_option("-o,--output", options->out, "write the PNG there, not to standard output")
            ->option_text("OUT.png");
        app.add_flag("--force", options->force, "replace an existing OUT.png");
        app.add_option("IMAGE", options->image, "the disk image, in any format")->required();
        app.add_option("FILE", options->file, "the SCREEN$ file: its name, or #N for slot N")
            ->required();
        app.footer(std::string(kHelpFooter));
        return Runner{[options] {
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
