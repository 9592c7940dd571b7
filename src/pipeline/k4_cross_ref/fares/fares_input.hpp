#pragma once
// What the fare checks read, and the priced-fare test they share.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"

namespace gtfs_pipeline::k4_cross_ref {

struct FaresInput {
  const k2::EntityRecords& records;
  const k3_entity_graph::EntityMap& entity_map;
  // An identifier is not reported as undeclared while a file that could
  // declare it is present but failed to load.
  const recovery::FileAvailability& availability;
};

// Price present, finite and not negative (both zeros count), and a currency
// whose minor unit ISO 4217 defines.
bool is_priced_fare(const k2::fare_attributes::FareAttributeRecord& fare);

}  // namespace gtfs_pipeline::k4_cross_ref
