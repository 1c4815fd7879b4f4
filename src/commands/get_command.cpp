// samdsk get [-i] IMAGE [FILE...] [-C DIR] [--force]: files out of a disk as
// host files, with the manifest DIR/samdsk.json of all the directory knew.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/catalogue_printers.hpp"
#include "commands/command.hpp"
#include "commands/digest.hpp"
#include "commands/file_lookup.hpp"
#include "commands/host_names.hpp"
#include "commands/image_sources.hpp"
#include "commands/manifest.hpp"
#include "common/ascii.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/name_pattern.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Each file's body (as 'samdsk cat' writes it) becomes a host file in DIR, and\n"
    "DIR/samdsk.json records what the directory knew: the image's 'ls --json'\n"
    "document, each file with \"file\" (its host name, or null when it was not\n"
    "written), \"header_hex\" (the 9-byte header) and \"record_hex\" (the 256-byte\n"
    "directory record). Host names are the SAM names made safe: \u00A3 and \u00A9 as\n"
    "shown by ls, '/' and bytes below 32 or above 126 as '_', a '_' in front of a\n"
    "leading '.' or '-', '~2', '~3'... after a name already taken. Each file is\n"
    "written whole or not at all, and only inside DIR; an existing file is left\n"
    "as it is unless --force is given. DIR is created when missing.\n"
    "\n"
    "Exit status: 0 when every file and the manifest were written; 1 when the\n"
    "image could not be read, a FILE was not found, a file was left or could not\n"
    "be written, or a file is damaged (then what its chain holds is written; with\n"
    "--salvage, read on along its sector map as 'samdsk cat --salvage' does, and\n"
    "\"salvaged\" in the manifest says how many bytes came from the map).";

struct GetOptions {
  bool ignoreCase = false;
  bool force = false;
  bool salvage = false;
  bool each = false;
  bool recursive = false;
  bool verbose = false;  // with each: name what a walk passes over
  std::string image;
  std::vector<std::string> files;
  std::string folder = ".";
};

bool hasBody(const disk::FileReport& file) {
  return !file.record.erased && file.record.type != layout::type::kDir;
}

// The report's files to write, by index: those named, or every file that
// has a body of its own.
std::vector<bool> chosenFiles(const GetOptions& options, const ImageResult& image, CommandIo& io,
                              int& status) {
  const auto& files = image.report->files;
  std::vector<bool> chosen(files.size(), false);
  for (std::size_t k = 0; k < files.size() && options.files.empty(); ++k) {
    chosen[k] = hasBody(files[k]);
  }
  for (const std::string& name : options.files) {
    std::vector<std::size_t> found = filesNamed(*image.report, name, options.ignoreCase);
    const bool pattern = disk::isNamePattern(name);
    // A pattern passes over directory entries, which hold no data.
    if (pattern) std::erase_if(found, [&](std::size_t k) { return !hasBody(files[k]); });
    if (found.empty()) {
      io.writeError(noSuchFileText(image, name));
      status = exit_status::kFailed;
    } else if (!pattern && !hasBody(files[found.front()])) {
      io.writeError(message(terminalPath(image.path) + ": " + terminalPath(name),
                            "a directory entry, which holds no data of its own"));
      status = exit_status::kFailed;
    } else {
      for (std::size_t k : found) chosen[k] = true;
    }
  }
  return chosen;
}

// Writes the chosen files of the image and its manifest into `folderPath`;
// the status of what went wrong, 0 when nothing did.
int writeImageFiles(ImageResult& image, const std::vector<bool>& chosen,
                    const std::string& folderPath, const GetOptions& options, CommandIo& io) {
  int status = exit_status::kOk;
  CommandIo::OpenedFolder folder = io.openOutputFolder(folderPath);
  const std::string shownFolder = terminalPath(folderPath);
  if (!folder.folder) {
    io.writeError(message(shownFolder, *folder.failure));
    return exit_status::kFailed;
  }
  auto write = [&](const std::string& name, std::string_view bytes) {
    const OutputFolder::Written written = folder.folder->writeFile(name, bytes, options.force);
    const std::string shown = shownFolder + "/" + terminalPath(name);
    if (written.existed) {
      io.writeError(message(shown, "already exists, left as it is (--force replaces it)"));
    } else if (written.failure) {
      io.writeError(message(shown, *written.failure));
    }
    if (written.existed || written.failure) status = exit_status::kFailed;
    return !written.existed && !written.failure;
  };

  const auto& files = image.report->files;
  std::set<std::string> taken;  // a SAM name of 10 bytes is never the manifest's
  std::vector<std::optional<std::string>> hostFiles(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!chosen[k]) continue;
    bool refused = false;
    const std::optional<std::string> salvaged = salvageText(image, files[k], refused);
    const std::string name = safeHostName(files[k].record.name, taken);
    // The manifest digests what was written, and only that.
    if (!refused && write(name, files[k].body())) {
      hostFiles[k] = name;
      image.sha256[k] = sha256Hex(files[k].body());
    }
    if (files[k].damaged()) {
      io.writeError(fileDamageText(image, files[k]) + salvaged.value_or(""));
      status = exit_status::kFailed;
    }
  }
  ListingOptions manifest;
  manifest.hostFiles = &hostFiles;
  write(std::string(manifest::kFileName), imageJson(image, manifest));
  if (auto failure = folder.folder->finish()) {
    io.writeError(message(shownFolder, *failure));
    status = exit_status::kFailed;
  }
  return status;
}

