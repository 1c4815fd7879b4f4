/*
 * Checks the image writers from three sides: against the decoder, by writing a disk and reading it
 * back; against fixed offsets and header bytes, worked out here by hand; and against the images
 * the test builder makes. The layout tests start from a disk whose sectors carry their own
 * address, so a misplaced sector shows as a wrong byte. Sector states run through it all: a format
 * that can't hold a state has to read back as present, and sectorsNotKept has to report the loss.
 */
#include "disk/formats/image_writers.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <string>
#include <vector>

#include "fixture_disks.hpp"
#include "image_containers.hpp"

namespace samdsk::disk {
namespace {

using layout::SectorAddress;

// The second field is the gzip flag: five formats bare, then the same five gzipped. The naming and
// read-back tests loop over this list, so a new format needs two entries here to be covered by
// them.
constexpr std::array<OutputFormat, 10> kEveryFormat = {{{Format::kMgt, false},
                                                        {Format::kImg, false},
                                                        {Format::kSad, false},
                                                        {Format::kEdsk, false},
                                                        {Format::kDsk, false},
                                                        {Format::kMgt, true},
                                                        {Format::kImg, true},
                                                        {Format::kSad, true},
                                                        {Format::kEdsk, true},
                                                        {Format::kDsk, true}}};

// A failed decode is recorded with ADD_FAILURE, as gtest's fatal assertions can't be used in a
// function that returns a value. The caller goes on with an empty image, so later failures in the
// same test may only follow from this one.
DecodedImage decoded(std::string_view bytes) {
  DecodeOutcome outcome = decodeOneImage(bytes);
  if (auto* failure = std::get_if<DecodeFailure>(&outcome)) {
    ADD_FAILURE() << failure->reason;
    return {};
  }
  // Calling std::get on an rvalue moves the image out of the variant, which spares a copy of the
  // whole disk.
  return std::get<DecodedImage>(std::move(outcome));
}

// Where char is signed, a byte of 0x80 or more would become a huge unsigned number without the
// cast. The call to at() throws when the offset is past the end, so an image that is too short
// fails the test.
unsigned byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes.at(at));
}
// Low byte first: the bytes 00 15 give 0x00 | 0x15 << 8 = 0x1500.
unsigned le16At(std::string_view bytes, std::size_t at) {
  return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

// A sector that says where it belongs: its track byte and sector, then a
// byte pattern of its own, so that one put in the wrong place shows.
std::string taggedSector(SectorAddress a) {
  // The step of 7 is odd, so the pattern repeats only after 256 bytes and data shifted by less
  // than that doesn't match.
  std::string bytes(512, '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k)
    bytes[k] =
        static_cast<char>((k * 7 + static_cast<std::size_t>(a.track * 11 + a.sector)) & 0xFF);
  // The pattern alone doesn't identify a sector: {0, 9} starts from 9 and {24, 1} from 265, which
  // is also 9 after the mask. These two bytes make such sectors differ.
  bytes[0] = static_cast<char>(a.track);
  bytes[1] = static_cast<char>(a.sector);
  return bytes;
}

DiskImage taggedDisk() {
  DiskImage disk;
  // Going through the MGT index reaches both sides without handling the gap in track bytes between
  // 79 and 128. Each sector is set as present, so tests that need holes or errors change a few of
  // them afterwards.
  for (int index = 0; index < layout::kSectorCount; ++index) {
    const SectorAddress a = layout::addressOfMgtIndex(index);
    disk.setSector(a, taggedSector(a), SectorState::kPresent);
  }
  return disk;
}

// The sectors of the disk spread over the image: each side, the first and
// last tracks and one between, the first and last sectors.
const std::vector<SectorAddress> kSpread = {{0, 1},   {0, 10},  {4, 1},   {39, 5},
                                            {79, 10}, {128, 1}, {133, 7}, {207, 10}};

std::string inflated(std::string_view gzip) {
  z_stream stream{};
  // Window bits of 15 allow the largest window, and adding 16 makes zlib accept a gzip wrapper
  // only, so a bare zlib stream would fail here.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  // The output has to fit in one go, because inflate is called once with Z_FINISH and returns
  // Z_STREAM_END only if it reaches the end. 1 << 20 is 1,048,576 bytes, and the largest image
  // written here has 860,416.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case; total_out is what was really unpacked, so the caller
  // can compare lengths too.
  out.resize(stream.total_out);
  EXPECT_EQ(stream.avail_in, 0u);  // one member, nothing after it
  inflateEnd(&stream);
  return out;
}

TEST(ImageWriters, FormatsAreNamedAndToldFromTheirPathsEnding) {
  struct Case {
    std::string_view text;
    std::optional<OutputFormat> format;
  };
  // Names are matched in their exact case, with at most one .gz after them: "mgt.gz.gz" and a lone
  // ".gz" name no format.
  const std::vector<Case> names = {{"mgt", {{Format::kMgt, false}}},
                                   {"img.gz", {{Format::kImg, true}}},
                                   {"sad", {{Format::kSad, false}}},
                                   {"edsk.gz", {{Format::kEdsk, true}}},
                                   {"dsk", {{Format::kDsk, false}}},
                                   {"MGT", std::nullopt},
                                   {"", std::nullopt},
                                   {".gz", std::nullopt},
                                   {"mgt.gz.gz", std::nullopt},
                                   {"zip", std::nullopt},
                                   {"mgt.zip", std::nullopt},
                                   {"raw", std::nullopt}};
  for (const Case& c : names) EXPECT_EQ(outputFormatNamed(c.text), c.format) << c.text;
  // Round trip: the name given for a format, with its .gz if gzipped, has to lead back to that
  // same format.
  for (const OutputFormat format : kEveryFormat)
    EXPECT_EQ(outputFormatNamed(outputFormatName(format)), format) << outputFormatName(format);

  // Unlike names, paths are matched in any case. One .gz is taken off the end and then only the
  // last ending counts, so "disk.gz.mgt" is a bare MGT image, while "disk.gz" has nothing left to
  // tell the format by. A word without a dot, such as "mgt", is no ending.
  const std::vector<Case> paths = {{"a.mgt", {{Format::kMgt, false}}},
                                   {"d.x/A.MGT.GZ", {{Format::kMgt, true}}},
                                   {"disk.img", {{Format::kImg, false}}},
                                   {"disk.sad.gz", {{Format::kSad, true}}},
                                   // .dsk is raw MGT, as nearly every real one.
                                   {"disk.dsk", {{Format::kMgt, false}}},
                                   {"Disk.Dsk.Gz", {{Format::kMgt, true}}},
                                   {"disk.edsk", {{Format::kEdsk, false}}},
                                   {"disk.EDSK.gz", {{Format::kEdsk, true}}},
                                   {"disk.gz.mgt", {{Format::kMgt, false}}},
                                   {"disk.gz", std::nullopt},
                                   {"disk.mgt.zip", std::nullopt},
                                   {"disk.mgt.", std::nullopt},
                                   {"mgt", std::nullopt},
                                   {"-", std::nullopt}};
  for (const Case& c : paths) EXPECT_EQ(outputFormatOfPath(c.text), c.format) << c.text;
}

TEST(ImageWriters, AnImageIsWrittenBackInTheFormatAndContainerItWasReadIn) {
  const std::string mgt = imaging::cleanSamDisk().bytes();
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<OutputFormat> format;
  };
  // An image can be written back when it was read bare or from a single gzip layer. OutputFormat
  // has one flag for the container, so a zip or a second gzip layer can't be expressed and gives
  // nullopt.
  const std::vector<Case> cases = {
      {"mgt", mgt, {{Format::kMgt, false}}},
      {"img in gzip", imaging::gzipBytes(imaging::toImgOrder(mgt)), {{Format::kImg, true}}},
      {"sad", imaging::toSad(mgt), {{Format::kSad, false}}},
      {"edsk in gzip", imaging::gzipBytes(imaging::toEdsk(mgt)), {{Format::kEdsk, true}}},
      {"dsk", imaging::inContainer(mgt, "dsk", false), {{Format::kDsk, false}}},
      {"in a zip", imaging::zipArchive({{"d.mgt", mgt}}), std::nullopt},
      {"gzip in a zip", imaging::zipArchive({{"d.mgt.gz", imaging::gzipBytes(mgt)}}), std::nullopt},
      {"gzip in gzip", imaging::gzipBytes(imaging::gzipBytes(mgt)), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(outputFormatOf(decoded(c.bytes)), c.format) << c.name;
}

// What a sector in `state` reads back as from a format: EDSK keeps every
// state, DSK all but short sectors, the others none.
SectorState stateReadBack(Format format, SectorState state) {
  if (format == Format::kEdsk) return state;
  if (format == Format::kDsk && state != SectorState::kShort) return state;
  // A missing sector in a raw image still takes up its 512 bytes, and nothing there tells it from
  // a real one. Short sectors of a DSK end up here as well.
  return SectorState::kPresent;
}

// Every format, bare and gzipped, of the clean disk and of every problem
// disk (the EDSK ones with sectors missing, short or with CRC errors) reads
// back as the same sectors, in the states the format keeps; what it does
// not keep is what sectorsNotKept counts.
TEST(ImageWriters, EveryFormatReadsBackAsTheSameDisk) {
  std::vector<imaging::ProblemDisk> disks = imaging::problemDisks();
  // The clean disk is put in the same struct as the problem disks so that one loop serves them
  // all; only its name and bytes are used below.
  disks.insert(disks.begin(), {"clean.mgt", "", "", 0, imaging::cleanSamDisk().bytes()});
  for (const imaging::ProblemDisk& fixture : disks) {
    // The comparison starts from the decoded fixture, not its raw bytes, so source already carries
    // the states that the reader found.
    const DiskImage source = decoded(fixture.bytes).disk;
    for (const OutputFormat format : kEveryFormat) {
      SCOPED_TRACE(fixture.name + " as " + outputFormatName(format));
      const DecodedImage back = decoded(writeImage(source, format));
      EXPECT_EQ(back.format, format.format);
      EXPECT_EQ(outputFormatOf(back), format);
      int changed = 0;
      for (int index = 0; index < layout::kSectorCount; ++index) {
        const SectorAddress a = layout::addressOfMgtIndex(index);
        const DiskImage::Sector was = source.sector(a);
        const DiskImage::Sector is = back.disk.sector(a);
        // Bytes are compared whatever the state is, so a missing or short sector has to give the
        // same contents after a trip through a format that doesn't keep its state. A fatal
        // assertion stops at the first bad sector, which avoids a failure for each one that
        // follows.
        ASSERT_EQ(is.bytes, was.bytes) << a.track << "," << a.sector;
        ASSERT_EQ(is.state, stateReadBack(format.format, was.state)) << a.track << "," << a.sector;
        if (is.state != was.state) ++changed;
      }
      const SectorsNotKept lost = sectorsNotKept(source, format.format);
      // This ties the counts to what really happened. A sector whose state changed has to be in
      // one of the three counts and in no more than one, or the sum would be off.
      EXPECT_EQ(lost.missing + lost.shortened + lost.crcErrors, changed);
    }
  }
}

TEST(ImageWriters, RawAndSadImagesHoldEachSectorWhereTheirOrderPutsIt) {
  const DiskImage disk = taggedDisk();
  const std::string mgt = writeImage(disk, {Format::kMgt, false});
  const std::string img = writeImage(disk, {Format::kImg, false});
  const std::string sad = writeImage(disk, {Format::kSad, false});
  ASSERT_EQ(mgt.size(), 819'200u);
  ASSERT_EQ(img.size(), 819'200u);
  // The 819,200 bytes of sectors plus a header of 22.
  ASSERT_EQ(sad.size(), 819'222u);
  // The text has 18 characters and four bytes follow it, which makes the 22 that the SAD offsets
  // below skip. The first three of those bytes agree with the 2 sides, 80 tracks and 10 sectors
  // used in the offsets.
  EXPECT_EQ(sad.substr(0, 22), std::string("Aley's disk backup\x02\x50\x0A\x08"));
  for (const SectorAddress a : kSpread) {
    // Bit 7 of the track byte is the side, so 133 is track 5 of side 1. Sector numbers start at 1
    // and offsets at 0, hence the subtraction.
    const std::size_t c = static_cast<std::size_t>(a.track & 0x7F);
    const std::size_t h = a.track >= 128 ? 1 : 0;
    const std::size_t s = static_cast<std::size_t>(a.sector) - 1;
    const std::string sector = taggedSector(a);
    // MGT alternates the sides track by track. For {133, 7}, c = 5, h = 1 and s = 6, so the sector
    // is at (100 + 10 + 6) x 512 = 59,392. In IMG the same sector is at 85 x 5,120 + 6 x 512 =
    // 438,272, and in SAD 22 bytes further on.
    EXPECT_EQ(mgt.substr((c * 20 + h * 10 + s) * 512, 512), sector) << a.track << "," << a.sector;
    // IMG and SAD: all of side 0, track c at c x 5,120, then all of side 1.
    EXPECT_EQ(img.substr((h * 80 + c) * 5120 + s * 512, 512), sector);
    EXPECT_EQ(sad.substr(22 + (h * 80 + c) * 5120 + s * 512, 512), sector);
  }
}

TEST(ImageWriters, EdskAndDskHoldTheSamGeometryAtTheirOffsets) {
  const DiskImage disk = taggedDisk();
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "dsk" : "edsk");
    const std::string bytes = writeImage(disk, {plain ? Format::kDsk : Format::kEdsk, false});
    // 256 bytes of disk header, then 160 track blocks of 0x1500 = 5,376 bytes, each made of a
    // 256-byte header and ten sectors of 512.
    ASSERT_EQ(bytes.size(), 860'416u);
    EXPECT_EQ(bytes.substr(0, 34), plain ? "MV - CPCEMU Disk-File\r\nDisk-Info\r\n"
                                         : "EXTENDED CPC DSK File\r\nDisk-Info\r\n");
    EXPECT_EQ(bytes.substr(0x22, 14), std::string("samdsk\0\0\0\0\0\0\0\0", 14));
    EXPECT_EQ(byteAt(bytes, 0x30), 80u);
    EXPECT_EQ(byteAt(bytes, 0x31), 2u);
    // DSK gives one track size for the whole disk in this field. EDSK leaves it zero and has a
    // table from 0x34 with one byte per track, in units of 256: 0x15 x 256 = 0x1500.
    EXPECT_EQ(le16At(bytes, 0x32), plain ? 0x1500u : 0u);
    // Runs to the end of the 256-byte header, so the 44 bytes after the 160 table entries are
    // checked to be zero, and for DSK the whole range is.
    for (std::size_t k = 0; k < 256 - 0x34; ++k)
      EXPECT_EQ(byteAt(bytes, 0x34 + k), !plain && k < 160 ? 0x15u : 0u) << k;
    for (const SectorAddress a : kSpread) {
      const unsigned c = static_cast<unsigned>(a.track & 0x7F);
      const unsigned h = a.track >= 128 ? 1 : 0;
      // Blocks alternate between the sides: {133, 7} lies in block 5 x 2 + 1 = 11, counted from 0.
      const std::size_t track = 0x100 + (c * 2 + h) * 0x1500;
      // The length is passed because the text ends in a zero byte, at which a string built from
      // the literal alone would stop.
      EXPECT_EQ(bytes.substr(track, 13), std::string("Track-Info\r\n\0", 13));
      EXPECT_EQ(byteAt(bytes, track + 0x10), c);
      EXPECT_EQ(byteAt(bytes, track + 0x11), h);
      // Sector size is stored as a power of two over 128: 128 << 2 = 512.
      EXPECT_EQ(byteAt(bytes, track + 0x14), 2u);
      EXPECT_EQ(byteAt(bytes, track + 0x15), 10u);
      for (unsigned id = 1; id <= 10; ++id) {
        const std::size_t entry = track + 0x18 + 8 * (id - 1);
        EXPECT_EQ(bytes.substr(entry, 6), std::string({static_cast<char>(c), static_cast<char>(h),
                                                       static_cast<char>(id), 2, 0, 0}));
        // Only EDSK stores a length per sector; in DSK these two bytes stay zero.
        EXPECT_EQ(le16At(bytes, entry + 6), plain ? 0u : 512u);
      }
      // The data follows in the order of the entries. With all ten sectors there, sector n is
      // simply the one at index n - 1.
      EXPECT_EQ(bytes.substr(track + 0x100 + 512 * static_cast<std::size_t>(a.sector - 1), 512),
                taggedSector(a));
    }
  }
}

TEST(ImageWriters, EdskMarksMissingShortAndCrcErrorSectorsAndDskAllButShortOnes) {
  DiskImage disk = taggedDisk();
  // All the changes are on one track, so a single track block shows how the states affect each
  // other's place.
  disk.setSector({4, 2}, {}, SectorState::kMissing);
  disk.setSector({4, 3}, taggedSector({4, 3}), SectorState::kCrcError);
  disk.setSector({4, 5}, "abc", SectorState::kShort);
  disk.setSector({4, 7}, {}, SectorState::kShort);  // nothing stored but zeros
  // Track 4 side 0 is the ninth track block.
  const std::size_t track = 0x100 + 8 * 0x1500;
  struct Entry {
    unsigned id, status1, status2, length;
  };
  // Sector 2 has no entry, so from there on an entry's index and its sector number differ: the
  // second entry is sector 3. A CRC error sets 0x20 in both status bytes. Sector 7 has nothing
  // stored and is still written with a length of 1, not 0.
  const std::vector<Entry> edskEntries = {{1, 0, 0, 512}, {3, 0x20, 0x20, 512}, {4, 0, 0, 512},
                                          {5, 0, 0, 3},   {6, 0, 0, 512},       {7, 0, 0, 1},
                                          {8, 0, 0, 512}, {9, 0, 0, 512},       {10, 0, 0, 512}};
  const std::string edsk = writeImage(disk, {Format::kEdsk, false});
  ASSERT_EQ(edsk.size(), 860'416u);  // every track block still 0x1500 bytes
  EXPECT_EQ(byteAt(edsk, 0x34 + 8), 0x15u);
  ASSERT_EQ(byteAt(edsk, track + 0x15), 9u);
  // Offsets have to be summed from the stored lengths, since EDSK packs the data without gaps.
  // Sector 6 starts 3 x 512 + 3 = 1,539 bytes into the data, after sectors 1, 3, 4 and 5.
  std::size_t dataAt = track + 0x100;
  for (std::size_t i = 0; i < edskEntries.size(); ++i) {
    const Entry& e = edskEntries[i];
    const std::size_t entry = track + 0x18 + 8 * i;
    EXPECT_EQ(byteAt(edsk, entry + 2), e.id);
    EXPECT_EQ(byteAt(edsk, entry + 3), 2u);
    EXPECT_EQ(byteAt(edsk, entry + 4), e.status1) << e.id;
    EXPECT_EQ(byteAt(edsk, entry + 5), e.status2) << e.id;
    EXPECT_EQ(le16At(edsk, entry + 6), e.length) << e.id;
    const std::string expected = e.id == 5   ? std::string("abc")
                                 : e.id == 7 ? std::string(1, '\0')
                                             : taggedSector({4, static_cast<int>(e.id)});
    EXPECT_EQ(edsk.substr(dataAt, e.length), expected) << e.id;
    dataAt += e.length;
  }
  // The data takes 7 x 512 + 3 + 1 = 3,588 of the 5,120 bytes in the block, so the last 1,532 have
  // to be zeros.
  EXPECT_EQ(edsk.substr(dataAt, track + 0x1500 - dataAt).find_first_not_of('\0'),
            std::string::npos);

  // DSK has no lengths: the short sectors are stored whole.
  const std::string dsk = writeImage(disk, {Format::kDsk, false});
  ASSERT_EQ(byteAt(dsk, track + 0x15), 9u);
  for (std::size_t i = 0; i < edskEntries.size(); ++i) {
    const std::size_t entry = track + 0x18 + 8 * i;
    EXPECT_EQ(byteAt(dsk, entry + 2), edskEntries[i].id);
    EXPECT_EQ(byteAt(dsk, entry + 4), edskEntries[i].status1);
    EXPECT_EQ(byteAt(dsk, entry + 5), edskEntries[i].status2);
    EXPECT_EQ(le16At(dsk, entry + 6), 0u);
  }
  // Sector 5 is the fourth entry because sector 2 is left out, hence 3 x 512. Its three bytes are
  // filled up with zeros to a full sector.
  EXPECT_EQ(dsk.substr(track + 0x100 + 3 * 512, 512), std::string("abc") + std::string(509, '\0'));

  struct Lost {
    Format format;
    int missing, shortened, crcErrors;
  };
  // EDSK keeps all the states set above. DSK loses just the two lengths, while MGT and SAD lose
  // the missing sector, both short ones and the CRC error.
  for (const Lost& l : {Lost{Format::kEdsk, 0, 0, 0}, Lost{Format::kDsk, 0, 2, 0},
                        Lost{Format::kMgt, 1, 2, 1}, Lost{Format::kSad, 1, 2, 1}}) {
    const SectorsNotKept lost = sectorsNotKept(disk, l.format);
    EXPECT_EQ(lost.missing, l.missing);
    EXPECT_EQ(lost.shortened, l.shortened);
    EXPECT_EQ(lost.crcErrors, l.crcErrors);
  }
}

// The test builder writes these formats by its own code: for a disk that is
// all there, and for one with CRC errors, both follow the same rules and
// the bytes are the same but for the EDSK creator's name. Where the builder
// leaves sectors out it shortens the track block; the writer keeps every
// block at 0x1500 bytes, so there the builder's block is the start of ours,
// zeros after it.
TEST(ImageWriters, WritesWhatTheTestBuilderWritesForTheSameDisk) {
  const std::string mgt = imaging::cleanSamDisk().bytes();
  const DiskImage disk = decoded(mgt).disk;
  EXPECT_EQ(writeImage(disk, {Format::kMgt, false}), mgt);
  EXPECT_EQ(writeImage(disk, {Format::kImg, false}), imaging::toImgOrder(mgt));
  EXPECT_EQ(writeImage(disk, {Format::kSad, false}), imaging::toSad(mgt));
  // Only the 14 bytes from 0x22 to 0x2F are blanked, on both sides of the comparison, so a
  // difference elsewhere still shows. The string is taken by value, which leaves the caller's
  // image as it was.
  auto withoutCreator = [](std::string bytes) { return bytes.replace(0x22, 14, 14, '\0'); };
  imaging::EdskOptions plain;
  plain.plain = true;
  imaging::EdskOptions crc;
  crc.crcErrors = {{4, 3}, {133, 7}};
  for (const auto& [name, options] : {std::pair{"edsk", imaging::EdskOptions{}},
                                      std::pair{"dsk", plain}, std::pair{"edsk with crc", crc}}) {
    const std::string built = imaging::toEdsk(mgt, options);
    // The builder's image is decoded before it is written again, so a CRC error that got lost in
    // reading would also show here as a difference.
    EXPECT_EQ(withoutCreator(writeImage(decoded(built).disk,
                                        {options.plain ? Format::kDsk : Format::kEdsk, false})),
              withoutCreator(built))
        << name;
  }

  imaging::EdskOptions holes;
  // Two tracks are affected: one lacks a sector near its start, the other its first and last.
  holes.missing = {{4, 2}, {133, 1}, {133, 10}};
  const std::string built = imaging::toEdsk(mgt, holes);
  const std::string ours = writeImage(decoded(built).disk, {Format::kEdsk, false});
  // The builder's blocks vary in size, so their offset is a running sum, while ours are a fixed
  // 0x1500 apart.
  std::size_t builtAt = 0x100;
  for (std::size_t k = 0; k < 160; ++k) {
    // The builder's own size table gives the step: a full block is 0x15 x 256 = 5,376 bytes.
    const std::size_t size = byteAt(built, 0x34 + k) * 256;
    const std::string_view block = std::string_view(ours).substr(0x100 + k * 0x1500, 0x1500);
    EXPECT_EQ(block.substr(0, size), built.substr(builtAt, size)) << k;
    // For a full block the rest is empty, and searching an empty view gives npos, so the check
    // holds there too.
    EXPECT_EQ(block.substr(size).find_first_not_of('\0'), std::string_view::npos) << k;
    builtAt += size;
  }
}

TEST(ImageWriters, GzipHoldsTheImageUnderAHeaderWithoutNameOrTime) {
  const DiskImage disk = taggedDisk();
  for (const OutputFormat format : {OutputFormat{Format::kMgt, true}, {Format::kEdsk, true}}) {
    // The same format without gzip serves as the expected contents, so this test doesn't depend on
    // how the image itself is laid out.
    const std::string bytes = writeImage(disk, {format.format, false});
    const std::string gz = writeImage(disk, format);
    SCOPED_TRACE(outputFormatName(format));
    // Magic, deflate, no flags (no name), time 0, best compression, Unix.
    EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10));
    EXPECT_EQ(inflated(gz), bytes);
    // A gzip member ends in eight bytes: the CRC-32 of the unpacked data and then its length, both
    // low byte first.
    const std::string_view trailer = std::string_view(gz).substr(gz.size() - 8);
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    // Each 32-bit value is put together from two 16-bit halves. For the MGT image the length
    // 819,200 is 0x000C8000, so the halves read 0x8000 and 0x000C.
    EXPECT_EQ(le16At(trailer, 0) | static_cast<unsigned long>(le16At(trailer, 2)) << 16, crc);
    EXPECT_EQ(le16At(trailer, 4) | static_cast<unsigned long>(le16At(trailer, 6)) << 16,
              bytes.size());
  }
}

}  // namespace
}  // namespace samdsk::disk
