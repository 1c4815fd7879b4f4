#include "commands/image_sources.hpp"

#include <algorithm>
#include <exception>
#include <thread>

#include "commands/image_names.hpp"
#include "common/ordered_pool.hpp"

namespace samdsk::commands {
namespace {

using Results = std::vector<ImageResult>;

// Results of a few files at a time are in flight for each reading thread.
constexpr std::size_t kFilesInFlightPerThread = 4;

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

}  // namespace

void catalogueSources(const std::vector<std::string>& paths, const SourceOptions& options,
                      CommandIo& io, const std::function<void(const ImageResult&)>& each) {
  const unsigned threads =
      options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
  OrderedPool<Results> pool(threads, threads * kFilesInFlightPerThread, [&](Results&& results) {
    for (const ImageResult& result : results) each(result);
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
        return guarded(path, [&] { return catalogueNamed(path, io, needs); });
      });
      continue;
    }
    bool anything = false;
    const bool passedOver =
        io.walkFolder(path, options.recursive, [&](CommandIo::FoundEntry&& found) {
          anything = true;
          if (found.failure) {
            pool.submit(
                [path = found.path, reason = *found.failure] { return failed(path, reason); });
            return;
          }
          if (options.passOver && options.passOver(found.path)) return;
          pool.submit([&io, path = std::move(found.path), needs] {
            return guarded(path,
                           [&] { return catalogueFile(path, io, needs, FileKind::kRegularOnly); });
          });
        });
    // A folder of folders, named without -r: say how to reach its images.
    if (!anything && passedOver) {
      pool.submit([path] { return failed(path, "no images in it; -r reads its subfolders"); });
    }
  }
  pool.finish();
}

}  // namespace samdsk::commands
