/*
 * Builds the pages, style sheet, script and search data of a static web site about a collection of
 * disk images, each returned as a string for the caller to store. Page functions make a body from
 * Image and File values, escape the text from the disks with escapeHtml, and wrap the body with
 * shell(), which adds the head and navigation. Index, gallery and duplicates pages stand at the
 * site's root, while image and file pages stand one directory down and reach the root with "../".
 * The index page, searchData and siteScript form one contract: the element ids, data-key names,
 * column order and JSON keys must agree among them.
 */
#include "commands/site_pages.hpp"

#include <cstdio>
#include <set>

#include "common/printable.hpp"
#include "disk/basic/basic_keywords.hpp"

namespace samdsk::commands::site {
namespace {

using json = nlohmann::ordered_json;

// The page around a body: `root` leads from the page back to the site's root.
std::string shell(const std::string& title, const std::string& root, const std::string& body,
                  bool script = false) {
  // The title is escaped here but the body is put in as it stands, so callers must have escaped
  // whatever text it holds. The root is "" for a page at the top and "../" for one a directory
  // down.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      escapeHtml(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "style.css\">\n";
  // data.js has to come first: site.js reads window.SAMDSK_SITE as soon as it runs, and would find
  // nothing if the order were turned round.
  if (script) {
    page += "<script src=\"" + root + "data.js\"></script>\n<script src=\"" + root +
            "site.js\"></script>\n";
  }
  page += "</head>\n<body>\n<nav><a href=\"" + root + "index.html\">Images</a> <a href=\"" + root +
          "gallery.html\">Gallery</a> <a href=\"" + root +
          "duplicates.html\">Duplicates</a></nav>\n<main>\n" + body + "</main>\n</body>\n</html>\n";
  return page;
}

// One badge for each problem, in the order given. The severity is both the visible word and the
// CSS class, so it gets its colour only if styleSheet has a rule of that name, as it has for
// damage and warning.
std::string badges(const std::vector<Problem>& problems, bool withMessages) {
  std::string html;
  for (const Problem& problem : problems) {
    html += "<span class=\"badge " + escapeHtml(problem.severity) + "\">" +
            escapeHtml(problem.severity) + ": " +
            escapeHtml(withMessages ? problem.message : problem.code) + "</span> ";
  }
  return html;
}

// The summary for a whole image, with nothing shown for a count of zero: two damage problems and
// one warning give "2 damage" and "1 warning". The script's row() builds the same badges in the
// same order, so a change here belongs there too.
std::string countBadges(const Image& image) {
  std::string html;
  if (image.error) html += "<span class=\"badge damage\">not read</span> ";
  if (const int damage = image.count("damage"); damage > 0) {
    html += "<span class=\"badge damage\">" + std::to_string(damage) + " damage</span> ";
  }
  if (const int warning = image.count("warning"); warning > 0) {
    html += "<span class=\"badge warning\">" + std::to_string(warning) + " warning" +
            (warning == 1 ? "" : "s") + "</span> ";
  }
  return html;
}

// The size is fixed at 128 x 96, a shape of 4 to 3, whatever size the picture has, so that rows
// and figures line up. The file must have a picture; callers look for that first.
std::string thumbnail(const File& file, const std::string& root, const std::string& alt) {
  return "<img src=\"" + root + escapeHtml(file.picture) + "\" width=\"128\" height=\"96\" alt=\"" +
         escapeHtml(alt) + "\">";
}

// Links to the other pages of a series, with the current one in bold and unlinked. The name
// function turns a number into a file name, so one pager serves index and gallery: page 2 of 3 of
// the index links index.html and index-3.html. A single page gets no pager.
std::string pager(int number, int count, std::string (*name)(int)) {
  if (count <= 1) return "";
  std::string html = "<nav class=\"pages\" aria-label=\"pages\">Page:";
  for (int page = 1; page <= count; ++page) {
    html += page == number ? " <strong>" + std::to_string(page) + "</strong>"
                           : " <a href=\"" + name(page) + "\">" + std::to_string(page) + "</a>";
  }
  return html + "</nav>\n";
}

// The top of every file page. The link to the image has no directory, which works because file and
// image pages lie side by side; the body to download is given from the root, hence "../". Without
// a stored body the download link is left out.
std::string fileHeading(const Image& image, const File& file) {
  return "<h1>" + escapeHtml(file.name) + "</h1>\n<p>" + escapeHtml(file.typeName) +
         " file in slot " + std::to_string(file.slot) + " of <a href=\"" + image.key + ".html\">" +
         escapeHtml(image.path) + "</a>" +
         (file.body.empty() ? ""
                            : " &middot; <a href=\"../" + escapeHtml(file.body) + "\" download=\"" +
                                  escapeHtml(file.name) + "\">download the body</a>") +
         "</p>\n";
}

std::string filePageTitle(const Image& image, const File& file) {
  return file.name + " - " + image.path;
}

// The words markedLine sets apart, built on the first call and kept for the rest of the run.
const std::set<std::string>& keywordWords() {
  static const std::set<std::string> words = [] {
    std::set<std::string> all;
    const auto add = [&](std::string_view word) {
      // Unnamed entries and single characters are dropped, and so is a word holding anything but A
      // to Z and $: markedLine collects only those characters, so it could never match one.
      if (word.size() < 2 || word == keywords::kUnnamed) return;
      for (const char c : word) {
        if ((c < 'A' || c > 'Z') && c != '$') return;
      }
      all.insert(std::string(word));
    };
    for (int entry = 1; entry <= token::kMainEntries; ++entry) add(keywords::mainWord(entry));
    for (int entry = 1; entry <= token::kPrefixedEntries; ++entry)
      add(keywords::prefixedWord(entry));
    return all;
  }();
  return words;
}

// A listing line with its keywords set apart: upper-case words of the
// keyword lists outside quotes, and everything after REM left as typed.
std::string markedLine(const std::string& line) {
  std::string html;
  bool quoted = false;
  bool remark = false;
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (!remark && !quoted && c >= 'A' && c <= 'Z') {
      // The whole run of capitals and $ is taken before the lookup, so a keyword that is only the
      // start of a longer word is not marked.
      std::size_t end = at;
      while (end < line.size() && ((line[end] >= 'A' && line[end] <= 'Z') || line[end] == '$'))
        ++end;
      const std::string word = line.substr(at, end - at);
      if (keywordWords().count(word) != 0) {
        // No escaping is needed here, as the word can hold nothing but A to Z and $.
        html += "<b class=\"kw\">" + word + "</b>";
        // Once set, this stays set to the end of the line, because the branch that assigns it is
        // entered only while it is false.
        remark = word == "REM";
      } else {
        html += escapeHtml(word);
      }
      // The word has at least one letter, so the position moves forward each time and the loop
      // ends.
      at = end;
      continue;
    }
    if (c == '"') quoted = !quoted;
    html += escapeHtml(std::string_view(&line[at], 1));
    ++at;
  }
  return html;
}

}  // namespace

