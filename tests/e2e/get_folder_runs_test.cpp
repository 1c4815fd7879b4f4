// End-to-end runs of get and new --from: a get folder of a whole disk makes
// that disk again, byte for byte over every byte a DOS reads, and put
// --from puts every type back.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "file_contents.hpp"
#include "fixture_disks.hpp"
#include "image_builder.hpp"
#include "transcripts.hpp"

namespace samdsk {
namespace {

using testing::ProcessResult;
using testing::TemporaryDirectory;

using testing::commandLineIn;

// The disk a DOS reads back from what get kept: the damaged file's record
// erased (its type byte 0) and every sector no DOS reads of a healthy file
// zero.
std::string expectedCopy(const imaging::WholeDisk& disk) {
  std::string expected = disk.bytes;
  if (disk.damagedSlot != 0) expected[imaging::ImageBuilder::slotOffset(disk.damagedSlot)] = 0;
  for (const imaging::SectorAddress& sector : disk.unread) {
    expected.replace(imaging::ImageBuilder::sectorOffset(sector), 512, std::string(512, '\0'));
  }
  return expected;
}

// The first offset at which two images differ, for a failure a person can read.
std::string firstDifference(const std::string& is, const std::string& was) {
  if (is.size() != was.size())
    return "sizes " + std::to_string(is.size()) + ", " + std::to_string(was.size());
  for (std::size_t at = 0; at < is.size(); ++at) {
    if (is[at] != was[at]) {
      return "offset " + std::to_string(at) + " (sector " + std::to_string(at / 512) + " byte " +
             std::to_string(at % 512) + ")";
    }
  }
  return "none";
}

TEST(GetFolderRuns, NewFromMakesTheDiskAgainOverEveryByteADosReads) {
  struct Case {
    std::string name;
    imaging::WholeDisk disk;
    std::string dos, label;
  };
  const std::vector<Case> cases = {
      {"masterdos", imaging::everyKindDisk(), "masterdos", "ROUNDTRIP"},
      {"bdos", imaging::bdosLabelDisk(), "bdos", "SIXTEEN CHARS OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    dir.write("disk.mgt", c.disk.bytes);
    const bool damaged = c.disk.damagedSlot != 0;
    ProcessResult run = commandLineIn(dir, {"get", "disk.mgt", "-C", "g"});
    ASSERT_EQ(run.exitStatus, damaged ? 1 : 0) << run.errors;
    run = commandLineIn(dir, {"new", "copy.mgt", "--from", "g"});
    ASSERT_EQ(run.exitStatus, damaged ? 1 : 0) << run.errors;
    if (damaged) {
      EXPECT_EQ(run.errors,
                "samdsk: g/samdsk.json: slot 25 BROKEN: passed over, its record "
                "written erased: its manifest records damage\n");
    } else {
      EXPECT_EQ(run.errors, "");
    }
    const std::string copy = testing::readFile(dir.path() / "copy.mgt");
    const std::string expected = expectedCopy(c.disk);
    EXPECT_TRUE(copy == expected) << "first difference: " << firstDifference(copy, expected);

    run = commandLineIn(dir, {"ls", "--json", "copy.mgt"});
    const auto listing = nlohmann::json::parse(run.output);
    EXPECT_EQ(listing["dos"], c.dos);
    EXPECT_EQ(listing["label"], c.label);
    EXPECT_EQ(commandLineIn(dir, {"check", "copy.mgt"}).exitStatus, 0);
  }
}

TEST(GetFolderRuns, PutFromWritesEveryTypeBack) {
  TemporaryDirectory dir;
  const imaging::WholeDisk disk = imaging::everyKindDisk();
  dir.write("disk.mgt", disk.bytes);
  ASSERT_EQ(commandLineIn(dir, {"get", "disk.mgt", "-C", "g"}).exitStatus, 1);
  // The disk again with every file erased: each slot and sector is free.
  ASSERT_EQ(commandLineIn(dir, {"new", "empty.mgt", "--from", "g"}).exitStatus, 1);
  ProcessResult run = commandLineIn(dir, {"rm", "empty.mgt", "*"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  run = commandLineIn(dir, {"put", "empty.mgt", "--from", "g"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "samdsk: g/samdsk.json: slot 25 BROKEN: passed over: its manifest records damage\n");
  const auto was = nlohmann::json::parse(commandLineIn(dir, {"ls", "--json", "disk.mgt"}).output);
  const auto is = nlohmann::json::parse(commandLineIn(dir, {"ls", "--json", "empty.mgt"}).output);
  ASSERT_EQ(is["files"].size(), was["files"].size() - 1);
  std::size_t k = 0;
  for (const auto& file : was["files"]) {
    if (file["slot"] == disk.damagedSlot) continue;
    SCOPED_TRACE(file["name"].get<std::string>());
    EXPECT_EQ(is["files"][k]["slot"], file["slot"]);
    EXPECT_EQ(is["files"][k]["type"], file["type"]);
    EXPECT_EQ(is["files"][k]["sha256"], file["sha256"]);
    // None but what the disk had: the second of two files of one name is
    // still named with the first.
    EXPECT_EQ(is["files"][k]["problems"], file["problems"]);
    for (const auto& problem : file["problems"]) EXPECT_EQ(problem["code"], "duplicate-name");
    ++k;
  }
}

}  // namespace
}  // namespace samdsk
