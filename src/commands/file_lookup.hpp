#pragma once
// How the commands that take one file of a disk (cat, basic, get, screen)
// find it: IMAGE names one disk, FILE one used record of its directory.
//
// IMAGE is a host path; a zip that holds several disks names each as
// ls prints it, ARCHIVE:MEMBER (ARCHIVE:INNER.ZIP:MEMBER for zips in zips).
//
// FILE is the name as ls prints it, typed back: "£" is the byte 0x60, "©"
// 0x7F, "\xNN" any byte, everything else itself. It matches a name whose
// 10 bytes, without their trailing blanks, are the same; the first such
// record in slot order. With `ignoreCase`, an exact match comes first, else
// the first that matches without regard to ASCII case. "#N" names the
// record in slot N. Erased records are never named.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/catalogue.hpp"
#include "commands/command_io.hpp"
#include "common/message.hpp"

namespace samdsk::commands {

// The one disk IMAGE names, the data kept of the files `keepsData` takes;
// or what is wrong at IMAGE when there is none. With `salvage`, broken
// files among those are read on along their sector maps. Every file is read
// and checked whatever is kept. With `keepsDisk`, the disk itself is kept
// too; with `diskDigest`, its SHA-256 is taken, for a manifest.
std::variant<ImageResult, Error> openOneImage(
    const std::string& image, CommandIo& io,
    const std::function<bool(const disk::FileRecord&)>& keepsData, bool salvage = false,
    bool keepsDisk = false, bool diskDigest = false);

// True when FILE may name `record`: the record findFile or filesNamed
// would find, or one of those they pass over for an earlier match.
bool mayName(std::string_view file, const disk::FileRecord& record, bool ignoreCase);

// The index in `report.files` of the file that FILE names, if any.
std::optional<std::size_t> findFile(const disk::DiskReport& report, std::string_view file,
                                    bool ignoreCase);

// The disk IMAGE names and the file FILE names on it, for the commands that
// take one file (cat, basic, screen).
struct NamedFile {
  ImageResult image;
  std::size_t index;  // in image.report->files
  const disk::FileReport& file() const { return image.report->files[index]; }
};
// The file, or none when the image cannot be read or holds no such file;
// what went wrong is then on standard error.
std::optional<NamedFile> openNamedFile(const std::string& image, std::string_view file,
                                       bool ignoreCase, CommandIo& io, bool salvage = false);

// The files that FILE names, by their index in `report.files`, in slot
// order: a pattern's every match (never an erased record), otherwise the
// one file findFile finds, or none.
std::vector<std::size_t> filesNamed(const disk::DiskReport& report, std::string_view file,
                                    bool ignoreCase);

// The erased records FILE names, by their index in `report.files`, in slot
// order: "#N" the one in slot N, a pattern's every erased match, a name's
// every erased record of that name (exactly, trailing blanks ignored).
std::vector<std::size_t> erasedFilesNamed(const disk::DiskReport& report, std::string_view file);

// Why FILE named no file, with its line end: "samdsk: IMAGE: FILE: no such
// file", "samdsk: IMAGE: no file matches PATTERN", or the hint "samdsk:
// IMAGE: no file FOO (there is foo: -i ignores case)".
std::string noSuchFileText(const ImageResult& image, std::string_view file);

// What --salvage did for a damaged file, "samdsk: IMAGE: slot N NAME:
// salvaged: ..." with its line end; none when its chain did not break. True
// in `refused` when it could not be salvaged: nothing is then to be written.
std::optional<std::string> salvageText(const ImageResult& image, const disk::FileReport& file,
                                       bool& refused);

// The damage of one file, one line a problem, "samdsk: IMAGE: slot N NAME:
// CODE: message", as check words it; its warnings are left out.
std::string fileDamageText(const ImageResult& image, const disk::FileReport& file);

}  // namespace samdsk::commands
