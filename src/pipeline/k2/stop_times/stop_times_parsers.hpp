#pragma once
// Value parsers of the stop_times row rules: times, the pickup and drop-off
// enums, and the entity id of a row's findings.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/parsers/field_parsers_dates.hpp"
#include "pipeline/k2/parsers/field_parsers_outcome.hpp"
#include "pipeline/k2/stop_times/stop_times_chunk.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::stop_times {

// The value of a text that is one ASCII digit; nothing for any other text.
std::optional<std::uint32_t> single_digit(std::string_view text);

// A time of shape H:MM:SS or HH:MM:SS whose minutes and seconds are below
// 60; nothing for every other text (parse_gtfs_time_raw reads it all).
std::optional<common::GtfsTime> common_time(std::string_view text);

// A time of [H]H:MM:SS on trimmed text; nothing for the empty text.
//   "'{name}' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), alınan: {text}"
//   "'{name}' için HH:MM:SS bekleniyor, alınan: {text}"   (hours beyond 32 bits)
//   "'{name}' dakika/saniye aralığı geçersiz: {text}"
common::ParseOutcome<common::GtfsTime> parse_gtfs_time_raw(std::string_view text,
                                                           std::string_view name);

// Seconds of a time as stored in a row: saturated at kMaxTime, so that huge
// hour values never reach the two time markers.
inline std::uint32_t stored_seconds(const common::GtfsTime& t) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(common::to_seconds(t), kMaxTime));
}

// Where a row's notices go: the chunk, the file and the row.
struct RowNotices {
  StChunk& chunk;
  std::string_view file;
  std::uint64_t row;
  std::string_view trip;  // the row's trip_id text, possibly empty

  // A notice of the finding at the row (no row map, line = row).
  gtfs_core::Notice make(common::Finding f);
  // Adds such a notice to the chunk's notices at (row, step) and returns it.
  gtfs_core::Notice& add(RowStep step, common::Finding f);
  // A notice about the row's trip (entity Trip, id trip_entity_id) to the
  // chunk's notices.
  gtfs_core::Notice& trip_notice(RowStep step, common::Finding f);
};

// The entity id of a row's findings: nothing for the empty trip id.
std::optional<std::string> trip_entity_id(std::string_view trip);

// What the enum parser found wrong with a cell.
struct EnumFinding {
  std::string observed;
  std::string message;
};
struct EnumOutcome {
  std::optional<std::uint32_t> value;
  std::optional<EnumFinding> finding;
};

// A one-digit value of 0 to 3; nothing for every other text
// (parse_pickup_dropoff_col reads it all).
std::optional<std::uint32_t> common_enum_value(std::string_view text);

// pickup_type, drop_off_type, continuous_pickup, continuous_drop_off on
// trimmed text: nothing for the empty text; text that is no unsigned integer
// gives a finding and no value; 4 or more gives a finding and the value.
EnumOutcome parse_pickup_dropoff_col(std::string_view text, std::string_view name);

// The notice of an enum finding in column `name` under rule `code`.
gtfs_core::Notice enum_notice(RowNotices& out, std::string_view code, std::string_view name,
                              EnumFinding&& finding);

}  // namespace gtfs_pipeline::k2::stop_times
