// samdsk index [--db FILE] [-r] [-v] IMAGE|DIR...: the images found added to
// the index of the collection, each changed one read again, each gone one
// removed.

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"
#include "commands/command.hpp"
#include "commands/image_sources.hpp"
#include "commands/index_database.hpp"
#include "common/printable.hpp"
#include "disk/basic/basic_listing.hpp"
#include "disk/record/layout.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Adds the images found in each IMAGE and DIR (by their content, as 'samdsk ls\n"
    "-r' finds them) to the index, a SQLite database: every image's disk facts,\n"
    "every file's fields as 'ls --json' gives them, every problem, and the text of\n"
    "every BASIC listing and text file for 'samdsk find --text'. An image whose\n"
    "size, modification time and inode are unchanged is not read again; one gone\n"
    "from a folder indexed (or its subfolders, with -r) leaves the index.\n"
    "\n"
    "The index is ${XDG_CACHE_HOME:-~/.cache}/samdsk/index.sqlite unless --db\n"
    "names another; its tables are described in the manual page. Images are\n"
    "written in batches, one transaction each: an interrupted run leaves the\n"
    "batches before it whole. Two runs on one index at once are safe.\n"
    "\n"
    "Exit status: 0 when the index was written, 1 when it could not be or an\n"
    "IMAGE named could not be read.";

// Images written in one transaction.
constexpr std::size_t kBatchImages = 256;
// How often the progress line is redrawn.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

struct IndexOptions {
  std::optional<std::string> db;
  bool recursive = false;
  bool verbose = false;
  std::vector<std::string> images;
};

