// samdsk html [--db FILE] [--force] [-r] -o SITE [IMAGE|DIR...]: a static web
// site of the whole index, written once and kept in step: each image's pages
// made again only when the index says the image changed, each file written
// only when its bytes differ, the pages of images gone removed.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "commands/digest.hpp"
#include "commands/index_database.hpp"
#include "commands/png_encoder.hpp"
#include "commands/site_pages.hpp"
#include "common/ordered_pool.hpp"
#include "common/printable.hpp"
#include "disk/basic/basic_listing.hpp"
#include "disk/record/layout.hpp"
#include "disk/screen/screen_decoder.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Writes SITE as a web site of the whole index (the IMAGEs and DIRs named are\n"
    "indexed first, as 'samdsk index' does, -r included): pages of every image,\n"
    "500 a page, sortable and searched over names and text by a script; a page for\n"
    "each image with its catalogue and problems; each BASIC program listed, each\n"
    "text file as text, each SCREEN$ as a PNG, other files as a hex view of their\n"
    "first 4 KiB, every body to download, stored once by its SHA-256; a gallery of\n"
    "every SCREEN$ and a page of duplicates. It opens from file:// and loads\n"
    "nothing from outside SITE.\n"
    "\n"
    "A second run reads only the images the index says changed and writes only the\n"
    "files whose bytes differ; the pages of images gone are removed. SITE holds a\n"
    "manifest of the files written there: a SITE holding any other file is refused\n"
    "unless --force, which still touches only the site's own files.\n"
    "\n"
    "Exit status: 0 when the site was written; 1 when it could not be, or an\n"
    "IMAGE named could not be read (the site is made of what the index holds).";

constexpr std::string_view kManifest = "samdsk-site.manifest";
constexpr std::string_view kManifestFirstLine = "samdsk site 1";
// Bumped when the pages' form changes, so that every image is made again.
constexpr std::string_view kPagesVersion = "1";
// Shared by the index pages and the gallery pages.
constexpr std::size_t kPerPage = 500;
constexpr std::size_t kHexBytes = 4096;
constexpr std::size_t kManifestLimit = std::size_t{1} << 30;
// Takes the place of a hash in the manifest for a file that a run was about to write. It can never
// equal a SHA-256 in hex, so such a file is written again when its bytes are next made.
constexpr std::string_view kUnknown = "-";
// Files handed to the writing threads at once.
constexpr std::size_t kWritesInFlight = 64;

struct HtmlOptions {
  // When unset, run() falls back to the default index path.
  std::optional<std::string> db;
  bool force = false;
  bool recursive = false;
  std::string site;
  std::vector<std::string> images;
};

// What the site holds, kept in SITE between runs. On disk it is a first line that marks the
// format, then one record a line: a letter, a value and a path, or for D the index stamp alone.
struct Manifest {
  std::map<std::string, std::string> files;   // path in SITE: SHA-256 of its bytes, or "-"
  std::map<std::string, std::string> images;  // image key: the state its pages were made from
  std::string index;                          // the stamp of the index the site was made from
  bool found = false;

  // The maps are sorted, so equal manifests give equal text; write() relies on this to leave an
  // unchanged manifest alone. The value stands before the path because a value holds no space
  // while a path may.
  std::string text() const {
    std::string out = std::string(kManifestFirstLine) + "\n";
    if (!index.empty()) out.append("D ").append(index).append("\n");
    for (const auto& [path, state] : images)
      out.append("I ").append(state).append(" ").append(path).append("\n");
    for (const auto& [path, hash] : files)
      out.append("F ").append(hash).append(" ").append(path).append("\n");
    return out;
  }
};

// Gives nothing for empty text, a wrong first line or any record it cannot split, so a manifest is
// taken whole or not at all.
std::optional<Manifest> parseManifest(const std::string& text) {
  Manifest manifest;
  manifest.found = true;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    // A last line without a newline is still read: the search result is clamped to the text's
    // size, and the step past it ends the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kManifestFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    // Handled before the general split, since the stamp itself contains spaces and must be taken
    // whole.
    if (line.compare(0, 2, "D ") == 0) {
      manifest.index = line.substr(2);
      continue;
    }
    // In "F - style.css" the search from position 2 finds the space at 3, so the value is "-" and
    // the path starts at 4. Later spaces stay in the path.
    const std::size_t space = line.find(' ', 2);
    if (line.size() < 4 || line[1] != ' ' || space == std::string::npos) return std::nullopt;
    const std::string value = line.substr(2, space - 2);
    const std::string path = line.substr(space + 1);
    if (line[0] == 'I') {
      manifest.images[path] = value;
    } else if (line[0] == 'F') {
      manifest.files[path] = value;
    } else {
      return std::nullopt;
    }
  }
  // Still waiting for the first line means the text was empty.
  return first ? std::nullopt : std::optional(manifest);
}

