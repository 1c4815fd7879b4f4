// samdsk screen [--flash] [-i] IMAGE FILE [-o OUT.png [--force]]: a SCREEN$
// file as a PNG picture.

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "commands/png_encoder.hpp"
#include "commands/printable.hpp"
#include "disk/containers.hpp"
#include "disk/damage.hpp"
#include "disk/layout.hpp"
#include "disk/screen.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "FILE is the name as 'samdsk ls' shows it (trailing blanks left out; \u00A3 for\n"
    "0x60, \u00A9 for 0x7F, \\xNN for any byte), the first match in slot order; #N is\n"
    "the file in slot N. The picture is 256 x 192 pixels in modes 1, 2 and 4, and\n"
    "512 x 192 in mode 3, each pixel in the colour of its palette entry, with the\n"
    "line interrupts' changes of colour down the screen. Without -o the PNG goes\n"
    "to standard output, which must not be a terminal; -o - is standard output too.\n"
    "An existing OUT.png is left alone unless --force; the file is written whole or\n"
    "not at all.\n"
    "\n"
    "Exit status: 0 when the picture was written; 1 when the image could not be\n"
    "read, FILE was not found, is not a SCREEN$, is compressed, too short or\n"
    "damaged (the picture is written all the same), standard output is a\n"
    "terminal, or OUT.png exists or could not be written.";

struct ScreenOptions {
  bool flash = false;
  bool ignoreCase = false;
  bool force = false;
  std::string image;
  std::string file;
  std::string out = "-";  // "-": standard output
};

// The bytes a FILE argument stands for: the name as listings show it, with
// £ for 0x60, © for 0x7F and \xNN for any byte; none when it holds a
// character no SAM name can have.
std::optional<std::string> samNameBytes(std::string_view typed) {
  std::string bytes;
  for (std::size_t at = 0; at < typed.size();) {
    if (typed.substr(at, 2) == "\u00A3") {
      bytes += '\x60', at += 2;
    } else if (typed.substr(at, 2) == "\u00A9") {
      bytes += '\x7F', at += 2;
    } else if (typed.substr(at, 2) == "\\x" && at + 4 <= typed.size()) {
      unsigned value = 0;
      const char* digits = typed.data() + at + 2;
      const auto [end, error] = std::from_chars(digits, digits + 2, value, 16);
      if (error != std::errc{} || end != digits + 2) return std::nullopt;
      bytes += static_cast<char>(value), at += 4;
    } else if (static_cast<unsigned char>(typed[at]) < 0x80) {
      bytes += typed[at++];
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The file FILE names, as an index into the report's files: #N the record in
// slot N; a name the first record in slot order whose 10-byte name, trailing
// blanks ignored, is exactly it, or with `ignoreCase` and no exact match,
// the first that differs only in ASCII case. Erased records have no name to
// be found by. (cat, get and basic share a lookup of their own; this one is
// the same rule and gives way to it.)
std::optional<std::size_t> findFile(const disk::DiskReport& report, std::string_view name,
                                    bool ignoreCase) {
  const std::vector<disk::FileReport>& files = report.files;
  if (name.size() > 1 && name.front() == '#') {
    int slot = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), slot);
    if (error == std::errc{} && end == name.data() + name.size()) {
      for (std::size_t k = 0; k < files.size(); ++k) {
        if (files[k].record.slot == slot) return k;
      }
      return std::nullopt;
    }
  }
  const std::optional<std::string> bytes = samNameBytes(name);
  if (!bytes || bytes->size() > static_cast<std::size_t>(layout::record::kNameBytes)) {
    return std::nullopt;
  }
  std::string padded = *bytes;
  padded.resize(layout::record::kNameBytes, ' ');
  const auto matches = [&padded](std::string_view stored, bool foldCase) {
    if (stored.size() != padded.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const bool same =
          foldCase ? asciiLower(stored[i]) == asciiLower(padded[i]) : stored[i] == padded[i];
      if (!same) return false;
    }
    return true;
  };
  for (bool foldCase : {false, true}) {
    if (foldCase && !ignoreCase) break;
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (!files[k].record.erased && matches(files[k].record.name, foldCase)) return k;
    }
  }
  return std::nullopt;
}

