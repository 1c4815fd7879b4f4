// libFuzzer target: the disk library on arbitrary file contents. Every
// container reader bids and reads, every image found is analysed, and its
// listing and JSON are made, as `samdsk ls` and `check` would. Any input must
// give images or reasons, never a read out of bounds (the sanitizers see to
// that) and never an exception.

#include <cstdint>
#include <string>

#include "commands/catalogue.hpp"
#include "commands/catalogue_printers.hpp"

namespace {

// The one file the catalogue is asked for, from the fuzzer's bytes.
class InputFile : public samdsk::commands::CommandIo {
 public:
  explicit InputFile(std::string bytes) : bytes_(std::move(bytes)) {}
  FileContents readWholeFile(const std::string&, std::size_t) override {
    return {bytes_, std::nullopt};
  }
  bool exists(const std::string&) override { return true; }
  std::optional<std::string> writeOutput(std::string_view) override { return std::nullopt; }
  void writeError(std::string_view) override {}

 private:
  std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFile input(std::string(reinterpret_cast<const char*>(data), size));
  for (const samdsk::commands::ImageResult& result :
       samdsk::commands::catalogueFile("input", input)) {
    if (result.error) {
      (void)samdsk::commands::errorText(result);
      continue;
    }
    (void)samdsk::commands::listingText(result, {true});
    (void)samdsk::commands::damageText(result);
    (void)samdsk::commands::imageJson(result, {true});
  }
  return 0;
}
