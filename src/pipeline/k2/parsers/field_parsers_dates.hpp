#pragma once
// GTFS dates (YYYYMMDD) and times ([H]H:MM:SS) read from cells.
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/parsers/field_parsers_outcome.hpp"

namespace gtfs_pipeline::k2::common {

// A valid Gregorian date. Ordered by year, then month, then day.
struct ServiceDate {
  std::uint32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;

  friend auto operator<=>(const ServiceDate&, const ServiceDate&) = default;
};

// The date as the number YYYYMMDD (years 0..9999 always fit).
constexpr std::uint32_t to_yyyymmdd(const ServiceDate& d) {
  return d.year * 10000 + d.month * 100 + d.day;
}

// A GTFS time: hours without upper bound, minutes and seconds 0..59.
struct GtfsTime {
  std::uint32_t hours = 0;
  std::uint32_t minutes = 0;
  std::uint32_t seconds = 0;

  friend bool operator==(const GtfsTime&, const GtfsTime&) = default;
};

// Seconds from the start of the service day, in 64 bits so huge hour values
// do not wrap.
constexpr std::uint64_t to_seconds(const GtfsTime& t) {
  constexpr std::uint64_t kSecondsPerHour = 3600;
  constexpr std::uint64_t kSecondsPerMinute = 60;
  return t.hours * kSecondsPerHour + t.minutes * kSecondsPerMinute + t.seconds;
}

// Cell parsers, in two forms. The row form reads the column with
// get_lexical_field; the cell form takes the column name (for the error text)
// and that lookup's result directly: nothing when the column is absent or the
// cell is blank, else the cell exactly as written. Surrounding white space is
// part of the value and makes it an error.

// Exactly eight ASCII digits forming a calendar date.
//   "'{column}' için YYYYMMDD bekleniyor, alınan: {raw}"
//   "'{column}' takvimde olmayan tarih: {raw}"
ParseOutcome<ServiceDate> parse_service_date(const RowMap& row, std::string_view column);
ParseOutcome<ServiceDate> parse_service_date_cell(std::string_view column,
                                                  std::optional<std::string_view> cell);

// [H]H:MM:SS with any number of hour digits.
//   "'{column}' için HH:MM:SS bekleniyor, alınan: {raw}"
//   "'{column}' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), alınan: {raw}"
//   "'{column}' saat bölümü geçersiz: {raw}"
//   "'{column}' için dakika/saniye aralığı geçersiz: {raw}"
ParseOutcome<GtfsTime> parse_gtfs_time(const RowMap& row, std::string_view column);
ParseOutcome<GtfsTime> parse_gtfs_time_cell(std::string_view column,
                                            std::optional<std::string_view> cell);

}  // namespace gtfs_pipeline::k2::common
