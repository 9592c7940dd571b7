#include "pipeline/k3_entity_graph/sharded_id_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "pipeline/k2/frame/row_map.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k3_entity_graph {
namespace {

// Ids one shard is sized for, and the most shards a table is split into.
constexpr std::size_t kIdsPerShard = 16384;
constexpr unsigned kMaxShardBits = 6;
// Rows one job of the worker pool hashes and sorts into shards.
constexpr std::size_t kRowsPerJob = 16384;

}  // namespace

std::size_t ShardedIdRows::Hash::operator()(std::string_view id) const {
  return k2::common::TextHash{}(id);
}

std::size_t ShardedIdRows::shard_of(std::size_t hash) const {
  if (shard_bits_ == 0) return 0;
  return hash >> (std::numeric_limits<std::size_t>::digits - shard_bits_);
}

std::vector<ShardedIdRows::Repeat> ShardedIdRows::declare_all(
    std::size_t count, absl::FunctionRef<std::string_view(std::size_t)> id_of) {
  shard_bits_ = count <= kIdsPerShard
                    ? 0
                    : std::min<unsigned>(std::bit_width((count - 1) / kIdsPerShard), kMaxShardBits);
  const std::size_t shard_count = std::size_t{1} << shard_bits_;
  shards_.assign(shard_count, Shard());

  // Every id is hashed once, in blocks on the pool; each block counts its ids
  // per shard.
  std::vector<HashedId> keys(count);
  const std::size_t jobs = (count + kRowsPerJob - 1) / kRowsPerJob;
  std::vector<std::vector<std::size_t>> slot(jobs, std::vector<std::size_t>(shard_count, 0));
  const auto each_id = [&](std::size_t job, auto&& visit) {
    const std::size_t end = std::min(count, (job + 1) * kRowsPerJob);
    for (std::size_t row = job * kRowsPerJob; row < end; ++row)
      if (!keys[row].id.empty()) visit(row, shard_of(keys[row].hash));
  };
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(count, (job + 1) * kRowsPerJob);
    for (std::size_t row = job * kRowsPerJob; row < end; ++row) {
      const std::string_view id = id_of(row);
      keys[row] = HashedId{id, id.empty() ? 0 : Hash{}(id)};
    }
    each_id(job, [&](std::size_t, std::size_t shard) { ++slot[job][shard]; });
  });

  // The rows of each shard, in row order: shard after shard, each block's
  // rows from the block's first slot in the shard.
  std::vector<std::size_t> first(shard_count + 1, 0);
  for (std::size_t shard = 0; shard < shard_count; ++shard) {
    std::size_t at = first[shard];
    for (auto& block : slot) {
      const std::size_t n = block[shard];
      block[shard] = at;
      at += n;
    }
    first[shard + 1] = at;
  }
  std::vector<std::size_t> rows(first[shard_count]);
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    each_id(job, [&](std::size_t row, std::size_t shard) { rows[slot[job][shard]++] = row; });
  });

  std::vector<std::vector<Repeat>> repeats(shard_count);
  gtfs_platform::worker_pool::for_each_index(shard_count, [&](std::size_t shard) {
    Shard& table = shards_[shard];
    table.reserve(first[shard + 1] - first[shard]);
    for (std::size_t i = first[shard]; i < first[shard + 1]; ++i) {
      const std::size_t row = rows[i];
      bool inserted = false;
      const auto it = table.lazy_emplace(keys[row], [&](const Shard::constructor& make) {
        inserted = true;
        make(keys[row].id, row);
      });
      if (!inserted) repeats[shard].push_back(Repeat{row, it->second});
    }
  });

  std::vector<Repeat> out;
  for (const auto& shard : shards_) size_ += shard.size();
  for (const auto& shard : repeats) out.insert(out.end(), shard.begin(), shard.end());
  std::sort(out.begin(), out.end(), [](const Repeat& a, const Repeat& b) { return a.row < b.row; });
  return out;
}

const ShardedIdRows::value_type* ShardedIdRows::find(std::string_view id) const {
  if (shards_.empty()) return nullptr;
  const HashedId key{id, Hash{}(id)};
  const Shard& table = shards_[shard_of(key.hash)];
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace gtfs_pipeline::k3_entity_graph
