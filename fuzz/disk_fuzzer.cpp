// libFuzzer target: the disk library on arbitrary file contents. Every
// container reader bids and reads, every image found is analysed, and its
// listing and JSON are made, as `samdsk ls` and `check` would. Any input must
// give images or reasons, never a read out of bounds (the sanitizers see to
// that) and never an exception.

#include <cstdint>
#include <string>
#include <utility>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"
#include "fake_command_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The one file the catalogue is asked for holds the fuzzer's bytes.
  samdsk::testing::FakeCommandIo input;
  input.files["input"] = std::string(reinterpret_cast<const char*>(data), size);
  for (const samdsk::commands::ImageResult& result :
       samdsk::commands::catalogueFile("input", input)) {
    if (result.error) {
      (void)samdsk::message(samdsk::commands::imageError(result));
      continue;
    }
    (void)samdsk::commands::listingText(result, {true});
    (void)samdsk::commands::damageText(result);
    (void)samdsk::commands::imageJson(result, {true});
  }
  return 0;
}
