// The problem table: a row for each code, and each row's message made from
// its own fields.

#include "disk/record/problems.hpp"

#include <gtest/gtest.h>

#include <set>

namespace samdsk::disk {
namespace {

using enum ProblemCode;
using layout::SectorAddress;

// Row k has to hold the code numbered k if the table is to be indexed by a code, so a code put
// into the middle of the enumeration needs its row at the same place.
TEST(ProblemTable, EachCodeHasOneRowInTheOrderOfTheCodes) {
  for (std::size_t k = 0; k < problemTable().size(); ++k) {
    const ProblemKind& kind = problemTable()[k];
    EXPECT_EQ(kind.code, static_cast<ProblemCode>(k)) << kind.name;
    // Addresses are compared, not contents: problemKind has to give back the table's own row, not
    // a copy or another row that looks like it.
    EXPECT_EQ(&problemKind(kind.code), &kind) << kind.name;
    EXPECT_NE(kind.message, nullptr) << kind.name;
  }
}

// Each message written out by hand from the fields given, with numbers no
// other field holds, so that a message that took a field for another's, or
// left one out, shows.
TEST(ProblemMessage, EachCodeWordsWhatItsFieldsHold) {
  struct Case {
    Problem problem;
    std::string message;
    std::optional<SectorAddress> sector;  // as the JSON gives it
  };
  // Messages are made from the fields alone, with no look at a disk: track 200 sector 9 is worded
  // as off the disk in one row below and as a sector of a chain in others.
  const SectorAddress t4s3{4, 3}, t200s9{200, 9};
  // A field's value can choose the wording as well as fill it. Position 0 in a chain means the
  // link held by the record itself, so it reads "the record's first sector", while 3 reads "sector
  // 3 of the chain". A count of 1 takes the singular. With no byte count, kChainShort measures the
  // chain against the end of the compressed stream instead.
  const std::vector<Case> cases = {
      {Problem(ProblemFields<kChainLoops>{{2, t4s3}}),
       "sector 2 of the chain links back to track 4 sector 3, already in the chain", t4s3},
      {Problem(ProblemFields<kLinkOffDisk>{{0, t200s9}}),
       "the record's first sector, track 200 sector 9, is not on the disk", t200s9},
      {Problem(ProblemFields<kLinkOffDisk>{{3, SectorAddress{90, 11}}}),
       "sector 3 of the chain links to track 90 sector 11, which is not on the disk",
       SectorAddress{90, 11}},
      {Problem(ProblemFields<kLinkIntoDirectory>{{0, SectorAddress{1, 5}}}),
       "the record's first sector, track 1 sector 5, is in the directory", SectorAddress{1, 5}},
      {Problem(ProblemFields<kLinkIntoDirectory>{{7, SectorAddress{2, 6}}}),
       "sector 7 of the chain links into the directory at track 2 sector 6", SectorAddress{2, 6}},
      {Problem(ProblemFields<kChainShort>{t4s3, 5, 3069}),
       "the chain ends after 5 sectors, before the file's 3069 bytes are read", t4s3},
      {Problem(ProblemFields<kChainShort>{t4s3, 1, 1}),
       "the chain ends after 1 sector, before the file's 1 byte are read", t4s3},
      {Problem(ProblemFields<kChainShort>{t200s9, 6, std::nullopt}),
       "the chain ends after 6 sectors, before the compressed stream does", t200s9},
      {Problem(ProblemFields<kChainShort>{std::nullopt, 0, std::nullopt}),
       "the chain ends after 0 sectors, before the compressed stream does", std::nullopt},
      {Problem(ProblemFields<kSectorMissing>{t4s3, SectorState::kMissing}),
       "track 4 sector 3 is missing from the image", t4s3},
      {Problem(ProblemFields<kSectorMissing>{t200s9, SectorState::kShort}),
       "track 200 sector 9 is stored short", t200s9},
      {Problem(ProblemFields<kDirectorySectorMissing>{
           {SectorAddress{0, 2}, SectorState::kCrcError, {3, 4}}}),
       "track 0 sector 2 was stored with a CRC error: slots 3 and 4 are read as they stand",
       SectorAddress{0, 2}},
      {Problem(ProblemFields<kDirectorySectorMissing>{
           {SectorAddress{1, 4}, SectorState::kMissing, {27, 28}}}),
       "track 1 sector 4 is missing from the image: slots 27 and 28 cannot be read",
       SectorAddress{1, 4}},
      {Problem(ProblemFields<kSharedSector>{t4s3, 1, 17}),
       "1 sector also belongs to slot 17, the first track 4 sector 3", t4s3},
      {Problem(ProblemFields<kSharedSector>{t200s9, 6, 30}),
       "6 sectors also belong to slot 30, the first track 200 sector 9", t200s9},
      {Problem(ProblemFields<kBasicStructure>{
           {BasicStructureBreak::Kind::kLineRunsPastBody, 11, 10}, 24, std::nullopt}),
       "the program's line 10 at byte 11 runs past the file's 24 bytes", std::nullopt},
      {Problem(ProblemFields<kBasicStructure>{
           {BasicStructureBreak::Kind::kProgramLengthBeforeEnd, 25, std::nullopt}, 1049, 20}),
       "the program's recorded length of 20 bytes ends before its end marker at byte 25",
       std::nullopt},
      {Problem(ProblemFields<kBadCompression>{{ExpandFault::Kind::kBadHead, 512}, 6912}),
       "a block of the compressed stream has a bad head byte at byte 512 of the stream",
       std::nullopt},
      {Problem(ProblemFields<kBadCompression>{{ExpandFault::Kind::kLengthMismatch, 512}, 6912}),
       "the compressed stream does not expand to the file's 6912 bytes", std::nullopt},
      {Problem(ProblemFields<kSectorsDiffer>{4, 3}),
       "the record counts 4 sectors, the file is read from 3", std::nullopt},
      {Problem(ProblemFields<kSectorsDiffer>{1, 2}),
       "the record counts 1 sector, the file is read from 2", std::nullopt},
      {Problem(ProblemFields<kMapDiffers>{8, 3}),
       "the sector map marks 8 sectors, not the 3 sectors the file is read from", std::nullopt},
      {Problem(ProblemFields<kMapDiffers>{3, 3}),
       "the sector map marks 3 sectors, not those 3 sectors the file is read from", std::nullopt},
      {Problem(ProblemFields<kHeaderDiffers>{t4s3, 19, 700, 20, 6913}),
       "the header in the first sector says CODE of 700 bytes, the record SCREEN$ of 6913 bytes",
       t4s3},
      {Problem(ProblemFields<kHeaderDiffers>{t4s3, 0, 1, 3, 0}),
       "the header in the first sector says type 0 of 1 byte, the record ZX STRING ARRAY of 0 "
       "bytes",
       t4s3},
      {Problem(ProblemFields<kAfterEndOfDirectory>{27}),
       "the directory ends at slot 27: the DOS will not see this record", std::nullopt},
      {Problem(ProblemFields<kDuplicateName>{13}),
       "slot 13 has the same name: the DOS loads that file, not this one", std::nullopt},
      {Problem(ProblemFields<kImageShort>{1480}),
       "the image holds 1480 of the disk's 1600 sectors: 120 sectors past its end are missing",
       std::nullopt},
      {Problem(ProblemFields<kImageShort>{1599}),
       "the image holds 1599 of the disk's 1600 sectors: 1 sector past its end is missing",
       std::nullopt},
      {Problem(ProblemFields<kImageLong>{300}),
       "the image has 300 bytes past the disk's 819200: they are passed over", std::nullopt},
      {Problem(ProblemFields<kImageLong>{1}),
       "the image has 1 byte past the disk's 819200: it is passed over", std::nullopt},
  };
  std::set<ProblemCode> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(problemKind(c.problem.code).name);
    // Some numbers are worked out rather than held: kImageShort{1480} gives 1600 - 1480 = 120
    // missing sectors. kMapDiffers{3, 3} has its own wording, "not those 3 sectors", since a map
    // can mark the right number of sectors and still mark the wrong ones.
    EXPECT_EQ(problemMessage(c.problem), c.message);
    // Problems of a count, a name or the image's size point at no sector. kChainShort passes on
    // the address it was given, so with none given it has none either.
    EXPECT_EQ(c.problem.sector(), c.sector);
    covered.insert(c.problem.code);
  }
  // The set drops repeated codes, and the table has one row to a code, so equal sizes mean that
  // each code was met at least once. A newly added code fails here until it gets a case above.
  EXPECT_EQ(covered.size(), problemTable().size()) << "a code without a case here";
}

// Fields are reached by naming their code, and asking for another code's gives null, so a caller
// can test for a code and get at its fields in one step.
TEST(ProblemMessage, AProblemHoldsOnlyItsOwnCodesFields) {
  const Problem problem(ProblemFields<kSectorMissing>{{4, 3}, SectorState::kShort});
  EXPECT_EQ(problem.code, kSectorMissing);
  // ASSERT, since the next line reads through this pointer and a null would bring down the whole
  // test program.
  ASSERT_NE(problem.fieldsIf<kSectorMissing>(), nullptr);
  EXPECT_EQ(problem.fieldsIf<kSectorMissing>()->state, SectorState::kShort);
  EXPECT_EQ(problem.fieldsIf<kChainShort>(), nullptr);
  // The slot is held apart from the fields: a problem made from its fields alone has none.
  EXPECT_FALSE(problem.slot);
}

}  // namespace
}  // namespace samdsk::disk
