/*
 * Turns one command-line argument into disk images. parseImageName first splits it into a host
 * path and a member chain, and both readers then fetch the bytes once that split is known.
 * catalogueNamed filters catalogue results by the chain, while decodeNamedDisk passes the bytes to
 * oneNamedImage, which insists on exactly one match. Chains are compared as text with a colon
 * before each member, so both sides must be built in that form.
 */
#include "commands/image_names.hpp"

#include <algorithm>

#include "common/printable.hpp"

namespace samdsk::commands {
namespace {

// Gives ":B.ZIP:C.DSK" for members B.ZIP and C.DSK, and an empty string for none, matching the
// form of ImageName::members.
std::string joinedMembers(const ImageResult& result) {
  std::string joined;
  for (const std::string& member : result.members) joined += ":" + member;
  return joined;
}

}  // namespace

ImageName parseImageName(const std::string& argument, CommandIo& io) {
  ImageName name{argument, isStandardStream(argument), argument, {}};
  if (name.standardInput || io.exists(argument)) return name;
  // The longest prefix before a ':' that is a file; the rest, the members.
  for (std::size_t colon = argument.rfind(':'); colon != std::string::npos && colon > 0;
       colon = argument.rfind(':', colon - 1)) {
    const std::string prefix = argument.substr(0, colon);
    if (io.exists(prefix)) {
      name.hostPath = prefix;
      // The substring keeps its leading colon. With only a.zip on disk, "a.zip:b.zip:c.dsk" fails
      // at prefix "a.zip:b.zip", then splits into "a.zip" and ":b.zip:c.dsk".
      name.members = argument.substr(colon);
      return name;
    }
  }
  // No prefix exists, so hostPath stays the whole argument and the later read is tried under that
  // name.
  return name;
}

std::vector<ImageResult> catalogueNamed(const std::string& argument, CommandIo& io,
                                        const CatalogueNeeds& needs) {
  const ImageName name = parseImageName(argument, io);
  std::vector<ImageResult> results = catalogueContents(
      argument,
      name.standardInput ? io.readStandardInput(disk::kMaxImageFileBytes)
                         : io.readWholeFile(name.hostPath, disk::kMaxImageFileBytes),
      needs);
  if (name.members.empty()) return results;
  for (ImageResult& result : results) {
    // The whole chain must match exactly, case included; the first match wins.
    if (joinedMembers(result) != name.members) continue;
    result.path = argument;
    return {std::move(result)};
  }
  // The file's own failure says more than the member's absence.
  if (results.size() == 1 && results.front().error && results.front().members.empty()) {
    results.front().path = argument;
    return results;
  }
  ImageResult missing;
  missing.path = argument;
  missing.error = "no such member in " + terminalPath(name.hostPath);
  return {std::move(missing)};
}

Error severalImages(const std::string& argument, const std::vector<std::string>& names) {
  Error several{terminalPath(argument),
                "holds " + std::to_string(names.size()) +
                    " disk images: name one as ls lists it, ARCHIVE:MEMBER"};
  for (const std::string& name : names) several.listed.push_back(terminalPath(name));
  return several;
}

std::variant<disk::DecodedImage, Error> oneNamedImage(const ImageName& name, std::string bytes) {
  const std::string shown = terminalPath(name.argument);
  std::optional<disk::DecodedImage> found;
  std::optional<std::string> failure;
  std::vector<std::string> names;
  disk::decodeImages(std::move(bytes), [&](disk::DecodeOutcome&& outcome) {
    // This refers into outcome, so the members are joined before outcome is moved from below.
    const auto& place =
        std::visit([](const auto& o) -> const disk::ImagePlace& { return o.place; }, outcome);
    std::string joined;
    for (const std::string& member : place.members) joined += ":" + member;
    if (!name.members.empty() && joined != name.members) return;
    // Undecodable images are counted too, so one good and one bad image in an unqualified archive
    // make two names and end as "several".
    names.push_back(name.argument + joined);
    if (auto* decoded = std::get_if<disk::DecodedImage>(&outcome)) {
      found = std::move(*decoded);
    } else {
      failure = std::get<disk::DecodeFailure>(outcome).reason;
    }
  });
  if (names.empty()) return Error{shown, "no such member in " + terminalPath(name.hostPath)};
  if (names.size() > 1) return severalImages(name.argument, names);
  // Exactly one outcome was recorded here, so failure is set whenever found is not.
  if (!found) return Error{shown, *failure};
  return std::move(*found);
}

std::variant<NamedDisk, Error> decodeNamedDisk(const std::string& argument, CommandIo& io) {
  const ImageName name = parseImageName(argument, io);
  const std::string shown = terminalPath(argument);
  // A regular file first, which the dialogue may read itself; then any
  // other kind (a FIFO: its bytes can be read only once, into memory).
  bool regular = !name.standardInput;
  CommandIo::FileContents contents;
  if (regular) contents = io.readRegularFile(name.hostPath, disk::kMaxImageFileBytes);
  // Any failure of the regular read leads to the general one, whose own failure is then the one
  // reported.
  if (!regular || contents.failure) {
    regular = false;
    contents = name.standardInput ? io.readStandardInput(disk::kMaxImageFileBytes)
                                  : io.readWholeFile(name.hostPath, disk::kMaxImageFileBytes);
  }
  if (contents.failure) return Error{shown, *contents.failure};
  auto one = oneNamedImage(name, std::move(contents.bytes));
  if (auto* failure = std::get_if<Error>(&one)) return std::move(*failure);
  auto& image = std::get<disk::DecodedImage>(one);
  // Clearing regular above keeps bytes that came from a stream or the fallback read from counting
  // as bare.
  const bool bare = regular && name.members.empty() && image.format == disk::Format::kMgt &&
                    image.place.containers.empty();
  return NamedDisk{std::move(image.disk), bare, std::move(image.kept)};
}

}  // namespace samdsk::commands
