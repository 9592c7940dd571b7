/*
 * Sorts the stored stop_times rows in place by trip key, then stop_sequence, then file order. The
 * three steps run in order: trip_offsets turns per-trip counts into prefix sums, sorted_targets
 * uses them for a stable counting sort plus a per-trip sort by stop_sequence, and permute_rows
 * moves the rows along the result. rows and row_trips are parallel vectors.
 */
#include "pipeline/k2/stop_times/stop_times_sort.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/internal_error.hpp"

namespace gtfs_pipeline::k2::stop_times {

std::vector<std::uint32_t> trip_offsets(const std::vector<std::uint32_t>& row_trips,
                                        std::size_t trips) {
  if (row_trips.size() > std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("stop_times: more rows than 32-bit positions");
  std::vector<std::uint32_t> offsets(trips + 1, 0);
  for (const std::uint32_t t : row_trips) {
    if (t >= trips) throw gtfs_core::InternalError("stop_times: row of an unknown trip");
    // Counting at t + 1 makes the prefix sum give each trip its start: keys {1, 0, 1} with 2 trips
    // count [0, 1, 2] and sum to [0, 1, 3].
    ++offsets[t + 1];
  }
  for (std::size_t k = 1; k < offsets.size(); ++k) offsets[k] += offsets[k - 1];
  return offsets;
}

std::vector<std::uint32_t> sorted_targets(const std::vector<CompactStopTime>& rows,
                                          const std::vector<std::uint32_t>& row_trips,
                                          const std::vector<std::uint32_t>& offsets) {
  if (rows.size() != row_trips.size() || offsets.empty() || offsets.back() != rows.size())
    throw gtfs_core::InternalError("stop_times: rows and trip keys disagree");
  // Stable counting sort by trip: each trip's rows in file order.
  std::vector<std::uint32_t> order(rows.size());
  // next[k] is trip k's next free slot, starting at its offset; the final entry belongs to no
  // trip.
  std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
  for (std::uint32_t i = 0; i < rows.size(); ++i) order[next[row_trips[i]]++] = i;
  // Then by stop_sequence within the trip; ties keep file order.
  auto by_sequence = [&](std::uint32_t a, std::uint32_t b) {
    return rows[a].stop_sequence < rows[b].stop_sequence;
  };
  for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
    const auto first = order.begin() + offsets[k];
    const auto last = order.begin() + offsets[k + 1];
    // Trips already in sequence order skip the sort.
    if (!std::is_sorted(first, last, by_sequence)) std::stable_sort(first, last, by_sequence);
  }
  std::vector<std::uint32_t> targets(rows.size());
  // order[j] is the row that belongs at j, so inverting it gives each row's target.
  for (std::uint32_t j = 0; j < order.size(); ++j) targets[order[j]] = j;
  return targets;
}

void permute_rows(std::vector<CompactStopTime>& rows, std::vector<std::uint32_t>&& targets) {
  if (targets.size() != rows.size())
    throw gtfs_core::InternalError("stop_times: permutation of the wrong length");
  for (std::uint32_t i = 0; i < targets.size(); ++i) {
    // Each swap puts the row at i into its final place t, so each swap settles one row.
    while (targets[i] != i) {
      const std::uint32_t t = targets[i];
      if (t >= rows.size()) throw gtfs_core::InternalError("stop_times: target out of range");
      std::swap(rows[i], rows[t]);
      std::swap(targets[i], targets[t]);
    }
  }
  targets = {};
}

}  // namespace gtfs_pipeline::k2::stop_times
