#pragma once
// The pages of the collection's web site, as text: every one a whole HTML5
// document, every text of a disk escaped for HTML, the search data escaped
// for a classic script. Nothing here reads or writes a file.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace samdsk::commands::site {

// Text made safe inside an element or a quoted attribute.
std::string escapeHtml(std::string_view text);

// A JSON value written so that a classic <script> holds it as it is: no
// "<", ">" or "&" (so no "</script>"), no U+2028 or U+2029, all ASCII.
std::string scriptJson(const nlohmann::ordered_json& value);

struct Problem {
  std::optional<int> slot;
  std::string code;
  std::string severity;  // "damage" or "warning"
  std::string message;
};

struct File {
  int slot = 0;
  std::string name;
  int type = 0;
  std::string typeName;
  bool erased = false;
  bool damaged = false;
  std::optional<std::string> sha256;
  std::optional<int> screenMode;
  std::optional<long long> length;
  std::string line;     // as ls prints it
  std::string page;     // its page, from the site's root; empty when it has none
  std::string body;     // its body's file, from the root; empty when it has none
  std::string picture;  // its PNG, from the root, for a SCREEN$
};

struct Image {
  std::string path;
  std::string key;  // its pages' names
  std::string format, containers, dos, label, diskSha256;
  std::optional<std::string> error;
  std::string heading;
  std::vector<File> files;
  std::vector<Problem> problems;

  std::string page() const { return "i/" + key + ".html"; }
  // The first SCREEN$ with a picture, for the thumbnail.
  const File* firstScreen() const;
  int count(std::string_view severity) const;
};

// The pages' shared parts.
std::string styleSheet();
std::string siteScript();

// Page `number` (1-based) of `count` pages of the images listed.
std::string indexPage(const std::vector<const Image*>& images, int number, int count);
std::string indexPageName(int number);
// The data the search and the sort run over: every image, and every file
// with its listing or text.
struct Searched {
  std::size_t image;  // in the whole list
  const File* file;
  std::string text;
};
std::string searchData(const std::vector<Image>& images, const std::vector<Searched>& texts);

std::string imagePage(const Image& image);
std::string listingPage(const Image& image, const File& file, const std::vector<std::string>& lines,
                        const std::optional<std::string>& broken);
std::string textPage(const Image& image, const File& file, std::string_view text);
std::string hexPage(const Image& image, const File& file, std::string_view bytes);
// `problem`: what is wrong with the picture, when something is.
std::string screenPage(const Image& image, const File& file, int width, int height,
                       const std::optional<std::string>& problem);

struct GalleryEntry {
  const Image* image;
  const File* file;
};
std::string galleryPage(const std::vector<GalleryEntry>& entries, int number, int count);
std::string galleryPageName(int number);

struct DuplicateGroup {
  std::string sha256;
  std::vector<GalleryEntry> files;
};
struct SameDisk {
  std::string diskSha256;
  std::vector<const Image*> images;
};
std::string duplicatesPage(const std::vector<DuplicateGroup>& files,
                           const std::vector<SameDisk>& disks);

}  // namespace samdsk::commands::site
