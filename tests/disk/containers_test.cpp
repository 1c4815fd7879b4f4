#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disk/formats/decode_images.hpp"
#include "file_contents.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk::disk {
namespace {

using imaging::EdskOptions;
using imaging::gzipBytes;
using imaging::toEdsk;
using imaging::zipArchive;

// The outcomes are read after the bytes passed in may be gone, as with decodeAll(form.make()), so
// a decoded image must not point into them.
std::vector<DecodeOutcome> decodeAll(std::string_view bytes) {
  std::vector<DecodeOutcome> outcomes;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) { outcomes.push_back(std::move(outcome)); });
  return outcomes;
}

// Built once and returned by reference, so string views taken of it stay valid.
const std::string& mgt() {
  static const std::string bytes = imaging::cleanSamDisk().bytes();
  return bytes;
}

// Interleaves the sectors, so the second place on a track holds sector 6. A decoder that went by
// position instead of sector ID would return the wrong data.
EdskOptions skewed() {
  EdskOptions options;
  options.sectorOrder = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10};
  return options;
}

// make runs twice for a form, once for each way of decoding. containers goes from the outermost
// wrapper inwards and is empty for a bare image.
struct Form {
  const char* name;
  std::function<std::string()> make;
  Format format;
  std::vector<Container> containers;
};

// Every form of the same disk decodes to the same 819,200 bytes.
TEST(Containers, EveryFormOfADiskDecodesToTheSameSectors) {
  const std::vector<Form> forms = {
      {"mgt", [] { return mgt(); }, Format::kMgt, {}},
      {"img", [] { return imaging::toImgOrder(mgt()); }, Format::kImg, {}},
      {"sad", [] { return imaging::toSad(mgt()); }, Format::kSad, {}},
      {"edsk skewed", [] { return toEdsk(mgt(), skewed()); }, Format::kEdsk, {}},
      {"dsk",
       [] {
         EdskOptions o;
         o.plain = true;
         return toEdsk(mgt(), o);
       },
       Format::kDsk,
       {}},
      {"gzip", [] { return gzipBytes(mgt(), "disk.mgt"); }, Format::kMgt, {Container::kGzip}},
      {"zip",
       [] {
         return zipArchive({{"disk.mgt", mgt()}});
       },
       Format::kMgt,
       {Container::kZip}},
      {"zip stored",
       [] {
         return zipArchive({{"disk.img", imaging::toImgOrder(mgt())}}, true);
       },
       Format::kImg,
       {Container::kZip}},
      {"zip of gzip of edsk",
       [] {
         // The member is named .dsk, yet EDSK is expected: the contents decide the format.
         return zipArchive({{"d.dsk.gz", gzipBytes(toEdsk(mgt(), skewed()))}});
       },
       Format::kEdsk,
       {Container::kZip, Container::kGzip}},
      {"zip in zip of sad",
       [] {
         // The text member gives no outcome of its own, so the list still has one entry.
         return zipArchive({{"readme.txt", "hello"},
                            {"inner.zip", zipArchive({{"d.sad", imaging::toSad(mgt())}})}});
       },
       Format::kSad,
       {Container::kZip, Container::kZip}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::vector<DecodeOutcome> outcomes = decodeAll(form.make());
    ASSERT_EQ(outcomes.size(), 1u);
    const auto* image = std::get_if<DecodedImage>(&outcomes[0]);
    ASSERT_NE(image, nullptr) << std::get<DecodeFailure>(outcomes[0]).reason;
    EXPECT_EQ(image->format, form.format);
    EXPECT_EQ(image->place.containers, form.containers);
    EXPECT_TRUE(image->disk.mgtBytes() == mgt());
    EXPECT_EQ(image->disk.sector({79 + 128, 10}).state, SectorState::kPresent);
    // Bytes given away decode to the same disk (a raw image's become it).
    std::vector<DecodeOutcome> given;
    // Passes a std::string rvalue where decodeAll passes a view, so decoding from a buffer the
    // callee may take over is tried as well.
    decodeImages(form.make(), [&](DecodeOutcome&& o) { given.push_back(std::move(o)); });
    ASSERT_EQ(given.size(), 1u);
    const auto* same = std::get_if<DecodedImage>(&given[0]);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->format, form.format);
    EXPECT_TRUE(same->disk.mgtBytes() == mgt());
    for (int track : {0, 79, 128, 207}) {
      EXPECT_EQ(same->disk.sector({track, 10}).state, SectorState::kPresent);
    }
  }
}

