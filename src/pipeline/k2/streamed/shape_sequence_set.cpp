/*
 * Records a shape point sequence value and reports repeats, cheaply while values ascend.
 */
#include "pipeline/k2/streamed/shape_sequence_set.hpp"

#include <algorithm>

namespace gtfs_pipeline::k2::shapes {

bool insert_sequence(SequenceSet& set, std::uint32_t value) {
  if (set.scattered) return set.scattered->insert(value).second;
  auto& seen = set.ascending;
  if (seen.empty() || value > seen.back()) {
    seen.push_back(value);
    return true;
  }
  // A repeat is found by binary search; the first new out-of-order value copies all values into
  // the hash set and frees the vector.
  if (std::binary_search(seen.begin(), seen.end(), value)) return false;
  set.scattered = std::make_unique<absl::flat_hash_set<std::uint32_t>>(seen.begin(), seen.end());
  std::vector<std::uint32_t>().swap(seen);
  set.scattered->insert(value);
  return true;
}

}  // namespace gtfs_pipeline::k2::shapes
