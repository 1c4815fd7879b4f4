#include "disk/damage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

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

TEST(Damage, EachProblemIsFoundWithItsCode) {
  std::set<std::string> covered;
  for (const imaging::ProblemDisk& disk : imaging::problemDisks()) {
    SCOPED_TRACE(disk.name);
    const DiskReport report = reportOf(disk.bytes);
    // A warning alone leaves the disk undamaged.
    EXPECT_EQ(report.damaged(), disk.severity == "damage");
    const std::vector<Problem>& problems =
        disk.slot == 0 ? report.problems : fileInSlot(report, disk.slot).problems;
    EXPECT_TRUE(codesOf(problems).count(disk.code))
        << "found: " << ::testing::PrintToString(codesOf(problems));
    // The other files are untouched by the problem, except the one shared with.
    if (disk.code != "shared-sector") {
      for (const FileReport& file : report.files) {
        if (file.record.slot != disk.slot) {
          EXPECT_TRUE(file.problems.empty()) << "slot " << file.record.slot;
        }
      }
    } else {
      EXPECT_TRUE(codesOf(fileInSlot(report, kGame).problems).count("shared-sector"));
    }
    covered.insert(disk.code);
  }
  EXPECT_EQ(covered.size(), 11u);  // every code but bad-compression, a compressed SAVE's own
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

TEST(Damage, BasicStructureBreaksWhereTheLinesStopMakingSense) {
  const std::string line = std::string("\x00\x0a\x02\x00", 4) + "A\r";  // 10 A
  struct Case {
    std::string program;
    std::optional<std::size_t> broken;
  };
  const std::vector<Case> cases = {
      {line + line + "\xff", std::nullopt},
      {line + "\xff" + line, 6},                                   // end marker too early
      {line + std::string("\x00\x14\x09\x00", 4) + "A\r\xff", 6},  // length past the program
      {line + std::string("\x00\x00\x02\x00", 4) + "A\r\xff", 6},  // line number 0
      {line + std::string("\x00\x14\x02\x00", 4) + "AB\xff", 6},   // no line end
      {line + line + "\x00", 12},                                  // no end marker
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basicStructureBreak(c.program, 13), c.broken) << ::testing::PrintToString(c.program);
  }
}

}  // namespace
}  // namespace samdsk::disk