TEST(Containers, AZipOfSeveralImagesGivesEachWithItsMemberName) {
  const std::string zip = zipArchive({{"a.mgt", mgt()},
                                      {"notes.txt", "not a disk"},
                                      {"b.sad.gz", gzipBytes(imaging::toSad(mgt()))}});
  const std::vector<DecodeOutcome> outcomes = decodeAll(zip);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(std::get<DecodedImage>(outcomes[0]).place.members, std::vector<std::string>{"a.mgt"});
  // The gzip layer is listed among the containers but adds no name to the members here.
  EXPECT_EQ(std::get<DecodedImage>(outcomes[1]).place.members,
            std::vector<std::string>{"b.sad.gz"});
  EXPECT_EQ(std::get<DecodedImage>(outcomes[1]).place.containers,
            (std::vector<Container>{Container::kZip, Container::kGzip}));
}

TEST(Containers, EdskSectorsAreFoundByIdAndDamagedOnesAreMarked) {
  EdskOptions options = skewed();
  // In the skewed order sector 8 is stored straight after sector 3, so a slip in stepping over the
  // missing one would show in sector 8.
  options.missing = {{5, 3}};
  options.crcErrors = {{133, 7}};
  options.shortSectors = {{0, 2}};
  const std::vector<DecodeOutcome> outcomes = decodeAll(toEdsk(mgt(), options));
  ASSERT_EQ(outcomes.size(), 1u);
  const DiskImage& disk = std::get<DecodedImage>(outcomes[0]).disk;
  EXPECT_EQ(disk.sector({5, 3}).state, SectorState::kMissing);
  EXPECT_EQ(disk.sector({133, 7}).state, SectorState::kCrcError);
  EXPECT_EQ(disk.sector({0, 2}).state, SectorState::kShort);
  EXPECT_EQ(disk.sector({5, 4}).state, SectorState::kPresent);
  // The sectors after the missing one in the stored order are still in place.
  EXPECT_EQ(disk.sector({5, 8}).bytes, std::string_view(mgt()).substr(5 * 10240 + 7 * 512, 512));
  // A cylinder takes 10,240 bytes in MGT order, 5,120 for each side. Track 133 is track 5 of the
  // second side, so its sector 7 starts at 51,200 + 5,120 + 3,072 = 59,392. A CRC error still
  // leaves the bytes readable.
  EXPECT_EQ(disk.sector({133, 7}).bytes,
            std::string_view(mgt()).substr(5 * 10240 + 5120 + 6 * 512, 512));
}

TEST(Containers, AnEdskCutShortLacksTheTracksItDoesNotHold) {
  EdskOptions options;
  // Tracks are stored cylinder by cylinder, so the three held are 0, 128 and 1, and 129 is the
  // first one lacking.
  options.storedTracks = 3;
  const std::vector<DecodeOutcome> outcomes = decodeAll(toEdsk(mgt(), options));
  const DiskImage& disk = std::get<DecodedImage>(outcomes.at(0)).disk;
  EXPECT_EQ(disk.sector({1, 10}).state, SectorState::kPresent);
  EXPECT_EQ(disk.sector({129, 1}).state, SectorState::kMissing);
}

