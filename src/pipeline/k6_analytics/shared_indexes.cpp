#include "pipeline/k6_analytics/shared_indexes.hpp"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pipeline/common/timing.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

template <typename Build>
auto timed(const char* label, Build&& build) {
  const auto timer = timing::Timer::start(label);
  return build();
}

}  // namespace

SharedIndexes build_shared_indexes(const k2::EntityRecords& records,
                                   const k5_derived::DerivedData& derived,
                                   const gtfs_config::ValidatorConfig& config,
                                   const JobMapsWanted& wanted) {
  SharedIndexes built;
  const std::function<void()> record_reads[] = {
      [&] {
        built.stop_times =
            timed("K6::idx::build", [&] { return build_stop_times_index(records); });
      },
      [&] {
        built.shapes = timed("K6::shape_idx::build", [&] { return build_shape_index(records); });
      },
      [&] {
        built.rail = timed("K6::rail_index::build", [&] { return build_rail_index(records); });
      }};
  gtfs_platform::worker_pool::run_all(record_reads);
  // The jobs' maps read only the members of the stop-times index that
  // add_shape_lookups leaves alone.
  const NetworkSources network_sources{records, config, built.stop_times};
  std::vector<std::function<void()>> index_reads;
  if (wanted.network) index_reads = network_map_parts(network_sources, built.network);
  if (wanted.remaining)
    index_reads.emplace_back([&] {
      built.remaining = timed("K6::rem::build_maps", [&] {
        return remaining::build_maps({.records = records, .stop_times = built.stop_times});
      });
    });
  index_reads.emplace_back([&] {
    built.measured_shapes =
        build_measured_shapes(records, derived, built.stop_times, built.shapes,
                              stop_slot_positions(records, built.stop_times));
  });
  index_reads.emplace_back([&] { add_shape_lookups(built.stop_times); });
  gtfs_platform::worker_pool::run_all(index_reads);
  built.remaining.stop_coords = &built.measured_shapes.stop_coords;
  return built;
}

}  // namespace gtfs_pipeline::k6_analytics
