// samdsk rm IMAGE FILE... [-o OUT]: files erased as a DOS erases them, the
// record's type byte made 0 and the rest left, so that `ls -a` still shows
// it and its sectors are free again. Every FILE is found before any is
// erased; the disk is written back whole once all are, or not at all.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "commands/file_lookup.hpp"
#include "commands/image_rewrite.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/damage.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "FILE is a name as ls shows it, #SLOT, or a pattern (*, ? and [...], quoted\n"
    "from the shell) for every file it matches. Each file is erased as a DOS\n"
    "erases it: its record stays, marked erased ('samdsk ls -a' shows it), and its\n"
    "sectors are free again ('samdsk undelete' brings it back). Erasing gives no\n"
    "sector away, so a disk with damage is no refusal: a damaged file can be\n"
    "erased.\n"
    "\n"
    "IMAGE is rewritten whole or not at all, in the format it was read in; a\n"
    "zip, or a member of one, needs -o OUT. With -o OUT, IMAGE is left as it is\n"
    "and the new disk goes to OUT, never overwritten, in IMAGE's format whatever\n"
    "its ending, unless --format F names another (F as for 'samdsk convert'). An\n"
    "EDSK keeps every track as it stood.\n"
    "\n"
    "Exit status: 0 when every FILE was erased; 1 when nothing was written (a FILE\n"
    "not found); 2 for a usage error.";

struct RmOptions {
  std::string image;
  std::vector<std::string> files;
  RewriteArguments rewrite;  // -o OUT, --format
};

std::optional<disk::DiskImage> erase(const RmOptions& options, disk::DiskImage disk,
                                     CommandIo& io) {
  ImageResult named;  // for the messages of names not found
  named.path = options.image;
  named.report = disk::analyseDisk(disk);
  std::set<int> slots;
  bool allFound = true;
  for (const std::string& file : options.files) {
    const std::vector<std::size_t> found = filesNamed(*named.report, file, false);
    if (found.empty()) {
      io.writeError(noSuchFileText(named, file));
      allFound = false;
    }
    for (std::size_t k : found) slots.insert(named.report->files[k].record.slot);
  }
  if (!allFound) return std::nullopt;
  std::optional<disk::DiskImage> changed = std::move(disk);
  for (int slot : slots) {
    changed = editedDisk(disk::eraseFileInSlot(*changed, slot), options.image, io);
    if (!changed) return std::nullopt;
  }
  return changed;
}

}  // namespace

Command rmCommand() {
  return {"rm", "erase files from a disk",
          Traits(kReadsImages | kBinaryOutput | kWritesNewOut | kRewritesImage), [](CLI::App& app) {
            auto options = std::make_shared<RmOptions>();
            app.add_option("IMAGE", options->image, "the disk image to change")->required();
            app.add_option("FILE", options->files,
                           "the files: names as ls shows them, #SLOT, or patterns")
                ->required();
            options->rewrite.addTo(app);
            app.footer(std::string(kHelpFooter));
            return Runner{[options] { return options->rewrite.frame(options->image); },
                          [options](disk::DiskImage disk, CommandIo& io) {
                            return erase(*options, std::move(disk), io);
                          }};
          }};
}

}  // namespace samdsk::commands
