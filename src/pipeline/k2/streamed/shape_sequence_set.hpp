#pragma once
// The shape_pt_sequence values seen so far for one shape. Points of a shape
// usually come in ascending order, which a sorted list holds at 4 bytes a
// value; the first value out of order moves the shape to a hash set, so that
// any order stays linear.
#include <cstdint>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_set.h>

namespace gtfs_pipeline::k2::shapes {

struct SequenceSet {
  std::vector<std::uint32_t> ascending;  // while every value came in ascending order
  std::unique_ptr<absl::flat_hash_set<std::uint32_t>> scattered;  // afterwards
};

// Adds the value; false when the set held it already.
bool insert_sequence(SequenceSet& set, std::uint32_t value);

}  // namespace gtfs_pipeline::k2::shapes
