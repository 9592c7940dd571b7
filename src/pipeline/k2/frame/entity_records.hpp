/*
 * Gathers everything the per-file stage produces from a feed into one aggregate. It holds a vector
 * of typed records for each GTFS file, plus dedicated index or pool types for calendar_dates, stop
 * times, shape ids and trip interning. It also keeps the trimmed header of each file, the data-row
 * counts of streamed files, and several presence, profile and GTFS-JP settings. A
 * default-constructed value has empty containers, false flags, the Auto profile and unset
 * optionals, so it stands for a feed of which nothing has been read.
 */
#pragma once
// The typed records of every GTFS file after the per-file stage. Later stages
// only read them; the driver alone changes them afterwards (header merge,
// pattern_jp flag, service-day shift, release of the per-trip stop sets).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "config/validator_config.hpp"
#include "pipeline/k2/gtfs_jp/gtfs_jp_records.hpp"
#include "pipeline/k2/small_files/areas.hpp"
#include "pipeline/k2/small_files/attributions.hpp"
#include "pipeline/k2/small_files/calendar.hpp"
#include "pipeline/k2/small_files/fare_rules.hpp"
#include "pipeline/k2/small_files/feed_info.hpp"
#include "pipeline/k2/small_files/location_group_stops.hpp"
#include "pipeline/k2/small_files/location_groups.hpp"
#include "pipeline/k2/small_files/networks.hpp"
#include "pipeline/k2/small_files/rider_categories.hpp"
#include "pipeline/k2/small_files/route_networks.hpp"
#include "pipeline/k2/small_files/stop_areas.hpp"
#include "pipeline/k2/small_files/transfers.hpp"
#include "pipeline/k2/small_files/translations.hpp"
#include "pipeline/k2/stop_times/stop_time_record.hpp"
#include "pipeline/k2/stop_times/stop_times_index.hpp"
#include "pipeline/k2/streamed/calendar_dates.hpp"
#include "pipeline/k2/streamed/shapes.hpp"
#include "pipeline/k2/streamed/trips.hpp"
#include "pipeline/k2/tables/agency.hpp"
#include "pipeline/k2/tables/booking_rules.hpp"
#include "pipeline/k2/tables/fare_attributes.hpp"
#include "pipeline/k2/tables/fare_leg_join_rules.hpp"
#include "pipeline/k2/tables/fare_leg_rules.hpp"
#include "pipeline/k2/tables/fare_media.hpp"
#include "pipeline/k2/tables/fare_products.hpp"
#include "pipeline/k2/tables/fare_transfer_rules.hpp"
#include "pipeline/k2/tables/frequencies.hpp"
#include "pipeline/k2/tables/levels.hpp"
#include "pipeline/k2/tables/pathways.hpp"
#include "pipeline/k2/tables/routes.hpp"
#include "pipeline/k2/tables/stops.hpp"
#include "pipeline/k2/tables/timeframes.hpp"

namespace gtfs_pipeline::k2 {

// File name -> header cells as trimmed by the archive stage.
using HeaderTable = absl::flat_hash_map<std::string, std::vector<std::string>>;
// Streamed file name -> data rows read.
using RowCounts = absl::flat_hash_map<std::string, std::uint64_t>;

struct EntityRecords {
  std::vector<agency::AgencyRecord> agency;
  std::vector<agency_jp::AgencyJpRecord> agency_jp;
  std::vector<areas::AreaRecord> areas;
  std::vector<booking_rules::BookingRuleRecord> booking_rules;
  std::vector<attributions::AttributionRecord> attributions;
  std::vector<calendar::CalendarRecord> calendar;
  // Unlike most files here, calendar_dates is kept as an index type rather than a vector of
  // per-row records.
  calendar_dates::CalendarDateIndex calendar_dates;
  std::vector<feed_info::FeedInfoRecord> feed_info;
  std::vector<fare_attributes::FareAttributeRecord> fare_attributes;
  std::vector<fare_leg_rules::FareLegRuleRecord> fare_leg_rules;
  std::vector<fare_media::FareMediaRecord> fare_media;
  std::vector<fare_products::FareProductRecord> fare_products;
  std::vector<fare_rules::FareRuleRecord> fare_rules;
  fare_rules::FareRuleTexts fare_rule_texts;  // the ids of the fare_rules texts
  std::vector<fare_transfer_rules::FareTransferRuleRecord> fare_transfer_rules;
  std::vector<frequencies::FrequencyRecord> frequencies;
  std::vector<levels::LevelRecord> levels;
  std::vector<location_groups::LocationGroupRecord> location_groups;
  std::vector<location_group_stops::LocationGroupStopRecord> location_group_stops;
  std::vector<networks::NetworkRecord> networks;
  std::vector<office_jp::OfficeJpRecord> office_jp;
  std::vector<pattern_jp::PatternJpRecord> pattern_jp;
  // Keyed by file name, with the header cells of that file in column order.
  HeaderTable headers;
  std::vector<pathways::PathwayRecord> pathways;
  std::vector<rider_categories::RiderCategoryRecord> rider_categories;
  std::vector<routes::RouteRecord> routes;
  std::vector<routes_jp::RouteJpRecord> routes_jp;
  std::vector<fare_leg_join_rules::FareLegJoinRuleRecord> fare_leg_join_rules;
  std::vector<route_networks::RouteNetworkRecord> route_networks;
  std::vector<shapes::ShapePointRecord> shapes;
  shapes::ShapeIdPool shape_ids{std::string()};
  std::vector<stop_areas::StopAreaRecord> stop_areas;
  std::vector<stops::StopRecord> stops;
  std::vector<stop_times::StopTimeRecord> stop_times;  // always empty
  stop_times::StopTimesIndex stop_times_index;
  std::vector<timeframes::TimeframeRecord> timeframes;
  std::vector<transfers::TransferRecord> transfers;
  std::vector<translations::TranslationRecord> translations;
  std::vector<trips::TripRecord> trips;
  trips::TripInternTable trip_intern;
  // Read by row_limit_notices, which reports every file whose count is strictly greater than the
  // row limit as an ARC_022 notice.
  RowCounts row_counts;
  // These flags start false and change only when something sets them, so a file or signal never
  // seen reads as absent.
  bool jp_signal = false;
  bool pattern_jp_present = false;
  bool route_networks_present = false;
  bool networks_present = false;
  // Auto until something sets a specific profile.
  gtfs_config::GtfsJpProfile gtfs_jp_profile = gtfs_config::GtfsJpProfile::Auto;
  // Each optional stays empty until set, which keeps "not determined" apart from an explicit
  // false.
  std::optional<bool> location_groups_has_group_id;
  std::optional<bool> location_group_stops_has_group_id;
  std::optional<bool> location_group_stops_has_stop_id;
  std::optional<bool> is_gtfs_jp;
};

}  // namespace gtfs_pipeline::k2