TEST(Containers, ImgOrderIsToldByTheFirstFilesLinkAndMgtWhereItCannotBeTold) {
  // A blank disk has no first file: nothing says IMG.
  const std::string blank(819'200, '\0');
  EXPECT_EQ(std::get<DecodedImage>(decodeAll(blank).at(0)).format, Format::kMgt);
  EXPECT_EQ(std::get<DecodedImage>(decodeAll(imaging::toImgOrder(blank)).at(0)).format,
            Format::kMgt);
  // Both places holding the link: MGT.
  ASSERT_EQ(mgt()[4 * 10240 + 510], 4);
  std::string both = mgt();
  // IMG order keeps a side together, so track 4 would start at 4 * 5,120 = 20,480, which is 5 *
  // 4,096. The last two bytes of its first sector now link to track 4, sector 2, while the MGT
  // place keeps its own link.
  both[5 * 4096 + 510] = 4;
  both[5 * 4096 + 511] = 2;
  EXPECT_EQ(std::get<DecodedImage>(decodeAll(both).at(0)).format, Format::kMgt);
}

// A disk whose first file fits in one sector (its link is 0, 0) and whose
// first record keeps no header copy: nothing of the first file tells MGT
// from IMG. Read in the wrong order, the records of its directory's last
// two tracks are file data, here bytes that read as records of names of
// "A"s whose first sectors lie off the disk.
TEST(Containers, ImgOrderIsToldByTheWholeDirectoryWhereTheFirstFileCannotTellIt) {
  const std::string disk = imaging::oneSectorFirstFileDisk().bytes();
  ASSERT_EQ(disk.substr(4 * 10240 + 510, 2), std::string(2, '\0'));  // the first file's link
  for (const auto& [bytes, format] :
       {std::pair{disk, Format::kMgt}, std::pair{imaging::toImgOrder(disk), Format::kImg}}) {
    const auto image = std::get<DecodedImage>(decodeAll(bytes).at(0));
    EXPECT_EQ(image.format, format);
    EXPECT_TRUE(image.disk.mgtBytes() == disk) << "the sectors differ";
  }
}

// Folds any result into one string, so a mismatch prints what happened: the reason, "decoded", or
// the number of outcomes when it is not one.
std::string failureOf(std::string_view bytes) {
  const std::vector<DecodeOutcome> outcomes = decodeAll(bytes);
  if (outcomes.size() != 1) return "outcomes: " + std::to_string(outcomes.size());
  const auto* failure = std::get_if<DecodeFailure>(&outcomes[0]);
  return failure ? failure->reason : "decoded";
}

TEST(Containers, BadInputIsRefusedWithAReason) {
  const std::string gz = gzipBytes(mgt());
  std::string absurd = toEdsk(mgt());
  absurd[0x30] = static_cast<char>(0xFF);  // 127 cylinders, more tracks than the table holds
  // The track size table fills the 256-byte header from 0x34 on, which is 204 entries. Each 0xFF
  // claims 255 * 256 = 65,280 bytes.
  for (std::size_t k = 0; k < 204; ++k) absurd[0x34 + k] = static_cast<char>(0xFF);
  std::string absurdSectors = toEdsk(mgt());
  absurdSectors[256 + 0x15] = static_cast<char>(0xFF);                     // 255 sectors listed
  absurdSectors[256 + 0x18 + 6] = absurdSectors[256 + 0x18 + 7] = '\xff';  // 65,535 bytes stored
  absurdSectors[256 + 0x18 + 3] = static_cast<char>(0xFF);                 // size code 255
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"empty file", "", "not a SAM disk image"},
      {"text", "hello, world\n", "not a SAM disk image"},
      {"wrong size", std::string(737'280, '\0'), "not a SAM disk image"},
      {"truncated gzip", gz.substr(0, gz.size() / 2), "truncated gzip data"},
      {"gzip header only", gz.substr(0, 10), "truncated gzip data"},
      {"gzip of text", gzipBytes("hello"), "not a SAM disk image"},
      {"gzip past 16 MiB", gzipBytes(std::string(17 * 1024 * 1024, '\0')),
       "gzip data inflates past 16 MiB: too large for a disk image"},
      {"zip with no image", zipArchive({{"a.txt", "text"}}), "no SAM disk image in the zip"},
      {"empty zip", zipArchive({}), "no SAM disk image in the zip"},
      {"zip cut short",
       [] {
         std::string z = zipArchive({{"a.mgt", mgt()}});
         // A zip keeps its directory at the end, so half the file still starts like a zip but has
         // lost the list of members.
         return z.substr(0, z.size() / 2);
       }(),
       "corrupt or truncated zip archive"},
      {"single-sided edsk",
       [] {
         std::string e = toEdsk(mgt());
         e[0x31] = 1;
         return e;
       }(),
       "not a SAM disk image (a disk of 80 cylinders and 1 sides)"},
      {"edsk header only", toEdsk(mgt()).substr(0, 100), "truncated EDSK/DSK header"},
      {"sad of another geometry",
       [] {
         std::string s = imaging::toSad(mgt());
         s[20] = 9;
         return s;
       }(),
       "not a SAM disk image (a SAD disk of 2 x 80 x 9 x 512 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(c.bytes), c.reason) << c.name;
  }
  // Absurd EDSK counts and sizes read what lies within the file, nothing beyond.
  EXPECT_EQ(failureOf(absurd), "decoded");
  EXPECT_EQ(failureOf(absurdSectors), "decoded");
}

TEST(Containers, ArchivesNestedPastTheLimitAreRefused) {
  std::string bytes = mgt();
  // Runs kMaxNesting + 1 times, which makes one gzip layer more than is allowed.
  for (int level = 0; level <= kMaxNesting; ++level) bytes = gzipBytes(bytes);
  EXPECT_EQ(failureOf(bytes), "archives nested too deeply");
}

}  // namespace
}  // namespace samdsk::disk

