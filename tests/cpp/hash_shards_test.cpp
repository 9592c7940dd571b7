#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/common/hash_shards.hpp"

using gtfs_pipeline::hash_shards::repeated_rows;
using gtfs_pipeline::hash_shards::RepeatedRow;

// From one shard up to many, with keys that share their hash twenty at a
// time and rows left out: the repeats agree with a first-row map, in row
// order, each with the first row of its key.
TEST(HashShards, RepeatedRowsAgreeWithAFirstRowMap) {
  for (const std::size_t count : {0u, 1u, 40u, 16384u, 16385u, 70000u}) {
    SCOPED_TRACE(count);
    // The first half of the rows (at least one) have keys r * 7919 mod 20011,
    // and every later row repeats the key of an earlier one.
    const std::size_t half = count / 2 + 1;
    std::vector<std::uint64_t> keys(count);
    for (std::size_t row = 0; row < count; ++row)
      keys[row] = row < half ? row * 7919 % 20011 : keys[row * 31 % half];
    const auto kept = [](std::size_t row) { return row % 9 != 4; };
    const auto hash_of = [&](std::size_t row) {
      return static_cast<std::size_t>(keys[row] % 1000) * 0x9E3779B97F4A7C15ull;
    };
    const auto got = repeated_rows(count, hash_of, kept, [&] {
      return [&](std::size_t a, std::size_t b) { return keys[a] == keys[b]; };
    });

    std::map<std::uint64_t, std::size_t> first;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (std::size_t row = 0; row < count; ++row) {
      if (!kept(row)) continue;
      const auto [it, inserted] = first.try_emplace(keys[row], row);
      if (!inserted) expected.emplace_back(row, it->second);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const RepeatedRow& r : got) pairs.emplace_back(r.row, r.first_row);
    EXPECT_EQ(pairs, expected);
  }
}
