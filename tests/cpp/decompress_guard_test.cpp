/*
 * Tests the guard that wraps a ZipEntryReader. check_caps tests the entry's bytes against the
 * entry cap first, then the archive total against the total cap, then the compression ratio once
 * output passes a floor, and keeps the first trip in the reader's state. Guards share one total
 * counter held by reference, so every entry's bytes add to it. read_to_end appends a whole entry
 * to a string, fails with the guard's text after a trip and passes reader errors through.
 */
#include "pipeline/common/decompress_guard.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "zip_test_builder.hpp"

namespace dg = gtfs_pipeline::decompress_guard;
using gtfs_platform::ZipArchive;
using gtfs_platform::ZipEntryReader;

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

ZipArchive open(const zip_test::Built& built) {
  return std::get<ZipArchive>(gtfs_platform::open_zip(zip_test::view(built)));
}

// Opens entry index and wraps it. Every guard built with the same total adds to that one counter,
// and the entry's compressed size feeds the ratio test.
dg::GuardedReader guard_for(const ZipArchive& archive, std::size_t index, std::uint64_t& total,
                            std::uint64_t entry_cap = dg::kTxtEntryCap) {
  return dg::make_guarded_reader(
      std::get<ZipEntryReader>(gtfs_platform::open_entry(archive, index)), total, entry_cap,
      archive.entries[index].compressed_size);
}