namespace samdsk::disk {
namespace {

// How a raw-sized file is judged: by its first 80 directory records.
bool readsAsDisk(const std::string& bytes) {
  return std::holds_alternative<DecodedImage>(decodeOneImage(bytes));
}

TEST(Containers, ARawSizedFileWhoseDirectoryIsPlainlyNoSamDirectoryIsRefused) {
  std::string random(layout::kDiskBytes, '\0');
  std::uint32_t state = 12345;
  // The seed is fixed, so the bytes are the same on each run, and the top byte is used because the
  // low bits of such a generator repeat quickly.
  for (char& c : random) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  const DecodeOutcome outcome = decodeOneImage(random);
  ASSERT_TRUE(std::holds_alternative<DecodeFailure>(outcome));
  EXPECT_EQ(std::get<DecodeFailure>(outcome).reason, kNotASamDiskImage);

  // Names of records, each a used CODE file unless said otherwise.
  auto diskOf = [](const std::vector<std::string>& names, int type = 19) {
    imaging::ImageBuilder disk;
    // Slots count from 1, so names[0] goes into slot 1. The records share one start sector, which
    // does not matter where the directory alone is judged.
    for (std::size_t k = 0; k < names.size(); ++k) {
      disk.setRecord(static_cast<int>(k) + 1, type, names[k], {4, 1});
    }
    return disk.bytes();
  };
  const std::string control("A\x01", 2);
  struct Case {
    const char* what;
    std::string bytes;
    bool disk;
  };
  // The cases sit on both sides of each limit: seven records against eight, and four strange ones
  // of eight against five. Type 0x33 is 0x20 + 0x13, and 0x13 is 19, the CODE type.
  const std::vector<Case> cases = {
      {"an empty disk", diskOf({}), true},
      {"seven records with control bytes: too few to judge",
       diskOf(std::vector<std::string>(7, control)), true},
      {"eight records, four of them strange: not more than half",
       diskOf({control, control, control, control, "A", "B", "C", "D"}), true},
      {"eight records, five with control bytes",
       diskOf({control, control, control, control, control, "B", "C", "D"}), false},
      {"eight records of a type no DOS uses", diskOf(std::vector<std::string>(8, "X"), 14), false},
      {"eight records of type 0x33 (a flag and CODE)",
       diskOf(std::vector<std::string>(8, "X"), 0x33), true},
  };
  for (const Case& c : cases) EXPECT_EQ(readsAsDisk(c.bytes), c.disk) << c.what;
}

}  // namespace
}  // namespace samdsk::disk

