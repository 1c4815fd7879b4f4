#include "disk/record/record_codec.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "disk/record/directory.hpp"

namespace samdsk::disk::record_codec {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (int value : values) result += static_cast<char>(value);
  return result;
}

ByteString blankRecord() {
  return ByteString(layout::kRecordBytes, '\0');
}

// Each value's three bytes worked out by hand: a start's page is one below
// its 16K block, an exec's and an area's is the block, and every address
// offset is seen at 0x8000-0xBFFF; a length's offset is its rest as it is.
TEST(RecordCodec, PageFormsGoBothWays) {
  struct Case {
    PageFormField field;
    long value;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {fields::kStart, 23'765, bytes({0x00, 0xD5, 0x9C})},  // where BASIC lives
      {fields::kStart, 32'768, bytes({0x01, 0x00, 0x80})},
      {fields::kStart, 507'904, bytes({0x1E, 0x00, 0x80})},  // a SCREEN$
      {fields::kLength, 10'000, bytes({0x00, 0x10, 0x27})},
      {fields::kLength, 16'384, bytes({0x01, 0x00, 0x00})},
      {fields::kExec, 32'768, bytes({0x02, 0x00, 0x80})},
      {fields::kBasicProgramLength, 1'000, bytes({0x00, 0xE8, 0x83})},
      {fields::kBasicGapEnd, 16'500, bytes({0x01, 0x74, 0x80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ByteString record = blankRecord();
    putPageForm(record, c.field, c.value);
    EXPECT_EQ(record.substr(static_cast<std::size_t>(c.field.pageAt), 1), c.stored.substr(0, 1));
    EXPECT_EQ(record.substr(static_cast<std::size_t>(c.field.offsetAt), 2), c.stored.substr(1));
    EXPECT_EQ(pageFormOf(record, c.field), c.value);
  }
}

TEST(RecordCodec, AHeaderIsMadeFromItsFieldsOrFromTheRecords) {
  // CODE, 10,000 bytes, loading at 30 * 16384 + 9.
  const std::string expected = bytes({0x13, 0x10, 0x27, 0x09, 0x80, 0xFF, 0xFF, 0x00, 0x1D});
  EXPECT_EQ(fileHeader(0x13, 10'000, 491'529), expected);
  ByteString record = blankRecord();
  record[0] = static_cast<char>(0x53);  // protected CODE: the header holds the type alone
  putPageForm(record, fields::kStart, 491'529);
  putPageForm(record, fields::kLength, 10'000);
  EXPECT_EQ(headerOfRecord(record), expected);
}

TEST(RecordCodec, YearBytesBelow80AreTheTwentyFirstCentury) {
  const std::vector<std::pair<unsigned, int>> years = {{0, 2000},  {79, 2079},  {80, 1980},
                                                       {99, 1999}, {124, 2024}, {255, 2155}};
  for (const auto& [byte, year] : years) EXPECT_EQ(yearOfByte(byte), year) << byte;
  EXPECT_FALSE(isStorableYear(1979));
  EXPECT_TRUE(isStorableYear(1980));
  EXPECT_TRUE(isStorableYear(2079));
  EXPECT_FALSE(isStorableYear(2080));
}

TEST(RecordCodec, DatesGoBothWaysInNormalFormAndReadInPackedForm) {
  ByteString record = blankRecord();
  putDate(record, DateTime{2024, 5, 17, 9, 41});
  EXPECT_EQ(record.substr(245, 5), bytes({17, 5, 24, 9, 41}));
  std::optional<DateTime> date = dateOf(record);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->year, 2024);
  EXPECT_EQ(date->minute, 41);

  putDate(record, std::nullopt);
  EXPECT_EQ(static_cast<unsigned char>(record[245]), 0xFF);
  EXPECT_FALSE(dateOf(record));

  // Packed: 0x80 | month << 3 | weekday, hour << 3 | minute & 7, then
  // minute >> 3 in bits 5-7 beside half the seconds.
  record.replace(245, 5, bytes({17, 0x80 | 5 << 3 | 5, 124, 9 << 3 | (41 & 7), (41 >> 3) << 5}));
  date = dateOf(record);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->year, 2024);
  EXPECT_EQ(date->month, 5);
  EXPECT_EQ(date->day, 17);
  EXPECT_EQ(date->hour, 9);
  EXPECT_EQ(date->minute, 41);
}

TEST(RecordCodec, ATypeZeroRecordEndsTheDirectoryOnlyWithNoName) {
  struct Case {
    int typeByte;
    int nameByte;
    bool ends, erased;
  };
  const std::vector<Case> cases = {
      {0x00, 0x00, true, false}, {0x00, 'A', false, true},
      {0x20, 0x00, true, false},                              // bit 5 is no part of the type
      {0x40, 'A', false, true},  {0x13, 0x00, false, false},  // a used file, however odd its name
  };
  for (const Case& c : cases) {
    ByteString record = blankRecord();
    record[0] = static_cast<char>(c.typeByte);
    record[1] = static_cast<char>(c.nameByte);
    EXPECT_EQ(endsDirectory(record), c.ends) << c.typeByte << " " << c.nameByte;
    EXPECT_EQ(isErased(record), c.erased) << c.typeByte << " " << c.nameByte;
  }
}

// Byte 254 names a SAM file's directory; a Spectrum file keeps its own
// bytes there, and the reader and the writer both take it so.
TEST(RecordCodec, Byte254IsADirectoryOnlyForSamTypes) {
  struct Case {
    int type;
    int byte254;
    std::optional<int> parent;
  };
  const std::vector<Case> cases = {
      {19, 3, 3},
      {19, 0, std::nullopt},
      {19, 0xFF, std::nullopt},
      {16, 7, 7},
      {21, 5, 5},
      {31, 2, 2},
      {4, 3, std::nullopt},
      {1, 0x7E, std::nullopt},
      {15, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.byte254));
    ByteString record = blankRecord();
    record[0] = static_cast<char>(c.type);
    record[1] = 'F';
    record[254] = static_cast<char>(c.byte254);
    EXPECT_EQ(parentDirectoryOf(record), c.parent);
    EXPECT_EQ(decodeRecord(1, record).parentDirectory, c.parent);
    EXPECT_EQ(directoryOf(record, Dos::kMasterdos), c.parent.value_or(0));
    EXPECT_EQ(directoryOf(record, Dos::kSamdos), 0);
    EXPECT_EQ(directoryOf(record, Dos::kBdos), 0);
  }
}

TEST(RecordCodec, ArrayNamesCarryTheirKindAboveTheirLength) {
  ByteString record = blankRecord();
  putArrayName(record, layout::type::kNumericArray, "abc");
  EXPECT_EQ(static_cast<unsigned char>(record[221]), 0x23);
  EXPECT_EQ(record.substr(222, 3), "abc");
  EXPECT_EQ(arrayNameOf(record), "abc");
  record = blankRecord();
  putArrayName(record, layout::type::kStringArray, "n$");
  EXPECT_EQ(static_cast<unsigned char>(record[221]), 0x42);
  EXPECT_EQ(arrayNameOf(record), "n$");
  // The kind bits are no part of the length, and a length past 10 reads 10.
  record[221] = static_cast<char>(0x6F);
  EXPECT_EQ(arrayNameOf(record).size(), 10u);
}

TEST(RecordCodec, TheSerialIsReadAsRecordedAndMadeLowByteFirst) {
  ByteString slotZero = masterDosSlotZero("WORK", 0xABCD);
  EXPECT_EQ(slotZero.substr(210, 10), "WORK      ");
  EXPECT_EQ(slotZero.substr(252, 2), bytes({0xCD, 0xAB}));
  EXPECT_EQ(static_cast<unsigned char>(slotZero[255]), 0);
  EXPECT_EQ(slotZero.find_first_not_of('\0', 256), std::string::npos);
  // Anything a real disk holds there, as it stands.
  slotZero.replace(252, 2, bytes({0x01, 0xFE}));
  EXPECT_EQ(serialOf(slotZero), 0xFE01);
  const DosInfo dos = identifyDos(slotZero);
  EXPECT_EQ(dos.dos, Dos::kMasterdos);
  EXPECT_EQ(dos.serial, 0xFE01);
  // Only MasterDOS has one.
  slotZero[210] = 0;
  EXPECT_FALSE(identifyDos(slotZero).serial);
}

// A file's record written to slot 0 takes the disk's own bytes from the
// slot 0 it replaces, and none that would make the disk read as another DOS.
TEST(RecordCodec, ARecordInSlotZeroKeepsTheDiskFactsOfItsDos) {
  ByteString old = masterDosSlotZero("LABEL", 0x1234);
  old[255] = 2;
  old.replace(232, 4, "\xFF\xFF\xFF\xFF");
  ByteString record(layout::kRecordBytes, '\x55');
  record.replace(232, 4, "BDOS");

  ByteString kept = record;
  keepDiskFacts(kept, old, Dos::kMasterdos);
  EXPECT_EQ(kept.substr(210, 10), "LABEL     ");
  EXPECT_EQ(kept.substr(252, 2), bytes({0x34, 0x12}));
  EXPECT_EQ(kept[255], 2);
  EXPECT_EQ(kept.substr(232, 4), "\xFF\xFF\xFF\xFF");  // no BDOS mark on MasterDOS
  EXPECT_EQ(kept[220], '\x55');

  kept = record;
  keepDiskFacts(kept, old, Dos::kSamdos);
  EXPECT_EQ(kept[210], '\0');  // would read as a MasterDOS label
  EXPECT_EQ(kept.substr(232, 4), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(kept.substr(252, 2), "\x55\x55");

  ByteString bdosDisk = blankRecord();
  bdosDisk.replace(210, 10, "BDOS DISK ");
  bdosDisk.replace(232, 4, "BDOS");
  bdosDisk.replace(250, 6, "LABEL ");
  kept = record;
  keepDiskFacts(kept, bdosDisk, Dos::kBdos);
  EXPECT_EQ(identifyDos(kept).dos, Dos::kBdos);
  EXPECT_EQ(identifyDos(kept).label, "BDOS DISK LABEL");
  EXPECT_EQ(kept.substr(250, 6), "LABEL ");
}

}  // namespace
}  // namespace samdsk::disk::record_codec
