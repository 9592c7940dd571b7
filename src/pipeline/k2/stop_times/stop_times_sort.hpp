#pragma once
// Ordering the stored stop_times rows by trip (first appearance), then
// stop_sequence, then file position, without a second copy of the rows.
#include <cstdint>
#include <vector>

#include "pipeline/k2/stop_times/stop_times_index.hpp"

namespace gtfs_pipeline::k2::stop_times {

// One more entry than trips: entry k is the number of rows whose trip key is
// below k, so after sorting trip k holds [offsets[k], offsets[k + 1]).
// Throws gtfs_core::InternalError for a key not below `trips`.
std::vector<std::uint32_t> trip_offsets(const std::vector<std::uint32_t>& row_trips,
                                        std::size_t trips);

// The sorted order as a permutation: for every current row position, the
// position its row must move to.
std::vector<std::uint32_t> sorted_targets(const std::vector<CompactStopTime>& rows,
                                          const std::vector<std::uint32_t>& row_trips,
                                          const std::vector<std::uint32_t>& offsets);

// Moves every row to its target by following the permutation's cycles;
// `targets` is consumed.
void permute_rows(std::vector<CompactStopTime>& rows, std::vector<std::uint32_t>&& targets);

}  // namespace gtfs_pipeline::k2::stop_times
