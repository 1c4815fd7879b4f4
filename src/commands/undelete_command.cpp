// samdsk undelete IMAGE FILE|#N [--type T] [-o OUT]: an erased record
// brought back, its type from its first sector's header or --type. The
// flags of the record's type byte went with the erase and stay gone.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "commands/file_lookup.hpp"
#include "commands/image_rewrite.hpp"
#include "common/ascii.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/damage.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/name_pattern.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

// Brings one erased file of a disk image back and wires that up as a command. The arguments are
// parsed into one shared options object, and the parser's callback turns the --type text into a
// number before any disk is touched. The runner then takes its frame from the rewrite arguments,
// and its second function gets a disk already read. That function narrows FILE to exactly one
// erased record and hands the record's slot to the edit; an empty result means no new disk.
constexpr std::string_view kHelpFooter =
    "FILE is an erased file's name as 'samdsk ls -a' shows it, or #SLOT; where\n"
    "several erased records have that name, #SLOT chooses one. The file gets back\n"
    "the type its first sector's header names, or T: a number, or a type's name as\n"
    "ls shows it (CODE, BASIC, SCREEN$...). Erasing cleared the hidden and\n"
    "protected flags, and bit 5 of the type byte: they do not come back. It is\n"
    "refused while a file uses one of its sectors, while a file has its name, on\n"
    "a disk with damage, and when it would not load whole.\n"
    "\n"
    "IMAGE is rewritten whole or not at all, in the format it was read in; a\n"
    "zip, or a member of one, needs -o OUT. With -o OUT, IMAGE is left as it is\n"
    "and the new disk goes to OUT, never overwritten, in IMAGE's format whatever\n"
    "its ending, unless --format F names another (F as for 'samdsk convert'). An\n"
    "EDSK keeps every track as it stood.\n"
    "\n"
    "Exit status: 0 when the file is back; 1 when nothing was written; 2 for a\n"
    "usage error.";

struct UndeleteOptions {
  std::string image;
  std::string file;
  std::optional<std::string> typeName;  // --type as given
  // Stays empty without --type, and goes to the edit as it is, so empty there means that no type
  // was asked for.
  std::optional<int> type;              // told once the arguments are parsed
  RewriteArguments rewrite;             // -o OUT, --format
};

// The type --type names: a number, or a name as listings show it, in any
// case; none when it names no type.
std::optional<int> typeNamed(const std::string& given) {
  // The test for empty comes first because a search for a non-digit finds none in an empty string
  // either, and std::stoi throws on one.
  if (!given.empty() && given.find_first_not_of("0123456789") == std::string::npos) {
    // Three digits at most keep std::stoi from overflowing. The limit counts characters, not
    // value: "020" gives 20, "0020" gives none, and "999" passes as 999 without a look at the name
    // table.
    return given.size() <= 3 ? std::optional<int>(std::stoi(given)) : std::nullopt;
  }
  // Starts at 1, so type 0 can be given only as a number. Numbers without a name are skipped, and
  // the lowest number wins if two share one.
  for (int type = 1; type < static_cast<int>(layout::kTypeNames.size()); ++type) {
    const std::optional<std::string_view> name = layout::typeName(type);
    if (name && ascii::equalIgnoringCase(*name, given)) return type;
  }
  return std::nullopt;
}

std::optional<disk::DiskImage> undelete(const UndeleteOptions& options, const disk::DiskImage& disk,
                                        CommandIo& io) {
  const std::string shown = terminalPath(options.image);
  const disk::DiskReport report = disk::analyseDisk(disk);
  // These are indices into report.files, not slot numbers; both uses below go through the record
  // to get the slot.
  const std::vector<std::size_t> found = erasedFilesNamed(report, options.file);
  if (found.empty()) {
    io.writeError(message(shown, "no erased file " + terminalPath(options.file) +
                                     " ('samdsk ls -a' lists the erased records)"));
    return std::nullopt;
  }
  if (found.size() > 1) {
    std::string slots;
    // Slots 3 and 7 come out as "3, 7".
    for (std::size_t k : found) {
      slots += (slots.empty() ? "" : ", ") + std::to_string(report.files[k].record.slot);
    }
    io.writeError(message(shown, terminalPath(options.file) + " names " +
                                     std::to_string(found.size()) + " erased files (slots " +
                                     slots + "): give #SLOT for one of them"));
    return std::nullopt;
  }
  // Exactly one match is left here, so front() is valid.
  const int slot = report.files[found.front()].record.slot;
  return editedDisk(disk::undeleteFile(disk, slot, options.type), options.image, io);
}

}  // namespace

Command undeleteCommand() {
  return {"undelete", "bring an erased file back",
          Traits(kReadsImages | kBinaryOutput | kWritesNewOut | kRewritesImage), [](CLI::App& app) {
            // Shared because the callback and both runner functions use the options after this
            // setup function has returned.
            auto options = std::make_shared<UndeleteOptions>();
            app.add_option("IMAGE", options->image, "the disk image to change")->required();
            app.add_option("FILE", options->file,
                           "the erased file: its name as ls -a shows it, or #SLOT")
                ->required();
            app.add_option("--type", options->typeName,
                           "the type it gets back: a number, or a name as ls shows it")
                ->option_text("T");
            options->rewrite.addTo(app);
            app.footer(std::string(kHelpFooter));
            // Runs once the arguments are parsed, so a bad type name ends the parse as an argument
            // error and the runner never starts.
            app.callback([options] {
              if (!options->typeName) return;
              options->type = typeNamed(*options->typeName);
              if (!options->type) {
                throw CLI::ValidationError(
                    "--type", "no type " + terminalPath(*options->typeName) +
                                  " (a number, or a name as ls shows it: CODE, BASIC...)");
              }
            });
            // Both functions read the options when called, not when made: at this point the parser
            // has not filled them yet.
            return Runner{[options] { return options->rewrite.frame(options->image); },
                          [options](const disk::DiskImage& disk, CommandIo& io) {
                            return undelete(*options, disk, io);
                          }};
          }};
}

}  // namespace samdsk::commands
