#pragma once
// The analytics stage: jobs over the records and the derived data, run on the
// worker pool.
#include <cstdint>
#include <string>
#include <vector>

#include "config/validator_config.hpp"
#include "core/notice.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k6_analytics {

struct K6Result {
  // In job order, renumbered from 1.
  std::vector<gtfs_core::Notice> notices;
  std::vector<std::string> skipped_checks;
};

struct AnalyticsInput {
  const k2::EntityRecords& records;
  const k5_derived::DerivedData& derived;
  const gtfs_config::ValidatorConfig& config;
  std::uint32_t today = 0;  // YYYYMMDD, 0 when no date is given
  const recovery::FileAvailability& availability;
};

K6Result run_analytics(const AnalyticsInput& input);

}  // namespace gtfs_pipeline::k6_analytics