// What a record that is not a SCREEN$ is instead, for the message.
std::string whatItIs(const disk::FileRecord& record) {
  if (record.erased) return "an erased file";
  const std::optional<std::string_view> name = layout::typeName(record.type);
  return name ? "a " + std::string(*name) + " file (type " + std::to_string(record.type) + ")"
              : "a file of type " + std::to_string(record.type);
}

class ScreenRun {
 public:
  ScreenRun(const ScreenOptions& options, CommandIo& io) : options_(options), io_(io) {}

  int run() {
    const bool toStandardOutput = options_.out == "-";
    if (toStandardOutput && io_.standardOutputIsTerminal()) {
      io_.writeError("samdsk: not writing a PNG to a terminal: use -o OUT.png or a pipe\n");
      return exit_status::kFailed;
    }
    if (!toStandardOutput && !options_.force && io_.exists(options_.out)) {
      return failedOutput("already exists (--force replaces it)");
    }

    CommandIo::FileContents contents = io_.readWholeFile(options_.image, kMaxImageFileBytes);
    if (contents.failure) return failedImage(*contents.failure);
    std::vector<disk::DecodeOutcome> outcomes;
    disk::decodeImages(contents.bytes, [&outcomes](disk::DecodeOutcome&& outcome) {
      outcomes.push_back(std::move(outcome));
    });
    if (outcomes.size() != 1) {
      return failedImage("holds " + std::to_string(outcomes.size()) +
                         " disk images; take the one to read out of the zip first");
    }
    if (auto* failure = std::get_if<disk::DecodeFailure>(&outcomes.front())) {
      return failedImage(failure->reason);
    }
    const disk::DiskReport report =
        disk::analyseDisk(std::get<disk::DecodedImage>(outcomes.front()).disk);

    const std::optional<std::size_t> found = findFile(report, options_.file, options_.ignoreCase);
    if (!found) return failedFile("not found on the disk");
    const disk::FileReport& file = report.files[*found];
    if (file.record.type != layout::type::kScreen) {
      return failedFile("is " + whatItIs(file.record) + ", not a SCREEN$ (type 20)");
    }

    // A damaged file is shown as far as its chain goes, and said to be.
    for (const disk::Problem& problem : file.problems) {
      reportFile("damaged: " + std::string(disk::damageCodeName(problem.code)) + ": " +
                 problem.message);
    }
    const std::string_view body = file.body();
    const disk::ScreenResult decoded = disk::decodeScreen(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
        file.record.screenMode.value_or(0), static_cast<std::uint8_t>(file.record.flags),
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
    return file.problems.empty() ? exit_status::kOk : exit_status::kFailed;
  }

 private:
  int failedImage(const std::string& reason) {
    io_.writeError("samdsk: " + terminalPath(options_.image) + ": " + reason + "\n");
    return exit_status::kFailed;
  }
  void reportFile(const std::string& reason) {
    io_.writeError("samdsk: " + terminalPath(options_.image) + ": " + terminalPath(options_.file) +
                   ": " + reason + "\n");
  }
  int failedFile(const std::string& reason) {
    reportFile(reason);
    return exit_status::kFailed;
  }
  int failedOutput(const std::string& reason) {
    io_.writeError("samdsk: " + terminalPath(options_.out) + ": " + reason + "\n");
    return exit_status::kFailed;
  }

  const ScreenOptions& options_;
  CommandIo& io_;
};

}  // namespace

Command screenCommand() {
  return {
      "screen", "write a SCREEN$ file as a PNG picture", [](CLI::App& app) {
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
        return [options](CommandIo& io) { return ScreenRun(*options, io).run(); };
      }};
}

}  // namespace samdsk::commands
