/*
 * Turns the IMAGE and FILE a user typed into an opened disk and indexes into its report's files,
 * and words what went wrong or was damaged. One private test decides whether FILE fits a record;
 * the lookups differ in what they lay over it: erased records in or out, an exact pass before a
 * folded one, the first match or all. openNamedFile chains the steps: it opens the image with that
 * test choosing whose data is kept, looks FILE up in the finished report, and demands exactly one
 * match.
 */
#include "commands/file_lookup.hpp"

#include <algorithm>
#include <charconv>

#include "commands/catalogue_printers.hpp"
#include "commands/image_names.hpp"
#include "common/ascii.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/record/name_pattern.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

// The slot of "#N", if `file` is one.
std::optional<int> slotNumber(std::string_view file) {
  // A lone "#", or one followed by more than a number, is no slot and is then tried as a name:
  // "#12" gives 12, while "#12a" stops the conversion before the end and gives none, as does a
  // number too large for an int.
  if (file.size() < 2 || file.front() != '#') return std::nullopt;
  int slot = 0;
  const auto [end, error] = std::from_chars(file.data() + 1, file.data() + file.size(), slot);
  if (error != std::errc{} || end != file.data() + file.size()) return std::nullopt;
  return slot;
}

// True when FILE names `record`: "#N" its slot; a pattern, or a name with
// its trailing blanks ignored, its name, without regard to ASCII case when
// `folded`.
bool matches(std::string_view file, const disk::FileRecord& record, bool folded) {
  // The order decides what a doubtful FILE means: "#5" is a slot before it can be a name.
  if (const auto slot = slotNumber(file)) return record.slot == *slot;
  if (disk::isNamePattern(file)) {
    // A pattern that does not parse matches no record; it is not tried again as a literal name.
    const std::optional<disk::NamePattern> pattern = disk::NamePattern::parse(file);
    return pattern && pattern->matches(record.name, folded);
  }
  // Both sides lose their padding, so a short typed name equals the blank-filled one in the
  // record. The view in wanted points into typed, which must therefore stay a named local.
  const std::string typed = disk::typedSamName(file);
  const std::string_view wanted = disk::unpadded(typed);
  const std::string_view name = disk::unpadded(record.name);
  return folded ? ascii::equalIgnoringCase(name, wanted) : name == wanted;
}

}  // namespace

// Seeing one record alone, this cannot know whether an exact match stands elsewhere. With
// ignoreCase and FILE foo it accepts both "Foo" and "foo", and findFile chooses between them
// later.
bool mayName(std::string_view file, const disk::FileRecord& record, bool ignoreCase) {
  // Folded, a match takes in the exact ones too.
  return !record.erased && matches(file, record, ignoreCase);
}

std::variant<ImageResult, Error> openOneImage(
    const std::string& image, CommandIo& io,
    const std::function<bool(const disk::FileRecord&)>& keepsData, bool salvage, bool keepsDisk,
    bool diskDigest) {
  // The files asked for are digested by the command that writes them; the
  // whole disk, 38 million instructions, only for get's manifest.
  CatalogueNeeds needs;
  needs.digests = false;
  needs.diskDigest = diskDigest;
  needs.keepsData = keepsData;
  needs.salvage = salvage;
  needs.keepsDisk = keepsDisk;
  std::vector<ImageResult> results = catalogueNamed(image, io, needs);
  // A single result is either the disk or its error; any other number is refused with the paths
  // listed.
  if (results.size() == 1) {
    if (results.front().error) return imageError(results.front());
    return std::move(results.front());
  }
  std::vector<std::string> names(results.size());
  std::transform(results.begin(), results.end(), names.begin(),
                 [](const ImageResult& result) { return result.path; });
  return severalImages(image, names);
}

std::optional<std::size_t> findFile(const disk::DiskReport& report, std::string_view file,
                                    bool ignoreCase) {
  const auto& files = report.files;
  // "#N" names its slot whatever the case; a name exactly first, then folded.
  for (bool folded : {false, true}) {
    if (folded && !ignoreCase) break;
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (!files[k].record.erased && matches(file, files[k].record, folded)) return k;
    }
  }
  return std::nullopt;
}

std::vector<std::size_t> filesNamed(const disk::DiskReport& report, std::string_view file,
                                    bool ignoreCase) {
  if (!disk::isNamePattern(file)) {
    const std::optional<std::size_t> found = findFile(report, file, ignoreCase);
    return found ? std::vector<std::size_t>{*found} : std::vector<std::size_t>{};
  }
  std::vector<std::size_t> matching;
  for (std::size_t k = 0; k < report.files.size(); ++k) {
    if (mayName(file, report.files[k].record, ignoreCase)) matching.push_back(k);
  }
  return matching;
}

