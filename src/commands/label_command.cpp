// samdsk label IMAGE TEXT|--none [-o OUT]: a MasterDOS or BDOS disk's label
// set or cleared. Only slot 0's label bytes change, so a disk with damage
// takes a label as well as any.

#include <memory>
#include <optional>
#include <string>

#include "commands/command.hpp"
#include "commands/image_rewrite.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "TEXT is typed as ls shows names (ASCII 32-126, \u00A3, \u00A9 and \\xNN), padded\n"
    "with blanks: at most 10 bytes on a MasterDOS disk, 16 on a BDOS disk. --none\n"
    "clears the label: '*' on MasterDOS, byte 210 made 0 on BDOS, as the DOS\n"
    "itself marks a disk with none. A SAMDOS disk keeps no label. The rest of the\n"
    "disk is left as it is, damage included.\n"
    "\n"
    "IMAGE is rewritten whole or not at all, in the format it was read in; a\n"
    "zip, or a member of one, needs -o OUT. With -o OUT, IMAGE is left as it is\n"
    "and the new disk goes to OUT, never overwritten, in IMAGE's format whatever\n"
    "its ending, unless --format F names another (F as for 'samdsk convert'). An\n"
    "EDSK keeps every track as it stood.\n"
    "\n"
    "Exit status: 0 when the label was written; 1 when nothing was written; 2 for\n"
    "a usage error.";

// Once parsing has succeeded exactly one of `text` and `none` is set; labelCommand's callback sees
// to it, and label relies on it by reading only `text`.
struct LabelOptions {
  std::string image;
  std::optional<std::string> text;
  bool none = false;
  RewriteArguments rewrite;  // -o OUT, --format
};

// Works out the new label's bytes and hands the edit to editedDisk. Leaving `bytes` unset is how a
// clear is asked of setLabel, so --none needs no branch of its own; a refused TEXT returns no disk
// after the reason has been written.
std::optional<disk::DiskImage> label(const LabelOptions& options, const disk::DiskImage& disk,
                                     CommandIo& io) {
  const std::string shown = terminalPath(options.image);
  std::optional<ByteString> bytes;
  if (options.text) {
    // Checked before typedSamName converts the text, so that the message can give the reason for
    // the stray character. The limits of 10 and 16 bytes are not looked at here.
    if (auto stray = disk::strayNameCharacter(*options.text)) {
      io.writeError(message(shown, "the label " + terminalPath(*options.text) + ": " +
                                       disk::strayCharacterReason(*stray)));
      return std::nullopt;
    }
    bytes = disk::typedSamName(*options.text);
  }
  return editedDisk(disk::setLabel(disk, bytes), options.image, io);
}

}  // namespace

Command labelCommand() {
  return {"label", "set or clear a disk's label",
          Traits(kReadsImages | kBinaryOutput | kWritesNewOut | kRewritesImage), [](CLI::App& app) {
            // CLI11 keeps plain references to these fields and the lambdas run after this function
            // has returned, so they share ownership of the struct.
            auto options = std::make_shared<LabelOptions>();
            app.add_option("IMAGE", options->image, "the disk image to change")->required();
            app.add_option("TEXT", options->text, "the label, typed as ls shows names");
            app.add_flag("--none", options->none, "clear the label");
            options->rewrite.addTo(app);
            app.footer(std::string(kHelpFooter));
            // Runs once the arguments are parsed. The rule spans two options, as TEXT is not
            // needed with --none, so neither can be marked required by itself.
            app.callback([options] {
              if (options->text && options->none) {
                throw CLI::ValidationError("TEXT sets a label and --none clears it: give one");
              }
              if (!options->text && !options->none) {
                throw CLI::ValidationError("TEXT is required (or --none to clear the label)");
              }
            });
            // Both lambdas read the options when called, not now, as the fields are still unfilled
            // while the command is being set up.
            return Runner{[options] { return options->rewrite.frame(options->image); },
                          [options](const disk::DiskImage& disk, CommandIo& io) {
                            return label(*options, disk, io);
                          }};
          }};
}

}  // namespace samdsk::commands
