#pragma once
// The groups of the cross-file consistency step, in the files that hold them;
// check_xfl runs them in a fixed order.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k4_cross_ref/stage_state.hpp"
#include "pipeline/k4_cross_ref/stop_times_tables.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// The first `cap` texts of `set` joined with ", ", then " (+n)" for the n left
// out; "—" for an empty set.
std::string join_capped(const std::set<std::string, std::less<>>& set, std::size_t cap);

// Trips, stop times, shapes and routes.
void check_trips_without_stop_times(const K4Input& in, const StopTimesTables& tables,
                                    K4State& state);
void check_single_stop_trips(const K4Input& in, const StopTimesTables& tables, K4State& state);
void check_shapes_without_running_trips(const K4Input& in, const StopTimesTables& tables,
                                        K4State& state);
void check_routes_without_running_trips(const K4Input& in, const StopTimesTables& tables,
                                        K4State& state);
void check_shapes_in_both_directions(const K4Input& in, const StopTimesTables& tables,
                                     K4State& state);

// Required identifiers and pathway endpoints.
void check_pathway_endpoint_stops(const K4Input& in, K4State& state);
void check_required_small_file_ids(const K4Input& in, K4State& state);
void check_location_group_ids(const K4Input& in, K4State& state);
void check_stop_area_ids(const K4Input& in, K4State& state);
void check_timeframe_services(const K4Input& in, K4State& state);
void check_pathways_to_platforms_with_boarding_areas(const K4Input& in, K4State& state);
void check_forbidden_pathway_endpoints(const K4Input& in, K4State& state);

// Calendar dates, translations, attributions, namespaces and networks.
void check_removed_only_services(const K4Input& in, K4State& state);
// The values a field_value translation of (table, field) can match, or
// nothing when that pair cannot be checked. Views the records' texts.
std::optional<absl::flat_hash_set<std::string_view>> translation_target_values(
    const K4Input& in, std::string_view table, std::string_view field);
void check_unmatched_field_value_translations(const K4Input& in, K4State& state);
void check_translations_of_missing_records(const K4Input& in, K4State& state);
void check_attribution_targets(const K4Input& in, K4State& state);
void check_feed_info_translations(const K4Input& in, K4State& state);
void check_shared_namespace_ids(const K4Input& in, K4State& state);
void check_doubly_assigned_networks(const K4Input& in, K4State& state);

}  // namespace gtfs_pipeline::k4_cross_ref
