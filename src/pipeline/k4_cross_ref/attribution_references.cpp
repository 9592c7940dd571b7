// ATR_010, ATR_011, ATR_012, ATR_009
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Checks each attribution's agency_id, route_id and trip_id against the declared ids, one notice
// per unknown reference, then emits one file-level ATR_009 for the rows that set more than one of
// the three.
void check_attribution_references(const K4Input& in, K4State& state) {
  // A reference into a file that could not be read cannot be known to be undeclared.
  const bool agencies_known = !unavailable(in, kAgencyFile);
  const bool routes_known = !unavailable(in, kRoutesFile);
  const bool trips_known = !unavailable(in, kTripsFile);
  // multi counts those rows, and first_multi_line keeps the first one's line for the message.
  std::uint64_t multi = 0;
  std::uint64_t first_multi_line = 0;

  for (const auto& a : in.records.attributions) {
    // Builds a notice tied to the current attribution and its line.
    const auto report = [&](std::string_view code, std::string_view field, const std::string& value,
                            std::string message, std::string_view remediation) {
      state.emit({.code = code,
                  .entity_type = gtfs_core::EntityType::Attribution,
                  .entity_id = a.attribution_id,
                  .scope_key = a.attribution_id,
                  .file = std::string(kAttributionsFile),
                  .line = a.line,
                  .field = std::string(field),
                  .observed = value,
                  .message = std::move(message),
                  .remediation = remediation});
    };
    // A reference is checked only when present and when its target file was read.
    if (a.agency_id && agencies_known && !in.entity_map.agency_ids.contains(*a.agency_id))
      report("ATR_010", "agency_id", *a.agency_id,
             fmt::format("'{}' işletici kodu agency.txt'te tanımlı değil.", *a.agency_id),
             "Geçerli bir agency_id kullanın.");
    if (a.route_id && routes_known && !in.entity_map.route_ids.contains(*a.route_id))
      report("ATR_011", "route_id", *a.route_id,
             fmt::format("'{}' hattı routes.txt'te tanımlı değil.", *a.route_id),
             "Geçerli bir route_id kullanın.");
    if (a.trip_id && trips_known && !in.entity_map.trip_ids.contains(*a.trip_id))
      report("ATR_012", "trip_id", *a.trip_id,
             fmt::format("'{}' sefer kodu trips.txt'te tanımlı değil.", *a.trip_id),
             "Geçerli bir trip_id kullanın.");
    // A field counts when present, whatever its text.
    const int named =
        int{a.agency_id.has_value()} + int{a.route_id.has_value()} + int{a.trip_id.has_value()};
    if (named > 1 && multi++ == 0) first_multi_line = a.line;
  }

  // No ATR_009 unless some row set more than one field.
  if (multi == 0) return;
  state.emit({.code = "ATR_009",
              .entity_type = gtfs_core::EntityType::File,
              .file = std::string(kAttributionsFile),
              .line = first_multi_line,
              .field = "agency_id|route_id|trip_id",
              .observed = fmt::format("{} rows", multi),
              .expected = "at most one may be set (agency_id/route_id/trip_id)",
              .message = fmt::format("attributions.txt dosyasındaki {} kayıtta agency_id, route_id "
                                     "ve trip_id alanlarından birden fazlası dolu (ör. satır {}).",
                                     multi, first_multi_line),
              .remediation = "Bu alanlardan yalnızca birini doldurun."});
}

}  // namespace gtfs_pipeline::k4_cross_ref
