#pragma once
// Rows split by the top bits of their hashes into shards, each small enough to
// stay within one core's cache while a table of its rows is filled, so that
// the shards' tables can be filled side by side on the worker pool. Every
// shard lists its rows in row order. Also the repeated keys of rows, found
// shard by shard.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::hash_shards {

// Rows one shard is sized for, and the most shards rows are split into.
inline constexpr std::size_t kRowsPerShard = 16384;
inline constexpr unsigned kMaxShardBits = 6;
// Rows one job of the worker pool sorts into shards.
inline constexpr std::size_t kRowsPerSplitJob = 16384;

// The shard of a hash among 2^bits shards.
inline std::size_t shard_of(std::size_t hash, unsigned bits) {
  if (bits == 0) return 0;
  return hash >> (std::numeric_limits<std::size_t>::digits - bits);
}

// How many top bits of the hash pick the shard of `count` rows.
inline unsigned shard_bits(std::size_t count) {
  return count <= kRowsPerShard
             ? 0
             : std::min<unsigned>(std::bit_width((count - 1) / kRowsPerShard), kMaxShardBits);
}

struct HashShards {
  unsigned bits = 0;               // 2^bits shards
  std::vector<std::size_t> first;  // shard s holds rows[first[s]] .. rows[first[s + 1] - 1]
  std::vector<std::size_t> rows;

  std::size_t count() const { return first.size() - 1; }
};

// The rows in [0, count) for which kept(row) holds, split by hash_of(row).
// Both are called from several threads at once, and twice per row.
template <class HashOf, class Kept>
HashShards split_by_hash(std::size_t count, HashOf hash_of, Kept kept) {
  HashShards out;
  out.bits = shard_bits(count);
  const std::size_t shards = std::size_t{1} << out.bits;
  const std::size_t jobs = (count + kRowsPerSplitJob - 1) / kRowsPerSplitJob;
  // Each block of rows counts its rows per shard, then becomes the block's
  // first slot in each shard.
  std::vector<std::vector<std::size_t>> slot(jobs, std::vector<std::size_t>(shards, 0));
  const auto each_row = [&](std::size_t job, auto&& visit) {
    const std::size_t end = std::min(count, (job + 1) * kRowsPerSplitJob);
    for (std::size_t row = job * kRowsPerSplitJob; row < end; ++row)
      if (kept(row)) visit(row, shard_of(hash_of(row), out.bits));
  };
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    each_row(job, [&](std::size_t, std::size_t shard) { ++slot[job][shard]; });
  });
  out.first.assign(shards + 1, 0);
  for (std::size_t shard = 0; shard < shards; ++shard) {
    std::size_t at = out.first[shard];
    for (auto& block : slot) {
      const std::size_t n = block[shard];
      block[shard] = at;
      at += n;
    }
    out.first[shard + 1] = at;
  }
  out.rows.resize(out.first[shards]);
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    each_row(job, [&](std::size_t row, std::size_t shard) { out.rows[slot[job][shard]++] = row; });
  });
  return out;
}

// A row whose key an earlier row has, with the first row of that key.
struct RepeatedRow {
  std::size_t row;
  std::size_t first_row;
};

// The repeated keys among the rows in [0, count) for which kept(row) holds,
// in row order. hash_of(row) is the hash of the row's key; make_same_key()
// makes, once per shard, a same_key(a, b) that tells whether rows a and b
// with equal hashes have equal keys. All are called from several threads at
// once. The shards' first rows are found side by side on the worker pool.
template <class HashOf, class Kept, class MakeSameKey>
std::vector<RepeatedRow> repeated_rows(std::size_t count, HashOf hash_of, Kept kept,
                                       MakeSameKey make_same_key) {
  using SameKey = decltype(make_same_key());
  struct KeyedRow {
    std::size_t hash;
    std::size_t row;
  };
  struct RowHash {
    std::size_t operator()(const KeyedRow& k) const { return k.hash; }
  };
  struct RowEq {
    SameKey* same_key;
    bool operator()(const KeyedRow& a, const KeyedRow& b) const {
      return a.hash == b.hash && (*same_key)(a.row, b.row);
    }
  };
  const HashShards split = split_by_hash(count, hash_of, kept);
  std::vector<std::vector<RepeatedRow>> repeats(split.count());
  gtfs_platform::worker_pool::for_each_index(split.count(), [&](std::size_t shard) {
    SameKey same_key = make_same_key();
    absl::flat_hash_set<KeyedRow, RowHash, RowEq> first_rows(0, RowHash{}, RowEq{&same_key});
    first_rows.reserve(split.first[shard + 1] - split.first[shard]);
    for (std::size_t i = split.first[shard]; i < split.first[shard + 1]; ++i) {
      const std::size_t row = split.rows[i];
      const auto [it, inserted] = first_rows.insert(KeyedRow{hash_of(row), row});
      if (!inserted) repeats[shard].push_back(RepeatedRow{row, it->row});
    }
  });
  std::vector<RepeatedRow> out;
  for (const auto& shard : repeats) out.insert(out.end(), shard.begin(), shard.end());
  std::sort(out.begin(), out.end(),
            [](const RepeatedRow& a, const RepeatedRow& b) { return a.row < b.row; });
  return out;
}

}  // namespace gtfs_pipeline::hash_shards
