#pragma once
// The reference steps of the cross-reference stage that run inside it; the
// frame in k4_cross_ref.cpp decides their order and skips.
#include "pipeline/k4_cross_ref/stage_state.hpp"
#include "pipeline/k4_cross_ref/stop_times_tables.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Trip, stop, location-group and location references of stop_times.txt.
void check_stop_time_references(const K4Input& in, K4State& state);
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
void check_frequency_references(const K4Input& in, const StopTimesTables& tables,
                                K4State& state);

}  // namespace gtfs_pipeline::k4_cross_ref