// Makes text fit for both element content and quoted attribute values, which is why both kinds of
// quote are replaced too. For example, A<B becomes A&lt;B. Text must pass through once only, or
// the & of an entity would be escaped again.
std::string escapeHtml(std::string_view raw) {
  // Valid UTF-8, with no control character a page may not hold: a CR is
  // a line end, the others stand as U+FFFD.
  const std::string text = utf8Replacing(raw);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') {
      out += '\n';
      continue;
    }
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
    // negative there, count as less than 0x20, and each be replaced.
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      out += "&#xFFFD;";
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string scriptJson(const json& value) {
  const std::string dumped = value.dump(-1, ' ', true, json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  for (const char c : dumped) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The first file in stored order that has a picture, or null if there is none. The pointer leads
// into files, so it is good only while that vector is unchanged.
const File* Image::firstScreen() const {
  for (const File& file : files) {
    if (!file.picture.empty()) return &file;
  }
  return nullptr;
}

// The severity is compared exactly, so a name that no problem carries gives 0.
int Image::count(std::string_view severity) const {
  int n = 0;
  for (const Problem& problem : problems) n += problem.severity == severity ? 1 : 0;
  return n;
}

// The badge classes are severity names, kw comes from markedLine, and screen from screenPage,
// where pixelated keeps the dots sharp when the browser enlarges the picture.
std::string styleSheet() {
  return "body{font-family:sans-serif;margin:1em;color:#111;background:#fff}\n"
         "nav a{margin-right:1em}\n"
         "table{border-collapse:collapse}\n"
         "th,td{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}\n"
         "th button{font:inherit;font-weight:bold;border:0;background:none;cursor:pointer}\n"
         ".badge{display:inline-block;border-radius:4px;padding:0 4px;font-size:90%}\n"
         ".damage{background:#c00;color:#fff}\n.warning{background:#fc0;color:#000}\n"
         "pre{background:#f6f6f6;padding:6px;overflow:auto}\n.kw{color:#00c}\n"
         ".gallery figure{display:inline-block;margin:4px;width:140px;vertical-align:top}\n"
         ".gallery figcaption{font-size:80%;overflow-wrap:anywhere}\n"
         "img.screen{image-rendering:pixelated}\n"
         "a:focus,input:focus,button:focus{outline:2px solid #06c}\n";
}

// The table written by indexPage stays until the first search or click on a heading; then show()
// rebuilds it from the whole collection and hides the pager. An image is listed if its path or
// label holds the query, or one of its files does by name or text. At most 500 files are listed,
// though the count gives them all. Sorting works on a copy, because a file's i is a position in
// the unsorted list. Text goes in through textContent, so a name is never read as HTML.
std::string siteScript() {
  return R"JS(// Search and sort over the whole collection, from data.js.
"use strict";
(function () {
  var site = window.SAMDSK_SITE;
  function el(tag, text) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function link(href, text) {
    var a = el("a", text);
    a.href = href;
    return a;
  }
  function row(image) {
    var tr = el("tr");
    var picture = el("td");
    if (image.t) {
      var img = el("img");
      img.src = image.t; img.width = 128; img.height = 96;
      img.alt = "the first SCREEN$ of " + image.p;
      picture.appendChild(img);
    }
    tr.appendChild(picture);
    var path = el("td");
    path.appendChild(link(image.h, image.p));
    tr.appendChild(path);
    [image.f, image.d, image.l, String(image.n)].forEach(function (v) { tr.appendChild(el("td", v)); });
    var problems = el("td");
    if (image.e) { var b = el("span", "not read"); b.className = "badge damage"; problems.appendChild(b); }
    if (image.x) { var d = el("span", image.x + " damage"); d.className = "badge damage"; problems.appendChild(d); }
    if (image.w) { var w = el("span", image.w + " warning" + (image.w === 1 ? "" : "s")); w.className = "badge warning"; problems.appendChild(w); }
    tr.appendChild(problems);
    return tr;
  }
  function show(images, files) {
    var body = document.getElementById("images-body");
    while (body.firstChild) body.removeChild(body.firstChild);
    images.forEach(function (image) { body.appendChild(row(image)); });
    var found = document.getElementById("found");
    while (found.firstChild) found.removeChild(found.firstChild);
    files.slice(0, 500).forEach(function (f) {
      var li = el("li");
      li.appendChild(link(f.h, f.n));
      li.appendChild(document.createTextNode(" in " + site.images[f.i].p));
      found.appendChild(li);
    });
    var pages = document.querySelector("nav.pages");
    if (pages) pages.hidden = true;
    document.getElementById("count").textContent =
        images.length + " images" + (files.length ? ", " + files.length + " files" : "");
  }
  var order = null;
  function search() {
    var query = document.getElementById("search").value.toLowerCase().trim();
    var images = site.images.slice();
    var files = [];
    if (query) {
      var hit = {};
      site.files.forEach(function (f) {
        if (f.n.toLowerCase().indexOf(query) >= 0 || (f.x && f.x.toLowerCase().indexOf(query) >= 0)) {
          files.push(f); hit[f.i] = true;
        }
      });
      images = images.filter(function (image, k) {
        return hit[image.k] || image.p.toLowerCase().indexOf(query) >= 0 ||
            image.l.toLowerCase().indexOf(query) >= 0;
      });
    }
    if (order) {
      images.sort(function (a, b) {
        var x = a[order.key], y = b[order.key];
        return (x < y ? -1 : x > y ? 1 : 0) * order.way;
      });
    }
    show(images, files);
  }
  document.addEventListener("DOMContentLoaded", function () {
    if (!site || !document.getElementById("search")) return;
    site.images.forEach(function (image, k) { image.k = k; });
    document.getElementById("search").addEventListener("input", search);
    Array.prototype.forEach.call(document.querySelectorAll("th button[data-key]"), function (b) {
      b.addEventListener("click", function () {
        var key = b.getAttribute("data-key");
        order = { key: key, way: order && order.key === key ? -order.way : 1 };
        search();
      });
    });
  });
})();
)JS";
}

// The first page has no number because the navigation in shell() links to index.html;
// galleryPageName does the same for gallery.html.
std::string indexPageName(int number) {
  return number == 1 ? "index.html" : "index-" + std::to_string(number) + ".html";
}

std::string galleryPageName(int number) {
  return number == 1 ? "gallery.html" : "gallery-" + std::to_string(number) + ".html";
}

// Page number of count, holding just the images passed in. The table is complete without the
// script. Its columns must keep the order in which row() in siteScript builds its cells, and each
// data-key must be a key of the image objects in searchData.
std::string indexPage(const std::vector<const Image*>& images, int number, int count) {
  std::string body =
      "<h1>Disk images</h1>\n<p><label for=\"search\">Search names and text:</label> "
      "<input type=\"search\" id=\"search\" autocomplete=\"off\"> <span id=\"count\"></span></p>\n"
      "<ul id=\"found\"></ul>\n" +
      pager(number, count, indexPageName) +
      "<table>\n<thead><tr><th scope=\"col\">Picture</th>"
      "<th scope=\"col\"><button type=\"button\" data-key=\"p\">Path</button></th>"
      "<th scope=\"col\"><button type=\"button\" data-key=\"f\">Format</button></th>"
      "<th scope=\"col\"><button type=\"button\" data-key=\"d\">DOS</button></th>"
      "<th scope=\"col\"><button type=\"button\" data-key=\"l\">Label</button></th>"
      "<th scope=\"col\"><button type=\"button\" data-key=\"n\">Files</button></th>"
      "<th scope=\"col\"><button type=\"button\" "
      "data-key=\"x\">Problems</button></th></tr></thead>\n"
      "<tbody id=\"images-body\">\n";
  for (const Image* image : images) {
    // Erased files are not counted, so three files with one erased show as 2. searchData counts
    // the same way, so the number does not change when the script redraws the row.
    int files = 0;
    for (const File& file : image->files) files += file.erased ? 0 : 1;
    const File* screen = image->firstScreen();
    body +=
        "<tr><td>" +
        (screen != nullptr ? thumbnail(*screen, "", "the first SCREEN$ of " + image->path) : "") +
        "</td><td><a href=\"" + image->page() + "\">" + escapeHtml(image->path) + "</a></td><td>" +
        escapeHtml(image->format) + "</td><td>" + escapeHtml(image->dos) + "</td><td>" +
        escapeHtml(image->label) + "</td><td>" + std::to_string(files) + "</td><td>" +
        countBadges(*image) + "</td></tr>\n";
  }
  body += "</tbody>\n</table>\n";
  // The only page that asks for the scripts, since it alone has the search box and the sortable
  // headings.
  return shell("Disk images", "", body, true);
}

// The contents of data.js: a script that sets one global, not bare JSON, so that a page opened
// straight from disk can load it with a script element.
std::string searchData(const std::vector<Image>& images, const std::vector<Searched>& texts) {
  // Starting from an explicit array matters for an empty collection: a default json value would be
  // written as null, and the script calls slice and forEach on these lists.
  json all = json::array();
  for (const Image& image : images) {
    int files = 0;
    for (const File& file : image.files) files += file.erased ? 0 : 1;
    const File* screen = image.firstScreen();
    // The short keys are the ones row(), search() and the data-key buttons use. In an image x is
    // the number of damage problems; in a file below, x is the searchable text.
    all.push_back({{"p", image.path},
                   {"f", image.format},
                   {"d", image.dos},
                   {"l", image.label},
                   {"n", files},
                   {"x", image.count("damage")},
                   {"w", image.count("warning")},
                   {"e", image.error.has_value()},
                   {"h", image.page()},
                   {"t", screen != nullptr ? screen->picture : ""}});
  }
  json found = json::array();
  for (const Searched& each : texts) {
    // The i is an index into images as passed, so the texts must have been gathered from this same
    // vector in this same order. A file with no page of its own links to its image's page instead.
    json file = {{"i", each.image},
                 {"n", each.file->name},
                 {"h", each.file->page.empty() ? images[each.image].page() : each.file->page}};
    // Left out when empty to keep the data small; the script tests for x before searching it.
    if (!each.text.empty()) file["x"] = each.text;
    found.push_back(std::move(file));
  }
  const json site = {{"images", all}, {"files", found}};
  return "window.SAMDSK_SITE = " + scriptJson(site) + ";\n";
}

// One image's page: its facts, the problems of the disk as a whole, the heading text, then a row
// for each file. Parts with nothing to show are left out, so an image that could not be read still
// gets a page with its path and the reason.
std::string imagePage(const Image& image) {
  std::string body = "<h1>" + escapeHtml(image.path) + "</h1>\n<p>" + countBadges(image) + "</p>\n";
  body += "<table>\n<tbody>\n";
  // Adds a row only when there is a value. The name is not escaped, so it must be a literal fit
  // for HTML, as in the calls below.
  const auto fact = [&](const std::string& name, const std::string& value) {
    if (!value.empty()) {
      body += "<tr><th scope=\"row\">" + name + "</th><td>" + escapeHtml(value) + "</td></tr>\n";
    }
  };
  fact("Format", image.format);
  fact("Containers", image.containers);
  fact("DOS", image.dos);
  fact("Label", image.label);
  fact("Disk SHA-256", image.diskSha256);
  if (image.error) fact("Not read", *image.error);
  body += "</tbody>\n</table>\n";
  // A problem without a slot belongs to the whole disk and is shown above the table; one with a
  // slot goes to the row of the file in that slot.
  std::vector<Problem> diskProblems;
  for (const Problem& problem : image.problems) {
    if (!problem.slot) diskProblems.push_back(problem);
  }
  if (!diskProblems.empty()) body += "<p>" + badges(diskProblems, true) + "</p>\n";
  if (!image.heading.empty()) body += "<pre>" + escapeHtml(image.heading) + "</pre>\n";
  if (!image.files.empty()) {
    body +=
        "<table>\n<thead><tr><th scope=\"col\">Slot</th><th scope=\"col\">Name</th>"
        "<th scope=\"col\">As ls shows it</th><th scope=\"col\">Problems</th></tr></thead>\n"
        "<tbody>\n";
    for (const File& file : image.files) {
      std::vector<Problem> own;
      for (const Problem& problem : image.problems) {
        if (problem.slot && *problem.slot == file.slot) own.push_back(problem);
      }
      // Some files have no page, and their name is then plain text. Page paths count from the
      // root, so "../" is put before them here.
      const std::string name =
          file.page.empty() ? escapeHtml(file.name)
                            : "<a href=\"../" + file.page + "\">" + escapeHtml(file.name) + "</a>";
      body += "<tr><td>" + std::to_string(file.slot) + "</td><td>" + name + "</td><td><code>" +
              escapeHtml(file.line) + "</code></td><td>" + badges(own, true) + "</td></tr>\n";
    }
    body += "</tbody>\n</table>\n";
  }
  return shell(image.path, "../", body);
}

// The lines go through markedLine, which escapes them as it marks the keywords. When broken has a
// value, its text follows the lines that could be listed, as a damage badge.
std::string listingPage(const Image& image, const File& file, const std::vector<std::string>& lines,
                        const std::optional<std::string>& broken) {
  std::string body = fileHeading(image, file) + "<pre class=\"listing\">";
  for (const std::string& line : lines) body += markedLine(line) + "\n";
  body += "</pre>\n";
  if (broken) body += "<p><span class=\"badge damage\">" + escapeHtml(*broken) + "</span></p>\n";
  return shell(filePageTitle(image, file), "../", body);
}

// The text goes into a pre element, so its line ends and runs of blanks show as they are.
std::string textPage(const Image& image, const File& file, std::string_view text) {
  return shell(filePageTitle(image, file), "../",
               fileHeading(image, file) + "<pre class=\"text\">" + escapeHtml(text) + "</pre>\n");
}

// Rows of 16 bytes: the offset in hex, the bytes in hex, then the same bytes as characters. No
// bytes give an empty block.
std::string hexPage(const Image& image, const File& file, std::string_view bytes) {
  std::string body = fileHeading(image, file) + "<pre class=\"hex\">";
  char cell[32];
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    // The offset has at least six digits and grows if more are needed; even 16 digits with the
    // blank and the final zero fit in the 32 bytes of cell.
    std::snprintf(cell, sizeof cell, "%06zx ", at);
    body += cell;
    std::string shown;
    // This runs to 16 even in a short last row, where three blanks stand for each absent byte so
    // that the character column stays in line. With 20 bytes, the second row starts at 000010 and
    // has four bytes and twelve such gaps.
    for (std::size_t k = at; k < at + 16; ++k) {
      if (k < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        std::snprintf(cell, sizeof cell, " %02x", byte);
        body += cell;
        // Only printable ASCII is shown as itself; any other byte becomes a dot, so each byte
        // takes one column.
        shown += byte >= 32 && byte < 127 ? static_cast<char>(byte) : '.';
      } else {
        body += "   ";
      }
    }
    body += "  " + escapeHtml(shown) + "\n";
  }
  body += "</pre>\n";
  return shell(filePageTitle(image, file), "../", body);
}