// An image as the index knows it. Several images may share one host file, so `file` says what to
// read and page.path says which image in it is meant.
struct IndexedImage {
  site::Image page;
  std::int64_t id = 0;
  std::string file;
  std::string state;  // what the index records of the image's host file
};

// A NULL column reads as an empty string; where NULL has to stay distinct, callers use text()
// directly.
std::string column(const Statement& statement, int at) {
  return statement.text(at).value_or("");
}

// Every image of the index, its files and problems, in path order.
std::vector<IndexedImage> loadImages(const IndexDatabase& db) {
  std::vector<IndexedImage> images;
  std::map<std::int64_t, std::size_t> byId;
  // The order fixes which index page an image lands on, and a position in this list is how
  // loadTexts() refers to an image.
  Statement rows(db,
                 "SELECT id, path, file, size, mtime_ns, inode, file_sha256, format, containers, "
                 "dos, label, disk_sha256, error, heading FROM images ORDER BY path");
  while (rows.step()) {
    IndexedImage image;
    image.id = rows.number(0);
    image.page.path = column(rows, 1);
    image.file = column(rows, 2);
    // Digests the pages' version, path, host file, size, modification time, inode, file hash and
    // error. A change in any of them makes mustRead() read the image again; the newlines keep
    // neighbouring fields from running together.
    image.state = sha256Hex(std::string(kPagesVersion) + "\n" + image.page.path + "\n" +
                            image.file + "\n" + column(rows, 3) + "\n" + column(rows, 4) + "\n" +
                            column(rows, 5) + "\n" + column(rows, 6) + "\n" + column(rows, 12));
    // Depends on the path alone, so an image whose contents change keeps the names of its pages.
    // 20 hex digits are 80 bits of the hash.
    image.page.key = sha256Hex(image.page.path).substr(0, 20);
    image.page.format = column(rows, 7);
    image.page.containers = column(rows, 8);
    image.page.dos = column(rows, 9);
    image.page.label = column(rows, 10);
    image.page.diskSha256 = column(rows, 11);
    image.page.error = rows.text(12);
    image.page.heading = column(rows, 13);
    byId[image.id] = images.size();
    images.push_back(std::move(image));
  }
  Statement files(db,
                  "SELECT image, slot, name, type, type_name, erased, damaged, sha256, "
                  "screen_mode, length, line FROM files ORDER BY image, slot");
  while (files.step()) {
    const auto owner = byId.find(files.number(0));
    if (owner == byId.end()) continue;
    IndexedImage& image = images[owner->second];
    site::File file;
    file.slot = static_cast<int>(files.number(1));
    file.name = column(files, 2);
    file.type = static_cast<int>(files.number(3));
    file.typeName = column(files, 4);
    file.erased = files.number(5) != 0;
    file.damaged = files.number(6) != 0;
    file.sha256 = files.text(7);
    // Asking for the text first tells a NULL from a stored 0, so an unknown mode or length stays
    // unset.
    if (files.text(8)) file.screenMode = static_cast<int>(files.number(8));
    if (files.text(9)) file.length = files.number(9);
    file.line = column(files, 10);
    // The image's path is cut off the listing line: "a.mgt: X" becomes "X". A line without that
    // prefix is left as it is.
    const std::string prefix = image.page.path + ": ";
    if (file.line.compare(0, prefix.size(), prefix) == 0) file.line.erase(0, prefix.size());
    // Bodies and pictures are named by content, so equal files on different images share one copy;
    // a page is named by image and slot, as it belongs to one place. Files that are erased or have
    // no hash get no names, and the empty page name is what plan(), mustRead() and makeFiles()
    // test to skip them.
    if (!file.erased && file.sha256) {
      file.body = "b/" + *file.sha256 + ".bin";
      file.page = "i/" + image.page.key + "-" + std::to_string(file.slot) + ".html";
      if (file.type == layout::type::kScreen) file.picture = "s/" + *file.sha256 + ".png";
    }
    image.page.files.push_back(std::move(file));
  }
  // "slot IS NOT NULL" is 0 for problems of the image as a whole, which puts them ahead of those
  // tied to a slot.
  Statement problems(db,
                     "SELECT image, slot, code, severity, message FROM problems "
                     "ORDER BY image, slot IS NOT NULL, slot, rowid");
  while (problems.step()) {
    const auto owner = byId.find(problems.number(0));
    if (owner == byId.end()) continue;
    site::Problem problem;
    if (problems.text(1)) problem.slot = static_cast<int>(problems.number(1));
    problem.code = column(problems, 2);
    problem.severity = column(problems, 3);
    problem.message = column(problems, 4);
    images[owner->second].page.problems.push_back(std::move(problem));
  }
  return images;
}

