#include "commands/image_names.hpp"

#include "commands/printable.hpp"

namespace samdsk::commands {
namespace {

std::string joinedMembers(const ImageResult& result) {
  std::string joined;
  for (const std::string& member : result.members) joined += ":" + member;
  return joined;
}

}  // namespace

ImageName parseImageName(const std::string& argument, CommandIo& io) {
  ImageName name{argument, argument == kStandardInputName, argument, {}};
  if (name.standardInput || io.exists(argument)) return name;
  // The longest prefix before a ':' that is a file; the rest, the members.
  for (std::size_t colon = argument.rfind(':'); colon != std::string::npos && colon > 0;
       colon = argument.rfind(':', colon - 1)) {
    const std::string prefix = argument.substr(0, colon);
    if (io.exists(prefix)) {
      name.hostPath = prefix;
      name.members = argument.substr(colon);
      return name;
    }
  }
  return name;
}

std::vector<ImageResult> catalogueNamed(const std::string& argument, CommandIo& io,
                                        CatalogueNeeds needs) {
  const ImageName name = parseImageName(argument, io);
  std::vector<ImageResult> results = catalogueContents(
      argument,
      name.standardInput ? io.readStandardInput(disk::kMaxImageFileBytes)
                         : io.readWholeFile(name.hostPath, disk::kMaxImageFileBytes),
      needs);
  if (name.members.empty()) return results;
  for (ImageResult& result : results) {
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

}  // namespace samdsk::commands
