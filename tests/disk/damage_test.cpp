#include "disk/damage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "basic_tokeniser.hpp"
#include "disk/containers.hpp"
#include "disk/digest.hpp"
#include "fixture_disks.hpp"

namespace samdsk::disk {
namespace {

using imaging::ImageBuilder;
using imaging::SectorAddress;

// The clean disk's files, by slot: PROGRAM (BASIC), GAME (CODE, 3 sectors),
// PICTURE (SCREEN$), SECRET (CODE, 1 sector).
constexpr int kGame = 2, kSecret = 4;

using imaging::chainOf;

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
    ImageBuilder disk = imaging::cleanSamDisk();
    label(disk);
    const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
    EXPECT_FALSE(report.damaged()) << name;
    for (const FileReport& file : report.files) {
      for (const Problem& problem : file.problems) ADD_FAILURE() << name << ": " << problem.message;
    }
  }
}

TEST(Damage, BodiesAreTheDataAfterTheHeaderForTheRecordedLength) {
  const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(imaging::cleanSamDisk().bytes()));
  EXPECT_EQ(fileInSlot(report, kGame).body(), std::string(1200, 'c'));
  EXPECT_EQ(fileInSlot(report, kSecret).body(), "top secret");
  EXPECT_EQ(sha256Hex(fileInSlot(report, kSecret).body()),
            "9d3b319476557b164750a707e93274a48268f689d9ffa41433e9e573a2b85d9f");
}

DiskReport reportOf(const std::string& bytes) {
  DiskReport report;
  decodeImages(bytes, [&](DecodeOutcome&& outcome) {
    report = analyseDisk(std::get<DecodedImage>(outcome).disk);
  });
  return report;
}

TEST(Damage, EachDamageIsFoundWithItsCode) {
  std::set<std::string> covered;
  for (const imaging::DamagedDisk& damaged : imaging::damagedDisks()) {
    SCOPED_TRACE(damaged.name);
    const DiskReport report = reportOf(damaged.bytes);
    EXPECT_TRUE(report.damaged());
    const std::vector<Problem>& problems =
        damaged.slot == 0 ? report.problems : fileInSlot(report, damaged.slot).problems;
    EXPECT_TRUE(codesOf(problems).count(damaged.code))
        << "found: " << ::testing::PrintToString(codesOf(problems));
    // The other files are untouched by the damage, except the one shared with.
    if (damaged.code != "shared-sector") {
      for (const FileReport& file : report.files) {
        if (file.record.slot != damaged.slot) {
          EXPECT_TRUE(file.problems.empty()) << "slot " << file.record.slot;
        }
      }
    } else {
      EXPECT_TRUE(codesOf(fileInSlot(report, kGame).problems).count("shared-sector"));
    }
    covered.insert(damaged.code);
  }
  EXPECT_EQ(covered.size(), 11u);  // every code of DamageCode
}

TEST(Damage, SectorsTheContainerLacksAreMissingForTheFileOrTheDirectory) {
  const ImageBuilder builder = imaging::cleanSamDisk();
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
    disk.setSector(second,
                   disk.sector(second).bytes.substr(0, c.state == SectorState::kShort ? 100 : 512),
                   c.state);
    const DiskReport report = analyseDisk(disk);
    const FileReport& file = fileInSlot(report, kGame);
    ASSERT_EQ(file.problems.size(), 1u) << file.problems[1].message;
    EXPECT_EQ(file.problems[0].code, DamageCode::kSectorMissing);
    EXPECT_NE(file.problems[0].message.find(c.message), std::string::npos)
        << file.problems[0].message;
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

// The check reads a program's lines with the listing's own walk: a line 0
// and a recorded length past the end marker, as real programs have, are no
// damage.
TEST(Damage, BasicStructureIsWhereTheWalkOfTheLinesBreaks) {
  const std::string lines = imaging::tokeniseBasic("0 REM title\n10 GOTO 10\n");  // 11 + 14 bytes
  const std::string realProgram = lines + '\xff' + std::string(1024, '\0');
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::size_t> programLength;  // none: the whole body, as the builder records
    std::string message;                       // empty: no damage
  };
  const std::vector<Case> cases = {
      {"LineZeroAndLengthPastTheEndMarker", realProgram, std::nullopt, ""},
      {"LengthBeforeTheEndMarker", realProgram, 20,
       "the program's recorded length of 20 bytes ends before its end marker at byte 25"},
      {"LineRunsPastTheBody", lines.substr(0, 24), std::nullopt,
       "the program's line 10 at byte 11 runs past the file's 24 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imaging::SamFile program;
    program.name = "PROGRAM";
    program.type = 16;
    program.body = c.body;
    program.start = 23765;
    ImageBuilder disk = imaging::samDiskOf({program});
    if (c.programLength) {
      const std::size_t t1 = *c.programLength;  // page form: page, then the offset with bit 15
      disk.pokeRecord(1, 221,
                      std::string{static_cast<char>(t1 / 16384), static_cast<char>(t1 % 256),
                                  static_cast<char>((t1 % 16384 >> 8) | 0x80)});
    }
    const DiskReport report = analyseDisk(DiskImage::fromMgtOrder(disk.bytes()));
    const FileReport& file = fileInSlot(report, 1);
    if (c.message.empty()) {
      EXPECT_TRUE(file.problems.empty()) << file.problems.front().message;
    } else {
      ASSERT_EQ(file.problems.size(), 1u);
      EXPECT_EQ(file.problems[0].code, DamageCode::kBasicStructure);
      EXPECT_EQ(file.problems[0].message, c.message);
    }
  }
}

}  // namespace
}  // namespace samdsk::disk