// Every live file for the search, with its listing or text where it has one.
std::vector<site::Searched> loadTexts(const IndexDatabase& db,
                                      const std::vector<IndexedImage>& images) {
  // Keyed by database id and slot, the pair both queries can supply. The pointers lead into
  // `images`, which must not be changed or destroyed while the result is in use.
  std::map<std::pair<std::int64_t, int>, std::pair<std::size_t, const site::File*>> files;
  for (std::size_t k = 0; k < images.size(); ++k) {
    for (const site::File& file : images[k].page.files) {
      files[{images[k].id, file.slot}] = {k, &file};
    }
  }
  std::map<std::pair<std::int64_t, int>, std::string> text;
  Statement rows(db,
                 "SELECT files.image, files.slot, texts.text FROM texts JOIN files ON "
                 "files.id = texts.rowid");
  while (rows.step()) {
    text[{rows.number(0), static_cast<int>(rows.number(1))}] = column(rows, 2);
  }
  std::vector<site::Searched> searched;
  for (auto& [at, file] : files) {
    if (file.second->erased) continue;
    const auto found = text.find(at);
    searched.push_back(
        {file.first, file.second, found == text.end() ? std::string() : std::move(found->second)});
  }
  // The map runs in order of database id, while the images are in path order, so the result is
  // sorted again by position and then slot.
  std::sort(searched.begin(), searched.end(), [](const site::Searched& a, const site::Searched& b) {
    return a.image != b.image ? a.image < b.image : a.file->slot < b.file->slot;
  });
  return searched;
}

// One file of the site to be, its bytes made when it must be written.
struct Planned {
  std::string bytes;
  // True while the bytes wait to be written. writeMade() clears it but leaves the entry, as the
  // name must still count as part of the site.
  bool made = false;
};

// One run of the command. old_ is the site as the last manifest described it, planned_ the site to
// be; write() compares the two to decide what to write, keep and remove. Methods that return a
// status have already reported their error.
class SiteRun {
 public:
  SiteRun(const HtmlOptions& options, CommandIo& io) : options_(options), io_(io) {}

