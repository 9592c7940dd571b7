/*
 * Maps each non-empty identifier to the row of its first record, and finds the later rows that
 * repeat an identifier. declare_all hashes every id once on the worker pool, asks hash_shards to
 * split the rows by hash, then fills each shard's hash map in its own job and gathers repeats per
 * shard. shard_bits_ records the split, so find goes straight to one shard's table. declare_all
 * must run once, on an empty object, before find can return anything.
 */
#include "pipeline/k3_entity_graph/sharded_id_rows.hpp"

#include <algorithm>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/common/hash_shards.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k3_entity_graph {
namespace {

// Rows one job of the worker pool hashes.
constexpr std::size_t kRowsPerHashJob = 16384;

}  // namespace

std::size_t ShardedIdRows::Hash::operator()(std::string_view id) const {
  return k2::common::TextHash{}(id);
}

std::size_t ShardedIdRows::shard_of(std::size_t hash) const {
  return hash_shards::shard_of(hash, shard_bits_);
}

std::vector<ShardedIdRows::Repeat> ShardedIdRows::declare_all(
    std::size_t count, absl::FunctionRef<std::string_view(std::size_t)> id_of) {
  // Every id is hashed once, in blocks on the pool.
  std::vector<HashedId> keys(count);
  // Rounded up: 40000 rows make 3 jobs, the last covering rows 32768 to 39999; 0 rows make none.
  const std::size_t jobs = (count + kRowsPerHashJob - 1) / kRowsPerHashJob;
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(count, (job + 1) * kRowsPerHashJob);
    for (std::size_t row = job * kRowsPerHashJob; row < end; ++row) {
      const std::string_view id = id_of(row);
      // Empty ids get hash 0 without hashing, and the split below leaves them out.
      keys[row] = HashedId{id, id.empty() ? 0 : Hash{}(id)};
    }
  });
  const hash_shards::HashShards split = hash_shards::split_by_hash(
      count, [&](std::size_t row) { return keys[row].hash; },
      [&](std::size_t row) { return !keys[row].id.empty(); });
  shard_bits_ = split.bits;
  // Each shard is written by its own job only, so the jobs need no lock.
  shards_.assign(split.count(), Shard());

  // Per-shard repeat lists keep the parallel jobs from sharing a vector.
  std::vector<std::vector<Repeat>> repeats(split.count());
  gtfs_platform::worker_pool::for_each_index(split.count(), [&](std::size_t shard) {
    Shard& table = shards_[shard];
    // The shard's row count is an upper bound, since repeats add no entry.
    table.reserve(split.first[shard + 1] - split.first[shard]);
    for (std::size_t i = split.first[shard]; i < split.first[shard + 1]; ++i) {
      const std::size_t row = split.rows[i];
      bool inserted = false;
      // lazy_emplace builds an entry only when the id is absent, so inserted tells a new id from a
      // repeat, whose it->second holds the row kept earlier.
      const auto it = table.lazy_emplace(keys[row], [&](const Shard::constructor& make) {
        inserted = true;
        make(keys[row].id, row);
      });
      if (!inserted) repeats[shard].push_back(Repeat{row, it->second});
    }
  });

  std::vector<Repeat> out;
  // Added to, not reset: this relies on the table starting empty.
  for (const auto& shard : shards_) size_ += shard.size();
  for (const auto& shard : repeats) out.insert(out.end(), shard.begin(), shard.end());
  // The repeats were gathered shard by shard; rows are unique, so sorting by row gives one fixed
  // row order.
  std::sort(out.begin(), out.end(), [](const Repeat& a, const Repeat& b) { return a.row < b.row; });
  return out;
}

const ShardedIdRows::value_type* ShardedIdRows::find(std::string_view id) const {
  // Before declare_all there are no shards, and shard_of would index an empty vector.
  if (shards_.empty()) return nullptr;
  // An empty id is hashed as usual here, but none was declared, so it is never found.
  const HashedId key{id, Hash{}(id)};
  const Shard& table = shards_[shard_of(key.hash)];
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace gtfs_pipeline::k3_entity_graph
