// The image named on the command line is read whole, once, to tell what it
// is; the dialogue then reads it through the file system that fits.

#include "host/image_files.hpp"

#include "common/typed_line.hpp"
#include "common/utf8.hpp"
#include "disk/formats/decode_images.hpp"
#include "host/cp437.hpp"
#include "host/posix_command_io.hpp"
#include "image/container_files.hpp"

namespace samdsk {

ByteString typedForm(std::string_view path) {
  ByteString typed;
  std::size_t at = 0;
  while (at < path.size() && typed.size() < kMaxTypedBytes) {
    const std::optional<utf8::Character> character = utf8::characterAt(path, at);
    if (!character) {
      // A byte that is no UTF-8 character is a key with no code, as a
      // terminal's keyboard gives it.
      typed.push_back('\0');
      ++at;
      continue;
    }
    typed.push_back(static_cast<char>(cp437::fromUnicode(character->codePoint).value_or(0)));
    at += character->length;
  }
  return typed;
}

GivenImage givenImage(const std::string& path, std::optional<std::string> decoded) {
  GivenImage given;
  given.shown = typedForm(path);
  given.imageName = given.shown;
  for (char& c : given.imageName) {
    if (c == '*' || c == '?') c = '_';
  }
  given.fileSystem =
      decoded ? makeMemoryFileSystem(std::move(*decoded)) : makeExactPathFileSystem(path);
  return given;
}

}  // namespace samdsk
