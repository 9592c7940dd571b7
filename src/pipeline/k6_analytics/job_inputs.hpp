#pragma once
// What an analytics job reads (all shared, read-only while jobs run) and the
// signature every job has: it appends to its own list with its own counter.
#include <cstdint>
#include <vector>

#include "config/validator_config.hpp"
#include "core/notice.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"
#include "pipeline/k6_analytics/analytics_indexes.hpp"
#include "pipeline/k6_analytics/measured_shapes.hpp"

namespace gtfs_pipeline::k6_analytics {

struct NetworkMaps;
namespace remaining {
struct RemainingMaps;
}

struct JobInput {
  const k2::EntityRecords& records;
  const k5_derived::DerivedData& derived;
  const gtfs_config::ValidatorConfig& config;
  std::uint32_t today = 0;  // YYYYMMDD, 0 when no date is given
  const recovery::FileAvailability& availability;
  const StopTimesIndex& stop_times;
  const ShapeIndex& shapes;
  const RailIndex& rail;
  const MeasuredShapes& measured_shapes;
  // The network job's maps when the stage prepared them beforehand.
  const NetworkMaps* network = nullptr;
  // The remaining analytics job's maps, likewise.
  const remaining::RemainingMaps* remaining = nullptr;
};

using JobNotices = std::vector<gtfs_core::Notice>;
using JobFunction = void (*)(const JobInput& input, JobNotices& notices, std::uint32_t& counter);

// A group of a job's checks that the stage may run on its own: the groups'
// lists join in their order. The cost is rough milliseconds on one thread
// for a national-scale feed.
struct JobGroup {
  std::uint32_t cost_ms = 0;
  JobFunction run = nullptr;
};

}  // namespace gtfs_pipeline::k6_analytics
