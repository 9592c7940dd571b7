#pragma once
// Disjoint sets over indexes, as a parent array: the contact checks of the
// polygon rings join rings that touch and look for cycles.
#include <cstddef>
#include <vector>

namespace gtfs_pipeline::k1_parse {

// The representative of x's set, compressing the path on the way.
inline std::size_t find_root(std::vector<std::size_t>& parent, std::size_t x) {
  std::size_t root = x;
  while (parent[root] != root) root = parent[root];
  while (parent[x] != root) {
    const std::size_t next = parent[x];
    parent[x] = root;
    x = next;
  }
  return root;
}

}  // namespace gtfs_pipeline::k1_parse
