#pragma once
// How the commands that change a disk (put, rm) read it and write it back,
// and how the commands that make one (new, convert) tell the format asked
// for.
//
// IMAGE is rewritten whole or not at all, in the format and container it
// was read in: a raw image keeps its MGT or IMG order, a gzipped one stays
// gzipped. The new image goes under a temporary name into IMAGE's folder
// (through a symbolic link, the folder of the file it names) and is renamed
// over it once flushed. There is nothing to write back to
// for standard input, a member of a zip (zips are not written), or
// anything but a regular file: those need -o OUT. OUT is never
// overwritten, and is in IMAGE's format and container whatever its ending,
// unless --format names another; from a container that is not written
// (zip), the bare image, gzipped when OUT ends in ".gz". An EDSK (or DSK)
// goes back as it stood, every track as it was, but for the sectors the
// change wrote.

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/command.hpp"
#include "commands/command_io.hpp"
#include "common/message.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/formats/image_writers.hpp"
#include "disk/record/disk_edit.hpp"

namespace samdsk::commands {

// What --format takes, as its help shows it: "mgt, img, sad, edsk or dsk;
// .gz after any".
std::string formatOptionHelp();
// The endings that name a format, as refusals list them: ".mgt, .dsk, .img,
// .sad, .edsk, each also with .gz".
std::string endingNames();

// What the help texts say of the formats, from the format table and the
// containers' list: the images read ("raw MGT, raw IMG, SAD, EDSK or plain
// DSK, bare or in gzip or zip"), and what OUT's endings ask for (".mgt or
// .dsk (raw MGT), .img (raw IMG), .sad (SAD), .edsk (EDSK), each also with
// .gz; dsk (plain DSK) only with --format").
std::string imagesReadHelp();
std::string endingsHelp();
// A help text laid out in lines of at most 79 columns: its paragraphs
// (split by a blank line) each filled anew, their line ends taken as spaces.
std::string wrappedHelp(std::string_view text);

// The format --format names, or else OUT's ending; one that cannot be told
// is a usage error (throws CLI::ValidationError). OUT "-" needs --format.
disk::OutputFormat outputFormatAskedFor(const std::optional<std::string>& formatName,
                                        const std::string& out);

// -o OUT and --format F, as every command that rewrites IMAGE takes them.
struct RewriteArguments {
  std::optional<std::string> out;
  std::optional<std::string> formatName;  // --format

  // Adds -o and --format to a command's options.
  void addTo(CLI::App& app);
  // The dispatcher's frame for rewriting `image`, in the format --format
  // names (a usage error for a name that is none), or else IMAGE's own.
  Frame frame(const std::string& image) const;
};

// The disk an edit made; none when the edit was refused, the refusal said
// at IMAGE.
std::optional<disk::DiskImage> editedDisk(disk::EditResult result, const std::string& image,
                                          CommandIo& io);

// A disk read to be changed, and where and how it goes back.
struct ImageToRewrite {
  std::string image;               // IMAGE as given
  std::optional<std::string> out;  // -o OUT
  disk::DiskImage disk;
  std::shared_ptr<const disk::KeptImage> kept;  // what the reader kept of IMAGE's file
  std::string target;           // the path the new image is written to; "-": standard output
  disk::OutputFormat format{};  // the format it is written in
};

// Reads IMAGE for a change written back to it, or to OUT when given (the
// dispatcher has refused a terminal and an OUT that exists), in the format
// `asked` (--format) or else IMAGE's own; what is wrong at IMAGE when it
// cannot be read, or there would be nowhere to write the change. Nothing is
// written.
std::variant<ImageToRewrite, Error> openForRewrite(const std::string& image,
                                                   const std::optional<std::string>& out,
                                                   const std::optional<disk::OutputFormat>& asked,
                                                   CommandIo& io);

// Writes the changed disk where openForRewrite said, whole or not at all;
// what failed, when it did.
std::optional<Error> writeRewritten(const ImageToRewrite& image, const disk::DiskImage& changed,
                                    CommandIo& io);

}  // namespace samdsk::commands
