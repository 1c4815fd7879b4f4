// samdsk-mkscreen: writes the sample picture's disk image, a raw image
// holding the mode-4 SCREEN$ "SUNSET" (see tests/kit/sample_screen.hpp).
//
// A user tool: it makes samples/sunset.dsk, the disk the README's SCREEN$
// picture comes from, over the test kit's screen builder.
//
//   samdsk-mkscreen [--force] OUTPUT
//
// An OUTPUT that exists is left alone unless --force is given; the exit code
// is then 1.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "sample_screen.hpp"

int main(int argc, char** argv) {
  constexpr std::string_view kProgram = "samdsk-mkscreen";
  const bool force = argc == 3 && std::string_view(argv[1]) == "--force";
  if (argc != 2 && !force) {
    std::cerr << "usage: " << kProgram << " [--force] OUTPUT\n";
    return 1;
  }
  const std::filesystem::path output = argv[argc - 1];
  std::error_code error;
  if (!force && std::filesystem::exists(output, error)) {
    std::cerr << kProgram << ": " << output.string() << " exists (--force replaces it)\n";
    return 1;
  }
  try {
    const std::string image = samdsk::imaging::sunsetDisk().bytes();
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
      std::cerr << kProgram << ": cannot write " << output.string() << '\n';
      return 1;
    }
  } catch (const std::exception& failure) {
    std::cerr << kProgram << ": " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
