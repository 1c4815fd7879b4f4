// samdsk get [-i] IMAGE [FILE...] [-C DIR] [--force]: files out of a disk as
// host files, with the manifest DIR/samdsk.json of all the directory knew.

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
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
#include "common/hex.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/formats/image_writers.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/name_pattern.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Each file's body (as 'samdsk cat' writes it) becomes a host file in DIR, and\n"
    "DIR/samdsk.json records what the directory knew: the image's 'ls --json'\n"
    "document, each file with \"file\" (its host name, or null when it was not\n"
    "written), \"header_hex\" (the 9-byte header), \"record_hex\" (the 256-byte\n"
    "directory record), \"chain\" (the sectors read, in order), \"last_link\" and,\n"
    "for a compressed SAVE, \"stored_file\" (its stream as stored, a second host\n"
    "file); without FILE, \"directory_hex\" (every directory sector), from which\n"
    "'samdsk new OUT --from DIR' makes the disk again. Host names are the SAM\n"
    "names made safe: \u00A3 and \u00A9 as shown by ls, '/' and bytes below 32 or\n"
    "above 126 as '_', a '_' in front of a leading '.' or '-', '~2', '~3'... after\n"
    "a name already taken. Each file is written whole or not at all, and only\n"
    "inside DIR; an existing file is left as it is unless --force is given. DIR\n"
    "is created when missing.\n"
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

// Tells the entries that can become host files: erased ones and directories are out. Both the
// default choice and the --each path use this test, so they agree on what "every file" means.
bool hasBody(const disk::FileReport& file) {
  return !file.record.erased && file.record.type != layout::type::kDir;
}

// The report's files to write, by index: those named, or every file that
// has a body of its own.
std::vector<bool> chosenFiles(const GetOptions& options, const ImageResult& image, CommandIo& io,
                              int& status) {
  // `chosen` runs parallel to the report's files, index for index. writeImageFiles relies on that,
  // so its length must stay that of `files`.
  const auto& files = image.report->files;
  std::vector<bool> chosen(files.size(), false);
  // The second condition stops the loop at once when FILEs were named, which leaves every flag
  // false for the loop below to set.
  for (std::size_t k = 0; k < files.size() && options.files.empty(); ++k) {
    chosen[k] = hasBody(files[k]);
  }
  for (const std::string& name : options.files) {
    std::vector<std::size_t> found = filesNamed(*image.report, name, options.ignoreCase);
    const bool pattern = disk::isNamePattern(name);
    // A pattern passes over directory entries, which hold no data.
    if (pattern) std::erase_if(found, [&](std::size_t k) { return !hasBody(files[k]); });
    // Tested after the pattern has lost its directories, so a pattern that matches nothing but
    // directories is reported as not found. One bad name does not stop the others: the status is
    // noted and the next name is looked up.
    if (found.empty()) {
      io.writeError(noSuchFileText(image, name));
      status = exit_status::kFailed;
    } else if (!pattern && !hasBody(files[found.front()])) {
      io.writeError(message(terminalPath(image.path) + ": " + terminalPath(name),
                            "a directory entry, which holds no data of its own"));
      status = exit_status::kFailed;
    } else {
      // Setting a flag twice changes nothing, so a file matched by two arguments, say its name and
      // a pattern, is still written once.
      for (std::size_t k : found) chosen[k] = true;
    }
  }
  return chosen;
}

// Every directory sector of the disk as it holds them, in slot order.
std::string directoryBytes(const disk::DiskImage& disk, int slots) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(slots) * layout::kRecordBytes);
  for (int slot = 0; slot < slots; ++slot) {
    const layout::SlotPlace place = layout::slotPlace(slot);
    bytes += disk.sector(place.sector)
                 .bytes.substr(static_cast<std::size_t>(place.offset), layout::kRecordBytes);
  }
  return bytes;
}

nlohmann::ordered_json sectorPair(layout::SectorAddress address) {
  return nlohmann::ordered_json::array({address.track, address.sector});
}

// What the manifest says of each written file beyond the listing, so that
// new --from can put its sectors back where they stood: its chain, the
// last sector's link as stored, a compressed SAVE's stored stream.
struct WrittenFile {
  std::optional<std::string> storedFile;
};

