#pragma once
// Archives made by the standard archivers (tar, gzip, bzip2, xz, zip, 7z),
// run at test time on members written to a fresh folder, so that every
// fixture is one made here and the readers meet what those programs write.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "process_runner.hpp"

namespace samdsk::testing {

using ArchiveMembers = std::vector<std::pair<std::string, std::string>>;

// What `command` (words split at blanks, the members' names appended) makes
// of `members`: the file `archive` it writes in the folder, or its standard
// output where `archive` is empty.
inline std::string archivedBy(const std::string& command, const ArchiveMembers& members,
                              const std::string& archive) {
  TemporaryDirectory folder;
  std::vector<std::string> words = splitWords(command);
  for (const auto& [name, bytes] : members) {
    folder.write(name, bytes);
    words.push_back(name);
  }
  const ProcessResult run = runProcess(words, "", folder.path());
  if (run.exitStatus != 0) throw std::runtime_error(command + " failed: " + run.errors);
  return archive.empty() ? run.output : readFile(folder.path() / archive);
}

}  // namespace samdsk::testing
