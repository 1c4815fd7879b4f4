#include "commands/image_sources.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

#include "commands/image_names.hpp"
#include "common/message.hpp"
#include "common/ordered_pool.hpp"
#include "common/printable.hpp"
#include "disk/formats/image_claims.hpp"

namespace samdsk::commands {
namespace {

using Results = std::vector<ImageResult>;

// What one job hands on, in the order the jobs were given.
struct Found {
  Results results;  // to report
  // A file of a walk that is no image and claims to be none, with why it is
  // no image.
  std::optional<ImageResult> passedOver;
  bool startsFolder = false;  // a folder's walk begins after this
  // The end of a folder named without -r that has subfolders: the hint to
  // give when nothing in it was reported.
  std::optional<std::string> subfoldersHint;
};

// Results of a few files at a time are in flight for each reading thread.
constexpr std::size_t kFilesInFlightPerThread = 4;

Found reporting(Results results) {
  Found found;
  found.results = std::move(results);
  return found;
}

Results failed(const std::string& path, std::string reason) {
  ImageResult result;
  result.path = path;
  result.error = std::move(reason);
  return {std::move(result)};
}

// A job never throws: whatever went wrong becomes the file's error.
Results guarded(const std::string& path, const std::function<Results()>& read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return failed(path, "not enough memory to read the image");
  } catch (const std::exception& error) {
    return failed(path, error.what());
  }
}

// A file a walk found: its images, or, when it holds none and claims to
// hold none, passed over. A file that could not be read at all is reported,
// since nothing says it is no image.
Found walkedFile(const std::string& path, CommandIo& io, const CatalogueNeeds& needs) {
  Found found;
  CommandIo::FileContents contents = io.readRegularFile(path, disk::kMaxImageFileBytes);
  if (contents.failure) {
    found.results = catalogueContents(path, std::move(contents), needs);
    return found;
  }
  // The claim is looked at only for a file with no image in it, read again
  // then: the bytes of every image are handed to the decoder without a copy.
  found.results =
      guarded(path, [&] { return catalogueContents(path, std::move(contents), needs); });
  const bool noImage =
      std::all_of(found.results.begin(), found.results.end(),
                  [](const ImageResult& result) { return result.error.has_value(); });
  if (!noImage || found.results.empty() || disk::nameClaimsImage(path)) return found;
  const CommandIo::FileContents again = io.readRegularFile(path, disk::kMaxImageFileBytes);
  if (again.failure || disk::claimsToBeImage(path, again.bytes)) return found;
  found.passedOver = std::move(found.results.front());
  found.passedOver->path = path;
  found.results.clear();
  return found;
}

}  // namespace

void catalogueSources(const std::vector<std::string>& paths, const SourceOptions& options,
                      CommandIo& io, const std::function<void(const ImageResult&)>& each) {
  const unsigned threads =
      options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
  // Whether anything was reported since the folder being walked began.
  bool reportedInFolder = false;
  OrderedPool<Found> pool(threads, threads * kFilesInFlightPerThread, [&](Found&& found) {
    if (found.startsFolder) reportedInFolder = false;
    for (const ImageResult& result : found.results) {
      reportedInFolder = true;
      each(result);
    }
    if (found.passedOver && options.verbose) {
      io.writeError(message(terminalPath(found.passedOver->path),
                            found.passedOver->error.value_or("") + "; passed over"));
    }
    if (found.subfoldersHint && !reportedInFolder) {
      each(failed(*found.subfoldersHint, "no images in it; -r reads its subfolders").front());
    }
  });
  CatalogueNeeds needs;
  needs.digests = options.digests;
  needs.diskDigest = options.digests;
  if (options.keepData) needs.keepsData = everyFile;
  needs.salvage = options.salvage;
  needs.keepsDisk = options.keepDisk;
  needs.fileDigest = options.fileDigest;
  for (const std::string& path : paths) {
    if (!io.isFolder(path)) {
      // A file named on the command line is read whatever it is, so that a
      // pipe (`<(zcat disk.gz)`) can be given too.
      if (options.passOver && options.passOver(path)) continue;
      pool.submit([&io, path, needs] {
        return reporting(guarded(path, [&] { return catalogueNamed(path, io, needs); }));
      });
      continue;
    }
    pool.submit([] {
      Found start;
      start.startsFolder = true;
      return start;
    });
    const bool passedOver =
        io.walkFolder(path, options.recursive, [&](CommandIo::FoundEntry&& found) {
          if (found.failure) {
            pool.submit([path = found.path, reason = *found.failure] {
              return reporting(failed(path, reason));
            });
            return;
          }
          if (options.passOver && options.passOver(found.path)) return;
          pool.submit([&io, path = std::move(found.path), needs] {
            Found walked;
            try {
              walked = walkedFile(path, io, needs);
            } catch (const std::bad_alloc&) {
              walked.results = failed(path, "not enough memory to read the image");
            } catch (const std::exception& error) {
              walked.results = failed(path, error.what());
            }
            return walked;
          });
        });
    // A folder of folders, named without -r: say how to reach its images.
    if (passedOver) {
      Found end;
      end.subfoldersHint = path;
      pool.submit([end] { return end; });
    }
  }
  pool.finish();
}

}  // namespace samdsk::commands
