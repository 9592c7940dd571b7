/*
 * find_columns maps each stop_times column name to the position of its first exact match in the
 * header, once per file. An absent column stays nullopt. It also records the header width and
 * whether any flexible-service column is present.
 */
#include "pipeline/k2/stop_times/stop_times_columns.hpp"

#include <algorithm>
#include <string>

namespace gtfs_pipeline::k2::stop_times {
namespace {

// On a duplicate header name, the first position wins.
ColumnIndex find(const std::vector<std::string>& headers, std::string_view name) {
  const auto it = std::find(headers.begin(), headers.end(), name);
  if (it == headers.end()) return std::nullopt;
  return static_cast<std::size_t>(it - headers.begin());
}

}  // namespace

StopTimesColumns find_columns(const k1_parse::RawFile& file) {
  const auto& h = file.headers;
  StopTimesColumns c;
  // Kept as a pointer, so the file must outlive the columns.
  c.file = &file;
  // Counts every header cell, unknown columns included.
  c.header_width = h.size();
  c.trip_id = find(h, "trip_id");
  c.stop_id = find(h, "stop_id");
  c.arrival_time = find(h, "arrival_time");
  c.departure_time = find(h, "departure_time");
  c.stop_headsign = find(h, "stop_headsign");
  c.pickup_type = find(h, "pickup_type");
  c.drop_off_type = find(h, "drop_off_type");
  c.shape_dist_traveled = find(h, "shape_dist_traveled");
  c.timepoint = find(h, "timepoint");
  c.continuous_pickup = find(h, "continuous_pickup");
  c.continuous_drop_off = find(h, "continuous_drop_off");
  c.stop_sequence = find(h, "stop_sequence");
  c.start_pickup_drop_off_window = find(h, "start_pickup_drop_off_window");
  c.end_pickup_drop_off_window = find(h, "end_pickup_drop_off_window");
  c.location_id = find(h, "location_id");
  c.location_group_id = find(h, "location_group_id");
  c.pickup_booking_rule_id = find(h, "pickup_booking_rule_id");
  c.drop_off_booking_rule_id = find(h, "drop_off_booking_rule_id");
  // Tests presence, not the index value, so a column at position 0 still sets the flag.
  c.flex_enabled = c.start_pickup_drop_off_window || c.end_pickup_drop_off_window ||
                   c.location_id || c.location_group_id || c.pickup_booking_rule_id ||
                   c.drop_off_booking_rule_id;
  return c;
}

}  // namespace gtfs_pipeline::k2::stop_times
