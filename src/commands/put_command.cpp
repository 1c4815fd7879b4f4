// samdsk put IMAGE HOSTFILE... [options] [-o OUT]: host files written onto a
// disk as a DOS saves them; samdsk put IMAGE --from DIR [-o OUT]: the files
// of a `get` folder put back with the records its manifest kept. Either
// way the disk is changed in memory, file after file, and written back
// whole once every file is on it: any refusal leaves IMAGE as it was.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "commands/get_folder.hpp"
#include "commands/image_rewrite.hpp"
#include "commands/manifest.hpp"
#include "common/message.hpp"
#include "common/printable.hpp"
#include "disk/basic/basic_tokeniser.hpp"
#include "disk/formats/decode_images.hpp"
#include "disk/record/disk_edit.hpp"
#include "disk/record/layout.hpp"
#include "disk/record/record_codec.hpp"
#include "disk/record/sam_text.hpp"

namespace samdsk::commands {
namespace {

constexpr std::string_view kHelpFooter =
    "Each HOSTFILE becomes a file as a SAM DOS saves it: CODE loading at START\n"
    "(default 32768) unless --basic (a text listing, the form 'samdsk basic'\n"
    "prints, tokenised into a program) or --screen MODE (a SCREEN$ body of mode\n"
    "1-4 as 'samdsk cat' writes it, loading at 507904 as SAVE SCREEN$ puts it).\n"
    "Its name is NAME, typed as ls shows names (ASCII 32-126, \u00A3, \u00A9 and\n"
    "\\xNN for any byte), or else the host file's own name: one that is no SAM\n"
    "name (at most 10 characters of ASCII, \u00A3 and \u00A9) needs --name. The\n"
    "date is the local time, or none when SOURCE_DATE_EPOCH is set. A name\n"
    "already on the disk is refused unless --replace, which erases the old file\n"
    "first.\n"
    "\n"
    "--from DIR puts back every file of a folder 'samdsk get' wrote, of every\n"
    "type, with the directory record its samdsk.json kept (all but the sectors it\n"
    "takes), each in its old slot where that is free; SPECIAL and UNIDOS DIR files\n"
    "only at the sectors they had. A file whose manifest records damage, whose host\n"
    "file is not the length its record needs, whose name a file on the disk has\n"
    "(unless --replace) or whose sectors are taken is passed over with a note.\n"
    "\n"
    "IMAGE is rewritten whole or not at all, in the format it was read in; a\n"
    "zip, or a member of one, needs -o OUT ('samdsk convert' it first to keep it\n"
    "changed). With -o OUT, IMAGE is left as it is and the new disk goes to OUT,\n"
    "never overwritten, in IMAGE's format whatever its ending, unless --format F\n"
    "names another (F as for 'samdsk convert'). An EDSK keeps every track as it\n"
    "stood, and no file is written into a sector missing, flagged, weak or not\n"
    "512 bytes.\n"
    "\n"
    "Exit status: 0 when every file was put; 1 when nothing was written (a\n"
    "refusal, damage on the disk, a file that could not be read) or when --from\n"
    "passed a file over; 2 for a usage error.";

// The arguments of one run. The optionals keep "not given" apart from any value, which
// checkCombinations needs to find clashes and newFile to choose the type and the defaults.
struct PutOptions {
  std::string image;
  std::vector<std::string> hostFiles;
  std::optional<std::string> name;
  std::optional<long> code;  // --code START
  std::optional<long> exec;
  bool basic = false;
  std::optional<long> autorun;
  std::optional<int> screen;
  bool hidden = false;
  bool isProtected = false;
  bool replace = false;
  RewriteArguments rewrite;  // -o OUT, --format
  std::optional<std::string> from;
};

// The record's fields that a DOS keeps for the date: a clock that reads
// outside the years a disk holds gives none.
std::optional<disk::DateTime> dateToSave(CommandIo& io) {
  // A build that must come out the same every time asks for no date.
  if (io.environmentValue("SOURCE_DATE_EPOCH")) return std::nullopt;
  const std::optional<LocalTime> now = io.localTimeNow();
  if (!now || !disk::record_codec::isStorableYear(now->year)) return std::nullopt;
  return disk::DateTime{now->year, now->month, now->day, now->hour, now->minute};
}

// The last part of a host path.
std::string_view lastPart(std::string_view path) {
  // The path a/b/c.txt gives c.txt. One that ends in a slash gives an empty part, which
  // samNameOfHostName then turns down.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A host file's name as a SAM name: ASCII, with the pound and copyright
// signs as the SAM's 0x60 and 0x7F, at most 10 bytes; none when it is not
// one.
std::optional<ByteString> samNameOfHostName(std::string_view hostName) {
  ByteString name;
  for (std::size_t at = 0; at < hostName.size();) {
    // The symbols are tried first because in UTF-8 they take more than one byte, which the ASCII
    // test below would refuse. The position moves by the length of the text, while the name grows
    // by a single SAM byte.
    if (const auto symbol = disk::samSymbolAtStart(hostName.substr(at))) {
      name += static_cast<char>(symbol->byte);
      at += symbol->textBytes;
    } else {
      const auto byte = static_cast<unsigned char>(hostName[at++]);
      if (byte < 32 || byte > 126) return std::nullopt;
      name += static_cast<char>(byte);
    }
  }
  // The limit is on the converted name, not on the host's bytes: ten pound signs are 20 bytes of
  // UTF-8 but 10 of the name, and pass. An empty name is refused too.
  if (name.empty() || name.size() > layout::record::kNameBytes) return std::nullopt;
  return name;
}

// One run of put on a disk held in memory. The methods report a refusal where they find it and
// hand back false or an empty optional, so callers only pass the failure on. Options and io are
// kept by reference and must outlive the object.
class PutRun {
 public:
  PutRun(const PutOptions& options, CommandIo& io) : options_(options), io_(io) {}

  // Works on a disk of its own, taken by value. After a refusal the half-changed disk is dropped
  // and the caller gets nothing to write.
  std::optional<disk::DiskImage> edit(disk::DiskImage disk) {
    const bool put = options_.from ? putBack(disk) : putHostFiles(disk);
    if (!put) return std::nullopt;
    return disk;
  }

 private:
  // Returns false so that a bool method can report and leave in one statement; newFile, which
  // returns an optional, ignores the result.
  bool fail(const std::string& where, const std::string& why) {
    io_.writeError(message(where, why));
    return false;
  }
  std::string shownImage() const { return terminalPath(options_.image); }

  // Applies a change to `disk`; false, with the refusal said, when it was
  // refused.
  bool applied(disk::DiskImage& disk, const disk::EditResult& result, const std::string& what) {
    // The result was worked out from the disk as it stood, and replaces it only when there was no
    // refusal. Later changes must therefore be computed from the updated disk, one at a time.
    if (const auto* refusal = std::get_if<disk::EditRefusal>(&result)) {
      return fail(shownImage(), what + ": " + disk::refusalMessage(*refusal));
    }
    disk = std::get<disk::EditedDisk>(result).disk;
    return true;
  }

  // ---- Host files

  bool putHostFiles(disk::DiskImage& disk) {
    // The clock is read once, so the files of one run all carry the same date.
    const std::optional<disk::DateTime> date = dateToSave(io_);
    for (const std::string& path : options_.hostFiles) {
      const std::string shown = terminalPath(path);
      if (io_.isFolder(path)) return fail(shown, "is a folder: put takes files");
      // The size limit is the one for a whole image file; whether the file fits on this disk is
      // left for writeFile to settle.
      CommandIo::FileContents contents = io_.readWholeFile(path, disk::kMaxImageFileBytes);
      if (contents.failure) return fail(shown, *contents.failure);
      std::optional<disk::NewFile> file = newFile(path, std::move(contents.bytes));
      // newFile has already said why, so nothing is added here.
      if (!file) return false;
      file->date = date;
      // Each file is written onto the disk that holds the ones before it, so a/x and b/x, both
      // named x, meet as two files of one name.
      if (!applied(disk, disk::writeFile(disk, *file, {options_.replace}), shown)) return false;
    }
    return true;
  }

  // Settles the name first, then the type and body. The date is left to the caller. An empty
  // result means that the reason has been reported.
  std::optional<disk::NewFile> newFile(const std::string& path, ByteString bytes) {
    const std::string shown = terminalPath(path);
    disk::NewFile file;
    if (options_.name) {
      // The name as typed is checked before it is converted, as the conversion is only for text
      // with no stray character.
      if (auto stray = disk::strayNameCharacter(*options_.name)) {
        fail(shown, "the name " + terminalPath(*options_.name) + ": " +
                        disk::strayCharacterReason(*stray));
        return std::nullopt;
      }
      file.name = disk::typedSamName(*options_.name);
    } else if (auto name = samNameOfHostName(lastPart(path))) {
      // Only the last part of the path is used, and it must be a SAM name as it stands: it is not
      // cut or altered to fit.
      file.name = *name;
    } else {
      fail(shown,
           "its name is no SAM name (at most 10 characters of ASCII, \u00A3 and \u00A9): "
           "give --name");
      return std::nullopt;
    }
    file.hidden = options_.hidden;
    file.isProtected = options_.isProtected;
    // The order of these branches does not matter, since checkCombinations lets through at most
    // one of --basic, --screen and --code. With none of them the file is CODE.
    if (options_.basic) {
      // The program as SAVE writes one that made no variables of its own.
      auto tokenised = tokeniseBasicText(bytes);
      if (auto* error = std::get_if<BasicTextError>(&tokenised)) {
        fail(shown, "line " + std::to_string(error->textLine) + ": " + describeTextError(*error));
        return std::nullopt;
      }
      TokenisedProgram& program = std::get<TokenisedProgram>(tokenised);
      // Warnings are shown but do not stop the file; only an error does.
      for (const BasicTextWarning& warning : program.warnings) {
        io_.writeError(message(shown, "line " + std::to_string(warning.textLine) + ": " +
                                          describeTextWarning(warning)));
      }
      file.type = layout::type::kBasic;
      // The ends of the program's areas come from the same tokenising as the body, and must be
      // stored with it: they describe positions in these very bytes.
      file.basicAreas = disk::NewFile::BasicAreas{static_cast<long>(program.programLength),
                                                  static_cast<long>(program.numericVariablesEnd),
                                                  static_cast<long>(program.gapEnd)};
      // The tokenised program goes on the disk, not the text that was read.
      file.body = std::move(program.body);
      file.autorun = options_.autorun;
    } else if (options_.screen) {
      file.type = layout::type::kScreen;
      file.screenMode = *options_.screen;
      file.body = std::move(bytes);
    } else {
      file.type = layout::type::kCode;
      // Without --code the file still gets a load address, the default one; exec stays empty
      // unless it was given.
      file.start = options_.code.value_or(disk::sam_memory::kCodeStart);
      file.exec = options_.exec;
      file.body = std::move(bytes);
    }
    return file;
  }

  // ---- A get folder put back

  // A file the disk had before any of the folder's went on, of the same
  // name in the same directory: the slot (from 1) of the first, if any.
  static std::optional<int> namedBefore(const disk::Directory& before, std::string_view record) {
    // Both records are read by the rules of the disk's own DOS, so that their directories can be
    // compared.
    const disk::Dos dos = before.dos.dos;
    for (const disk::FileRecord& old : before.records) {
      // Erased records do not hold a name any more and are skipped. The cheap comparison of names
      // comes first, and the directory is worked out only for a match.
      if (old.erased || old.name != disk::record_codec::nameOf(record)) continue;
      if (disk::record_codec::directoryOf(old.record, dos) !=
          disk::record_codec::directoryOf(record, dos)) {
        continue;
      }
      return old.slot;
    }
    return std::nullopt;
  }

  // Puts the folder's files on one after another. A file that cannot go on is either passed over,
  // with a note and status 1, or ends the run with false so that nothing is written.
  bool putBack(disk::DiskImage& disk) {
    const std::optional<GetFolder> folder = readGetFolder(*options_.from, io_);
    if (!folder) return false;
    // Taken once, before the loop, so that clashes are judged against the disk's old files alone.
    // Two files of one name within the folder do not count as a clash with each other, and both
    // can go on.
    const disk::Directory before = disk::readDirectory(disk);
    std::set<int> erasedBefore;  // the disk's files --replace erased
    // Only notes the file and sets the status; each caller must continue the loop itself.
    const auto passOver = [&](const FolderFile& file, const std::string& why) {
      io_.writeError(message(folder->shownManifest, file.what + ": passed over: " + why));
      status_ = exit_status::kFailed;
    };
    for (const FolderFile& file : folder->files) {
      // Tested before anything is erased, so that a file that will not go on does not cost the
      // disk the one it would have replaced.
      if (file.passedOver) {
        passOver(file, *file.passedOver);
        continue;
      }
      if (const std::optional<int> old = namedBefore(before, file.record)) {
        if (!options_.replace) {
          passOver(file, "the disk has a file " +
                             disk::samText(disk::record_codec::nameOf(file.record)) +
                             " already (slot " + std::to_string(*old) + "; --replace erases it)");
          continue;
        }
        // Each old slot is erased once. Say the old file is in slot 3 and the folder has two of
        // its name: the first erases slot 3 and may be put there itself. The second still finds
        // slot 3 in the earlier directory, and erasing again would take the first one off.
        if (erasedBefore.insert(*old).second &&
            !applied(disk, disk::eraseFileInSlot(disk, *old), file.what)) {
          return false;
        }
      }
      // A file with no host body goes on with an empty one; its record, header and old slot are
      // handed over with it.
      const disk::RestoredFile restored{file.record, file.body.value_or(ByteString{}), file.header,
                                        file.slot};
      // Replacing is off and equal names are allowed because the loop has dealt with names
      // already. Letting restoreFile replace would erase a file of the same name put back a moment
      // ago.
      const disk::EditResult result =
          disk::restoreFile(disk, restored, {.replace = false, .sameNameAllowed = true});
      const auto* refusal = std::get_if<disk::EditRefusal>(&result);
      // Taken sectors concern this file alone, so the others go on. Any other refusal falls
      // through to applied, which reports it and ends the run.
      if (refusal != nullptr && refusal->reason == disk::EditRefusal::Reason::kSectorsTaken) {
        passOver(file, disk::refusalMessage(*refusal));
        continue;
      }
      if (!applied(disk, result, file.what)) return false;
    }
    return true;
  }

  const PutOptions& options_;
  CommandIo& io_;
  int status_ = exit_status::kOk;  // 1 once a file was passed over

 public:
  // Worth reading only after edit has run; before that it is still kOk.
  int status() const { return status_; }
};

// The combinations of options that make no sense together, as usage errors.
void checkCombinations(const PutOptions& options) {
  // Throws, so the first bad combination found ends the checks, and a later check can count on the
  // earlier ones having held.
  auto usage = [](const std::string& what) { throw CLI::ValidationError(what); };
  if (options.from) {
    if (!options.hostFiles.empty()) usage("--from DIR puts back a folder's files: no HOSTFILE");
    // --replace is left out of this list because it has a meaning for a folder as well: it decides
    // whether an old file of the same name gives way.
    if (options.name || options.code || options.exec || options.basic || options.autorun ||
        options.screen || options.hidden || options.isProtected) {
      usage("--from DIR puts files back with their own records: only -o and --replace go with it");
    }
    return;
  }
  // The parser cannot demand HOSTFILE itself, as --from does without it, so this is where its
  // absence is caught.
  if (options.hostFiles.empty()) usage("HOSTFILE is required (or --from DIR)");
  if (options.name && options.hostFiles.size() > 1) {
    usage("--name names one file, and " + std::to_string(options.hostFiles.size()) +
          " HOSTFILEs were given");
  }
  // Each option counts as 0 or 1: --basic with --screen 2 makes 2 and is refused, while none at
  // all makes 0 and is fine, giving a CODE file.
  if (int(options.code.has_value()) + int(options.basic) + int(options.screen.has_value()) > 1) {
    usage("--code, --basic and --screen each make a different type of file: give one");
  }
  // --exec does not need --code beside it, because CODE is what a file becomes when no type is
  // named.
  if (options.exec && (options.basic || options.screen)) {
    usage("--exec is for CODE files");
  }
  if (options.autorun && !options.basic) usage("--autorun is for BASIC programs: give --basic");
}

}  // namespace

// Declares the options, has them checked together after parsing, and returns a Runner that is
// given the disk already read and hands back the changed one.
Command putCommand() {
  return {
      "put", "write host files onto a disk",
      Traits(kReadsImages | kBinaryOutput | kWritesNewOut | kRewritesImage), [](CLI::App& app) {
        // Shared by the parser, the callback and the Runner's lambdas, which are still in use once
        // this function has returned.
        auto options = std::make_shared<PutOptions>();
        app.add_option("IMAGE", options->image, "the disk image to change")->required();
        app.add_option("HOSTFILE", options->hostFiles, "the host files to put on it");
        app.add_option("--name", options->name, "the file's name on the disk")->option_text("NAME");
        app.add_option("--code", options->code, "a CODE file loading at START (the default)")
            ->option_text("START");
        app.add_option("--exec", options->exec, "CODE: the address it is run from")
            ->option_text("ADDR");
        app.add_flag("--basic", options->basic, "a BASIC program, from its text listing");
        app.add_option("--autorun", options->autorun, "BASIC: the line it is run from")
            ->option_text("LINE");
        // The range is checked while parsing, so newFile can take the mode as it is.
        app.add_option("--screen", options->screen, "a SCREEN$ of mode 1-4")
            ->check(CLI::Range(1, 4))
            ->option_text("MODE");
        app.add_flag("--hidden", options->hidden, "hidden from the DOS's listing");
        app.add_flag("--protected", options->isProtected, "protected from erasing");
        app.add_flag("--replace", options->replace, "erase a file of the same name first");
        options->rewrite.addTo(app);
        app.add_option("--from", options->from, "put back the files of a 'get' folder")
            ->option_text("DIR");
        app.footer(std::string(kHelpFooter));
        app.callback([options] { checkCombinations(*options); });
        // The Runner's edit step can return only a disk, so the status travels beside it in an int
        // that both lambdas hold.
        auto status = std::make_shared<int>(exit_status::kOk);
        Runner runner{[options] { return options->rewrite.frame(options->image); },
                      [options, status](disk::DiskImage disk, CommandIo& io) {
                        // Lives only for this call, so its status is copied out before it goes.
                        PutRun run(*options, io);
                        std::optional<disk::DiskImage> changed = run.edit(std::move(disk));
                        *status = run.status();
                        // Empty after a refusal, which has been reported by then.
                        return changed;
                      }};
        // Reads the int when it is called, not now: at this point it still holds kOk, and the edit
        // step sets it later. This is how a file passed over gives 1 although the image was
        // written.
        runner.statusOnceWritten = [status] { return *status; };
        return runner;
      }};
}

}  // namespace samdsk::commands
