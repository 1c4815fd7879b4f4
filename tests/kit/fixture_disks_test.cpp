/*
 * Checks prepared disk images byte by byte, reading each as a DOS would. A test fetches an image
 * by name, finds a directory record by its slot, then compares the record's fields with the sector
 * chain reached from its first sector. Offsets come from ImageBuilder's static functions, so the
 * tests share the builder's slot numbering and sector addressing.
 */
#include "fixture_disks.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace samdsk::imaging {
namespace {

int byteAt(const std::string& image, std::size_t offset) {
  return static_cast<unsigned char>(image.at(offset));
}

// The list is built on the first call and kept for the whole run, so the references handed out
// stay valid between tests.
const RealDiskPattern& patternNamed(const std::string& name) {
  static const std::vector<RealDiskPattern> patterns = realDiskPatterns();
  for (const RealDiskPattern& pattern : patterns) {
    if (pattern.name == name) return pattern;
  }
  throw std::runtime_error("no pattern " + name);
}

// The file's data as a DOS loads it: its chain followed from the record's
// first sector for the 9 header bytes and the record's length (239-241).
std::string loadedData(const std::string& image, int slot) {
  const std::size_t record = ImageBuilder::slotOffset(slot);
  const long length = byteAt(image, record + 239) * 16384L + byteAt(image, record + 240) +
                      (byteAt(image, record + 241) & 0x3F) * 256L;
  SectorAddress at{byteAt(image, record + 13), byteAt(image, record + 14)};
  std::string data;
  // A looping chain still ends, since each pass adds 510 bytes. A short one stops at track 0 and
  // gives fewer bytes than the record claims.
  while (static_cast<long>(data.size()) < 9 + length && at.track != 0) {
    const std::size_t sector = ImageBuilder::sectorOffset(at);
    data += image.substr(sector, 510);
    at = {byteAt(image, sector + 510), byteAt(image, sector + 511)};
  }
  return data.substr(0, static_cast<std::size_t>(9 + length));
}

// The bytes 0x00, 0x10, 0x86 read as 0x8610, and the mask drops the top two bits to leave 1552.
long pageForm(const std::string& image, std::size_t at) {
  return byteAt(image, at) * 16384L +
         ((byteAt(image, at + 2) << 8 | byteAt(image, at + 1)) & 0x3FFF);
}

TEST(RealDiskPatternFixtures, TitleLineProgramStartsWithLineZero) {
  const RealDiskPattern& pattern = patternNamed("title-line-zero.mgt");
  const std::string data = loadedData(pattern.bytes, 1);
  // Line 0, then its length (low byte first) and REM.
  EXPECT_EQ(data.substr(9, 2), std::string(2, '\0'));
  EXPECT_EQ(byteAt(data, 13), 0xB7);
  EXPECT_EQ(byteAt(data, data.size() - 1), 0xFF);
  EXPECT_EQ(pageForm(pattern.bytes, 221), static_cast<long>(data.size() - 9));
}

TEST(RealDiskPatternFixtures, ProgramLengthLiesAKilobytePastTheEndMarker) {
  const RealDiskPattern& pattern = patternNamed("program-length-past-end-marker.mgt");
  const std::string body = loadedData(pattern.bytes, 1).substr(9);
  const std::size_t lines = tokeniseBasic(kCleanDiskListing).size();
  // Stops the test on a mismatch, because the checks below index body by this length.
  ASSERT_EQ(body.size(), lines + 1 + 1'024);
  EXPECT_EQ(byteAt(body, lines), 0xFF);
  EXPECT_EQ(body.substr(lines + 1), std::string(1'024, '\0'));
  for (std::size_t at : {221, 224, 227}) EXPECT_EQ(pageForm(pattern.bytes, at), 1'552) << at;
}

TEST(RealDiskPatternFixtures, OneShortCountsOneFewerThanTheChainAndItsMapHold) {
  for (const auto& [name, slot, chain] : {std::tuple{"sector-count-one-short.mgt", 2, 3},
                                          {"sector-count-one-short-of-one.mgt", 4, 1}}) {
    const std::string& image = patternNamed(name).bytes;
    const std::size_t record = ImageBuilder::slotOffset(slot);
    // Stored high byte first, unlike the length fields. The one-sector file therefore records a
    // count of 0.
    EXPECT_EQ(byteAt(image, record + 11) << 8 | byteAt(image, record + 12), chain - 1) << name;
    int linked = 0;
    // The cap of 1'600, the number of sectors on a disk, ends the walk if the links form a loop.
    for (SectorAddress at{byteAt(image, record + 13), byteAt(image, record + 14)};
         at.track != 0 && linked < 1'600; ++linked) {
      const std::size_t sector = ImageBuilder::sectorOffset(at);
      at = {byteAt(image, sector + 510), byteAt(image, sector + 511)};
    }
    EXPECT_EQ(linked, chain) << name;
    int mapped = 0;
    for (std::size_t k = 15; k < 210; ++k)
      mapped += std::popcount(static_cast<unsigned>(byteAt(image, record + k)));
    EXPECT_EQ(mapped, chain) << name;
  }
}

}  // namespace
}  // namespace samdsk::imaging
