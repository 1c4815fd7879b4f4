/*
 * These tests run whole archives through decodeImages and check what comes out of each: the
 * image's format, the chain of containers and member names it was found under, its sectors, or the
 * reason it was refused. Archives come from real command-line archivers through archivedBy, or
 * from the imaging helpers, some then edited byte by byte to state false sizes. Most tests share
 * one disk from mgt() and gather the callback's results with decodeAll, while failureOf reduces
 * them to a single string for the table of refusals. The container check is also tested alone,
 * against raw images that must not be taken for archives.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "archivers.hpp"
#include "disk/formats/decode_images.hpp"
#include "fixture_disks.hpp"
#include "image_containers.hpp"
#include "stored_archives.hpp"

namespace samdsk::disk {
namespace {

using imaging::StoredMember;
using testing::archivedBy;

// decodeImages hands over its outcomes one at a time; they are moved into a vector in the order
// they arrive, so tests can count and index them.
std::vector<DecodeOutcome> decodeAll(std::string_view bytes) {
  std::vector<DecodeOutcome> outcomes;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) { outcomes.push_back(std::move(outcome)); });
  return outcomes;
}

// Built on the first call and kept for the whole run, so every test compares against the same
// bytes and the returned reference stays valid.
const std::string& mgt() {
  static const std::string bytes = imaging::cleanSamDisk().bytes();
  return bytes;
}

// One way of packing the disk and what decoding must report. The containers run from the outermost
// inwards. The members list has an entry only for layers that name what they hold, so it can be
// shorter: gzip, bzip2 and xz add a container but no name.
struct Form {
  // Shown by SCOPED_TRACE, since all forms share the same assertions.
  const char* name;
  // Called inside the loop, so an archive is built only when its form's turn comes.
  std::function<std::string()> make;
  Format format;
  std::vector<Container> containers;
  std::vector<std::string> members;
};

// Each archiver's form of the same disk, and archives inside archives,
// decode to the same 819,200 bytes, found where they were put.
TEST(Archives, EveryArchiversFormOfADiskDecodesToTheSameSectors) {
  using C = Container;
  // The lambdas below capture this by reference, so it must stay in scope until the loop has
  // called them all.
  const testing::ArchiveMembers disk = {{"d.mgt", mgt()}};
  const std::vector<Form> forms = {
      {"gzip", [&] { return archivedBy("gzip -9 -c", disk, ""); }, Format::kMgt, {C::kGzip}, {}},
      {"bzip2", [&] { return archivedBy("bzip2 -c", disk, ""); }, Format::kMgt, {C::kBzip2}, {}},
      {"xz", [&] { return archivedBy("xz -c", disk, ""); }, Format::kMgt, {C::kXz}, {}},
      {"tar",
       [&] { return archivedBy("tar -cf o", disk, "o"); },
       Format::kMgt,
       {C::kTar},
       {"d.mgt"}},
      {"tar.gz",
       [&] { return archivedBy("tar -czf o", disk, "o"); },
       Format::kMgt,
       {C::kGzip, C::kTar},
       {"d.mgt"}},
      {"tar.bz2",
       [&] { return archivedBy("tar -cjf o", disk, "o"); },
       Format::kMgt,
       {C::kBzip2, C::kTar},
       {"d.mgt"}},
      {"tar.xz",
       [&] { return archivedBy("tar -cJf o", disk, "o"); },
       Format::kMgt,
       {C::kXz, C::kTar},
       {"d.mgt"}},
      {"zip",
       [&] { return archivedBy("zip -q -9 o.zip", disk, "o.zip"); },
       Format::kMgt,
       {C::kZip},
       {"d.mgt"}},
      {"7z, in a folder",
       [&] {
         // The image is stored in a different order here, hence kImg as the expected format;
         // mgtBytes() must still give the bytes of mgt(). The folder stays in the member name.
         return archivedBy("7z a -bd -bso0 o.7z", {{"games/d.img", imaging::toImgOrder(mgt())}},
                           "o.7z");
       },
       Format::kImg,
       {C::k7z},
       {"games/d.img"}},
      {"rar 4, stored",
       [] {
         return imaging::rar4Archive({{"d.mgt", mgt()}});
       },
       Format::kMgt,
       {C::kRar},
       {"d.mgt"}},
      {"rar 5, stored",
       [] {
         return imaging::rar5Archive({{"d.sad", imaging::toSad(mgt())}});
       },
       Format::kSad,
       {C::kRar},
       {"d.sad"}},
      {"lha, stored",
       [] {
         return imaging::lhaArchive({{"D.MGT", mgt()}});
       },
       Format::kMgt,
       {C::kLha},
       {"D.MGT"}},
      {"7z of a tar.xz of an EDSK",
       [] {
         // Built from the inside out: the EDSK goes into a tar.xz, and that into a 7z. Decoding
         // meets 7z, xz and tar, three containers, but only the 7z and the tar name a member, so
         // two names are expected.
         const std::string tarXz =
             archivedBy("tar -cJf o", {{"d.edsk", imaging::toEdsk(mgt())}}, "o");
         return archivedBy("7z a -bd -bso0 o.7z", {{"d.tar.xz", tarXz}}, "o.7z");
       },
       Format::kEdsk,
       {C::k7z, C::kXz, C::kTar},
       {"d.tar.xz", "d.edsk"}},
      {"zip of a bzip2 of a SAD",
       [] {
         const std::string sad = archivedBy("bzip2 -c", {{"d.sad", imaging::toSad(mgt())}}, "");
         return imaging::zipArchive({{"d.sad.bz2", sad}});
       },
       Format::kSad,
       {C::kZip, C::kBzip2},
       {"d.sad.bz2"}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::vector<DecodeOutcome> outcomes = decodeAll(form.make());
    // Asserted rather than expected, because outcomes[0] below needs an element to exist.
    ASSERT_EQ(outcomes.size(), 1u);
    const auto* image = std::get_if<DecodedImage>(&outcomes[0]);
    // The streamed text is evaluated only when the assertion fails, which is when the variant
    // holds a DecodeFailure and std::get can succeed.
    ASSERT_NE(image, nullptr) << std::get<DecodeFailure>(outcomes[0]).reason;
    EXPECT_EQ(image->format, form.format);
    EXPECT_EQ(image->place.containers, form.containers);
    EXPECT_EQ(image->place.members, form.members);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two images of 819,200 bytes each.
    EXPECT_TRUE(image->disk.mgtBytes() == mgt());
  }
}

// Our own magic is looked at first: no raw image, whatever its directory
// holds, is taken for a container, and a stored lha or tar header is told
// by its checksum, not by its few bytes of magic alone.
TEST(Archives, NoRawImageBeginsAsAContainer) {
  // The all-zero image stands beside the two sector orders as the case with no content to
  // recognise.
  std::vector<std::string> raw = {mgt(), imaging::toImgOrder(mgt()), std::string(819'200, '\0')};
  for (const imaging::ProblemDisk& disk : imaging::problemDisks()) raw.push_back(disk.bytes);
  for (const imaging::RealDiskPattern& pattern : imaging::realDiskPatterns()) {
    raw.push_back(pattern.bytes);
  }
  for (const std::string& bytes : raw) EXPECT_FALSE(containers::containerOf(bytes));

  std::string lha = imaging::lhaArchive({{"D.MGT", "x", {}}});
  EXPECT_EQ(containers::containerOf(lha), Container::kLha);
  // Adding one always changes the byte, even where it wraps, so the stated checksum can no longer
  // match the untouched header.
  lha[1] = static_cast<char>(lha[1] + 1);  // the header's checksum
  EXPECT_FALSE(containers::containerOf(lha));
  std::string tar = archivedBy("tar -cf o", {{"d.mgt", "x"}}, "o");
  EXPECT_EQ(containers::containerOf(tar), Container::kTar);
  // The name's "d" becomes "e", which makes the header's sum one more than the checksum it still
  // states.
  tar[0] = static_cast<char>(tar[0] + 1);  // the name, under the checksum
  EXPECT_FALSE(containers::containerOf(tar));
}

// Only members that are images, or claim to be by their names, are
// reported; an archive with none says so once, as holding no image.
TEST(Archives, AnArchiveGivesItsImagesAndPassesOverWhatDoesNotClaimToBeOne) {
  // Five members, three outcomes: "b" is reported for its contents although its name claims
  // nothing, "broken.dsk.gz" for its name although its contents are no image, and the text and the
  // picture are passed over.
  const std::string archive = archivedBy("7z a -bd -bso0 o.7z",
                                         {{"README.txt", "A collection of disks\n"},
                                          {"a.mgt", mgt()},
                                          {"cover.png", std::string(3000, '\x89')},
                                          {"broken.dsk.gz", "not gzip at all"},
                                          {"b", imaging::toEdsk(mgt())}},
                                         "o.7z");
  const std::vector<DecodeOutcome> outcomes = decodeAll(archive);
  std::vector<std::string> found;
  for (const DecodeOutcome& outcome : outcomes) {
    if (const auto* image = std::get_if<DecodedImage>(&outcome)) {
      // The archive is one level deep, so the first name is the member's own; at() throws if no
      // name was recorded.
      found.push_back(image->place.members.at(0));
    } else {
      const auto& failure = std::get<DecodeFailure>(outcome);
      found.push_back(failure.place.members.at(0) + ": " + failure.reason);
    }
  }
  // 7z stores its members in its own order; the set is what counts.
  std::sort(found.begin(), found.end());
  // In sorted order "b" comes before "broken.dsk.gz", being a prefix of it.
  EXPECT_EQ(found, (std::vector<std::string>{"a.mgt", "b", "broken.dsk.gz: not a SAM disk image"}));

  for (const std::string& none :
       {archivedBy("tar -czf o", {{"README", "text"}, {"scan.jpg", "\xFF\xD8\xFF"}}, "o"),
        imaging::rar5Archive({{"notes.txt", "hello"}})}) {
    const std::vector<DecodeOutcome> outcome = decodeAll(none);
    ASSERT_EQ(outcome.size(), 1u);
    const auto& failure = std::get<DecodeFailure>(outcome[0]);
    // The predicate and the wording of the reason are checked together, so that neither can change
    // without the other.
    EXPECT_TRUE(holdsNoImage(failure)) << failure.reason;
    EXPECT_TRUE(failure.reason.starts_with(kNoImageInThe)) << failure.reason;
  }
}

// Names are kept as the archive stores them, bytes and all (LHA's, which
// state no character set, read as Latin-1): they are for showing, never a
// path to follow.
TEST(Archives, MemberNamesAreKeptAsStored) {
  // The last name holds bytes E9 and FE, which are not valid UTF-8. The rar must give them back
  // unchanged, while the lha's come out as Latin-1 turned into UTF-8: E9 becomes C3 A9 and FE
  // becomes C3 BE.
  const std::vector<std::string> names = {"../up.mgt", "/root.mgt", "bad\xE9\xFE.mgt"};
  struct Case {
    const char* what;
    std::string archive;
    std::vector<std::string> names;
  };
  std::vector<StoredMember> members;
  for (const std::string& name : names) members.push_back({name, mgt(), {}});
  const std::vector<Case> cases = {
      {"rar 4", imaging::rar4Archive(members), names},
      {"lha", imaging::lhaArchive(members), {"../up.mgt", "/root.mgt", "bad\xC3\xA9\xC3\xBE.mgt"}},
      {"7z, in UTF-16",
       archivedBy("7z a -bd -bso0 o.7z", {{"caf\xC3\xA9.mgt", mgt()}}, "o.7z"),
       {"caf\xC3\xA9.mgt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DecodeOutcome> outcomes = decodeAll(c.archive);
    ASSERT_EQ(outcomes.size(), c.names.size());
    // Outcomes are matched by position, so the rar and lha members must be reported in the order
    // they were stored; the 7z has only one.
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      const auto* image = std::get_if<DecodedImage>(&outcomes[k]);
      ASSERT_NE(image, nullptr) << std::get<DecodeFailure>(outcomes[k]).reason;
      EXPECT_EQ(image->place.members, std::vector<std::string>{c.names[k]});
    }
  }
}

// An xz whose block header states a dictionary of 4 GiB (its CRC made
// right): the data decodes with far less, but the decoder asks for it all.
std::string xzAskingFourGiB() {
  std::string xz = archivedBy("xz -c", {{"d.mgt", mgt()}}, "");
  constexpr std::size_t kBlockHeader = 12;  // after the stream header
  // The first header byte counts four-byte units, less one, and includes the CRC. A stored 2 means
  // 12 bytes: 8 covered by the CRC, then the 4 of the CRC itself.
  const std::size_t size = (static_cast<unsigned char>(xz[kBlockHeader]) + 1) * 4;
  // The fixed offsets hold only if the filter's id comes straight after the size and flags bytes;
  // otherwise the next write would change some other field.
  if (xz[kBlockHeader + 2] != '\x21') throw std::runtime_error("no LZMA2 filter first");
  xz[kBlockHeader + 4] = 40;  // dictionary size 4 GiB - 1
  // Taken after the edit, so the header passes its check and the decoder gets as far as the
  // dictionary size.
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(xz.data() + kBlockHeader),
                         static_cast<uInt>(size - 4));
  for (int k = 0; k < 4; ++k) {
    // The CRC is stored lowest byte first.
    xz[kBlockHeader + size - 4 + k] = static_cast<char>(crc >> (8 * k) & 0xFF);
  }
  return xz;
}

// A tar whose one member's header states 5 GiB, with its checksum made
// right, though the archive holds a few bytes.
std::string tarStatingFiveGiB() {
  std::string tar = archivedBy("tar -cf o", {{"big.bin", "small"}}, "o");
  constexpr std::size_t kSizeAt = 124;
  constexpr std::size_t kChecksumAt = 148;
  // Eleven octal digits and a NUL: 5 times 8 to the 10th is 5 times 2 to the 30th, or 5 GiB. The
  // explicit length keeps the NUL in the string.
  tar.replace(kSizeAt, 12, std::string("50000000000\0", 12));  // octal
  // A tar checksum is summed with its own field read as spaces, so they must be in place before
  // the loop.
  tar.replace(kChecksumAt, 8, std::string(8, ' '));
  unsigned sum = 0;
  for (std::size_t k = 0; k < 512; ++k) sum += static_cast<unsigned char>(tar[k]);
  char checksum[8];
  // Six digits are enough: 512 bytes of 255 sum to 130,560, which is 377000 in octal.
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  // Only seven bytes are replaced, so the field's eighth keeps the space written above.
  tar.replace(kChecksumAt, 7, std::string(checksum, 7));  // six digits and a NUL
  return tar;
}

// Gives one string for any result, so the table can also expect "decoded", and a wrong number of
// outcomes shows up as a plain mismatch.
std::string failureOf(std::string_view bytes) {
  const std::vector<DecodeOutcome> outcomes = decodeAll(bytes);
  if (outcomes.size() != 1) return "outcomes: " + std::to_string(outcomes.size());
  const auto* failure = std::get_if<DecodeFailure>(&outcomes[0]);
  return failure ? failure->reason : "decoded";
}

// Each case pins the exact reason for damage, encryption or a limit passed. The rar stating
// 819,300 bytes, 100 more than it holds, is the exception: it must still decode.
TEST(Archives, BadArchivesAreRefusedQuicklyWithAReason) {
  const testing::ArchiveMembers disk = {{"d.mgt", mgt()}};
  const std::string sevenZip = archivedBy("7z a -bd -bso0 o.7z", disk, "o.7z");
  const std::string tarXz = archivedBy("tar -cJf o", disk, "o");
  const std::string rar = imaging::rar4Archive({{"d.mgt", mgt()}});
  // Three members of 10 MiB each stay below the 16 MiB limit for one image, so it is the ratio of
  // the whole that refuses them.
  const std::string zeros(10 << 20, '\0');
  testing::ArchiveMembers many;
  // Counting from 0 to 10,000 inclusive gives 10,001 members, one past the limit.
  for (int k = 0; k <= 10'000; ++k) many.emplace_back(std::to_string(k), "");
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"7z cut short", sevenZip.substr(0, sevenZip.size() / 2), "corrupt or truncated 7z archive"},
      {"tar.xz cut short", tarXz.substr(0, tarXz.size() / 2), "truncated xz data"},
      {"rar cut short", rar.substr(0, rar.size() / 2), "corrupt or truncated rar archive"},
      {"zip with a password", archivedBy("zip -q -P secret o.zip", disk, "o.zip"),
       "encrypted: it cannot be read"},
      {"7z with a password", archivedBy("7z a -bd -bso0 -psecret o.7z", disk, "o.7z"),
       "encrypted: it cannot be read"},
      {"7z with its names encrypted",
       archivedBy("7z a -bd -bso0 -psecret -mhe=on o.7z", disk, "o.7z"),
       "the 7z archive is encrypted: it cannot be read"},
      {"lha stating 100 MiB", imaging::lhaArchive({{"d.mgt", mgt(), 100u << 20}}),
       "inflates past 16 MiB: too large for a disk image"},
      {"rar stating more than it holds", imaging::rar5Archive({{"d.mgt", mgt(), 819'300}}),
       "decoded"},
      {"7z of 17 MiB",
       archivedBy("7z a -bd -bso0 o.7z", {{"big.mgt", std::string(17 << 20, 'x')}}, "o.7z"),
       "inflates past 16 MiB: too large for a disk image"},
      {"tar.xz of 30 MiB of zeros",
       archivedBy("tar -cJf o", {{"a", zeros}, {"b", zeros}, {"c", zeros}}, "o"),
       "inflates past 1,000 times its size: refused as a decompression bomb"},
      {"tar stating 5 GiB", tarStatingFiveGiB(), "inflates past 4 GiB in all: too large to read"},
      {"tar of 10,001 members", archivedBy("tar -cf o", many, "o"),
       "holds more than 10,000 members: too many to read"},
      {"xz asking 4 GiB", xzAskingFourGiB(), "decompressing it needs more than 256 MiB of memory"},
      {"gzip in gzip in a tar.gz in a 7z",
       [&] {
         // Packed from the inside out, this makes five layers: 7z, gzip, tar, gzip, gzip. The
         // three-layer 7z of a tar.xz in the first test must still decode.
         const std::string gz = archivedBy("gzip -c", disk, "");
         const std::string twice = archivedBy("gzip -c", {{"d.mgt.gz", gz}}, "");
         const std::string tarGz = archivedBy("tar -czf o", {{"d.mgt.gz.gz", twice}}, "o");
         return archivedBy("7z a -bd -bso0 o.7z", {{"d.tgz", tarGz}}, "o.7z");
       }(),
       "archives nested too deeply"},
  };
  for (const Case& c : cases) {
    // The archives were all built with the table, so the five seconds cover decoding alone, not
    // the archivers' work.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(c.bytes), c.reason) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
}

}  // namespace
}  // namespace samdsk::disk
