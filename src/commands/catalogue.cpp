#include "commands/catalogue.hpp"

#include "commands/digest.hpp"

namespace samdsk::commands {
namespace {

std::string memberPath(const std::string& path, const disk::ImagePlace& place) {
  std::string joined = path;
  for (const std::string& member : place.members) joined += ":" + member;
  return joined;
}

}  // namespace

std::vector<ImageResult> catalogueFile(const std::string& path, CommandIo& io,
                                       const CatalogueNeeds& needs, FileKind kind) {
  return catalogueContents(path,
                           kind == FileKind::kAny
                               ? io.readWholeFile(path, disk::kMaxImageFileBytes)
                               : io.readRegularFile(path, disk::kMaxImageFileBytes),
                           needs);
}

std::vector<ImageResult> catalogueContents(const std::string& path,
                                           CommandIo::FileContents contents,
                                           const CatalogueNeeds& needs) {
  if (contents.failure) {
    ImageResult failed;
    failed.path = path;
    failed.file = path;
    failed.error = *contents.failure;
    return {failed};
  }
  std::vector<ImageResult> results;
  std::vector<disk::ImagePlace> places;
  // A raw image in MGT order is its disk byte for byte: its file's digest
  // is the disk's, taken once. Any other file is digested as it was read.
  std::optional<std::string> fileSha256;
  const bool mayBeItsDisk = needs.fileDigest && contents.bytes.size() == layout::kDiskBytes;
  std::string wholeFile;
  if (mayBeItsDisk) {
    wholeFile = contents.bytes;
  } else if (needs.fileDigest) {
    fileSha256 = sha256Hex(contents.bytes);
  }
  disk::decodeImages(std::move(contents.bytes), [&](disk::DecodeOutcome&& outcome) {
    ImageResult result;
    if (auto* image = std::get_if<disk::DecodedImage>(&outcome)) {
      places.push_back(image->place);
      result.containers = image->place.containers;
      result.format = image->format;
      disk::AnalysisOptions analysis;
      analysis.salvage = needs.salvage;
      analysis.keepsData = needs.keepsData;
      analysis.imageProblems = std::move(image->problems);
      // Each body is digested as soon as it is read, before its data may be
      // dropped, so that a zip of many images stays small.
      analysis.eachRead = [&](const disk::FileReport& file) {
        const bool hasBody = !file.record.erased && file.record.type != layout::type::kDir;
        result.sha256.push_back(hasBody && needs.digests ? std::optional(sha256Hex(file.body()))
                                                         : std::nullopt);
      };
      result.report = disk::analyseDisk(image->disk, analysis);
      const bool isItsFile = mayBeItsDisk && !fileSha256 && image->disk.mgtBytes() == wholeFile;
      if (needs.diskDigest || isItsFile) {
        std::string digest = sha256Hex(image->disk.mgtBytes());
        if (isItsFile) fileSha256 = digest;
        if (needs.diskDigest) result.diskSha256 = std::move(digest);
      }
      if (needs.keepsDisk) result.disk = std::move(image->disk);
    } else {
      auto& failure = std::get<disk::DecodeFailure>(outcome);
      places.push_back(failure.place);
      result.containers = failure.place.containers;
      result.error = std::move(failure.reason);
    }
    results.push_back(std::move(result));
  });
  if (mayBeItsDisk && !fileSha256) fileSha256 = sha256Hex(wholeFile);
  // A file of one image is named by its path alone; images in a zip of
  // several by their members too.
  for (std::size_t k = 0; k < results.size(); ++k) {
    results[k].path = results.size() == 1 ? path : memberPath(path, places[k]);
    results[k].members = places[k].members;
    results[k].file = path;
    results[k].fileSha256 = fileSha256;
  }
  return results;
}

}  // namespace samdsk::commands
