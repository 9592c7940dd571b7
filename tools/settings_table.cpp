// Writes the README's table of settings keys from the settings definitions
// (keys, ranges and fixed limits of src/config, defaults of ValidatorConfig),
// or checks that the README holds the table as it would be written.
//
//   settings_table            prints the table
//   settings_table --write F  replaces the table between the markers in F
//   settings_table --check F  exits 1 when the table in F differs
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "config/settings_fields.hpp"
#include "config/validator_config.hpp"
#include "platform/float_format.hpp"

namespace {

using gtfs_config::NumericField;
using gtfs_config::NumericKind;
using gtfs_config::ValidatorConfig;

constexpr std::string_view kBeginMarker =
    "<!-- settings table: written by `make readme` from src/config; do not edit by hand -->";
constexpr std::string_view kEndMarker = "<!-- end of settings table -->";
constexpr std::size_t kSettingsKeyCount = 39;

struct Description {
  std::string_view key;
  std::string_view text;
};

// What each numeric key sets; every settable numeric field needs one.
constexpr Description kNumericDescriptions[] = {
    {"max_speed_bus_kmh",
     "highest plausible speed, km/h, of buses and every route type not named below"},
    {"max_speed_tram_kmh", "the same for trams (route_type 0, 900 to 906)"},
    {"max_speed_metro_kmh", "the same for metro (route_type 1, 400 to 405)"},
    {"max_speed_rail_kmh", "the same for rail (route_type 2, 12, 100 to 117)"},
    {"max_speed_ferry_kmh", "the same for ferries (route_type 4, 1000 to 1021, 1200)"},
    {"max_speed_cablecar_kmh",
     "the same for cable trams, aerial lifts and funiculars (route_type 5, 6, 7, 1300 to 1307, "
     "1400)"},
    {"min_transfer_time_sec", "minimum transfer time, seconds"},
    {"max_transfer_distance_m",
     "largest walking distance between two stops that still counts as a transfer, m"},
    {"max_shape_jump_km", "largest plausible distance between consecutive shape points, km"},
    {"max_shape_jump_km_rail", "the same for shapes of rail trips"},
    {"stop_too_close_m", "distance under which two stops are too close to each other, m"},
    {"stop_far_from_shape_m",
     "distance beyond which a stop is far from the shape of a trip serving it, m"},
    {"stop_far_from_shape_m_rail", "the same for rail trips"},
    {"stop_far_from_parent_m", "distance beyond which a stop is far from its parent station, m"},
    {"feed_expiry_warning_days",
     "days before the last service date at which the feed is about to expire"},
    {"feed_info_expiry_warning_days", "the same for the end date declared in feed_info.txt"},
    {"service_gap_days", "days without service that count as a gap in a service calendar"},
    {"big_gap_days", "days without service that count as a big gap"},
    {"upcoming_service_days", "days after the reference date examined for upcoming service"},
    {"max_trip_duration_hours", "longest plausible trip duration, hours"},
    {"max_trip_duration_hours_rail", "the same for rail trips"},
    {"min_trip_duration_sec", "shortest plausible trip duration, seconds"},
    {"max_headway_warning_min", "longest headway, minutes, before a route is reported"},
    {"max_headway_warning_min_rail", "the same for rail routes"},
    {"service_day_window_hours_rail", "length of the service-day window of rail trips, hours"},
    {"bunching_threshold_min", "headway, minutes, under which consecutive trips are bunched"},
    {"rail_stop_distance_km",
     "largest plausible distance between consecutive stops of a rail trip, km"},
    {"max_trips_per_route", "trips per route above which a route is reported"},
    {"duration_outlier_sigma",
     "deviations from the typical trip duration beyond which a duration is an outlier"},
    {"headway_outlier_sigma", "the same for headways"},
    {"service_day_start_hour",
     "hour at which the service day starts; 0 turns the service-day shift off"},
    {"max_calendar_future_years", "years after the reference date that calendar dates may reach"},
};

// The keys that are not numbers, in the order the settings record declares them.
std::vector<std::string> other_rows(const ValidatorConfig& defaults) {
  const std::string list_limit =
      fmt::format("at most {} items", gtfs_config::kSettingsListItemLimit);
  return {
      fmt::format("| `{}` | text or null | {} | - | address the feed is published at; its path "
                  "should end in "
                  "a `.zip` file name |",
                  gtfs_config::kSourceUrlKey, defaults.source_url ? *defaults.source_url : "null"),
      fmt::format("| `{}` | boolean | {} | - | turns the stop-name best-practice checks on |",
                  gtfs_config::kStopNameBestPracticesKey,
                  defaults.stop_name_best_practices ? "true" : "false"),
      fmt::format(
          "| `{}` | list of texts | [] | {} | route_id values exempt from the longest-headway "
          "check |",
          gtfs_config::kRuralRouteIdsKey, list_limit),
      fmt::format(
          "| `{}` | list of objects | [] | {} | replacements of a route's services by others "
          "over a date range: `route_id`, `base_service_ids`, `override_service_ids`, "
          "`start_date`, `end_date` (YYYYMMDD, 2000 to 2099) |",
          gtfs_config::kCalendarOverrideRulesKey, list_limit),
      fmt::format(
          "| `{}` | `\"auto\"`, `\"v3\"` or `\"v4\"` | `\"{}\"` | - | which GTFS-JP profile the "
          "GTFS-JP checks apply; auto follows the feed |",
          gtfs_config::kGtfsJpProfileKey,
          gtfs_config::gtfs_jp_profile_name(defaults.gtfs_jp_profile)),
      fmt::format(
          "| `{}` | list of rule codes | [] | {} | rules whose findings are removed from every "
          "result; an unknown rule or one of class SPEC ends the run with a Fatal result |",
          gtfs_config::kDisabledRuleIdsKey, list_limit),
      fmt::format(
          "| `{}` | list of rule codes | [] | {} | rules whose findings are removed from results "
          "of GTFS-JP feeds |",
          gtfs_config::kDisabledRuleIdsGtfsJpKey, list_limit),
  };
}

std::string number_text(const NumericField& field, double value) {
  return field.kind == NumericKind::U32 ? fmt::format("{}", static_cast<std::uint64_t>(value))
                                        : gtfs_platform::format_text_float(value);
}

// The table with its markers, or an error text.
bool build_table(std::string& out, std::string& error) {
  const ValidatorConfig defaults;
  out = fmt::format("{}\n| key | type | default | range | what it sets |\n|---|---|---|---|---|\n",
                    kBeginMarker);
  std::size_t keys = 0;
  for (const NumericField& field : gtfs_config::numeric_fields()) {
    if (!field.settable) continue;
    std::string_view description;
    for (const auto& d : kNumericDescriptions)
      if (d.key == field.key) description = d.text;
    if (description.empty()) {
      error = fmt::format("no description for the settings key {}", field.key);
      return false;
    }
    const double value =
        field.kind == NumericKind::U32 ? double(defaults.*field.u32) : defaults.*field.f64;
    out += fmt::format("| `{}` | {} | {} | {} to {} | {} |\n", field.key,
                       field.kind == NumericKind::U32 ? "integer" : "number",
                       number_text(field, value), number_text(field, field.low),
                       number_text(field, field.high), description);
    ++keys;
  }
  for (const auto& row : other_rows(defaults)) {
    out += row + "\n";
    ++keys;
  }
  if (keys != kSettingsKeyCount) {
    error = fmt::format("{} rows for {} settings keys", keys, kSettingsKeyCount);
    return false;
  }
  for (const auto& d : kNumericDescriptions) {
    if (!gtfs_config::is_settings_key(d.key)) {
      error = fmt::format("{} is described but is not a settings key", d.key);
      return false;
    }
  }
  out += fmt::format(
      "\nThe texts of `{}`, `{}` and the two disabled lists may add up to {} bytes at most.\n{}\n",
      gtfs_config::kRuralRouteIdsKey, gtfs_config::kCalendarOverrideRulesKey,
      gtfs_config::kSettingsTextByteLimit, kEndMarker);
  return true;
}

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// The span of the table with its markers inside the document; false when a
// marker is missing.
bool find_table(const std::string& document, std::size_t& begin, std::size_t& end) {
  begin = document.find(kBeginMarker);
  const std::size_t end_marker = document.find(kEndMarker);
  if (begin == std::string::npos || end_marker == std::string::npos || end_marker < begin)
    return false;
  end = end_marker + kEndMarker.size() + 1;  // with the line end
  return end <= document.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::string table, error;
  if (!build_table(table, error)) {
    std::cerr << "settings_table: " << error << "\n";
    return 2;
  }
  if (argc == 1) {
    std::cout << table;
    return 0;
  }
  const std::string_view mode = argv[1];
  if (argc != 3 || (mode != "--write" && mode != "--check")) {
    std::cerr << "usage: settings_table [--write FILE | --check FILE]\n";
    return 2;
  }
  const std::string path = argv[2];
  std::string document;
  std::size_t begin = 0, end = 0;
  if (!read_file(path, document) || !find_table(document, begin, end)) {
    std::cerr << "settings_table: " << path << " has no settings table between its markers\n";
    return 2;
  }
  if (document.compare(begin, end - begin, table) == 0) return 0;
  if (mode == "--check") {
    std::cerr << "settings_table: the settings table in " << path
              << " differs from the settings definitions; run `make readme`. Expected:\n"
              << table;
    return 1;
  }
  document.replace(begin, end - begin, table);
  std::ofstream(path, std::ios::binary) << document;
  return 0;
}