// Pseudo-random bytes from a fixed seed, which deflate cannot shrink; each run builds the same
// archive.
std::string incompressible(std::size_t n) {
  std::mt19937_64 gen(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace

TEST(DecompressGuard, CapsTripOnlyWhenStrictlyExceededAndInOrder) {
  const dg::GuardCaps caps;                // the stage's caps for .txt entries
  const std::uint64_t big = 1'000 * kGiB;  // compressed size that keeps the ratio test quiet
  struct Case {
    const char* what;
    std::uint64_t compressed, bytes, total;
    dg::GuardState expected;
  };
  // Defaults are 12 GiB (12,884,901,888) per entry, 16 GiB (17,179,869,184) per archive, and 100:1
  // judged only above 16 MiB (16,777,216); each trips only when strictly exceeded. In the last
  // case UINT64_MAX/50 times 100 does not fit in 64 bits, and no trip is expected.
  const Case cases[] = {
      {"entry exactly at its cap", big, 12 * kGiB, 12 * kGiB, dg::NotTripped{}},
      {"entry one byte over", big, 12 * kGiB + 1, 12 * kGiB + 1,
       dg::EntryCapTrip{12'884'901'889, 12'884'901'888}},
      {"entry cap tested before the total", big, 12 * kGiB + 1, 20 * kGiB,
       dg::EntryCapTrip{12 * kGiB + 1, 12 * kGiB}},
      {"total exactly at its cap", big, 1, 16 * kGiB, dg::NotTripped{}},
      {"total one byte over", big, 1, 16 * kGiB + 1,
       dg::ArchiveTotalTrip{17'179'869'185, 17'179'869'184}},
      {"total tested before the ratio", 1, 17 * kMiB, 16 * kGiB + 1,
       dg::ArchiveTotalTrip{16 * kGiB + 1, 16 * kGiB}},
      {"16 MiB at any ratio", 1, 16 * kMiB, 16 * kMiB, dg::NotTripped{}},
      {"beyond 16 MiB at a high ratio", 1, 16 * kMiB + 1, 16 * kMiB + 1,
       dg::RatioTrip{16 * kMiB + 1, 1, 100}},
      {"exactly 100 times the compressed size", 200 * 1024, 20'480'000, 20'480'000,
       dg::NotTripped{}},
      {"one byte over 100 times", 200 * 1024, 20'480'001, 20'480'001,
       dg::RatioTrip{20'480'001, 200 * 1024, 100}},
      {"ratio product overflows", UINT64_MAX / 50, 10 * kGiB, 10 * kGiB, dg::NotTripped{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dg::check_caps(caps, c.compressed, c.bytes, c.total), c.expected);
  }
}

TEST(DecompressGuard, EntryCapOnRealReads) {
  auto built = zip_test::build({{.name = "ten.txt", .data = "0123456789"},
                                {.name = "eleven.txt", .data = "0123456789A", .deflate = true}});
  ZipArchive archive = open(built);
  std::uint64_t total = 0;
  // Cap 10 on a 10-byte entry: reaching the cap exactly is not a trip.
  auto exact = guard_for(archive, 0, total, 10);
  std::string out;
  EXPECT_FALSE(dg::read_to_end(exact, out, 10));
  EXPECT_EQ(out, "0123456789");

  // The shared total continues from 10. eleven.txt trips its entry cap at 11 > 10, well before the
  // default total cap.
  auto over = guard_for(archive, 1, total, 10);
  std::string partial;
  auto err = dg::read_to_end(over, partial, 11);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text, "decompression guard tripped");
  EXPECT_EQ(over.state, (dg::GuardState{dg::EntryCapTrip{11, 10}}));
  EXPECT_EQ(over.bytes_read, 11u);
  EXPECT_EQ(total, 21u);  // the tripping read stays counted

  // A tripped guard fails at once and reads nothing more.
  std::string buf(4, '\0');
  // Once tripped, read returns kTrippedText without reading, so bytes_read stays at 11.
  auto again = dg::read(over, buf);
  ASSERT_TRUE(again.error);
  EXPECT_EQ(again.error->text, dg::kTrippedText);
  EXPECT_EQ(over.bytes_read, 11u);
}

TEST(DecompressGuard, ArchiveTotalIsSharedAcrossEntries) {
  auto built = zip_test::build({{.name = "a.txt", .data = "123456"},
                                {.name = "b.txt", .data = "1234"},
                                {.name = "c.txt", .data = "1"}});
  ZipArchive archive = open(built);
  std::uint64_t total = 0;
  std::string out;
  for (std::size_t i = 0; i < 3; ++i) {
    auto g = guard_for(archive, i, total);
    // Only the total cap is lowered: 6 bytes, then 4 reach exactly 10, and c.txt's single byte
    // makes 11 and trips.
    g.caps.total_cap = 10;
    auto err = dg::read_to_end(g, out, 8);
    if (i < 2) {
      EXPECT_FALSE(err) << i;  // 6, then exactly 10
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(g.state, (dg::GuardState{dg::ArchiveTotalTrip{11, 10}}));
    }
  }
}

TEST(DecompressGuard, PassesReaderErrorsThroughUntripped) {
  // CRC 7 does not match "abc". The bytes still arrive, and the error passes through with the
  // state untripped.
  auto built = zip_test::build({{.name = "a.txt", .data = "abc", .crc = 7}});
  ZipArchive archive = open(built);
  std::uint64_t total = 0;
  auto g = guard_for(archive, 0, total);
  std::string out;
  auto err = dg::read_to_end(g, out, 3);
  ASSERT_TRUE(err);
  EXPECT_NE(err->text.find("CRC-32 mismatch"), std::string::npos);
  EXPECT_FALSE(dg::tripped(g.state));
  EXPECT_EQ(out, "abc");
}

// 40 MiB compressed to about 100 KiB exceeds 100:1 once 16 MiB are read; the
// same entry compressed to about 1 MiB is read whole.
TEST(DecompressGuard, RatioOnARealDeflatedEntry) {
  const std::string zeros(39 * kMiB, '\0');
  // The parts add up to exactly 40 MiB, of which only the first 100 KiB are random, so the
  // deflated entry stays near 100 KiB.
  const std::string dense_text =
      incompressible(100 * 1024) + zeros + std::string(kMiB - 100 * 1024, '\0');
  auto built = zip_test::build(
      {{.name = "dense.txt", .data = dense_text, .deflate = true},
       {.name = "loose.txt", .data = incompressible(kMiB) + zeros, .deflate = true},
       {.name = "floor.txt", .data = std::string(16 * kMiB, '\0'), .deflate = true}});
  ZipArchive archive = open(built);
  ASSERT_LT(archive.entries[0].compressed_size, 150 * 1024u);
  ASSERT_GT(archive.entries[1].compressed_size, kMiB);

  std::uint64_t total = 0;
  auto dense = guard_for(archive, 0, total);
  std::string out;
  // The hint is the full size, yet the read must fail, with the trip somewhere between 16 MiB and
  // 40 MiB.
  ASSERT_TRUE(dg::read_to_end(dense, out, archive.entries[0].uncompressed_size));
  const auto* trip = std::get_if<dg::RatioTrip>(&dense.state);
  ASSERT_NE(trip, nullptr);
  EXPECT_GT(trip->decompressed, 16 * kMiB);
  EXPECT_LT(trip->decompressed, 40 * kMiB);
  EXPECT_EQ(trip->compressed, archive.entries[0].compressed_size);
  EXPECT_EQ(trip->cap, 100u);

  for (std::size_t i : {1, 2}) {
    auto g = guard_for(archive, i, total);
    out.clear();
    EXPECT_FALSE(dg::read_to_end(g, out, archive.entries[i].uncompressed_size)) << i;
    EXPECT_EQ(out.size(), archive.entries[i].uncompressed_size);
  }
}

TEST(DecompressGuard, ReadToEndDeliversTheEntryWhateverSizeIsClaimed) {
  const std::string text = incompressible(200'000);
  const std::string big(70 * kMiB, 'b');  // beyond the up-front reservation
  auto built = zip_test::build({{.name = "a.txt", .data = text, .deflate = true},
                                {.name = "b.txt", .data = big, .deflate = true}});
  ZipArchive archive = open(built);
  // Hints below, at and above the real 200,000 bytes: the size is only a reservation hint, and
  // output is appended after the existing prefix.
  for (std::uint64_t hint : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{199'999},
                             std::uint64_t{200'000}, std::uint64_t{200'001}}) {
    SCOPED_TRACE(hint);
    std::uint64_t total = 0;
    auto g = guard_for(archive, 0, total);
    std::string out = "prefix:";
    EXPECT_FALSE(dg::read_to_end(g, out, hint));
    EXPECT_EQ(out, "prefix:" + text);
  }
  std::uint64_t total = 0;
  auto g = guard_for(archive, 1, total);
  // Setting the floor to UINT64_MAX turns the ratio test off, since 70 MiB of one byte deflates
  // far beyond 100:1.
  g.caps.ratio_floor = UINT64_MAX;
  std::string out;
  EXPECT_FALSE(dg::read_to_end(g, out, big.size()));
  EXPECT_TRUE(out == big);
}

TEST(DecompressGuard, ReservesNoMoreThanTheCapForAHugeClaimedSize) {
  // The directory claims 2^40 bytes for a 5-byte entry; zip64 lets the builder record a size that
  // large.
  auto built = zip_test::build(
      {{.name = "a.txt", .data = "small", .cd_uncompressed = 1ull << 40, .zip64 = true}});
  ZipArchive archive = open(built);
  std::uint64_t total = 0;
  auto g = guard_for(archive, 0, total);
  std::string out;
  EXPECT_FALSE(dg::read_to_end(g, out, archive.entries[0].uncompressed_size));
  EXPECT_EQ(out, "small");
  // Capacity stays within kMaxReserve plus 64 bytes of slack, so the claimed size did not drive
  // the reservation.
  EXPECT_LE(out.capacity(), dg::kMaxReserve + 64);
}