// The listing's document with what get adds to it: each written file's
// chain, last link and stored stream, and for a whole image its directory.
std::string manifestText(const ImageResult& image,
                         const std::vector<std::optional<std::string>>& hostFiles,
                         const std::vector<WrittenFile>& written, bool wholeImage) {
  using nlohmann::ordered_json;
  ListingOptions listing;
  listing.hostFiles = &hostFiles;
  ordered_json document = ordered_json::parse(imageJson(image, listing));
  const auto& files = image.report->files;
  std::size_t entry = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (files[k].record.erased) continue;
    ordered_json& item = document[manifest::kFiles][entry++];
    item[manifest::kChain] = nullptr;
    item[manifest::kLastLink] = nullptr;
    item[manifest::kStoredFile] =
        written[k].storedFile ? ordered_json(*written[k].storedFile) : ordered_json(nullptr);
    if (!hostFiles[k]) continue;
    item[manifest::kChain] = ordered_json::array();
    for (layout::SectorAddress address : files[k].chain) {
      item[manifest::kChain].push_back(sectorPair(address));
    }
    if (image.disk && !files[k].chain.empty() && !layout::isMapOrdered(files[k].record.type)) {
      item[manifest::kLastLink] =
          sectorPair(layout::linkOf(image.disk->sector(files[k].chain.back()).bytes));
    }
  }
  if (wholeImage && image.disk) {
    document[manifest::kDirectoryHex] =
        hexOf(directoryBytes(*image.disk, image.report->directory.slots));
  }
  return document.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// A second host name for a file: its own with ".stored", made unique.
std::string storedName(const std::string& hostName, std::set<std::string>& taken) {
  std::string name = hostName + ".stored";
  for (int copy = 2; taken.contains(name); ++copy) {
    name = hostName + ".stored~" + std::to_string(copy);
  }
  taken.insert(name);
  return name;
}

// Writes the chosen files of the image and its manifest into `folderPath`;
// the status of what went wrong, 0 when nothing did. A whole image's
// manifest records its directory's bytes too.
int writeImageFiles(ImageResult& image, const std::vector<bool>& chosen,
                    const std::string& folderPath, const GetOptions& options, CommandIo& io,
                    bool wholeImage) {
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
  std::vector<WrittenFile> written(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!chosen[k]) continue;
    bool refused = false;
    const std::optional<std::string> salvaged = salvageText(image, files[k], refused);
    const std::string name = safeHostName(files[k].record.name, taken);
    // The manifest digests what was written, and only that.
    if (!refused && write(name, files[k].body())) {
      hostFiles[k] = name;
      image.sha256[k] = sha256Hex(files[k].body());
      if (files[k].compression() != disk::Compression::kNone) {
        const std::string stored = storedName(name, taken);
        if (write(stored, files[k].storedBody())) written[k].storedFile = stored;
      }
    }
    if (files[k].damaged()) {
      io.writeError(fileDamageText(image, files[k]) + salvaged.value_or(""));
      status = exit_status::kFailed;
    }
  }
  write(std::string(manifest::kFileName), manifestText(image, hostFiles, written, wholeImage));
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
      options.salvage, options.files.empty(), true);
  if (auto* failure = std::get_if<Error>(&opened)) return failed(*failure, io);
  ImageResult& image = std::get<ImageResult>(opened);
  int status = exit_status::kOk;
  const std::vector<bool> chosen = chosenFiles(options, image, io, status);
  // FILEs named and none found: nothing to write, not even a manifest.
  if (!options.files.empty() && std::find(chosen.begin(), chosen.end(), true) == chosen.end()) {
    return status;
  }
  return std::max(
      status, writeImageFiles(image, chosen, options.folder, options, io, options.files.empty()));
}

// The folder under DIR that an image's files go into: its path below the
// folder it was found in, or its own name, with the endings of formats and
// containers dropped and each member of a zip a folder of its own
// (games/x.mgt.gz into games/x, a.zip:m.dsk into a/m). Every part is made a
// safe host name, so that nothing leaves DIR.
std::string eachFolderName(std::string_view relative) {
  static const std::vector<std::string_view> kEndings = disk::imageFileEndings();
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
    sources.keepDisk = true;
    catalogueSources({argument}, sources, io, [&](const ImageResult& found) {
      if (found.error) {
        io.writeError(message(imageError(found)));
        status = exit_status::kFailed;
        return;
      }
      std::string_view relative = found.path;
      if (folder && relative.starts_with(argument)) relative.remove_prefix(argument.size());
      while (relative.starts_with("/")) relative.remove_prefix(1);
      if (!folder) {
        // The file's own name, then the members as they are: a member's
        // name may hold folders of its own (a.7z:games/x.dsk into a/games/x).
        std::size_t membersLength = 0;
        for (const std::string& member : found.members) membersLength += 1 + member.size();
        const std::size_t hostLength = relative.size() - std::min(relative.size(), membersLength);
        const std::size_t slash = relative.substr(0, hostLength).rfind('/');
        if (slash != std::string_view::npos) relative.remove_prefix(slash + 1);
      }
      std::string name = eachFolderName(relative);
      for (int copy = 2; !taken.insert(name).second; ++copy) {
        name = eachFolderName(relative) + "~" + std::to_string(copy);
      }
      ImageResult image = found;
      std::vector<bool> chosen;
      for (const disk::FileReport& file : image.report->files) chosen.push_back(hasBody(file));
      status = std::max(
          status, writeImageFiles(image, chosen, options.folder + "/" + name, options, io, true));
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