  int run() {
    const std::optional<std::string> absolute = io_.absolutePath(options_.site);
    if (!absolute) return fail(options_.site, "cannot tell its absolute path");
    // Files are reached through this absolute path, while messages show the site as the user typed
    // it.
    site_ = *absolute;
    if (io_.exists(site_) && !io_.isFolder(site_)) {
      return fail(options_.site, "is not a folder; SITE must be a folder, new or written by html");
    }
    // An image named that cannot be read is said by the index and fails the
    // run, but the site is still made of what the index holds.
    const int indexed = options_.images.empty() ? exit_status::kOk : indexFirst();
    std::optional<std::string> dbPath = options_.db;
    if (!dbPath) dbPath = defaultIndexPath(io_);
    if (!dbPath) return fail("html", "no index: set XDG_CACHE_HOME or HOME, or give --db");
    // Opened only after indexFirst() has run, so that the site is made from what that run
    // recorded.
    std::variant<IndexDatabase, Error> opened =
        IndexDatabase::open(*dbPath, IndexDatabase::Mode::kRead);
    if (auto* refused = std::get_if<Error>(&opened)) return failed(*refused, io_);
    // Must come before refuseForeign(), which judges files by the manifest loaded here.
    if (const int status = openSite(); status != exit_status::kOk) return status;
    if (const int status = refuseForeign(); status != exit_status::kOk) return status;
    // An index not written since the site was made from it, with every file
    // of the site standing, leaves nothing to do.
    if (const std::optional<CommandIo::FileStamp> stamp = io_.fileStamp(*dbPath)) {
      // Identifies the index by size, modification time, inode and a digest of its path, so a site
      // made from another index does not match. If the index cannot be stamped, this stays empty
      // and the shortcut below is not taken.
      indexStamp_ = std::string(kPagesVersion) + " " + std::to_string(stamp->size) + " " +
                    std::to_string(stamp->modifiedNanoseconds) + " " +
                    std::to_string(stamp->inode) + " " + sha256Hex(*dbPath).substr(0, 16);
    }
    // Whether files stand is read from the manifest's hashes, without opening the files. The
    // indexing status is still returned, so an unreadable IMAGE fails the run even when the site
    // is up to date.
    if (!indexStamp_.empty() && old_.index == indexStamp_ &&
        std::none_of(old_.files.begin(), old_.files.end(),
                     [](const auto& file) { return file.second == kUnknown; })) {
      return indexed;
    }
    std::vector<IndexedImage> images;
    std::vector<site::Searched> texts;
    // Both loads finish before any site file is written, so an index that fails to read leaves the
    // site's files as they were.
    try {
      const IndexDatabase& db = std::get<IndexDatabase>(opened);
      images = loadImages(db);
      texts = loadTexts(db, images);
    } catch (const IndexError& failure) {
      return failed(failure.error, io_);
    }

    plan(images, texts);
    const int written = write(images);
    // A failure to write outranks one from indexing.
    return written != exit_status::kOk ? written : indexed;
  }

 private:
  int fail(const std::string& where, const std::string& reason) {
    io_.writeError(message(terminalPath(where), reason));
    return exit_status::kFailed;
  }

