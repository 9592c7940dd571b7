#pragma once
// The reference steps of the cross-reference stage that run inside it; the
// frame in k4_cross_ref.cpp decides their order and skips.
#include "pipeline/k4_cross_ref/stage_state.hpp"
#include "pipeline/k4_cross_ref/stop_times_tables.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Trip, stop, location-group and location references of stop_times.txt.
void check_stop_time_references(const K4Input& in, const StopTimesTables& tables, K4State& state);
// Agencies among themselves, against feed_info.txt, routes and fares.
void check_agency_references(const K4Input& in, K4State& state);
// Parent stations, location types, levels, stop_access, use in stop times.
void check_stop_references(const K4Input& in, const StopTimesTables& tables, K4State& state);
// Route agencies, routes without trips, continuous stopping on flexible routes.
void check_route_references(const K4Input& in, const StopTimesTables& tables, K4State& state);
// Route, service and shape of every trip.
void check_trip_references(const K4Input& in, const StopTimesTables& tables, K4State& state);
// Expired, unused and never-running services of calendar.txt.
void check_calendar_references(const K4Input& in, K4State& state);
// Services without added dates in a feed without calendar records.
void check_calendar_date_references(const K4Input& in, K4State& state);
// Frequency rows of undeclared trips or of trips without stop times.
void check_frequency_references(const K4Input& in, const StopTimesTables& tables, K4State& state);
// Pathways between stations, dead-end generic nodes, elevator stops without level.
void check_pathway_references(const K4Input& in, K4State& state);
// Booking rules named by stop_times and prior-notice services of booking rules.
void check_booking_rule_references(const K4Input& in, K4State& state);
// Transfer rows against stops, trips, routes and stop times; duplicates and conflicts.
void check_transfers(const K4Input& in, const StopTimesTables& tables, K4State& state);
// Agencies of fare attributes.
void check_fare_attribute_references(const K4Input& in, K4State& state);
// Levels that no stop names.
void check_level_references(const K4Input& in, K4State& state);
// Translation rows against the records they translate, the feed language and each other.
void check_translation_references(const K4Input& in, K4State& state);
// Agencies, routes and trips named by attributions.
void check_attribution_references(const K4Input& in, K4State& state);
// Networks and routes named by route_networks.txt.
void check_route_network_references(const K4Input& in, K4State& state);
// Overlapping flexible zones offered at the same time by one trip.
void check_flex_zone_overlap(const K4Input& in, K4State& state);
// Networks and stops named by fare_leg_join_rules.txt.
void check_fare_leg_join_references(const K4Input& in, K4State& state);
// The cross-file consistency rules, in their fixed group order.
void check_xfl(const K4Input& in, const StopTimesTables& tables, K4State& state);
// shape_dist_traveled of stop_times and shapes in different units.
void check_shape_distance_units(const K4Input& in, const StopTimesTables& tables, K4State& state);
// cEMV flags of agencies and routes against contactless fare media.
void check_contactless_fares(const K4Input& in, K4State& state);

}  // namespace gtfs_pipeline::k4_cross_ref
