#include "disk/record/directory.hpp"

#include <gtest/gtest.h>

#include "fixture_disks.hpp"

namespace samdsk::disk {
namespace {

Directory directoryOf(const imaging::ImageBuilder& builder) {
  return readDirectory(DiskImage::fromMgtOrder(builder.bytes()));
}

TEST(Directory, RecordsHoldEveryFieldOfTheirType) {
  const Directory directory = directoryOf(imaging::cleanSamDisk());
  EXPECT_EQ(directory.dos.dos, Dos::kSamdos);
  EXPECT_FALSE(directory.dos.label);
  EXPECT_EQ(directory.slots, 80);
  EXPECT_EQ(directory.endSlot, 5);
  ASSERT_EQ(directory.records.size(), 4u);

  const FileRecord& program = directory.records[0];
  EXPECT_EQ(program.slot, 1);
  EXPECT_EQ(program.type, 16);
  EXPECT_EQ(program.name, "PROGRAM   ");
  EXPECT_EQ(program.start, 23765);
  EXPECT_EQ(program.autorun, 10);
  EXPECT_FALSE(program.exec);
  EXPECT_EQ(program.programLength, program.length);
  EXPECT_EQ(program.first, (layout::SectorAddress{4, 1}));
  ASSERT_TRUE(program.date);
  EXPECT_EQ(program.date->year, 2004);
  EXPECT_EQ(program.date->month, 9);
  EXPECT_EQ(program.date->day, 7);
  EXPECT_EQ(program.date->hour, 12);
  EXPECT_EQ(program.date->minute, 2);

  const FileRecord& code = directory.records[1];
  EXPECT_EQ(code.length, 1200);
  EXPECT_EQ(code.sectors, 3);  // 9 + 1200 bytes
  EXPECT_EQ(code.start, 32768);
  EXPECT_EQ(code.exec, 32768);
  EXPECT_FALSE(code.autorun);
  EXPECT_EQ(code.date->year, 1999);
  EXPECT_EQ(directory.records[2].start, 32768);
  EXPECT_FALSE(directory.records[2].date);

  const FileRecord& secret = directory.records[3];
  EXPECT_TRUE(secret.hidden);
  EXPECT_TRUE(secret.isProtected);
  EXPECT_EQ(secret.type, 19);
  ASSERT_TRUE(secret.date);  // packed form
  EXPECT_EQ(secret.date->year, 2001);
  EXPECT_EQ(secret.date->month, 3);
  EXPECT_EQ(secret.date->day, 24);
  EXPECT_EQ(secret.date->hour, 17);
  EXPECT_EQ(secret.date->minute, 45);
}

TEST(Directory, TypeSpecificFieldsAreDecodedForTheirTypes) {
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  disk.pokeRecord(3, 221, std::string(1, '\x03'));  // PICTURE: mode 4
  disk.pokeRecord(4, 0, "\x12");                    // SECRET becomes a DATA$ array...
  disk.pokeRecord(4, 221, "\x45NAMES$xyz");         // ...named by 5 bytes, 0x40 a string array
  disk.pokeRecord(5, 0, "\x15SUBDIR");              // a MasterDOS DIR entry, directory 3,
  disk.pokeRecord(5, 250, "\x03");                  // itself in directory 2
  disk.pokeRecord(5, 254, "\x02");
  const Directory directory = directoryOf(disk);
  ASSERT_EQ(directory.records.size(), 5u);
  EXPECT_EQ(directory.records[2].screenMode, 4);
  EXPECT_EQ(directory.records[3].arrayName, "NAMES");
  EXPECT_FALSE(directory.records[3].screenMode);
  EXPECT_EQ(directory.records[4].dirNumber, 3);
  EXPECT_EQ(directory.records[4].parentDirectory, 2);
  EXPECT_FALSE(directory.records[0].parentDirectory);  // 0: the root
  const FileRecord& program = directory.records[0];
  EXPECT_EQ(program.numericVariablesEnd, program.programLength);
  EXPECT_EQ(program.gapEnd, program.programLength);
}

// Bit 5 of the type byte is a flag beside the type: a MasterDOS CODE file
// stored as 0x33 is CODE, with its CODE fields, and a free byte with the flag
// still ends the directory.
TEST(Directory, TheTypeFlagIsNoPartOfTheType) {
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  disk.pokeRecord(2, 0, "\x33");
  disk.pokeRecord(3, 0, std::string("\x20\0", 2));
  const Directory directory = directoryOf(disk);
  EXPECT_EQ(directory.endSlot, 3);
  const FileRecord& code = directory.records[1];
  EXPECT_EQ(code.type, layout::type::kCode);
  EXPECT_TRUE(code.typeFlag);
  EXPECT_FALSE(code.hidden || code.isProtected);
  EXPECT_EQ(code.exec, 32768);
  EXPECT_FALSE(directory.records[0].typeFlag);
}

TEST(Directory, TheDosIsToldApartWithItsLabel) {
  imaging::ImageBuilder master = imaging::cleanSamDisk();
  master.setMasterDosLabel(
      "\xc7"
      "AMES 1");  // bit 7 of a label byte is not part of it
  const Directory masterDirectory = directoryOf(master);
  EXPECT_EQ(masterDirectory.dos.dos, Dos::kMasterdos);
  EXPECT_EQ(masterDirectory.dos.label, "GAMES 1");

  imaging::ImageBuilder unnamed = imaging::cleanSamDisk();
  unnamed.setMasterDosLabel("*");
  EXPECT_EQ(directoryOf(unnamed).dos.dos, Dos::kMasterdos);
  EXPECT_FALSE(directoryOf(unnamed).dos.label);

  imaging::ImageBuilder bdos = imaging::cleanSamDisk();
  bdos.setBdosLabel("SIXTEEN CHARS OK");
  const Directory bdosDirectory = directoryOf(bdos);
  EXPECT_EQ(bdosDirectory.dos.dos, Dos::kBdos);
  EXPECT_EQ(bdosDirectory.dos.label, "SIXTEEN CHARS OK");
  EXPECT_EQ(bdosDirectory.dos.directoryTracks, 4);

  // A record full of 0xFF in slot 1 is a used record of type 31 with the
  // type flag set, not a label.
  imaging::ImageBuilder full;
  full.pokeRecord(1, 0, std::string(256, '\xff'));
  const Directory fullDirectory = directoryOf(full);
  EXPECT_EQ(fullDirectory.dos.dos, Dos::kSamdos);
  ASSERT_EQ(fullDirectory.records.size(), 1u);
  EXPECT_EQ(fullDirectory.records[0].type, 31);
  EXPECT_TRUE(fullDirectory.records[0].typeFlag);
  EXPECT_TRUE(fullDirectory.records[0].hidden);
  EXPECT_EQ(fullDirectory.records[0].sectors, 0xFFFF);
}

TEST(Directory, MasterDosExtraTracksHoldMoreSlotsPastTheFirstDataSector) {
  imaging::ImageBuilder disk;
  disk.allocateAsDos().setDirectoryTracks(6).setMasterDosLabel("BIG DIR");
  imaging::SamFile file;
  file.name = "FAR";
  file.body = "far away";
  file.slot = 81;  // the first slot on track 4, after its sector 1
  disk.addSamFile(file);
  file.name = "LAST";
  file.slot = 118;
  disk.addSamFile(file);
  disk.pokeRecord(1, 1, "X");  // slot 1 in use, so the directory does not end there
  const Directory directory = directoryOf(disk);
  EXPECT_EQ(directory.dos.directoryTracks, 6);
  EXPECT_EQ(directory.slots, 118);
  ASSERT_EQ(directory.records.size(), 3u);
  EXPECT_EQ(directory.records[1].slot, 81);
  EXPECT_EQ(directory.records[1].name, "FAR       ");
  EXPECT_EQ(directory.records[2].slot, 118);
  // Files start after the extra directory tracks' sectors.
  EXPECT_EQ(directory.records[1].first, (layout::SectorAddress{4, 1}));
  EXPECT_EQ(directory.records[2].first, (layout::SectorAddress{6, 1}));
}

TEST(Directory, ErasedRecordsAndRecordsAfterTheEndAreKept) {
  imaging::ImageBuilder disk = imaging::cleanSamDisk();
  disk.pokeRecord(2, 0, std::string(1, '\0'));   // GAME erased: type 0, name kept
  disk.pokeRecord(3, 0, std::string(11, '\0'));  // blank slot 3 ends the directory
  const Directory directory = directoryOf(disk);
  EXPECT_EQ(directory.endSlot, 3);
  ASSERT_EQ(directory.records.size(), 3u);
  EXPECT_TRUE(directory.records[1].erased);
  EXPECT_FALSE(directory.records[1].afterEnd);
  EXPECT_EQ(directory.records[2].slot, 4);
  EXPECT_TRUE(directory.records[2].afterEnd);
}

TEST(Directory, DatesThatNameNoRealDayAreNone) {
  for (const std::string& date :
       {std::string("\xff\x01\x01\x01\x01"), std::string(5, '\0'),
        std::string("\x20\x0d\x01\x01\x01"), std::string("\x01\x01\x01\x18\x00")}) {
    imaging::ImageBuilder disk = imaging::cleanSamDisk();
    disk.pokeRecord(1, 245, date);
    EXPECT_FALSE(directoryOf(disk).records[0].date);
  }
}

}  // namespace
}  // namespace samdsk::disk
