#pragma once
// What the end-to-end tests share: the real executable run in a directory
// with piped answers, and the transcript lines every run begins with.

#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace samdsk::testing {

inline const std::filesystem::path kSourceDir = SAMDSK_SOURCE_DIR;

inline ProcessResult samdsk(const std::string& answers, const std::filesystem::path& directory,
                            const std::vector<std::string>& environment = {}) {
  return runProcess(samdskCommand(), answers, directory, environment);
}

// The command line run with `arguments` in `dir`, nothing on its standard
// input.
inline ProcessResult commandLineIn(const TemporaryDirectory& dir,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment = {}) {
  std::vector<std::string> command = samdskCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProcess(command, "", dir.path(), environment);
}

// A line's text with the trailing blanks a transcript line never has.
inline std::string answered(const std::string& question, const std::string& answer) {
  return answer.empty() ? question : question + " " + answer;
}

// The transcript lines of the first screen down to the file-name answer.
inline std::string firstScreen(const std::string& imageName, const std::string& fileName) {
  const std::string banner(19, ' ');
  return banner + "*******************************\n" +  //
         banner + "***  QUORVELDANTIMBRASKOLE  ***\n" +  //
         banner + "***           v2.3          ***\n" +  //
         banner + "***  SAM Coupe disk viewer  ***\n" +  //
         banner + "*******************************\n" +  //
         "\n" +                                          //
         std::string(22, ' ') + "*** Image Name or Path ***\n" + std::string(15, ' ') +
         "*** File name or $ for Sam Directory ***\n" +  //
         "\n"
         "\n" +
         answered("Disk Image Name ?", imageName) + "\n" +
         answered("Sam File Name or ($) ?", fileName) + "\n";
}

// The first screen and the printer question with its answer.
inline std::string questions(const std::string& image, const std::string& file,
                             const std::string& printer) {
  return firstScreen(image, file) + answered("Printer (y or n)?", printer) + "\n";
}

}  // namespace samdsk::testing
