#include "pipeline/k2/stop_times/stop_times_parsers.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "platform/ascii.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

using gtfs_core::EntityType;
using TimeOutcome = common::ParseOutcome<common::GtfsTime>;

constexpr char kTimeSeparator = ':';
constexpr std::size_t kTimeParts = 3;
constexpr std::size_t kTwoDigits = 2;
constexpr std::uint32_t kMaxMinuteOrSecond = 59;
constexpr std::uint32_t kLargestEnumValue = 3;
constexpr std::string_view kEnumExpected = "0-3";
constexpr std::string_view kEnumRemediation =
    "Alanı geçerli bir GTFS biniş/iniş enum değerine (0-3) ayarlayın.";

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return gtfs_platform::is_ascii_digit(c); });
}

std::uint32_t two_digits(std::string_view s) {
  return static_cast<std::uint32_t>((s[0] - '0') * 10 + (s[1] - '0'));
}

// Lengths of the two common shapes H:MM:SS and HH:MM:SS.
constexpr std::size_t kShortTimeBytes = 7;
constexpr std::size_t kLongTimeBytes = 8;
// Bytes from the end of such a time to its two separators.
constexpr std::size_t kMinutesSeparatorFromEnd = 6;
constexpr std::size_t kSecondsSeparatorFromEnd = 3;

// A time of shape H:MM:SS or HH:MM:SS whose minutes and seconds are below
// 60; nothing for every other text, which the general parser then reads.
std::optional<common::GtfsTime> common_time(std::string_view t) {
  if (t.size() != kShortTimeBytes && t.size() != kLongTimeBytes) return std::nullopt;
  const std::size_t hour_digits = t.size() - kMinutesSeparatorFromEnd;
  const std::string_view hours = t.substr(0, hour_digits);
  const std::string_view minutes = t.substr(t.size() - kMinutesSeparatorFromEnd + 1, kTwoDigits);
  const std::string_view seconds = t.substr(t.size() - kSecondsSeparatorFromEnd + 1, kTwoDigits);
  if (t[t.size() - kMinutesSeparatorFromEnd] != kTimeSeparator ||
      t[t.size() - kSecondsSeparatorFromEnd] != kTimeSeparator || !all_digits(hours) ||
      !all_digits(minutes) || !all_digits(seconds))
    return std::nullopt;
  const std::uint32_t m = two_digits(minutes);
  const std::uint32_t s = two_digits(seconds);
  if (m > kMaxMinuteOrSecond || s > kMaxMinuteOrSecond) return std::nullopt;
  const std::uint32_t h = hour_digits == kTwoDigits ? two_digits(hours)
                                                    : static_cast<std::uint32_t>(hours[0] - '0');
  return common::GtfsTime{h, m, s};
}

}  // namespace

std::optional<std::uint32_t> single_digit(std::string_view text) {
  if (text.size() != 1 || !gtfs_platform::is_ascii_digit(text[0])) return std::nullopt;
  return static_cast<std::uint32_t>(text[0] - '0');
}

TimeOutcome parse_gtfs_time_raw(std::string_view text, std::string_view name) {
  if (text.empty()) return TimeOutcome::none();
  if (const auto t = common_time(text)) return TimeOutcome::ok(*t);
  std::string_view parts[kTimeParts];
  std::size_t count = 0;
  std::string_view rest = text;
  for (;;) {
    const std::size_t cut = rest.find(kTimeSeparator);
    if (count < kTimeParts) parts[count] = rest.substr(0, cut);
    ++count;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  const bool shape_ok = count == kTimeParts && !parts[0].empty() && all_digits(parts[0]) &&
                        parts[1].size() == kTwoDigits && all_digits(parts[1]) &&
                        parts[2].size() == kTwoDigits && all_digits(parts[2]);
  if (!shape_ok)
    return TimeOutcome::fail(fmt::format(
        "'{}' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), alınan: {}", name, text));
  const auto hours = common::parse_unsigned_integer(parts[0]);
  if (!hours)
    return TimeOutcome::fail(fmt::format("'{}' için HH:MM:SS bekleniyor, alınan: {}", name, text));
  const std::uint32_t minutes = two_digits(parts[1]);
  const std::uint32_t seconds = two_digits(parts[2]);
  if (minutes > kMaxMinuteOrSecond || seconds > kMaxMinuteOrSecond)
    return TimeOutcome::fail(fmt::format("'{}' dakika/saniye aralığı geçersiz: {}", name, text));
  return TimeOutcome::ok(common::GtfsTime{*hours, minutes, seconds});
}

std::uint32_t stored_seconds(const common::GtfsTime& t) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(common::to_seconds(t), kMaxTime));
}

gtfs_core::Notice RowNotices::make(common::Finding f) {
  f.file = std::string(file);
  f.line = row;
  return common::make_k2_notice(chunk.notice_counter, std::move(f));
}

gtfs_core::Notice& RowNotices::add(RowStep step, common::Finding f) {
  chunk.notices.add(make(std::move(f)), place_of(row, step));
  return chunk.notices.list.back();
}

gtfs_core::Notice& RowNotices::trip_notice(RowStep step, common::Finding f) {
  f.entity_type = EntityType::Trip;
  f.entity_id = trip_entity_id(trip);
  return add(step, std::move(f));
}

std::optional<std::string> trip_entity_id(std::string_view trip) {
  if (trip.empty()) return std::nullopt;
  return std::string(gtfs_core::notice::kept_text(trip));  // a notice keeps no more
}

EnumOutcome parse_pickup_dropoff_col(std::string_view text, std::string_view name) {
  if (text.empty()) return {};
  if (const auto digit = single_digit(text); digit && *digit <= kLargestEnumValue)
    return {digit, std::nullopt};
  auto parsed = common::parse_u32_cell(name, text);
  if (parsed.error) return {std::nullopt, EnumFinding{std::string(text), std::move(*parsed.error)}};
  const auto value = parsed.value;
  if (*value > kLargestEnumValue)
    return {value,
            EnumFinding{std::to_string(*value), fmt::format("{} 0, 1, 2 veya 3 olmalıdır.", name)}};
  return {value, std::nullopt};
}

gtfs_core::Notice enum_notice(RowNotices& out, std::string_view code, std::string_view name,
                              EnumFinding&& finding) {
  return out.make({.code = code,
                   .entity_type = EntityType::Trip,
                   .entity_id = trip_entity_id(out.trip),
                   .field = std::string(name),
                   .observed = std::move(finding.observed),
                   .expected = std::string(kEnumExpected),
                   .message = std::move(finding.message),
                   .remediation = kEnumRemediation});
}

}  // namespace gtfs_pipeline::k2::stop_times
