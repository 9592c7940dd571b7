/*
 * Keeps, for each file name the pipeline recognises, its known columns and the columns it treats
 * as required, in one compile-time table, and answers lookups against it. Lookups scan the table
 * and compare names exactly, so callers pass bare names such as "stops.txt" with any root prefix
 * already removed. The file-name list is built from the same table in row order, while required
 * and large files are decided by the separate kRequiredFiles and kLargeFiles lists.
 */
#include "pipeline/k1_parse/archive/gtfs_files.hpp"

#include <algorithm>

namespace gtfs_pipeline::k1_parse {
namespace {

// Both spans view static arrays, so the table can be constexpr and the spans handed out by the
// lookups stay valid for the whole program.
struct ColumnTable {
  std::string_view file;
  std::span<const std::string_view> known;
  std::span<const std::string_view> required;
};

// Nine known agency columns; agency_id is known but not in the required list.
constexpr std::string_view kAgencyKnown[] = {"agency_id",       "agency_name",  "agency_url",
                                             "agency_timezone", "agency_lang",  "agency_phone",
                                             "agency_fare_url", "agency_email", "cemv_support"};
constexpr std::string_view kAgencyRequired[] = {"agency_name", "agency_url", "agency_timezone"};
// Only stop_id is required; the name, coordinates, location_type and parent_station are known but
// optional here.
constexpr std::string_view kStopsKnown[] = {
    "stop_id",       "stop_code",      "stop_name",     "stop_desc",
    "stop_lat",      "stop_lon",       "zone_id",       "stop_url",
    "location_type", "parent_station", "stop_timezone", "wheelchair_boarding",
    "level_id",      "platform_code",  "stop_access",   "tts_stop_name"};
constexpr std::string_view kStopsRequired[] = {"stop_id"};
// route_type is required beside route_id, while agency_id is known only; the two jp_ columns are
// accepted as known.
constexpr std::string_view kRoutesKnown[] = {
    "route_id",         "agency_id",        "route_short_name",   "route_long_name",
    "route_desc",       "route_type",       "route_url",          "route_color",
    "route_text_color", "route_sort_order", "continuous_pickup",  "continuous_drop_off",
    "network_id",       "cemv_support",     "jp_parent_route_id", "jp_office_id"};
constexpr std::string_view kRoutesRequired[] = {"route_id", "route_type"};
// Seventeen known trip columns, including the jp_ extensions; only route_id, service_id and
// trip_id are required.
constexpr std::string_view kTripsKnown[] = {"route_id",
                                            "service_id",
                                            "trip_id",
                                            "trip_headsign",
                                            "trip_short_name",
                                            "direction_id",
                                            "block_id",
                                            "shape_id",
                                            "wheelchair_accessible",
                                            "bikes_allowed",
                                            "cars_allowed",
                                            "safe_duration_factor",
                                            "safe_duration_offset",
                                            "jp_trip_desc",
                                            "jp_trip_desc_symbol",
                                            "jp_pattern_id",
                                            "jp_office_id"};
constexpr std::string_view kTripsRequired[] = {"route_id", "service_id", "trip_id"};
// Only trip_id and stop_sequence are required; stop_id, both times, and the location, window and
// booking columns are known but optional here.
constexpr std::string_view kStopTimesKnown[] = {"trip_id",
                                                "arrival_time",
                                                "departure_time",
                                                "stop_id",
                                                "stop_sequence",
                                                "stop_headsign",
                                                "pickup_type",
                                                "drop_off_type",
                                                "continuous_pickup",
                                                "continuous_drop_off",
                                                "shape_dist_traveled",
                                                "timepoint",
                                                "location_id",
                                                "location_group_id",
                                                "start_pickup_drop_off_window",
                                                "end_pickup_drop_off_window",
                                                "pickup_booking_rule_id",
                                                "drop_off_booking_rule_id"};
constexpr std::string_view kStopTimesRequired[] = {"trip_id", "stop_sequence"};
constexpr std::string_view kCalendarKnown[] = {"service_id", "monday",  "tuesday",  "wednesday",
                                               "thursday",   "friday",  "saturday", "sunday",
                                               "start_date", "end_date"};
// Same ten columns as the known list, so every calendar column is mandatory.
constexpr std::string_view kCalendarRequired[] = {"service_id", "monday",  "tuesday",  "wednesday",
                                                  "thursday",   "friday",  "saturday", "sunday",
                                                  "start_date", "end_date"};
// calendar_dates.txt likewise requires all three of its known columns.
constexpr std::string_view kCalendarDatesKnown[] = {"service_id", "date", "exception_type"};
constexpr std::string_view kCalendarDatesRequired[] = {"service_id", "date", "exception_type"};
// shape_dist_traveled is the one shape column left optional.
constexpr std::string_view kShapesKnown[] = {"shape_id", "shape_pt_lat", "shape_pt_lon",
                                             "shape_pt_sequence", "shape_dist_traveled"};
constexpr std::string_view kShapesRequired[] = {"shape_id", "shape_pt_lat", "shape_pt_lon",
                                                "shape_pt_sequence"};
// exact_times is the one frequency column left optional.
constexpr std::string_view kFrequenciesKnown[] = {"trip_id", "start_time", "end_time",
                                                  "headway_secs", "exact_times"};
constexpr std::string_view kFrequenciesRequired[] = {"trip_id", "start_time", "end_time",
                                                     "headway_secs"};
// Only transfer_type is required; the stop, route and trip pairs are all optional.
constexpr std::string_view kTransfersKnown[] = {
    "from_stop_id",  "to_stop_id",  "transfer_type", "min_transfer_time",
    "from_route_id", "to_route_id", "from_trip_id",  "to_trip_id"};
constexpr std::string_view kTransfersRequired[] = {"transfer_type"};
// agency_id and transfer_duration are known but optional; the other five are required.
constexpr std::string_view kFareAttributesKnown[] = {
    "fare_id",   "price",     "currency_type",    "payment_method",
    "transfers", "agency_id", "transfer_duration"};
constexpr std::string_view kFareAttributesRequired[] = {"fare_id", "price", "currency_type",
                                                        "payment_method", "transfers"};
// Only fare_id is required; the route, origin, destination and contains columns are optional.
constexpr std::string_view kFareRulesKnown[] = {"fare_id", "route_id", "origin_id",
                                                "destination_id", "contains_id"};
constexpr std::string_view kFareRulesRequired[] = {"fare_id"};
// Five of the twelve pathway columns are required: the id, both stop ends, the mode and
// is_bidirectional.
constexpr std::string_view kPathwaysKnown[] = {
    "pathway_id",       "from_stop_id", "to_stop_id",     "pathway_mode",
    "is_bidirectional", "length",       "traversal_time", "stair_count",
    "max_slope",        "min_width",    "signposted_as",  "reversed_signposted_as"};
constexpr std::string_view kPathwaysRequired[] = {"pathway_id", "from_stop_id", "to_stop_id",
                                                  "pathway_mode", "is_bidirectional"};
// level_name is the only optional level column.
constexpr std::string_view kLevelsKnown[] = {"level_id", "level_index", "level_name"};
constexpr std::string_view kLevelsRequired[] = {"level_id", "level_index"};
// The publisher name, publisher URL and feed_lang are required; the dates, version, default
// language and contact columns are optional.
constexpr std::string_view kFeedInfoKnown[] = {
    "feed_publisher_name", "feed_publisher_url", "feed_lang",
    "default_lang",        "feed_start_date",    "feed_end_date",
    "feed_version",        "feed_contact_email", "feed_contact_url"};
constexpr std::string_view kFeedInfoRequired[] = {"feed_publisher_name", "feed_publisher_url",
                                                  "feed_lang"};
// record_id, record_sub_id and field_value are known but optional; a translation row needs the
// other four.
constexpr std::string_view kTranslationsKnown[] = {"table_name",  "field_name", "language",
                                                   "translation", "record_id",  "record_sub_id",
                                                   "field_value"};
constexpr std::string_view kTranslationsRequired[] = {"table_name", "field_name", "language",
                                                      "translation"};
// organization_name is the only required attribution column; the ids, role flags and contact
// columns are optional.
constexpr std::string_view kAttributionsKnown[] = {
    "attribution_id",    "agency_id",         "route_id",         "trip_id",
    "organization_name", "is_producer",       "is_operator",      "is_authority",
    "attribution_url",   "attribution_email", "attribution_phone"};
constexpr std::string_view kAttributionsRequired[] = {"organization_name"};
// route_networks.txt requires both of its columns.
constexpr std::string_view kRouteNetworksKnown[] = {"network_id", "route_id"};
constexpr std::string_view kRouteNetworksRequired[] = {"network_id", "route_id"};
// areas.txt needs only area_id; area_name is optional.
constexpr std::string_view kAreasKnown[] = {"area_id", "area_name"};
constexpr std::string_view kAreasRequired[] = {"area_id"};
// stop_areas.txt requires both of its columns.
constexpr std::string_view kStopAreasKnown[] = {"area_id", "stop_id"};
constexpr std::string_view kStopAreasRequired[] = {"area_id", "stop_id"};
// networks.txt needs only network_id.
constexpr std::string_view kNetworksKnown[] = {"network_id", "network_name"};
constexpr std::string_view kNetworksRequired[] = {"network_id"};
// eligibility_url is the only optional rider-category column.
constexpr std::string_view kRiderCategoriesKnown[] = {
    "rider_category_id", "rider_category_name", "is_default_fare_category", "eligibility_url"};
constexpr std::string_view kRiderCategoriesRequired[] = {"rider_category_id", "rider_category_name",
                                                         "is_default_fare_category"};
// fare_media_name is optional; the id and type are required.
constexpr std::string_view kFareMediaKnown[] = {"fare_media_id", "fare_media_name",
                                                "fare_media_type"};
constexpr std::string_view kFareMediaRequired[] = {"fare_media_id", "fare_media_type"};
// The product name, rider category and fare media are optional; the product id, amount and
// currency are required.
constexpr std::string_view kFareProductsKnown[] = {
    "fare_product_id", "fare_product_name", "rider_category_id", "fare_media_id",
    "amount",          "currency"};
constexpr std::string_view kFareProductsRequired[] = {"fare_product_id", "amount", "currency"};
// Only fare_product_id is required among the eight leg-rule columns.
constexpr std::string_view kFareLegRulesKnown[] = {"leg_group_id",
                                                   "network_id",
                                                   "from_area_id",
                                                   "to_area_id",
                                                   "from_timeframe_group_id",
                                                   "to_timeframe_group_id",
                                                   "fare_product_id",
                                                   "rule_priority"};
constexpr std::string_view kFareLegRulesRequired[] = {"fare_product_id"};
// Both network columns are required; the stop pair is optional.
constexpr std::string_view kFareLegJoinRulesKnown[] = {"from_network_id", "to_network_id",
                                                       "from_stop_id", "to_stop_id"};
constexpr std::string_view kFareLegJoinRulesRequired[] = {"from_network_id", "to_network_id"};
// Only fare_transfer_type is required among the seven transfer-rule columns.
constexpr std::string_view kFareTransferRulesKnown[] = {
    "from_leg_group_id",   "to_leg_group_id",    "transfer_count", "duration_limit",
    "duration_limit_type", "fare_transfer_type", "fare_product_id"};
constexpr std::string_view kFareTransferRulesRequired[] = {"fare_transfer_type"};
// service_id is required with the group id, while start_time and end_time are optional.
constexpr std::string_view kTimeframesKnown[] = {"timeframe_group_id", "start_time", "end_time",
                                                 "service_id"};
constexpr std::string_view kTimeframesRequired[] = {"timeframe_group_id", "service_id"};
// Only booking_rule_id and booking_type are required; the notice, message, phone and URL columns
// are optional.
constexpr std::string_view kBookingRulesKnown[] = {"booking_rule_id",
                                                   "booking_type",
                                                   "prior_notice_duration_min",
                                                   "prior_notice_duration_max",
                                                   "prior_notice_last_day",
                                                   "prior_notice_last_time",
                                                   "prior_notice_start_day",
                                                   "prior_notice_start_time",
                                                   "prior_notice_service_id",
                                                   "message",
                                                   "pickup_message",
                                                   "drop_off_message",
                                                   "phone_number",
                                                   "info_url",
                                                   "booking_url"};
constexpr std::string_view kBookingRulesRequired[] = {"booking_rule_id", "booking_type"};
// location_groups.txt needs only its id, while location_group_stops.txt below requires both of its
// columns.
constexpr std::string_view kLocationGroupsKnown[] = {"location_group_id", "location_group_name"};
constexpr std::string_view kLocationGroupsRequired[] = {"location_group_id"};
constexpr std::string_view kLocationGroupStopsKnown[] = {"location_group_id", "stop_id"};
constexpr std::string_view kLocationGroupStopsRequired[] = {"location_group_id", "stop_id"};
// The four _jp files have known columns but no required list; their rows pass {} so
// required_fields gives an empty span for them.
constexpr std::string_view kAgencyJpKnown[] = {
    "agency_id",      "agency_official_name", "agency_zip_number",
    "agency_address", "agency_president_pos", "agency_president_name"};
constexpr std::string_view kRoutesJpKnown[] = {"route_id", "route_update_date", "origin_stop",
                                               "via_stop", "destination_stop"};
constexpr std::string_view kOfficeJpKnown[] = {"office_id", "office_name", "office_url",
                                               "office_phone"};
constexpr std::string_view kPatternJpKnown[] = {"jp_pattern_id", "route_update_date", "origin_stop",
                                                "via_stop", "destination_stop"};

// Row order fixes the order of gtfs_file_names, and find_table returns the first row whose name
// matches.
constexpr ColumnTable kTables[] = {
    {"agency.txt", kAgencyKnown, kAgencyRequired},
    {"stops.txt", kStopsKnown, kStopsRequired},
    {"routes.txt", kRoutesKnown, kRoutesRequired},
    {"trips.txt", kTripsKnown, kTripsRequired},
    {"stop_times.txt", kStopTimesKnown, kStopTimesRequired},
    {"calendar.txt", kCalendarKnown, kCalendarRequired},
    {"calendar_dates.txt", kCalendarDatesKnown, kCalendarDatesRequired},
    {"shapes.txt", kShapesKnown, kShapesRequired},
    {"frequencies.txt", kFrequenciesKnown, kFrequenciesRequired},
    {"transfers.txt", kTransfersKnown, kTransfersRequired},
    {"fare_attributes.txt", kFareAttributesKnown, kFareAttributesRequired},
    {"fare_rules.txt", kFareRulesKnown, kFareRulesRequired},
    {"pathways.txt", kPathwaysKnown, kPathwaysRequired},
    {"levels.txt", kLevelsKnown, kLevelsRequired},
    {"feed_info.txt", kFeedInfoKnown, kFeedInfoRequired},
    {"translations.txt", kTranslationsKnown, kTranslationsRequired},
    {"attributions.txt", kAttributionsKnown, kAttributionsRequired},
    {"route_networks.txt", kRouteNetworksKnown, kRouteNetworksRequired},
    {"areas.txt", kAreasKnown, kAreasRequired},
    {"stop_areas.txt", kStopAreasKnown, kStopAreasRequired},
    {"networks.txt", kNetworksKnown, kNetworksRequired},
    {"rider_categories.txt", kRiderCategoriesKnown, kRiderCategoriesRequired},
    {"fare_media.txt", kFareMediaKnown, kFareMediaRequired},
    {"fare_products.txt", kFareProductsKnown, kFareProductsRequired},
    {"fare_leg_rules.txt", kFareLegRulesKnown, kFareLegRulesRequired},
    {"fare_leg_join_rules.txt", kFareLegJoinRulesKnown, kFareLegJoinRulesRequired},
    {"fare_transfer_rules.txt", kFareTransferRulesKnown, kFareTransferRulesRequired},
    {"timeframes.txt", kTimeframesKnown, kTimeframesRequired},
    {"booking_rules.txt", kBookingRulesKnown, kBookingRulesRequired},
    {"location_groups.txt", kLocationGroupsKnown, kLocationGroupsRequired},
    {"location_group_stops.txt", kLocationGroupStopsKnown, kLocationGroupStopsRequired},
    {"agency_jp.txt", kAgencyJpKnown, {}},
    {"routes_jp.txt", kRoutesJpKnown, {}},
    {"office_jp.txt", kOfficeJpKnown, {}},
    {"pattern_jp.txt", kPatternJpKnown, {}},
};

// Adding or removing a row without changing kGtfsFileCount stops the build here.
static_assert(std::size(kTables) == kGtfsFileCount);

// Linear scan with exact, case-sensitive comparison: "stops.txt" matches, while "Stops.txt" and
// "feed/stops.txt" give nullptr.
const ColumnTable* find_table(std::string_view file) {
  for (const auto& t : kTables)
    if (t.file == file) return &t;
  return nullptr;
}

// Built at compile time by an immediately invoked lambda that copies each row's name in order.
constexpr std::array<std::string_view, kGtfsFileCount> kFileNames = [] {
  std::array<std::string_view, kGtfsFileCount> out{};
  for (std::size_t i = 0; i < kGtfsFileCount; ++i) out[i] = kTables[i].file;
  return out;
}();

// Linear exact-match search, used for the kRequiredFiles and kLargeFiles lists.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Returns a reference to the static array, valid for the program's lifetime.
const std::array<std::string_view, kGtfsFileCount>& gtfs_file_names() { return kFileNames; }

// True for every table row, the _jp files included.
bool is_gtfs_file_name(std::string_view name) { return find_table(name) != nullptr; }
// These two consult the kRequiredFiles and kLargeFiles lists, not kTables.
bool is_required_file(std::string_view name) { return contains(kRequiredFiles, name); }
bool is_large_file(std::string_view name) { return contains(kLargeFiles, name); }

// Every table row has at least two known columns, so an empty span here means the name is not in
// the table.
std::span<const std::string_view> known_columns(std::string_view file) {
  const ColumnTable* t = find_table(file);
  return t ? t->known : std::span<const std::string_view>{};
}

// An empty span comes back both for an unknown name and for the four _jp files, so the result
// alone cannot tell them apart.
std::span<const std::string_view> required_fields(std::string_view file) {
  const ColumnTable* t = find_table(file);
  return t ? t->required : std::span<const std::string_view>{};
}

}  // namespace gtfs_pipeline::k1_parse