// The width and height are the size the picture is shown at, which need not be its own size in
// pixels. A problem does not replace the picture but stands above it.
std::string screenPage(const Image& image, const File& file, int width, int height,
                       const std::optional<std::string>& problem) {
  std::string body = fileHeading(image, file);
  if (problem) body += "<p><span class=\"badge damage\">" + escapeHtml(*problem) + "</span></p>\n";
  body += "<p><img class=\"screen\" src=\"../" + escapeHtml(file.picture) + "\" width=\"" +
          std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" alt=\"" +
          escapeHtml("the SCREEN$ " + file.name) + "\"></p>\n";
  return shell(filePageTitle(image, file), "../", body);
}

// Each entry must have both a picture and a page, since neither is checked here. The gallery is at
// the root, so both paths are used as they are, without "../".
std::string galleryPage(const std::vector<GalleryEntry>& entries, int number, int count) {
  std::string body = "<h1>Every SCREEN$</h1>\n" + pager(number, count, galleryPageName) +
                     "<div class=\"gallery\">\n";
  for (const GalleryEntry& entry : entries) {
    body += "<figure><a href=\"" + entry.file->page + "\">" +
            thumbnail(*entry.file, "", entry.file->name + " of " + entry.image->path) +
            "</a><figcaption>" + escapeHtml(entry.file->name) + "<br>" +
            escapeHtml(entry.image->path) + "</figcaption></figure>\n";
  }
  body += "</div>\n";
  return shell("Every SCREEN$", "", body);
}

