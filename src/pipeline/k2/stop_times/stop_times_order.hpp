#pragma once
// The stop_sequence order check of stop_times, run once over the merged rows
// in file order, so that its findings never depend on how the file was cut
// into chunks; and the numbering of the row findings in creation order.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pipeline/k2/stop_times/stop_times_chunk.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"

namespace gtfs_pipeline::k2::stop_times {

// One out-of-order stop_sequence as the check finds it, with the trip's
// position in the trip pool.
struct UnsortedAt {
  std::uint32_t trip = 0;
  std::uint32_t last_sequence = 0;
  std::uint32_t sequence = 0;
  std::uint64_t row = 0;
};

// Follows every trip's stop_sequence values in file order (records with an
// empty trip_id under the empty trip id): a value not above the trip's last
// in-order one gives "STM_036", placed among the row findings of its row,
// and stops the check of that trip. Returns the findings in file order.
std::vector<UnsortedAt> check_sequence_order(StChunk& acc, std::string_view file);

// Numbers the row findings after `used` numbers: those reported at once in
// file order, then the held-back ones rule by rule, whatever the chunks
// were; returns the counter's new value, which counts every finding.
std::uint32_t number_row_findings(StChunk& acc, std::uint32_t used);

}  // namespace gtfs_pipeline::k2::stop_times
