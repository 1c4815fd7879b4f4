#include "disk/damage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "disk/digest.hpp"
#include "disk_fixtures.hpp"

namespace samdsk::disk {
namespace {

using imaging::ImageBuilder;
using imaging::SectorAddress;

// The clean disk's files, by slot: PROGRAM (BASIC), GAME (CODE, 3 sectors),
// PICTURE (SCREEN$), SECRET (CODE, 1 sector).
constexpr int kProgram = 1, kGame = 2, kSecret = 4;

// A file's chain, followed in the builder's bytes for its first `count`
// sectors: written here from the disk's layout, apart from the library.
std::vector<SectorAddress> chainOf(const ImageBuilder& disk, int slot, int count) {
  const std::string& bytes = disk.bytes();
  const std::size_t record = ImageBuilder::slotOffset(slot);
  SectorAddress at{static_cast<unsigned char>(bytes[record + 13]), static_cast<unsigned char>(bytes[record + 14])};
  std::vector<SectorAddress> chain;
  for (int k = 0; k < count; ++k) {
    chain.push_back(at);
    const std::size_t offset = ImageBuilder::sectorOffset(at);
    at = {static_cast<unsigned char>(bytes[offset + 510]), static_cast<unsigned char>(bytes[offset + 511])};
  }
  return chain;
}

std::set<std::string> codesOf(const std::vector<Problem>& problems) {
  std::set<std::string> codes;
  for (const Problem& p : problems) codes.insert(std::string(damageCodeName(p.code)));
  return codes;
}

const FileReport& fileInSlot(const DiskReport& report, int slot) {
  for (const FileReport& file : report.files) {
    if (file.record.slot == slot) return file;
  }
  throw std::runtime_error("no file in slot " + std::to_string(slot));
}

TEST(Damage, ACleanDiskHasNoProblemsInAnyDos) {
  const std::vector<std::pair<const char*, std::function<void(ImageBuilder&)>>> doses = {
      {"samdos", [](ImageBuilder&) {}},
      {"masterdos", [](ImageBuilder& d) { d.setMasterDosLabel("LABELLED"); }},
      {"bdos", [](ImageBuilder& d) { d.setBdosLabel("A BDOS DISK NAME"); }},
  };
  for (const auto& [name, label] : doses) {
    ImageBuilder disk = testing::cleanDisk();
    label(disk);
    const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
    EXPECT_FALSE(report.damaged()) << name;
    for (const FileReport& file : report.files) {
      for (const Problem& problem : file.problems) ADD_FAILURE() << name << ": " << problem.message;
    }
  }
}

TEST(Damage, BodiesAreTheDataAfterTheHeaderForTheRecordedLength) {
  const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(testing::cleanDisk().bytes()));
  EXPECT_EQ(fileInSlot(report, kGame).body(), std::string(1200, 'c'));
  EXPECT_EQ(fileInSlot(report, kSecret).body(), "top secret");
  EXPECT_EQ(sha256Hex(fileInSlot(report, kSecret).body()),
            "9d3b319476557b164750a707e93274a48268f689d9ffa41433e9e573a2b85d9f");
}

struct DamageCase {
  const char* code;
  int slot;  // the file that must carry the code
  std::function<void(ImageBuilder&)> damage;
};

TEST(Damage, EachDamageIsFoundWithItsCode) {
  const std::vector<DamageCase> cases = {
      {"chain-loops", kGame, [](ImageBuilder& d) {
         const auto chain = chainOf(d, kGame, 2);
         d.link(chain[1], chain[0]);
       }},
      {"link-off-disk", kGame, [](ImageBuilder& d) { d.link(chainOf(d, kGame, 1)[0], {80, 1}); }},
      {"link-off-disk", kGame, [](ImageBuilder& d) { d.link(chainOf(d, kGame, 1)[0], {5, 11}); }},
      {"link-off-disk", kGame, [](ImageBuilder& d) { d.link(chainOf(d, kGame, 1)[0], {208, 1}); }},
      {"link-into-directory", kGame, [](ImageBuilder& d) { d.link(chainOf(d, kGame, 1)[0], {2, 5}); }},
      {"chain-short", kGame, [](ImageBuilder& d) { d.link(chainOf(d, kGame, 2)[1], {0, 0}); }},
      {"map-differs", kGame, [](ImageBuilder& d) { d.pokeRecord(kGame, 15, std::string(1, '\0')); }},
      {"shared-sector", kSecret, [](ImageBuilder& d) {
         const SectorAddress last = chainOf(d, kGame, 3)[2];
         d.pokeRecord(kSecret, 13, std::string{static_cast<char>(last.track), static_cast<char>(last.sector)});
       }},
      {"shared-sector", kGame, [](ImageBuilder& d) {
         const SectorAddress last = chainOf(d, kGame, 3)[2];
         d.pokeRecord(kSecret, 13, std::string{static_cast<char>(last.track), static_cast<char>(last.sector)});
       }},
      {"length-exceeds-sectors", kGame, [](ImageBuilder& d) { d.pokeRecord(kGame, 239, "\x01"); }},
      {"header-differs", kGame, [](ImageBuilder& d) { d.pokeRecord(kGame, 212, "\x99"); }},
      {"basic-structure", kProgram, [](ImageBuilder& d) {
         // The first line's length (high byte), in the data after the 9-byte header.
         d.poke(ImageBuilder::sectorOffset(chainOf(d, kProgram, 1)[0]) + 9 + 3, 0x7F);
       }},
      {"after-end-of-directory", kSecret, [](ImageBuilder& d) { d.pokeRecord(3, 0, std::string(2, '\0')); }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.code);
    ImageBuilder disk = testing::cleanDisk();
    c.damage(disk);
    const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
    EXPECT_TRUE(report.damaged());
    EXPECT_TRUE(codesOf(fileInSlot(report, c.slot).problems).count(c.code))
        << "found: " << ::testing::PrintToString(codesOf(fileInSlot(report, c.slot).problems));
    // The other files are untouched by the damage, except a file sharing.
    if (std::string(c.code) != "shared-sector") {
      for (const FileReport& file : report.files) {
        if (file.record.slot != c.slot) EXPECT_TRUE(file.problems.empty()) << "slot " << file.record.slot;
      }
    }
  }
}

TEST(Damage, SectorsTheContainerLacksAreMissingForTheFileOrTheDirectory) {
  const ImageBuilder builder = testing::cleanDisk();
  const std::vector<SectorAddress> game = chainOf(builder, kGame, 3);
  struct Case {
    SectorState state;
    std::string message;
    std::size_t sectorsRead;
  };
  for (const Case& c : {Case{SectorState::kMissing, "is missing from the image", 1},
                        Case{SectorState::kShort, "is stored short", 1},
                        Case{SectorState::kCrcError, "was stored with a CRC error", 3}}) {
    DiskImage disk = DiskImage::fromMgtOrder(builder.bytes());
    const layout::SectorAddress second{game[1].track, game[1].sector};
    disk.setSector(second, disk.sector(second).bytes.substr(0, c.state == SectorState::kShort ? 100 : 512),
                   c.state);
    const DiskReport report = analyseDisk(disk);
    const FileReport& file = fileInSlot(report, kGame);
    ASSERT_EQ(file.problems.size(), 1u) << file.problems[1].message;
    EXPECT_EQ(file.problems[0].code, DamageCode::kSectorMissing);
    EXPECT_NE(file.problems[0].message.find(c.message), std::string::npos) << file.problems[0].message;
    EXPECT_EQ(file.problems[0].sector, second);
    EXPECT_EQ(file.chain.size(), c.sectorsRead);  // a CRC error still gives the bytes and the link
  }
  DiskImage lacking = DiskImage::fromMgtOrder(builder.bytes());
  lacking.setSector({1, 4}, {}, SectorState::kMissing);
  const DiskReport report = analyseDisk(lacking);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].code, DamageCode::kSectorMissing);
  EXPECT_EQ(report.files.size(), 4u);  // slots 27 and 28 are not read; the end stays at slot 5
}

