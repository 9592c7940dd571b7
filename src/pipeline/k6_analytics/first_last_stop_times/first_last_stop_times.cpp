/*
 * Reports STM_015 or STM_016 when the first or last stop_times row of a trip has no arrival time
 * and no pickup/drop-off window. check_first_last_stop_times walks the trips grouped in
 * input.stop_times and asks has_window whether the source index's flex map gives a row a window. A
 * one-row trip has the same row as first and last, so it can receive both findings.
 */
#include "pipeline/k6_analytics/first_last_stop_times/first_last_stop_times.hpp"

#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// A row with a pickup/drop-off window needs no arrival time.
bool has_window(const k2::stop_times::StopTimesIndex& index, const CompactStopTime& row) {
  // Without any flex data, no row can have a window, so the lookup is skipped.
  if (index.flex.empty()) return false;
  const auto it = index.flex.find(row.row);
  // A flex entry that is empty, or that sets neither bound of the window, does not excuse a
  // missing arrival.
  return it != index.flex.end() && it->second &&
         (it->second->start_pickup_drop_off_window || it->second->end_pickup_drop_off_window);
}

}  // namespace

void check_first_last_stop_times(const JobInput& input, JobNotices& notices,
                                 std::uint32_t& counter) {
  // input.stop_times.source must point to the index that the grouped rows came from; it is
  // dereferenced without a check.
  const auto& source = *input.stop_times.source;
  for (const auto& trip : input.stop_times.trips) {
    // Trips without rows are skipped, since front() and back() need at least one row.
    if (trip.rows.empty()) continue;
    // The id as a notice keeps it, cut before it is copied into findings.
    const std::string_view trip_id = gtfs_core::notice::kept_text(trip.trip_id);
    const auto missing_arrival = [&](const CompactStopTime& row) {
      // Only the kNoTime marker counts as missing; any other arrival value, usable or not, passes.
      return !has_window(source, row) && row.arrival == k2::stop_times::kNoTime;
    };
    const auto finding = [&](const char* code, const CompactStopTime& row) {
      return Finding{.code = code,
                     .entity_type = gtfs_core::EntityType::Trip,
                     .entity_id = std::string(trip_id),
                     .scope_key = std::string(trip_id),
                     .file = "stop_times.txt",
                     .line = row.row,
                     .field = "arrival_time",
                     .expected = "HH:MM:SS"};
    };
    const auto& first = trip.rows.front();
    if (missing_arrival(first)) {
      auto f = finding("STM_015", first);
      f.message = fmt::format("trip_id '{}' seferinin ilk durağında arrival_time eksik.", trip_id);
      f.remediation = "İlk stop_times satırına arrival_time girin.";
      notices.push_back(k6_notice(counter, std::move(f)));
    }
    const auto& last = trip.rows.back();
    if (missing_arrival(last)) {
      auto f = finding("STM_016", last);
      // The suffix is taken from the first row's departure, not the last row's.
      f.message = fmt::format("trip_id '{}'{} seferinin son durağında arrival_time eksik.", trip_id,
                              departure_suffix_of(first.departure));
      f.remediation = "Son stop_times satırına arrival_time girin.";
      notices.push_back(k6_notice(counter, std::move(f)));
    }
  }
}

}  // namespace gtfs_pipeline::k6_analytics
