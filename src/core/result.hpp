/*
 * Defines what one validation run returns: either a full ValidationResult with notices, reports,
 * metrics, lookup tables and summaries, or a FatalError with a code, a message and string
 * parameters. A ValidationResult may also carry a PartialReport of what could not be checked.
 */
#pragma once
// The outcome of one validation run.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/agency.hpp"
#include "core/enums.hpp"
#include "core/feed_summary.hpp"
#include "core/metrics.hpp"
#include "core/notice.hpp"
#include "core/reports.hpp"

namespace gtfs_core::result {

struct FatalError {
  FatalCode code = FatalCode::ZipUnreadable;
  std::string message;
  // std::map keeps keys sorted and unique, so the parameters iterate in key order and one key
  // holds one value.
  std::map<std::string, std::string> params;

  FatalError() = default;
  // The params start empty; the builders in this namespace add them one at a time.
  FatalError(FatalCode c, std::string m) : code(c), message(std::move(m)) {}
};

// The parameter that selects the translated message.
inline constexpr std::string_view kVariantParam = "variant";

// Sets params["variant"], which selects the translated message.
FatalError variant(FatalError e, std::string_view v);
// Sets params[key] to the display text of the value.
FatalError param(FatalError e, std::string_view key, std::string_view value);
// Numbers are stored as their decimal text, like any other parameter.
FatalError param(FatalError e, std::string_view key, std::uint64_t value);

struct PartialReport {
  std::vector<std::string> root_structural_errors;
  // Each list keeps insertion order; mark_unavailable and extend_skipped_checks drop duplicates,
  // while direct pushes do not.
  std::vector<std::string> unavailable_files;
  std::vector<std::string> skipped_stages;
  std::vector<std::string> skipped_checks;

  void mark_unavailable(std::string_view file);
  void extend_skipped_checks(const std::vector<std::string>& labels);
  bool any() const {
    return !root_structural_errors.empty() || !unavailable_files.empty() ||
           !skipped_stages.empty() || !skipped_checks.empty();
  }
};

using Coord = std::pair<double, double>;

// Sorted, string-keyed tables for looking up names, coordinates and links among stops, routes,
// trips and shapes; a key maps to at most one entry in each table.
struct NameIndex {
  std::map<std::string, std::string> stops, routes, trips, trip_routes, trip_directions;
  std::map<std::string, Coord> stop_coords;
  std::map<std::string, std::string> trip_first_dep;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> shape_routes;
  std::map<std::string, std::vector<Coord>> shape_coords;
  std::map<std::string, std::string> trip_shapes;
  std::map<std::string, std::vector<std::string>> trip_stops;
  std::map<std::string, std::string> shape_trips;
  std::map<std::string, std::vector<std::string>> route_shapes;
  bool map_data_deferred = false;
};

struct ValidationResult {
  ValidationStatus validation_status = ValidationStatus::Complete;
  std::optional<PartialReport> partial;
  std::vector<Notice> notices;
  reports::ReportSet reports;
  metrics::FeedMetrics metrics;
  NameIndex name_index;
  std::map<std::string, std::uint32_t> capped_totals;
  agency::AgencyBreakdown agency_breakdown;
  feed_summary::FeedSummary feed_summary;
};

using ValidateResult = std::variant<ValidationResult, FatalError>;

}  // namespace gtfs_core::result
