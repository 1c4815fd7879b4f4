// Whether a file with no readable disk in it claims to be one: by its name,
// by an archive member's name, or by bytes a format takes and finds broken.

#include "disk/formats/image_claims.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk::disk {
namespace {

using imaging::gzipBytes;
using imaging::zipArchive;

// The fixed seed gives the same bytes on each run, since the standard defines the sequence of
// std::mt19937, so a case built on noise can't pass one day and fail the next. The cast keeps the
// low eight bits of each draw.
std::string randomBytes(std::size_t count) {
  std::mt19937 random(7);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

TEST(ImageClaims, AFileClaimsByItsEndingOrAMemberThatHasOneOrReadsAsADisk) {
  const std::string text = "Read me first.\n";
  const std::string png = "\x89PNG\r\n\x1a\nnot much of a picture";
  // An EDSK's signature with its track table cut away: a disk that breaks.
  const std::string brokenEdsk = imaging::toEdsk(imaging::cleanSamDisk().bytes()).substr(0, 300);
  const std::string scans = zipArchive({{"scans/front.png", png}, {"back.jpg", "jpeg"}});
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    bool claims;
  };
  // The grounds for a claim are kept apart. Image endings go with plain text, so the name must
  // decide; brokenEdsk goes under disk.bin and GAME, which have no image ending, so the bytes
  // must. The noise is as long as a raw MGT image, which shows that size is no claim. The ten
  // bytes left of lost.sad.gz are no more than a gzip header, so nothing can be unpacked and the
  // name still counts.
  const std::vector<Case> cases = {
      {"a text file", "README.txt", text, false},
      {"an empty file", "empty", "", false},
      {"a picture", "cover.png", png, false},
      {"a zip of scans", "scans.zip", scans, false},
      {"a zip of a zip of scans", "all.zip", zipArchive({{"scans.zip", scans}}), false},
      {"a gzipped text", "notes.txt.gz", gzipBytes(text), false},
      {"a truncated zip of scans", "cut.zip", scans.substr(0, scans.size() / 2), false},
      {"819,200 bytes of noise", "noise.bin", randomBytes(819'200), false},
      {"an image ending", "game.mgt", text, true},
      {"an ending in another case", "GAME.DSK", text, true},
      {"an ending under a compression's", "game.edsk.xz", text, true},
      {"a truncated gzip of an image", "lost.sad.gz", gzipBytes(text).substr(0, 10), true},
      {"a member with an image ending", "pack.zip", zipArchive({{"x/game.img", text}}), true},
      {"one beside scans", "both.zip",
       zipArchive({{"front.png", png}, {"game.dsk", randomBytes(100)}}), true},
      {"a member in a zip in a zip", "deep.zip",
       zipArchive({{"inner.zip", zipArchive({{"a.mgt", text}})}}), true},
      {"a zip in a gzip", "pack.gz", gzipBytes(zipArchive({{"a.mgt", text}})), true},
      {"bytes that break as a disk", "disk.bin", brokenEdsk, true},
      {"a member that breaks as a disk", "pack.zip", zipArchive({{"GAME", brokenEdsk}}), true},
  };
  // The description goes into the failure message because the name can't tell the cases apart: two
  // of them are called pack.zip.
  for (const Case& c : cases) {
    EXPECT_EQ(claimsToBeImage(c.name, c.bytes), c.claims) << c.what;
  }
}

}  // namespace
}  // namespace samdsk::disk
