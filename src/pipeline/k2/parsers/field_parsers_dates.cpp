/*
 * Parses GTFS service dates and times from row cells. Each row form fetches the cell with
 * get_lexical_field and passes it to its cell form, which returns none for an absent cell, ok with
 * the value, or fail with a message naming the column and the raw text. A date must be exactly
 * eight digits split 4/2/2, and the parts must pass is_valid_calendar_date. A time is split on
 * colons into exactly three parts and its shape is checked. The hours go through
 * parse_unsigned_integer, and then minutes and seconds are range-checked.
 */
#include "pipeline/k2/parsers/field_parsers_dates.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "platform/ascii.hpp"
#include "platform/calendar_date.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

using gtfs_platform::is_ascii_digit;

constexpr std::size_t kDateLength = 8;  // YYYYMMDD
constexpr std::size_t kYearDigits = 4;
constexpr std::size_t kMonthDigits = 2;
constexpr std::size_t kTimeParts = 3;  // hours, minutes, seconds
constexpr std::size_t kMinuteSecondDigits = 2;
constexpr std::uint32_t kMaxMinuteOrSecond = 59;

bool all_digits(std::string_view s) {
  for (const char c : s) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// Value of a short run of ASCII digits already checked by the caller.
std::uint32_t small_number(std::string_view digits) {
  std::uint32_t value = 0;
  // Inputs here are at most four digits, so the 32-bit value cannot wrap.
  for (const char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

}  // namespace

ParseOutcome<ServiceDate> parse_service_date(const RowMap& row, std::string_view column) {
  return parse_service_date_cell(column, get_lexical_field(row, column));
}

ParseOutcome<ServiceDate> parse_service_date_cell(std::string_view column,
                                                  std::optional<std::string_view> cell) {
  using Outcome = ParseOutcome<ServiceDate>;
  if (!cell) return Outcome::none();
  const std::string_view raw = *cell;
  if (raw.size() != kDateLength || !all_digits(raw)) {
    return Outcome::fail(fmt::format("'{}' için YYYYMMDD bekleniyor, alınan: {}", column, raw));
  }
  // "20241301" splits into 2024, 13 and 01. It passes the digit check and then fails the calendar
  // check with the second message.
  const ServiceDate date{small_number(raw.substr(0, kYearDigits)),
                         small_number(raw.substr(kYearDigits, kMonthDigits)),
                         small_number(raw.substr(kYearDigits + kMonthDigits))};
  if (!gtfs_platform::is_valid_calendar_date(date.year, date.month, date.day)) {
    return Outcome::fail(fmt::format("'{}' takvimde olmayan tarih: {}", column, raw));
  }
  return Outcome::ok(date);
}

ParseOutcome<GtfsTime> parse_gtfs_time(const RowMap& row, std::string_view column) {
  return parse_gtfs_time_cell(column, get_lexical_field(row, column));
}

ParseOutcome<GtfsTime> parse_gtfs_time_cell(std::string_view column,
                                            std::optional<std::string_view> cell) {
  using Outcome = ParseOutcome<GtfsTime>;
  if (!cell) return Outcome::none();
  const std::string_view raw = *cell;
  std::array<std::string_view, kTimeParts> parts;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = raw.find(':', start);
    const std::size_t end = colon == std::string_view::npos ? raw.size() : colon;
    // Stops as soon as a fourth piece would be stored and marks the count as too large, so
    // "1:2:3:4" fails without writing past parts.
    if (count == kTimeParts) {
      count = kTimeParts + 1;  // too many pieces
      break;
    }
    parts[count++] = raw.substr(start, end - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // "12:30" yields two parts and fails here.
  if (count != kTimeParts) {
    return Outcome::fail(fmt::format("'{}' için HH:MM:SS bekleniyor, alınan: {}", column, raw));
  }
  const auto two_digits = [](std::string_view s) {
    return s.size() == kMinuteSecondDigits && all_digits(s);
  };
  // Hours take any number of digits, at least one, while minutes and seconds take exactly two. So
  // "7:05:00" passes and "07:5:00" fails.
  if (parts[0].empty() || !all_digits(parts[0]) || !two_digits(parts[1]) || !two_digits(parts[2])) {
    return Outcome::fail(fmt::format(
        "'{}' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), alınan: {}", column, raw));
  }
  // parse_unsigned_integer refuses values above the 32-bit maximum, so an hour part such as
  // "99999999999" fails with this message.
  const auto hours = parse_unsigned_integer(parts[0]);
  if (!hours) {
    return Outcome::fail(fmt::format("'{}' saat bölümü geçersiz: {}", column, raw));
  }
  const GtfsTime time{*hours, small_number(parts[1]), small_number(parts[2])};
  // Hours above 24 are accepted for trips past midnight, but "25:60:00" fails on the minutes.
  if (time.minutes > kMaxMinuteOrSecond || time.seconds > kMaxMinuteOrSecond) {
    return Outcome::fail(fmt::format("'{}' için dakika/saniye aralığı geçersiz: {}", column, raw));
  }
  return Outcome::ok(time);
}

}  // namespace gtfs_pipeline::k2::common
