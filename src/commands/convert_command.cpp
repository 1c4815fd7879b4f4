// samdsk convert IMAGE OUT: the disk as a raw image in MGT order, the form
// every emulator reads, gzipped when OUT ends in ".gz". OUT is never
// overwritten and is written whole or not at all. A disk whose container
// lacks sectors (or holds them short, or with CRC errors) is written with
// what it has, zeros for the rest, a warning, and exit status 1: the copy is
// not the whole disk.

#include <zlib.h>

#include <memory>
#include <string>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "commands/printable.hpp"
#include "common/message.hpp"
#include "disk/containers.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "IMAGE is any image samdsk reads: raw MGT or IMG, SAD, EDSK or DSK, bare or in\n"
    "gzip or zip. OUT gets the 819,200 bytes of the disk in MGT order; an OUT\n"
    "ending in .gz gets them gzipped. A zip of several images is refused, with\n"
    "their names. OUT is never overwritten, and is written whole or not at all.\n"
    "Sectors the image lacks, holds short or with a CRC error are written as it\n"
    "holds them (zeros for what is missing), with a warning.\n"
    "\n"
    "Exit status: 0 when OUT holds the whole disk; 1 when it was not written, or\n"
    "was written with sectors missing or damaged.";

struct ConvertOptions {
  std::string image;
  std::string out;
};

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The bytes as one gzip member, the way gzip(1) writes them.
std::string gzipped(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("cannot start compressing");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("cannot compress");
  return out;
}

struct SectorCounts {
  int missing = 0, shortened = 0, crcErrors = 0;
  bool any() const { return missing + shortened + crcErrors > 0; }
};

SectorCounts countDamagedSectors(const disk::DiskImage& image) {
  SectorCounts counts;
  for (int index = 0; index < layout::kSectorCount; ++index) {
    switch (image.sector(layout::addressOfMgtIndex(index)).state) {
      case disk::SectorState::kPresent:
        break;
      case disk::SectorState::kMissing:
        ++counts.missing;
        break;
      case disk::SectorState::kShort:
        ++counts.shortened;
        break;
      case disk::SectorState::kCrcError:
        ++counts.crcErrors;
        break;
    }
  }
  return counts;
}

std::string warningOf(const SectorCounts& counts) {
  std::string parts;
  auto add = [&](int count, std::string_view what) {
    if (count == 0) return;
    parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + std::string(what);
  };
  add(counts.missing, "missing (written as zeros)");
  add(counts.shortened, "short (the rest written as zeros)");
  add(counts.crcErrors, "with CRC errors (written as stored)");
  return "sectors " + parts;
}

int runConvert(const ConvertOptions& options, CommandIo& io) {
  auto fail = [&](const std::string& path, const std::string& why) {
    io.writeError(message(terminalPath(path), why));
    return exit_status::kFailed;
  };
  // Nothing is read when there is nowhere to write.
  if (io.exists(options.out)) return fail(options.out, "File exists (convert never overwrites)");
  CommandIo::FileContents contents = io.readWholeFile(options.image, disk::kMaxImageFileBytes);
  if (contents.failure) return fail(options.image, *contents.failure);
  disk::DecodeOutcome outcome = disk::decodeOneImage(contents.bytes);
  contents.bytes = {};
  if (auto* failure = std::get_if<disk::DecodeFailure>(&outcome)) {
    return fail(options.image, failure->reason);
  }
  const disk::DiskImage& image = std::get<disk::DecodedImage>(outcome).disk;
  const std::string& raw = image.mgtBytes();
  if (auto failure = io.writeWholeFile(options.out,
                                       endsWith(options.out, ".gz") ? gzipped(raw) : raw, false)) {
    return fail(options.out, *failure);
  }
  const SectorCounts damaged = countDamagedSectors(image);
  if (damaged.any()) return fail(options.image, warningOf(damaged));
  return exit_status::kOk;
}

}  // namespace

Command convertCommand() {
  return {"convert", "write a disk as a raw MGT-order image", [](CLI::App& app) {
            auto options = std::make_shared<ConvertOptions>();
            app.add_option("IMAGE", options->image, "a disk image file, in any format")->required();
            app.add_option("OUT", options->out,
                           "the raw image to write (OUT.mgt; OUT.mgt.gz gzipped)")
                ->required();
            app.footer(std::string(kHelpFooter));
            return [options](CommandIo& io) { return runConvert(*options, io); };
          }};
}

}  // namespace samdsk::commands
