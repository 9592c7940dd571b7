#include "pipeline/k7_reporting/radix_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using gtfs_pipeline::dedup::sorted_positions;

namespace {

// The same order by a stable comparison sort of the field tuples.
std::vector<std::uint32_t> by_comparison(const std::vector<std::vector<std::uint64_t>>& fields) {
  std::vector<std::uint32_t> order(fields.front().size());
  std::iota(order.begin(), order.end(), 0U);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (const auto& f : fields)
      if (f[a] != f[b]) return f[a] < f[b];
    return false;
  });
  return order;
}

}  // namespace

TEST(RadixSort, MatchesAStableComparisonSort) {
  // Field widths chosen so that packed keys take one to eight words and
  // fields straddle word boundaries; few distinct values, so ties are many.
  struct Case {
    std::vector<unsigned> bits;  // width of each field's values
    std::size_t distinct;        // distinct values per field
  };
  const std::vector<Case> cases = {
      {{3, 5}, 4},      {{0, 7, 0}, 3},        {{40, 40, 40}, 5},
      {{64, 1, 64}, 3}, {{63, 63, 63, 63}, 2}, {{32, 8, 32, 64, 32, 32}, 6},
  };
  std::mt19937_64 random(7);
  for (const auto& c : cases) {
    std::vector<std::vector<std::uint64_t>> fields;
    for (const unsigned width : c.bits) {
      std::vector<std::uint64_t> pool;
      for (std::size_t k = 0; k < c.distinct; ++k)
        pool.push_back(width == 0 ? 0 : random() >> (64 - width));
      auto& f = fields.emplace_back();
      for (int i = 0; i < 2000; ++i) f.push_back(pool[random() % pool.size()]);
    }
    // Large values close together: packed by their distance from the least.
    if (c.bits.size() == 2) {
      auto& f = fields.emplace_back();
      for (int i = 0; i < 2000; ++i) f.push_back(~std::uint64_t{0} - random() % 3);
    }
    EXPECT_EQ(sorted_positions(fields), by_comparison(fields)) << "widths " << c.bits.size();
  }
}

TEST(RadixSort, EmptyAndConstantInputsKeepTheirOrder) {
  EXPECT_TRUE(sorted_positions(std::vector<std::vector<std::uint64_t>>{{}}).empty());
  const std::vector<std::vector<std::uint64_t>> same = {{0, 0, 0}, {9, 9, 9}};
  EXPECT_EQ(sorted_positions(same), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(RadixSort, WideFieldsOfManyDistinctValues) {
  // More distinct wide values than are worth ranking, next to a field of few;
  // enough records for several sorted parts to merge, with runs of one high
  // word crossing their bounds.
  std::mt19937_64 random(11);
  std::vector<std::vector<std::uint64_t>> fields(2);
  for (int i = 0; i < 170000; ++i) {
    fields[0].push_back(random() % 4 * 0x1000000000ULL);
    fields[1].push_back(random());
  }
  EXPECT_EQ(sorted_positions(fields), by_comparison(fields));
}

TEST(RadixSort, FewVaryingBytesOfKeysOverTwoWords) {
  // Too many distinct values to rank, each varying in its three high bytes
  // only: the key spans two words and is sorted a byte at a time.
  std::mt19937_64 random(13);
  std::vector<std::vector<std::uint64_t>> fields(2);
  for (int i = 0; i < 100000; ++i) {
    fields[0].push_back((random() % 10000000) << 40);
    fields[1].push_back((random() % 10000000) << 40);
  }
  EXPECT_EQ(sorted_positions(fields), by_comparison(fields));
}

TEST(RadixSort, TiesOfTheMostSignificantWordAreBrokenByTheOthers) {
  // Too many distinct wide values to rank, many of them repeated, before a
  // narrow field that decides between the repeats.
  std::mt19937_64 random(17);
  std::vector<std::uint64_t> pool(200000);
  for (auto& v : pool) v = random();
  std::vector<std::vector<std::uint64_t>> fields(2);
  for (int i = 0; i < 150000; ++i) {
    fields[0].push_back(pool[random() % pool.size()]);
    fields[1].push_back(random() % 1000);
  }
  EXPECT_EQ(sorted_positions(fields), by_comparison(fields));
}