TEST(Damage, ARecordFullOfOnesIsDamageNotACrash) {
  ImageBuilder disk = testing::cleanDisk();
  disk.pokeRecord(3, 0, std::string(256, '\xff'));
  const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
  EXPECT_EQ(codesOf(fileInSlot(report, 3).problems), std::set<std::string>{"link-off-disk"});
}

TEST(Damage, BasicStructureBreaksWhereTheLinesStopMakingSense) {
  const std::string line = std::string("\x00\x0a\x02\x00", 4) + "A\r";  // 10 A
  struct Case {
    std::string program;
    std::optional<std::size_t> broken;
  };
  const std::vector<Case> cases = {
      {line + line + "\xff", std::nullopt},
      {line + "\xff" + line, 6},                                      // end marker too early
      {line + std::string("\x00\x14\x09\x00", 4) + "A\r\xff", 6},    // length past the program
      {line + std::string("\x00\x00\x02\x00", 4) + "A\r\xff", 6},    // line number 0
      {line + std::string("\x00\x14\x02\x00", 4) + "AB\xff", 6},     // no line end
      {line + line + "\x00", 12},                                     // no end marker
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basicStructureBreak(c.program, 13), c.broken) << ::testing::PrintToString(c.program);
  }
}

}  // namespace
}  // namespace samdsk::disk