  // The images named indexed first, as index would.
  int indexFirst() {
    // Runs the index command in this process: it is attached to a parser of its own, given
    // arguments built here and then run with the same io.
    CLI::App app;
    const Command index = indexCommand();
    const Runner runner = index.attach(app);
    std::vector<std::string> arguments;
    if (options_.db) arguments.insert(arguments.end(), {"--db", *options_.db});
    if (options_.recursive) arguments.emplace_back("-r");
    // Ends the options, so an image whose name starts with "-" is taken as a name.
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), options_.images.begin(), options_.images.end());
    // CLI11 takes a vector of arguments from the back, so --db X -- A has to be handed over as A
    // -- X --db.
    std::reverse(arguments.begin(), arguments.end());
    app.parse(arguments);
    return runner.run(io_);
  }

  // SITE made or opened, and its manifest read.
  int openSite() {
    CommandIo::OpenedFolder root = io_.openOutputFolder(site_);
    if (root.failure) return fail(options_.site, *root.failure);
    const CommandIo::FileContents contents =
        io_.readFileInFolder(site_, std::string(kManifest), kManifestLimit);
    // With no readable manifest old_ stays empty, and refuseForeign() then counts any file other
    // than the manifest as foreign.
    if (!contents.failure) {
      std::optional<Manifest> parsed = parseManifest(contents.bytes);
      if (!parsed && !options_.force) {
        return fail(
            options_.site + "/" + std::string(kManifest),
            "not a manifest samdsk wrote; the site is left as it is (--force writes it anyway)");
      }
      // Under --force a manifest that does not parse also leaves old_ empty, so no earlier file is
      // known and none is removed.
      if (parsed) old_ = std::move(*parsed);
    }
    return exit_status::kOk;
  }

  // Any file in SITE that the manifest does not name refused, unless --force.
  int refuseForeign() {
    std::vector<std::string> foreign;
    io_.walkFolder(site_, true, [&](CommandIo::FoundEntry&& entry) {
      // Cuts the site's path and the slash after it: with the site at /w/site, /w/site/i/x.html
      // becomes i/x.html, the form the manifest uses.
      const std::string name = entry.path.substr(site_.size() + 1);
      if (name != kManifest && old_.files.count(name) == 0) foreign.push_back(name);
    });
    if (!foreign.empty() && !options_.force) {
      return fail(options_.site + "/" + foreign.front(),
                  "not a file of this site; SITE is left as it is (--force writes the site "
                  "anyway, touching only its own files)");
    }
    return exit_status::kOk;
  }

  void put(const std::string& name, std::string bytes) {
    // Replaces an entry that is already there, including the empty one expect() left; expect() in
    // turn never disturbs bytes already put.
    planned_[name] = {std::move(bytes), true};
  }
  // A file whose bytes come from its image, made only when that is read.
  void expect(const std::string& name) { planned_.try_emplace(name); }

  // Whether the file stands in SITE as the manifest says: an unknown hash
  // is a write that may not have finished.
  bool standing(const std::string& name) const {
    const auto found = old_.files.find(name);
    return found != old_.files.end() && found->second != kUnknown;
  }

  // Makes the pages that need only the index and names the files that need an image read. Every
  // name must be in planned_ before write() starts, because write() lists them in the manifest
  // first and removes old files that are not among them.
  void plan(const std::vector<IndexedImage>& images, const std::vector<site::Searched>& texts) {
    put("style.css", site::styleSheet());
    put("site.js", site::siteScript());
    std::vector<site::Image> all;
    all.reserve(images.size());
    for (const IndexedImage& image : images) all.push_back(image.page);
    put("data.js", site::searchData(all, texts));
    // Rounds up, with at least one page so that an empty index still has one: 0 and 500 images
    // give 1 page, 501 give 2, the second holding only image 500 counted from 0.
    const std::size_t pages = std::max<std::size_t>(1, (images.size() + kPerPage - 1) / kPerPage);
    for (std::size_t page = 0; page < pages; ++page) {
      std::vector<const site::Image*> slice;
      for (std::size_t k = page * kPerPage; k < std::min(images.size(), (page + 1) * kPerPage); ++k)
        slice.push_back(&images[k].page);
      put(site::indexPageName(static_cast<int>(page + 1)),
          site::indexPage(slice, static_cast<int>(page + 1), static_cast<int>(pages)));
    }
    std::vector<site::GalleryEntry> screens;
    std::map<std::string, std::vector<site::GalleryEntry>> bodies;
    std::map<std::string, std::vector<const site::Image*>> disks;
    for (const IndexedImage& image : images) {
      put(image.page.page(), site::imagePage(image.page));
      // An image without a disk digest is left out, or all such images would be grouped as the
      // same disk.
      if (!image.page.diskSha256.empty()) disks[image.page.diskSha256].push_back(&image.page);
      for (const site::File& file : image.page.files) {
        if (file.page.empty()) continue;
        expect(file.page);
        expect(file.body);
        if (!file.picture.empty()) {
          expect(file.picture);
          screens.push_back({&image.page, &file});
        }
        // Empty files are left out, since they share one hash and would form a group that says
        // nothing.
        if (file.length.value_or(0) > 0) bodies[*file.sha256].push_back({&image.page, &file});
      }
    }
    // Rounded up like the index pages; with no screens the one gallery page gets an empty range.
    const std::size_t galleries =
        std::max<std::size_t>(1, (screens.size() + kPerPage - 1) / kPerPage);
    for (std::size_t page = 0; page < galleries; ++page) {
      const auto first = screens.begin() + static_cast<std::ptrdiff_t>(page * kPerPage);
      const auto last = screens.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(screens.size(), (page + 1) * kPerPage));
      put(site::galleryPageName(static_cast<int>(page + 1)),
          site::galleryPage({first, last}, static_cast<int>(page + 1),
                            static_cast<int>(galleries)));
    }
    std::vector<site::DuplicateGroup> duplicates;
    for (auto& [sha, files] : bodies) {
      // Collects distinct image paths, so two copies on the same image make no group by
      // themselves. Once two images hold the body, the group lists each copy, repeats within an
      // image included.
      std::set<std::string> holders;
      for (const site::GalleryEntry& entry : files) holders.insert(entry.image->path);
      if (holders.size() > 1) duplicates.push_back({sha, files});
    }
    std::vector<site::SameDisk> same;
    for (auto& [sha, held] : disks) {
      if (held.size() > 1) same.push_back({sha, held});
    }
    put("duplicates.html", site::duplicatesPage(duplicates, same));
  }

  // Whether an image's own files must be made: it changed, or one of them
  // is not yet standing.
  bool mustRead(const IndexedImage& image) const {
    // The state is looked up by a key made from the path, so an image that is new or was renamed
    // is not found and has to be read.
    const auto known = old_.images.find(image.page.key);
    if (known == old_.images.end() || known->second != image.state) return true;
    // An unchanged image is read too if a file of its own is missing from the manifest or marked
    // unknown, as after an interrupted run.
    return std::any_of(
        image.page.files.begin(), image.page.files.end(), [&](const site::File& file) {
          return !file.page.empty() && (!standing(file.page) || !standing(file.body) ||
                                        (!file.picture.empty() && !standing(file.picture)));
        });
  }

  void makeFiles(const IndexedImage& image) {
    // Images of the same host file that follow one another share a single read. Only the last file
    // read is kept, which limits how much image data is in memory.
    if (image.file != readFile_) {
      readFile_ = image.file;
      CatalogueNeeds needs;
      // The disk digest already came from the index, so it is not worked out again; the files'
      // data is kept because their bodies are needed here.
      needs.diskDigest = false;
      needs.keepsData = everyFile;
      read_ = catalogueFile(image.file, io_, needs);
    }
    const ImageResult* result = nullptr;
    // One host file can yield several images, so the right one is picked by its full path.
    for (const ImageResult& each : read_) {
      if (each.path == image.page.path) result = &each;
    }
    for (const site::File& file : image.page.files) {
      if (file.page.empty()) continue;
      const disk::FileReport* report = nullptr;
      if (result != nullptr && result->report) {
        for (const disk::FileReport& each : result->report->files) {
          if (each.record.slot == file.slot && !each.record.erased) report = &each;
        }
      }
      // The index may name a file that the read no longer finds. Its page is made all the same and
      // gives the image's error if there is one.
      if (report == nullptr) {
        const std::string reason =
            result != nullptr && result->error ? *result->error : "no longer on the image";
        put(file.page, site::textPage(image.page, file, "This file could not be read: " + reason));
        continue;
      }
      makeFile(image.page, file, *report);
    }
  }

  void makeFile(const site::Image& image, const site::File& file, const disk::FileReport& report) {
    const std::string_view body = report.body();
    // The name is a hash of the contents, so a copy that stands already serves this file too.
    if (!standing(file.body)) put(file.body, std::string(body));
    // The recorded type decides first, then the contents: whatever is neither screen, BASIC nor
    // text falls through to the hex view.
    if (file.type == layout::type::kScreen) {
      makeScreen(image, file, report);
    } else if (file.type == layout::type::kBasic) {
      std::optional<std::size_t> length;
      if (report.record.programLength)
        length = static_cast<std::size_t>(*report.record.programLength);
      // Lines read before a break in the structure are still shown, with the note beside them.
      const BasicListing listing = listBasicProgram(body, length);
      std::optional<std::string> broken;
      if (listing.structureBreak)
        broken = "the program's structure breaks: the listing stops there";
      put(file.page, site::listingPage(image, file, listing.lines, broken));
    } else if (isTextFile(file.type, body)) {
      put(file.page, site::textPage(image, file, body));
    } else {
      put(file.page, site::hexPage(image, file, body.substr(0, std::min(body.size(), kHexBytes))));
    }
  }

  // A SCREEN$ drawn as far as it reads: a short one filled out with zeros,
  // one of no known mode drawn as mode 4; the page says so.
  void makeScreen(const site::Image& image, const site::File& file,
                  const disk::FileReport& report) {
    // A copy, since the repairs below may lengthen it; the body offered for download is the
    // original.
    std::string body(report.body());
    std::optional<std::string> problem;
    if (file.damaged) problem = "damaged: drawn as far as it reads";
    int mode = report.record.screenMode.value_or(0);
    // Captures by reference and fetches the data pointer on each call, so the later tries see the
    // corrected mode and a body that may have moved when it grew.
    const auto decode = [&] {
      return disk::decodeScreen(
          std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), mode,
          disk::FlashFrame::kNormal);
    };
    disk::ScreenResult decoded = decode();
    if (const auto* error = std::get_if<disk::ScreenError>(&decoded)) {
      problem = error->message + ": drawn as far as it reads";
      // Corrected before the sizes below are worked out, because they depend on the mode.
      if (error->kind == disk::ScreenErrorKind::kModeOutOfRange) mode = 4;
      // What is missing reads as zeros, the line interrupts' list ended.
      const std::size_t listAt =
          disk::screen_format::pixelBytes(mode) + disk::screen_format::kLineInterruptsOffset;
      // If the body stops before the list of line interrupts, zeros fill it up to that point and
      // the end marker lands exactly at listAt, making the size listAt + 1. A body that reaches
      // into the list keeps its own entries.
      if (body.size() <= listAt) {
        body.resize(listAt, '\0');
        body.push_back(static_cast<char>(disk::screen_format::kEndOfLineInterrupts));
      }
      // The larger of the two sizes is used, so a body is padded but never cut.
      body.resize(std::max(body.size(), disk::screen_format::minimumBodySize(mode)), '\0');
      decoded = decode();
      // A list that is present but has no end can still fail, so a marker is added at the very end
      // for one last try. If that fails too, the page is made without a new picture.
      if (std::holds_alternative<disk::ScreenError>(decoded)) {
        body.push_back(static_cast<char>(disk::screen_format::kEndOfLineInterrupts));
        decoded = decode();
      }
    }
    int width = 512;
    if (const auto* picture = std::get_if<disk::Picture>(&decoded)) {
      if (!standing(file.picture)) {
        const std::vector<std::uint8_t> png = encodePng(*picture);
        put(file.picture, std::string(png.begin(), png.end()));
      }
    }
    put(file.page, site::screenPage(image, file, width, 384, problem));
  }

  // The order lets a run stop at any point: a provisional manifest first, then the files, then
  // removals, and the final manifest last. An early return leaves the provisional one in SITE.
  int write(const std::vector<IndexedImage>& images) {
    Manifest next;
    next.found = true;
    next.index = indexStamp_;
    std::vector<const IndexedImage*> changed;
    for (const IndexedImage& image : images) {
      if (mustRead(image)) {
        changed.push_back(&image);
      } else {
        // An unchanged image carries its state over at once; a changed one gets its state only
        // after its files are made.
        next.images[image.page.key] = image.state;
      }
    }
    // Before any write, the manifest names every file this run may write, so
    // that an interrupted run leaves no file the next would take for another's.
    Manifest pending = old_;
    // Without the changed images' states and the index stamp, a run after an interruption cannot
    // take the shortcut and reads those images again.
    pending.images = next.images;
    pending.index.clear();
    bool grows = false;
    for (const auto& [name, file] : planned_) {
      // emplace() adds only names that are new, marked unknown; a name already listed keeps its
      // hash.
      if (pending.files.emplace(name, kUnknown).second) grows = true;
    }
    // Skipped when SITE already has a manifest that names the same files and images.
    if (grows || pending.images != old_.images || !old_.found) {
      if (auto failure = writeSiteFile(std::string(kManifest), pending.text())) return *failure;
    }
    for (const IndexedImage* image : changed) {
      makeFiles(*image);
      next.images[image->page.key] = image->state;
      // Writing after each image means that only one image's files wait in memory; the first call
      // also writes the pages plan() made.
      if (const int status = writeMade(next); status != exit_status::kOk) return status;
    }
    // Needed when no image changed, as the pages from plan() are then still waiting.
    if (const int status = writeMade(next); status != exit_status::kOk) return status;
    // Only names from the old manifest are considered, so files that are not the site's own stay,
    // even under --force.
    for (const auto& [name, hash] : old_.files) {
      if (planned_.count(name) != 0) continue;
      if (auto failure = io_.removeFile(site_ + "/" + name))
        return fail(options_.site + "/" + name, *failure);
    }
    // Files that were expected but not made this time, such as those of unchanged images, keep the
    // hash they had. Without this they would drop out of the manifest and count as foreign in the
    // next run.
    for (const auto& [name, file] : planned_) {
      const auto known = old_.files.find(name);
      if (next.files.count(name) == 0 && known != old_.files.end())
        next.files[name] = known->second;
    }
    if (next.text() != old_.text()) {
      if (auto failure = writeSiteFile(std::string(kManifest), next.text())) return *failure;
    }
    return exit_status::kOk;
  }

  // The files made so far written where their bytes differ from what stands,
  // on several threads: each write waits for the disk.
  int writeMade(Manifest& next) {
    struct Write {
      std::string name;
      std::optional<std::string> failure;
    };
    // Only the first failure is kept and reported; writes already handed over still go on.
    std::optional<Write> failedWrite;
    {
      OrderedPool<Write> pool(std::thread::hardware_concurrency(), kWritesInFlight,
                              [&](Write&& done) {
                                if (done.failure && !failedWrite) failedWrite = std::move(done);
                              });
      for (auto& [name, file] : planned_) {
        if (!file.made) continue;
        const std::string hash = sha256Hex(file.bytes);
        const auto known = old_.files.find(name);
        // Bytes with the hash the old manifest records are not written, but the file is still
        // entered in the new manifest below.
        if (known == old_.files.end() || known->second != hash) {
          const std::size_t slash = name.rfind('/');
          OutputFolder* folder = nullptr;
          // Called here and not inside the task, because it may add to folders_, which has no
          // lock.
          if (auto failure =
                  folderOf(slash == std::string::npos ? "" : name.substr(0, slash), folder)) {
            pool.finish();
            return *failure;
          }
          // The task shares ownership of the bytes, so they last until its write is done although
          // the planned entry is emptied below.
          auto bytes = std::make_shared<std::string>(std::move(file.bytes));
          pool.submit([folder, name = name, slash, bytes] {
            const OutputFolder::Written written = folder->writeFile(
                slash == std::string::npos ? name : name.substr(slash + 1), *bytes, true);
            return Write{name, written.failure};
          });
        }
        // Entered before the outcome of the write is known; a reported failure takes the name out
        // again after the pool has finished.
        next.files[name] = hash;
        // Makes the next call pass over this file, and the lines after it give its memory back.
        file.made = false;
        file.bytes.clear();
        file.bytes.shrink_to_fit();
      }
      pool.finish();
    }
    if (failedWrite) {
      next.files.erase(failedWrite->name);
      return fail(options_.site + "/" + failedWrite->name, *failedWrite->failure);
    }
    return exit_status::kOk;
  }

  // The opened folder of the site at `name` ("" for SITE itself).
  std::optional<int> folderOf(const std::string& name, OutputFolder*& folder) {
    // Each folder is opened once and kept for the run. The map owns it through a pointer, so the
    // raw pointer handed to a write task stays valid when more folders are added. A failed open
    // leaves the entry empty, and a later call tries again.
    auto& opened = folders_[name];
    if (!opened) {
      CommandIo::OpenedFolder made =
          io_.openOutputFolder(name.empty() ? site_ : site_ + "/" + name);
      if (made.failure) return fail(options_.site + "/" + name, *made.failure);
      opened = std::move(made.folder);
    }
    folder = opened.get();
    return std::nullopt;
  }

  // Writes one file directly, without the pool, as the manifest has to be in place before the
  // steps that follow it. A value returned is the status of a failure already reported.
  std::optional<int> writeSiteFile(const std::string& name, std::string_view bytes) {
    const std::size_t slash = name.rfind('/');
    OutputFolder* folder = nullptr;
    if (auto failure = folderOf(slash == std::string::npos ? "" : name.substr(0, slash), folder)) {
      return failure;
    }
    const OutputFolder::Written written =
        folder->writeFile(slash == std::string::npos ? name : name.substr(slash + 1), bytes, true);
    if (written.failure) return fail(options_.site + "/" + name, *written.failure);
    return std::nullopt;
  }

  const HtmlOptions& options_;
  CommandIo& io_;
  std::string site_;
  // Set by openSite() and left unchanged afterwards, as later steps compare against it.
  Manifest old_;
  std::string indexStamp_;
  // Holds the complete set of site files by path, whether or not their bytes have been made.
  std::map<std::string, Planned> planned_;
  std::map<std::string, std::unique_ptr<OutputFolder>> folders_;
  std::string readFile_;
  // The reports used in makeFiles() point into this, so it is replaced only when the next host
  // file is read.
  std::vector<ImageResult> read_;
};

}  // namespace

Command htmlCommand() {
  return {"html", "write a static web site of the index", Traits(), [](CLI::App& app) {
            // Shared between the parser, which fills the fields by reference, and the runner,
            // whose copy of the pointer keeps them alive until the command runs.
            auto options = std::make_shared<HtmlOptions>();
            app.add_option("--db", options->db, "the index file")->type_name("FILE");
            app.add_flag("--force", options->force,
                         "write into a SITE that holds other files (touching only the site's own)");
            app.add_flag("-r,--recursive", options->recursive,
                         "index the images in the subfolders of each DIR too");
            app.add_option("-o,--output", options->site, "the site's folder")
                ->option_text("SITE")
                ->required();
            app.add_option("IMAGE|DIR", options->images,
                           "disk images or folders of them, indexed first");
            app.footer(std::string(kHelpFooter));
            return Runner{[] { return Frame(); },
                          [options](CommandIo& io) { return SiteRun(*options, io).run(); }};
          }};
}

}  // namespace samdsk::commands
