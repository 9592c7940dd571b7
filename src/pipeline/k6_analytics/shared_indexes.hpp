#pragma once
// Every lookup the analytics jobs share, and the maps of the network and the
// remaining analytics jobs, built before the jobs start: first those that only
// read the records, side by side, then those that read them.
#include "config/validator_config.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"
#include "pipeline/k6_analytics/analytics_indexes.hpp"
#include "pipeline/k6_analytics/measured_shapes.hpp"
#include "pipeline/k6_analytics/remaining_analytics/remaining_maps.hpp"
#include "pipeline/k6_analytics/vat_analytics/network_maps.hpp"

namespace gtfs_pipeline::k6_analytics {

struct SharedIndexes {
  StopTimesIndex stop_times;
  ShapeIndex shapes;
  RailIndex rail;
  MeasuredShapes measured_shapes;
  NetworkMaps network;
  remaining::RemainingMaps remaining;
};

// The jobs' maps to build: only those of jobs that run.
struct JobMapsWanted {
  bool network = true;
  bool remaining = true;
};

SharedIndexes build_shared_indexes(const k2::EntityRecords& records,
                                   const k5_derived::DerivedData& derived,
                                   const gtfs_config::ValidatorConfig& config,
                                   const JobMapsWanted& wanted = {});

}  // namespace gtfs_pipeline::k6_analytics