namespace samdsk::disk {
namespace {

std::string cut(std::string bytes, std::size_t length) {
  bytes.resize(length, '\0');
  return bytes;
}

// A raw file of another size than a disk's: whole sectors from 40,960 bytes
// (the four directory tracks in MGT order) up to the disk, or up to 511
// bytes more than it, with at least one used record and every one
// plausible. The clean disk's files lie on cylinders 4 and 5; in IMG order
// on side 0, the first 409,600 bytes.
TEST(Containers, ARawImageCutShortOrTooLongReadsWithTheWarningOfItsSize) {
  const std::string clean = mgt();
  const std::string strange = [&] {
    imaging::ImageBuilder disk = imaging::cleanSamDisk();
    disk.setRecord(10, 19, std::string("A\x01", 2), {4, 1});
    return disk.bytes();
  }();
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<Format> format;  // none: not a SAM disk image
    std::optional<ProblemCode> warning;
    long figure;  // image-short: the sectors held; image-long: the bytes past the disk
  };
  const std::vector<Case> cases = {
      {"the whole disk", clean, Format::kMgt, std::nullopt, 0},
      {"60 cylinders", cut(clean, 614'400), Format::kMgt, ProblemCode::kImageShort, 1200},
      {"the directory alone", cut(clean, 40'960), Format::kMgt, ProblemCode::kImageShort, 80},
      {"a sector less than the directory", cut(clean, 40'448), std::nullopt, std::nullopt, 0},
      {"not whole sectors", cut(clean, 614'401), std::nullopt, std::nullopt, 0},
      {"side 0 in IMG order", cut(imaging::toImgOrder(clean), 409'600), Format::kImg,
       ProblemCode::kImageShort, 800},
      {"one byte too long", cut(clean, 819'201), Format::kMgt, ProblemCode::kImageLong, 1},
      {"511 bytes too long", cut(clean, 819'711), Format::kMgt, ProblemCode::kImageLong, 511},
      {"a whole sector too long", cut(clean, 819'712), std::nullopt, std::nullopt, 0},
      {"cut short with a strange record", cut(strange, 614'400), std::nullopt, std::nullopt, 0},
      {"too long with a strange record", cut(strange, 819'300), std::nullopt, std::nullopt, 0},
      {"the whole disk with a strange record", strange, Format::kMgt, std::nullopt, 0},
      {"an empty disk cut short", std::string(614'400, '\0'), std::nullopt, std::nullopt, 0},
      {"an empty disk too long", std::string(819'300, '\0'), std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodeOutcome outcome = decodeOneImage(c.bytes);
    if (!c.format) {
      ASSERT_TRUE(std::holds_alternative<DecodeFailure>(outcome));
      EXPECT_EQ(std::get<DecodeFailure>(outcome).reason, kNotASamDiskImage);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<DecodedImage>(outcome));
    const DecodedImage& image = std::get<DecodedImage>(outcome);
    EXPECT_EQ(image.format, *c.format);
    ASSERT_EQ(image.problems.size(), c.warning ? 1u : 0u);
    if (c.warning == ProblemCode::kImageShort) {
      const auto* fields = image.problems[0].fieldsIf<ProblemCode::kImageShort>();
      ASSERT_NE(fields, nullptr);
      EXPECT_EQ(fields->sectorsHeld, c.figure);
    } else if (c.warning == ProblemCode::kImageLong) {
      const auto* fields = image.problems[0].fieldsIf<ProblemCode::kImageLong>();
      ASSERT_NE(fields, nullptr);
      EXPECT_EQ(fields->extraBytes, c.figure);
    }
    // The sectors held are the disk's own, those past the end missing.
    int present = 0;
    for (int index = 0; index < layout::kSectorCount; ++index) {
      const layout::SectorAddress a = layout::addressOfMgtIndex(index);
      const DiskImage::Sector sector = image.disk.sector(a);
      if (sector.state == SectorState::kPresent) {
        ++present;
        const std::string_view inMgtOrder = c.format == Format::kImg ? clean : c.bytes;
        EXPECT_EQ(sector.bytes,
                  inMgtOrder.substr(static_cast<std::size_t>(layout::mgtSectorOffset(a)), 512));
      } else {
        EXPECT_EQ(sector.state, SectorState::kMissing);
        EXPECT_EQ(sector.bytes, std::string(512, '\0'));
      }
    }
    EXPECT_EQ(present, c.warning == ProblemCode::kImageShort ? c.figure : 1600);
  }
  // Cut after 81 sectors in IMG order, side 0 ends at track 8 sector 1.
  const DecodedImage img =
      std::get<DecodedImage>(decodeOneImage(cut(imaging::toImgOrder(clean), 41'472)));
  EXPECT_EQ(img.disk.sector({8, 1}).state, SectorState::kPresent);
  EXPECT_EQ(img.disk.sector({8, 2}).state, SectorState::kMissing);
  EXPECT_EQ(img.disk.sector({128, 1}).state, SectorState::kMissing);
}

// A MasterDOS disk of 20 directory tracks cut after 4: its first data
// sector, where the IMG order would put it, lies past the end.
TEST(Containers, AnImageCutShortBeforeItsFirstDataSectorStillReads) {
  imaging::ImageBuilder disk;
  disk.setDirectoryTracks(20).setMasterDosLabel("TWENTY").allocateAsDos();
  imaging::SamFile file;
  file.name = "ONE";
  file.body = "x";
  disk.addSamFile(file);
  const DecodeOutcome outcome = decodeOneImage(disk.truncate(40'960).bytes());
  ASSERT_TRUE(std::holds_alternative<DecodedImage>(outcome));
  EXPECT_EQ(std::get<DecodedImage>(outcome).format, Format::kMgt);
}

// Text never reads as a disk, whatever its size: not even text whose first
// record is plausible (type 16 from "P", a first sector of track 40, "(",
// sector 9, a tab) and whose other records all begin with a blank, type 0,
// which a raw reader by size alone takes for a directory.
TEST(Containers, TextOfAnySizeIsNoDiskImage) {
  const std::filesystem::path source(SAMDSK_SOURCE_DIR);
  std::vector<std::pair<std::string, std::string>> texts = {
      {"one line", "10 PRINT \"HELLO\"\n"}, {"README", testing::readFile(source / "README.md")}};
  for (const auto& entry : std::filesystem::directory_iterator(source / "samples")) {
    if (entry.path().extension() == ".txt") {
      texts.emplace_back(entry.path().filename(), testing::readFile(entry.path()));
    }
  }
  std::string indented = "PROGRAM    xx(\t";
  indented.resize(63, ' ');
  indented += '\n';
  while (indented.size() < 64 * 4) indented += std::string(63, ' ') + "\n";
  texts.emplace_back("indented", indented);
  for (const auto& [name, text] : texts) {
    for (const std::size_t size : {text.size(), std::size_t{40'960}, std::size_t{614'400},
                                   std::size_t{819'200}, std::size_t{819'300}}) {
      std::string bytes;
      while (bytes.size() < size) bytes += text;
      bytes.resize(size);
      EXPECT_EQ(failureOf(bytes), kNotASamDiskImage) << name << " of " << size << " bytes";
    }
  }
}

}  // namespace
}  // namespace samdsk::disk
