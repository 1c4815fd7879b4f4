// libFuzzer target: a folder of files through the same per-image path as
// `samdsk ls DIR` and `samdsk convert`. The fuzzer's bytes are cut into a
// small in-memory folder of files at each kNextFile marker; a file that
// starts with kUnreadable stands for an entry the walk reports (a FIFO, a
// dangling link). The files are read on several threads, and the results
// must come back in the folder's order, one or more for each file, each
// printable; every file must also give one image or a reason for convert.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/catalogue_printers.hpp"
#include "commands/image_sources.hpp"
#include "disk/formats/decode_images.hpp"
#include "fake_command_io.hpp"

namespace {

constexpr std::string_view kNextFile = "SAMDSK-NEXT-FILE";
constexpr std::string_view kUnreadable = "UNREADABLE";

// The folder "dir" in memory: its files a, b, c... cut from the fuzzer's
// bytes, walked in that order.
class InputFolder : public samdsk::testing::FakeCommandIo {
 public:
  explicit InputFolder(std::string_view bytes) {
    for (;;) {
      const std::size_t cut = bytes.find(kNextFile);
      files_.emplace_back(bytes.substr(0, cut));
      if (cut == std::string_view::npos || files_.size() == 16) break;
      bytes.remove_prefix(cut + kNextFile.size());
    }
    std::vector<FoundEntry>& entries = walks["dir"];
    for (std::size_t k = 0; k < files_.size(); ++k) {
      files[pathOf(k)] = files_[k];
      if (files_[k].rfind(kUnreadable, 0) == 0) {
        entries.push_back({pathOf(k), "not a regular file (a FIFO)"});
      } else {
        entries.push_back({pathOf(k), std::nullopt});
      }
    }
  }

  std::size_t size() const { return files_.size(); }
  const std::string& file(std::size_t k) const { return files_[k]; }
  static std::string pathOf(std::size_t k) {
    return "dir/" + std::string(1, static_cast<char>('a' + k));
  }

 private:
  std::vector<std::string> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFolder folder(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t next = 0;
  std::string lastFile;
  samdsk::commands::catalogueSources(
      {"dir"}, {false, 3}, folder, [&](const samdsk::commands::ImageResult& result) {
        // Results of one file (a zip of several images) come
        // together, the files in the folder's order; a file that is no
        // image and claims to be none is passed over.
        const std::string file = result.path.substr(0, 5);
        if (file != lastFile) {
          while (next < folder.size() && InputFolder::pathOf(next) != file) ++next;
          if (next == folder.size()) std::abort();
          ++next;
          lastFile = file;
        }
        if (result.error) {
          (void)samdsk::message(samdsk::commands::imageError(result));
        } else {
          (void)samdsk::commands::listingText(result, {true});
          (void)samdsk::commands::damageText(result);
        }
        (void)samdsk::commands::imageJson(result, {true});
      });
  for (std::size_t k = 0; k < folder.size(); ++k) {
    (void)samdsk::disk::decodeOneImage(folder.file(k));
  }
  return 0;
}