// Commas go in from the right, so the positions still to come on the left do not shift: 1234567
// becomes 1234,567 and then 1,234,567. The position is signed because a number of fewer than three
// digits starts below zero, which ends the loop at once.
std::string grouped(long number) {
  std::string digits = std::to_string(number);
  for (auto at = static_cast<long>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// All three must match. The inode tells apart a file swapped in by a rename even when its size and
// time were carried over.
bool sameStamp(const CommandIo::FileStamp& a, const CommandIo::FileStamp& b) {
  return a.size == b.size && a.modifiedNanoseconds == b.modifiedNanoseconds && a.inode == b.inode;
}

// The text of each file that is searched: a BASIC program's listing, a text
// file as it stands.
std::vector<std::optional<std::string>> searchedTexts(const disk::DiskReport& report) {
  // One slot for each file of the report, in the same order, empty for an erased file or one with
  // no text to search, so that texts and files can be matched by position.
  std::vector<std::optional<std::string>> texts;
  for (const disk::FileReport& file : report.files) {
    std::optional<std::string> text;
    const std::string_view body = file.body();
    if (!file.record.erased && file.record.type == layout::type::kBasic) {
      std::optional<std::size_t> programLength;
      if (file.record.programLength)
        programLength = static_cast<std::size_t>(*file.record.programLength);
      std::string listing;
      for (const std::string& line : listBasicProgram(body, programLength).lines)
        listing += line + "\n";
      text = std::move(listing);
    } else if (!file.record.erased && isTextFile(file.record.type, body)) {
      // Copied, not viewed: runIndex clears the files' data once the texts are taken.
      text = std::string(body);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// What a run covers: the files named, and the files in the folders named
// (in their subfolders too, with -r). An indexed file covered that the run
// did not meet is gone.
struct Covered {
  std::set<std::string> files;
  std::vector<std::string> folders;
  bool recursive = false;

  bool covers(const std::string& file) const {
    if (files.count(file) != 0) return true;
    for (const std::string& folder : folders) {
      // The closing slash keeps /disks from covering /disks2/a.mgt. The root already ends in one,
      // and a second would match nothing.
      const std::string prefix = folder == "/" ? "/" : folder + "/";
      if (file.compare(0, prefix.size(), prefix) != 0) continue;
      // Without -r a further slash after the prefix means a subfolder: /disks covers /disks/a.mgt
      // but not /disks/old/a.mgt.
      if (recursive || file.find('/', prefix.size()) == std::string::npos) return true;
    }
    return false;
  }
};

int runIndex(const IndexOptions& options, CommandIo& io) {
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::string> dbPath = options.db;
  if (!dbPath) {
    dbPath = defaultIndexPath(io);
    if (!dbPath) {
      return failed({"index", "no place for it: set XDG_CACHE_HOME or HOME, or give --db"}, io);
    }
    // Only the default path has its folder opened first; a path given with --db goes straight to
    // IndexDatabase::open.
    const std::string folder = dbPath->substr(0, dbPath->rfind('/'));
    CommandIo::OpenedFolder opened = io.openOutputFolder(folder);
    if (opened.failure) return failed({terminalPath(folder), *opened.failure}, io);
  }
  std::variant<IndexDatabase, Error> opened =
      IndexDatabase::open(*dbPath, IndexDatabase::Mode::kWrite);
  if (auto* refused = std::get_if<Error>(&opened)) return failed(*refused, io);
  IndexDatabase& db = std::get<IndexDatabase>(opened);

  Covered covered;
  covered.recursive = options.recursive;
  std::vector<std::string> targets;
  for (const std::string& image : options.images) {
    // Files are matched with the index by comparing path strings, so the arguments are made
    // absolute to give the same key from any working directory. One that cannot be resolved ends
    // the run before any image is read.
    const std::optional<std::string> absolute = io.absolutePath(image);
    if (!absolute) return failed({terminalPath(image), "cannot tell its absolute path"}, io);
    targets.push_back(*absolute);
    if (io.isFolder(*absolute)) {
      covered.folders.push_back(*absolute);
    } else {
      covered.files.insert(*absolute);
    }
  }

  int status = exit_status::kOk;
  try {
    // The index as it stood when the run began. New, changed and gone are all judged against this
    // copy, not against rows written meanwhile.
    const auto indexed = db.indexedFiles();
    // Files seen this run, whether read or passed over as unchanged. An indexed file missing from
    // here may be gone.
    std::set<std::string> met;
    std::vector<std::string> readAgain;  // indexed files read again this run
    // Stamps are taken before the file is read. If it changes during the reading, the older stamp
    // is stored, and the next run sees the difference and reads it again.
    std::map<std::string, std::optional<CommandIo::FileStamp>> stamps;
    // A file can hold several images and so give several results, perhaps spread over two batches.
    // Its removal is queued for the first one only; queued again, it would delete images an
    // earlier batch had just written.
    std::set<std::string> replaced;  // files whose old rows this run removes
    std::vector<std::string> toRemove;
    std::vector<IndexDatabase::Entry> batch;
    long images = 0;
    long added = 0;
    long changed = 0;
    long gone = 0;
    long read = 0;
    auto lastProgress = started;
    const bool progress = io.errorIsTerminal();
    const auto showProgress = [&](bool last) {
      if (!progress) return;
      const auto now = std::chrono::steady_clock::now();
      // The last call skips the time check, so the progress line is cleared however recently it
      // was drawn.
      if (!last && now - lastProgress < kProgressEvery) return;
      lastProgress = now;
      io.writeError(last ? "\r\x1b[K"
                         : "\rindexing: " + grouped(images) + " images, " + grouped(read) +
                               " read\x1b[K");
    };
    // Old rows and their replacements are handed over in one writeBatch call. A batch with
    // removals alone is still written, which files that are gone depend on.
    const auto flush = [&] {
      if (batch.empty() && toRemove.empty()) return;
      db.writeBatch(toRemove, batch);
      batch.clear();
      toRemove.clear();
    };

    SourceOptions sources;
    sources.recursive = options.recursive;
    sources.keepData = true;
    sources.fileDigest = true;
    // Called for each file before it is queued for reading, on the same thread that receives the
    // results, so the sets and maps shared by the two callbacks need no lock.
    sources.passOver = [&](const std::string& path) {
      met.insert(path);
      const std::optional<CommandIo::FileStamp> stamp = io.fileStamp(path);
      stamps[path] = stamp;
      const auto known = indexed.find(path);
      // Passed over only when the index holds a stamp, one could be taken now and the two agree;
      // in any other case the file is read.
      if (known == indexed.end() || !known->second.stamped || !stamp ||
          !sameStamp(*stamp, known->second.stamp)) {
        if (known != indexed.end()) readAgain.push_back(path);
        return false;
      }
      // An unchanged file adds its stored image count to the total but not to read, new or
      // changed.
      images += known->second.images;
      return true;
    };
    catalogueSources(targets, sources, io, [&](const ImageResult& result) {
      // Rows belong to the host file, while path can name an image inside it. Some results, such
      // as a folder that could not be walked, carry only a path.
      const std::string file = result.file.empty() ? result.path : result.file;
      met.insert(file);
      const auto stamp = stamps.find(file);
      const bool known = indexed.count(file) != 0;
      // Its rows are replaced even when it was not indexed as the run began:
      // another run may have added it since.
      if (replaced.insert(file).second) toRemove.push_back(file);
      // What cannot be found now (a dangling link, a file removed) is not
      // kept: it is gone.
      // An image named that cannot be read is said, as ls says it.
      if (result.error && covered.files.count(file) != 0) {
        // The run goes on after a named file fails; only the exit status remembers it.
        io.writeError(message(imageError(result)));
        status = exit_status::kFailed;
      }
      // An error without a stamp adds no entry, and any old rows are already queued for removal.
      // Folder errors and the hint about subfolders end here too, as they never went through
      // passOver. An unreadable file that has a stamp goes on to be stored with its error, and is
      // not read again until it changes.
      if (result.error && (stamp == stamps.end() || !stamp->second)) {
        if (known) gone += indexed.at(file).images;
        if (known && options.verbose) io.writeError(message(terminalPath(result.path), "gone"));
        return;
      }
      ++images;
      ++read;
      // Counts images, not files: a new archive of three images adds three to added.
      ++(known ? changed : added);
      if (options.verbose) {
        const std::string state = known ? "changed" : "new";
        io.writeError(message(terminalPath(result.path),
                              result.error ? state + ", not read: " + *result.error : state));
      }
      // The result is copied into the entry because the callback gets it as const, and the file
      // data is dropped from the copy below.
      IndexDatabase::Entry entry{result, stamp == stamps.end() ? std::nullopt : stamp->second, {}};
      if (entry.result.report) {
        // Must come before the data is cleared, since the texts are made from it.
        entry.texts = searchedTexts(*entry.result.report);
        for (disk::FileReport& each : entry.result.report->files) {
          each.data.clear();
          // clear alone would keep the memory allocated, and a batch can hold up to 256 images
          // until it is written.
          each.data.shrink_to_fit();
        }
      }
      batch.push_back(std::move(entry));
      if (batch.size() >= kBatchImages) flush();
      showProgress(false);
    });
    // A file read again that gave no result (it holds no image now) is gone.
    for (const std::string& file : readAgain) {
      // A file in replaced gave at least one result, so its removal is queued and counted already.
      if (replaced.count(file) != 0) continue;
      toRemove.push_back(file);
      gone += indexed.at(file).images;
      if (options.verbose) io.writeError(message(terminalPath(file), "gone"));
    }
    for (const auto& [file, known] : indexed) {
      // Files outside the folders and names given keep their rows, so indexing one folder does not
      // drop another's images.
      if (met.count(file) != 0 || !covered.covers(file)) continue;
      toRemove.push_back(file);
      gone += known.images;
      if (options.verbose) io.writeError(message(terminalPath(file), "gone"));
    }
    // Writes the last batch, usually short of 256, along with the removals queued by the two loops
    // above.
    flush();
    showProgress(true);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", seconds);
    io.writeError(grouped(images) + " images: " + grouped(added) + " new, " + grouped(changed) +
                  " changed, " + grouped(gone) + " gone, " + elapsed + "\n");
  } catch (const IndexError& failure) {
    // Batches written before the failure stay in the index.
    return failed(failure.error, io);
  }
  return status;
}

}  // namespace

Command indexCommand() {
  return {"index", "add the images found to the index of a collection", Traits(),
          [](CLI::App& app) {
            // Shared, because CLI11 fills the options after this function has returned and the
            // runner reads them later still; the runner's copy of the pointer keeps them alive.
            auto options = std::make_shared<IndexOptions>();
            app.add_option("--db", options->db, "the index file")->type_name("FILE");
            app.add_flag("-r,--recursive", options->recursive,
                         "also the images in the subfolders of each folder");
            app.add_flag("-v,--verbose", options->verbose,
                         "name each image read, passed over or gone on standard error");
            app.add_option("IMAGE|DIR", options->images,
                           "disk image files, in any format, or folders of them")
                ->required();
            app.footer(std::string(kHelpFooter));
            return Runner{[] { return Frame(); },
                          [options](CommandIo& io) { return runIndex(*options, io); }};
          }};
}

}  // namespace samdsk::commands
