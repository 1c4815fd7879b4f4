#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/formats/decode_images.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk::disk {
namespace {

using imaging::EdskOptions;
using imaging::gzipBytes;
using imaging::toEdsk;
using imaging::zipArchive;

std::vector<DecodeOutcome> decodeAll(std::string_view bytes) {
  std::vector<DecodeOutcome> outcomes;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) { outcomes.push_back(std::move(outcome)); });
  return outcomes;
}

const std::string& mgt() {
  static const std::string bytes = imaging::cleanSamDisk().bytes();
  return bytes;
}

EdskOptions skewed() {
  EdskOptions options;
  options.sectorOrder = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10};
  return options;
}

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
         return zipArchive({{"d.dsk.gz", gzipBytes(toEdsk(mgt(), skewed()))}});
       },
       Format::kEdsk,
       {Container::kZip, Container::kGzip}},
      {"zip in zip of sad",
       [] {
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
  EXPECT_EQ(std::get<DecodedImage>(outcomes[1]).place.members,
            std::vector<std::string>{"b.sad.gz"});
  EXPECT_EQ(std::get<DecodedImage>(outcomes[1]).place.containers,
            (std::vector<Container>{Container::kZip, Container::kGzip}));
}

TEST(Containers, EdskSectorsAreFoundByIdAndDamagedOnesAreMarked) {
  EdskOptions options = skewed();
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
  EXPECT_EQ(disk.sector({133, 7}).bytes,
            std::string_view(mgt()).substr(5 * 10240 + 5120 + 6 * 512, 512));
}

TEST(Containers, AnEdskCutShortLacksTheTracksItDoesNotHold) {
  EdskOptions options;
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