// Writes groups the caller has already made: files by the hash of their contents, images by the
// hash of the disk. Nothing is compared or sorted here, and a section without groups says None.
std::string duplicatesPage(const std::vector<DuplicateGroup>& files,
                           const std::vector<SameDisk>& disks) {
  std::string body = "<h1>Duplicates</h1>\n<h2>Files on more than one image</h2>\n";
  if (files.empty()) body += "<p>None.</p>\n";
  for (const DuplicateGroup& group : files) {
    body += "<h3><code>" + escapeHtml(group.sha256) + "</code></h3>\n<ul>\n";
    for (const GalleryEntry& entry : group.files) {
      // As in searchData, a file without its own page is linked to the page of its image.
      body += "<li><a href=\"" +
              (entry.file->page.empty() ? entry.image->page() : entry.file->page) + "\">" +
              escapeHtml(entry.file->name) + "</a> in " + escapeHtml(entry.image->path) + "</li>\n";
    }
    body += "</ul>\n";
  }
  body += "<h2>Images holding the same disk</h2>\n";
  if (disks.empty()) body += "<p>None.</p>\n";
  for (const SameDisk& group : disks) {
    body += "<h3><code>" + escapeHtml(group.diskSha256) + "</code></h3>\n<ul>\n";
    for (const Image* image : group.images) {
      body += "<li><a href=\"" + image->page() + "\">" + escapeHtml(image->path) + "</a></li>\n";
    }
    body += "</ul>\n";
  }
  return shell("Duplicates", "", body);
}

}  // namespace samdsk::commands::site
