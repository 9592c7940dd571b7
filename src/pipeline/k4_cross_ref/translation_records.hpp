#pragma once
// Whether the record a translation names exists, for every translatable table.
#include <cstdint>
#include <map>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k4_cross_ref/stage_state.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Table name -> record ids of the translatable tables the entity map does not
// hold. "attributions" is always present; the other tables only when they
// declare at least one id. Views the records' texts.
using ExtraRecordIds = std::map<std::string_view, absl::flat_hash_set<std::string_view>>;

ExtraRecordIds translation_extra_record_ids(const k2::EntityRecords& records);

enum class RecordLookup : std::uint8_t { Missing = 0, Found = 1, NotCovered = 2 };

RecordLookup translation_record_exists(const k3_entity_graph::EntityMap& entity_map,
                                       const ExtraRecordIds& extra, std::string_view table_name,
                                       std::string_view record_id);

// The file behind a translated table is present but could not be read, so a
// record cannot be known to be missing from it.
bool translation_target_unreadable(const K4Input& in, std::string_view table_name);

}  // namespace gtfs_pipeline::k4_cross_ref