int runGet(const GetOptions& options, CommandIo& io) {
  // Only the files named are written, so only theirs are kept.
  auto opened = openOneImage(
      options.image, io,
      [&](const disk::FileRecord& record) {
        return options.files.empty() ||
               std::any_of(options.files.begin(), options.files.end(),
                           [&](const std::string& file) {
                             return mayName(file, record, options.ignoreCase);
                           });
      },
      options.salvage);
  if (auto* failure = std::get_if<Error>(&opened)) return failed(*failure, io);
  ImageResult& image = std::get<ImageResult>(opened);
  int status = exit_status::kOk;
  const std::vector<bool> chosen = chosenFiles(options, image, io, status);
  // FILEs named and none found: nothing to write, not even a manifest.
  if (!options.files.empty() && std::find(chosen.begin(), chosen.end(), true) == chosen.end()) {
    return status;
  }
  return std::max(status, writeImageFiles(image, chosen, options.folder, options, io));
}

// The folder under DIR that an image's files go into: its path below the
// folder it was found in, or its own name, with the endings of formats and
// containers dropped and each member of a zip a folder of its own
// (games/x.mgt.gz into games/x, a.zip:m.dsk into a/m). Every part is made a
// safe host name, so that nothing leaves DIR.
std::string eachFolderName(std::string_view relative) {
  static constexpr std::string_view kEndings[] = {".gz",  ".zip", ".mgt", ".img",
                                                  ".sad", ".dsk", ".edsk"};
  std::string folder;
  std::set<std::string> unusedTaken;
  std::size_t at = 0;
  while (at <= relative.size()) {
    const std::size_t end = std::min(relative.find_first_of("/:", at), relative.size());
    std::string part(relative.substr(at, end - at));
    for (bool dropped = true; dropped;) {
      dropped = false;
      for (std::string_view ending : kEndings) {
        if (part.size() > ending.size() &&
            ascii::equalIgnoringCase(std::string_view(part).substr(part.size() - ending.size()),
                                     ending)) {
          part.resize(part.size() - ending.size());
          dropped = true;
        }
      }
    }
    if (!part.empty()) {
      unusedTaken.clear();
      folder += (folder.empty() ? "" : "/") + safeHostName(part, unusedTaken);
    }
    at = end + 1;
  }
  return folder.empty() ? "_" : folder;
}

int runGetEach(const GetOptions& options, CommandIo& io) {
  std::vector<std::string> images = {options.image};
  images.insert(images.end(), options.files.begin(), options.files.end());
  if (io.exists(options.folder) && !io.isFolder(options.folder)) {
    io.writeError(message(terminalPath(options.folder), "is not a folder"));
    return exit_status::kFailed;
  }
  int status = exit_status::kOk;
  std::set<std::string> taken;
  for (const std::string& argument : images) {
    const bool folder = io.isFolder(argument);
    SourceOptions sources{options.recursive, 0, false};
    sources.verbose = options.verbose;
    sources.keepData = true;
    sources.salvage = options.salvage;
    catalogueSources({argument}, sources, io, [&](const ImageResult& found) {
      if (found.error) {
        io.writeError(message(imageError(found)));
        status = exit_status::kFailed;
        return;
      }
      std::string_view relative = found.path;
      if (folder && relative.starts_with(argument)) relative.remove_prefix(argument.size());
      while (relative.starts_with("/")) relative.remove_prefix(1);
      if (!folder) relative = relative.substr(std::min(relative.size(), relative.rfind('/') + 1));
      std::string name = eachFolderName(relative);
      for (int copy = 2; !taken.insert(name).second; ++copy) {
        name = eachFolderName(relative) + "~" + std::to_string(copy);
      }
      ImageResult image = found;
      std::vector<bool> chosen;
      for (const disk::FileReport& file : image.report->files) chosen.push_back(hasBody(file));
      status = std::max(status,
                        writeImageFiles(image, chosen, options.folder + "/" + name, options, io));
    });
  }
  return status;
}

}  // namespace

Command getCommand() {
  return {
      "get", "extract files as host files, with a manifest", Traits(kReadsImages),
      [](CLI::App& app) {
        auto options = std::make_shared<GetOptions>();
        app.add_option("-C,--directory", options->folder,
                       "the folder to write into (default: the current one)");
        app.add_flag("--force", options->force, "replace files that exist already");
        app.add_flag("--salvage", options->salvage,
                     "where a chain breaks, read on along the sector map");
        app.add_flag("-i,--ignore-case", options->ignoreCase,
                     "match each FILE without regard to ASCII case when no name matches");
        app.add_option("IMAGE", options->image, "the disk image, in any format")->required();
        app.add_option("FILE", options->files,
                       "the files: names as ls shows them, or #SLOT (default: all)");
        app.footer(std::string(kHelpFooter));
        app.add_flag("--each", options->each,
                     "every file of every IMAGE and of the images in each DIR, each image "
                     "into a folder of its own under -C DIR");
        app.add_flag("-r,--recursive", options->recursive,
                     "with --each: also the images in the subfolders of each DIR");
        app.add_flag("-v,--verbose", options->verbose,
                     "with --each: name what a folder walk passes over");
        auto frame = [options] {
          Frame named({options->image});
          if (options->each) {
            named.images.insert(named.images.end(), options->files.begin(), options->files.end());
          }
          return named;
        };
        // Usage errors, as the parser's own.
        app.callback([options, &app] {
          if (options->each && app.count("-C") == 0) {
            throw CLI::ValidationError("--each needs -C DIR, the folder to write the images into");
          }
          if (options->recursive && !options->each) {
            throw CLI::ValidationError("-r reads folders, which only --each takes");
          }
          if (options->verbose && !options->each) {
            throw CLI::ValidationError(
                "-v names what a folder's walk passes over: only --each walks folders");
          }
        });
        return Runner{frame, [options](CommandIo& io) {
                        return options->each ? runGetEach(*options, io) : runGet(*options, io);
                      }};
      }};
}

}  // namespace samdsk::commands
