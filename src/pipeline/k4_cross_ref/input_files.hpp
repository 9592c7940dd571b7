/*
 * Declares each input file name once as an inline constexpr string_view, so every translation unit
 * shares one definition and the names can be passed straight to the availability tests or compared
 * at compile time. All but one are .txt tables; locations.geojson is the exception.
 */
#pragma once
// The file names the cross-reference steps test for availability and name in
// their findings.
#include <string_view>

namespace gtfs_pipeline::k4_cross_ref {

inline constexpr std::string_view kAgencyFile = "agency.txt";
inline constexpr std::string_view kStopsFile = "stops.txt";
inline constexpr std::string_view kRoutesFile = "routes.txt";
inline constexpr std::string_view kTripsFile = "trips.txt";
inline constexpr std::string_view kStopTimesFile = "stop_times.txt";
inline constexpr std::string_view kCalendarFile = "calendar.txt";
inline constexpr std::string_view kCalendarDatesFile = "calendar_dates.txt";
inline constexpr std::string_view kShapesFile = "shapes.txt";
inline constexpr std::string_view kFrequenciesFile = "frequencies.txt";
inline constexpr std::string_view kPathwaysFile = "pathways.txt";
inline constexpr std::string_view kLevelsFile = "levels.txt";
inline constexpr std::string_view kBookingRulesFile = "booking_rules.txt";
inline constexpr std::string_view kTransfersFile = "transfers.txt";
inline constexpr std::string_view kFareAttributesFile = "fare_attributes.txt";
inline constexpr std::string_view kFareRulesFile = "fare_rules.txt";
inline constexpr std::string_view kFareProductsFile = "fare_products.txt";
inline constexpr std::string_view kFareMediaFile = "fare_media.txt";
inline constexpr std::string_view kFareLegRulesFile = "fare_leg_rules.txt";
inline constexpr std::string_view kFareLegJoinRulesFile = "fare_leg_join_rules.txt";
// The GTFS-JP checks write "translations.txt" and other file names as literals, or build them from
// a table name, rather than using these constants, so renaming a constant here does not change
// their notices.
inline constexpr std::string_view kTranslationsFile = "translations.txt";
inline constexpr std::string_view kFeedInfoFile = "feed_info.txt";
inline constexpr std::string_view kAttributionsFile = "attributions.txt";
inline constexpr std::string_view kNetworksFile = "networks.txt";
inline constexpr std::string_view kRouteNetworksFile = "route_networks.txt";
inline constexpr std::string_view kLocationGroupsFile = "location_groups.txt";
// This is the only name here without the .txt extension, so code that forms a file name by
// appending ".txt" to a table name can never produce it.
inline constexpr std::string_view kLocationsGeojsonFile = "locations.geojson";

}  // namespace gtfs_pipeline::k4_cross_ref