std::vector<std::size_t> erasedFilesNamed(const disk::DiskReport& report, std::string_view file) {
  std::vector<std::size_t> erased;
  for (std::size_t k = 0; k < report.files.size(); ++k) {
    const disk::FileRecord& record = report.files[k].record;
    // Folding is off here whatever the user asked, and every record of the name is returned, since
    // several erased records may share one.
    if (record.erased && matches(file, record, false)) erased.push_back(k);
  }
  return erased;
}

std::string noSuchFileText(const ImageResult& image, std::string_view file) {
  const std::string shown = terminalPath(image.path);
  if (disk::isNamePattern(file)) return message(shown, "no file matches " + terminalPath(file));
  // The caller's search has failed, so a hit now differs in case alone. If that search already
  // ignored case, this one fails too and the plain message follows.
  if (const auto otherCase = findFile(*image.report, file, true)) {
    return message(shown, "no file " + terminalPath(file) + " (there is " +
                              disk::samText(image.report->files[*otherCase].record.name) +
                              ": -i ignores case)");
  }
  return message(shown + ": " + terminalPath(file), "no such file");
}

std::optional<std::string> salvageText(const ImageResult& image, const disk::FileReport& file,
                                       bool& refused) {
  using Refusal = disk::Salvage::Refusal;
  // Cleared first, so that only the refusal branch leaves it true.
  refused = false;
  // An empty refusal means the salvage went ahead; it does not equal kNotBroken and so passes on
  // to the message at the end.
  if (!file.salvage || file.salvage->refused == Refusal::kNotBroken) return std::nullopt;
  const std::string shown = terminalPath(image.path) + ": slot " +
                            std::to_string(file.record.slot) + " " +
                            disk::samText(file.record.name);
  if (const auto refusal = file.salvage->refused) {
    refused = true;
    std::string why;
    switch (*refusal) {
      // kNotBroken has already returned above, so this wording is for kNoLength.
      case Refusal::kNotBroken:
      case Refusal::kNoLength:
        why = "it has no recorded length to read to";
        break;
      case Refusal::kCompressed:
        why = "a compressed SAVE's stream cannot be pieced together from its map";
        break;
      case Refusal::kMapDoesNotBegin:
        why = "its sector map does not begin with the sectors its chain read";
        break;
      case Refusal::kMapNamesDirectory:
        why = "its sector map names a directory sector";
        break;
    }
    return message(shown, "cannot salvage: " + why + "; nothing written");
  }
  const std::size_t bytes = file.salvage->bytesFromMap;
  return message(shown, "salvaged: " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
                            " read on along the sector map" +
                            (file.salvage->whole ? "" : ", which ends before the file's length"));
}

std::string fileDamageText(const ImageResult& image, const disk::FileReport& file) {
  std::string text;
  for (const disk::Problem& problem : file.problems) {
    if (disk::problemKind(problem.code).severity != disk::Severity::kDamage) continue;
    text += message(terminalPath(image.path), problemText(&file, problem));
  }
  return text;
}

std::optional<NamedFile> openNamedFile(const std::string& image, std::string_view file,
                                       bool ignoreCase, CommandIo& io, bool salvage) {
  // The same FILE and ignoreCase must go to mayName here and to filesNamed below; otherwise the
  // file found could be one whose data was not kept.
  auto opened = openOneImage(
      image, io, [&](const disk::FileRecord& record) { return mayName(file, record, ignoreCase); },
      salvage);
  if (auto* failure = std::get_if<Error>(&opened)) {
    io.writeError(message(*failure));
    return std::nullopt;
  }
  ImageResult& result = std::get<ImageResult>(opened);
  const std::vector<std::size_t> found = filesNamed(*result.report, file, ignoreCase);
  if (found.empty()) {
    io.writeError(noSuchFileText(result, file));
    return std::nullopt;
  }
  // Only a pattern can get here, as a name or "#N" yields at most one index.
  if (found.size() > 1) {
    std::string names;
    for (std::size_t k : found) {
      names += (names.empty() ? "" : ", ") + disk::samText(result.report->files[k].record.name);
    }
    io.writeError(message(terminalPath(result.path), terminalPath(file) + " matches " +
                                                         std::to_string(found.size()) + " files (" +
                                                         names + "): name one of them"));
    return std::nullopt;
  }
  // The file is held by index, which still fits after the report has moved with its image.
  return NamedFile{std::move(result), found.front()};
}

}  // namespace samdsk::commands
