#pragma once
// Identifier -> row of its first record for the files that may hold hundreds
// of thousands of records, keyed by views of the records' own texts: valid
// while those records live unchanged. The ids are split by the top bits of
// their hash into shards that are filled side by side on the worker pool,
// each small enough to stay within one core's cache while it is filled.
// Lookups only: never iterated to emit.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/functional/function_ref.h>

namespace gtfs_pipeline::k3_entity_graph {

class ShardedIdRows {
 public:
  using value_type = std::pair<const std::string_view, std::size_t>;

  // A row whose id an earlier row declared.
  struct Repeat {
    std::size_t row;
    std::size_t first_row;
  };

  // Declares id_of(row) for every row in [0, count) with a non-empty id, on
  // an empty table: each id keeps its first row. Returns the later rows of
  // repeated ids in row order. id_of is called from several threads at once.
  std::vector<Repeat> declare_all(std::size_t count,
                                  absl::FunctionRef<std::string_view(std::size_t)> id_of);

  // The entry of `id`, or end() when it was not declared.
  const value_type* find(std::string_view id) const;
  const value_type* end() const { return nullptr; }
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  // An id with its hash, worked out once for both the shard and the table.
  struct HashedId {
    std::string_view id;
    std::size_t hash;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const;
    std::size_t operator()(const HashedId& key) const { return key.hash; }
  };
  struct Eq {
    using is_transparent = void;
    static std::string_view text(std::string_view id) { return id; }
    static std::string_view text(const HashedId& key) { return key.id; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return text(a) == text(b);
    }
  };
  using Shard = absl::flat_hash_map<std::string_view, std::size_t, Hash, Eq>;

  std::size_t shard_of(std::size_t hash) const;

  std::vector<Shard> shards_;
  unsigned shard_bits_ = 0;  // shards_.size() == 2^shard_bits_ once declared
  std::size_t size_ = 0;
};

}  // namespace gtfs_pipeline::k3_entity_graph
