/*
 * Parses stop_times cells and builds their notices. Times go through common_time, a fast check of
 * the usual 7- and 8-byte shapes, and fall back to a general split that also produces the error
 * messages. Pickup and drop-off codes take a single-digit fast path before a general u32 parse and
 * a 0-3 range check. RowNotices stamps each finding with the file and row, numbers it through the
 * chunk's notice_counter and, in add, places it by row and step.
 */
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

// Precondition: s holds at least two ASCII digits. Callers check the shape first.
std::uint32_t two_digits(std::string_view s) {
  return static_cast<std::uint32_t>((s[0] - '0') * 10 + (s[1] - '0'));
}

// The common shapes H:MM:SS and HH:MM:SS: one or two hour digits, then
// ":MM:SS", whose second separator is at offset 3.
constexpr std::size_t kMinutesAndSecondsBytes = 6;
constexpr std::size_t kSecondSeparatorOffset = 3;
constexpr std::uint32_t kDecimalBase = 10;
constexpr std::uint32_t kMaxDigit = 9;

// A digit's value; above 9 for any byte that is no ASCII digit.
std::uint32_t digit_value(char c) { return static_cast<unsigned char>(c - '0'); }

}  // namespace

// A size of 7 is H:MM:SS and a size of 8 is HH:MM:SS. For example, "8:05:30" has hour_digits 1, so
// mmss starts at offset 1. Other sizes, such as a three-digit hour, return nullopt, and the caller
// falls back to the general parse.
std::optional<common::GtfsTime> common_time(std::string_view t) {
  if (t.size() <= kMinutesAndSecondsBytes || t.size() > kMinutesAndSecondsBytes + kTwoDigits)
    return std::nullopt;
  const std::size_t hour_digits = t.size() - kMinutesAndSecondsBytes;
  const char* mmss = t.data() + hour_digits;  // ":MM:SS"
  if (mmss[0] != kTimeSeparator || mmss[kSecondSeparatorOffset] != kTimeSeparator)
    return std::nullopt;
  const std::uint32_t h1 = digit_value(t[0]);
  const std::uint32_t h2 = hour_digits == kTwoDigits ? digit_value(t[1]) : 0;
  const std::uint32_t m1 = digit_value(mmss[1]);
  const std::uint32_t m2 = digit_value(mmss[2]);
  const std::uint32_t s1 = digit_value(mmss[kSecondSeparatorOffset + 1]);
  const std::uint32_t s2 = digit_value(mmss[kSecondSeparatorOffset + 2]);
  // A tens digit of at most 5 is a digit, and the value stays below 60.
  constexpr std::uint32_t kMaxTens = kMaxMinuteOrSecond / kDecimalBase;
  // Rejects rather than misreads. For example, in "7:60:00" the tens digit 6 is above 5, so the
  // fast path returns nullopt. The general parse then reports the bad range.
  if (h1 > kMaxDigit || h2 > kMaxDigit || m1 > kMaxTens || m2 > kMaxDigit || s1 > kMaxTens ||
      s2 > kMaxDigit)
    return std::nullopt;
  const std::uint32_t hours = hour_digits == kTwoDigits ? h1 * kDecimalBase + h2 : h1;
  return common::GtfsTime{hours, m1 * kDecimalBase + m2, s1 * kDecimalBase + s2};
}

std::optional<std::uint32_t> single_digit(std::string_view text) {
  if (text.size() != 1 || !gtfs_platform::is_ascii_digit(text[0])) return std::nullopt;
  return static_cast<std::uint32_t>(text[0] - '0');
}

// Only "0" through "3" pass. "4" or "12" need the general path, which reports them.
std::optional<std::uint32_t> common_enum_value(std::string_view text) {
  const auto digit = single_digit(text);
  if (!digit || *digit > kLargestEnumValue) return std::nullopt;
  return digit;
}

TimeOutcome parse_gtfs_time_raw(std::string_view text, std::string_view name) {
  // An empty cell is an absent value and gives no finding.
  if (text.empty()) return TimeOutcome::none();
  if (const auto t = common_time(text)) return TimeOutcome::ok(*t);
  std::string_view parts[kTimeParts];
  std::size_t count = 0;
  std::string_view rest = text;
  // Every segment is counted, but only the first three are kept. "1:2:3:4" counts 4 and fails the
  // shape check.
  for (;;) {
    const std::size_t cut = rest.find(kTimeSeparator);
    if (count < kTimeParts) parts[count] = rest.substr(0, cut);
    ++count;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  // The hour may be any non-empty run of digits, so "25:10:00" passes. "8:5:00" fails because its
  // minutes have a single digit.
  const bool shape_ok = count == kTimeParts && !parts[0].empty() && all_digits(parts[0]) &&
                        parts[1].size() == kTwoDigits && all_digits(parts[1]) &&
                        parts[2].size() == kTwoDigits && all_digits(parts[2]);
  if (!shape_ok)
    return TimeOutcome::fail(fmt::format(
        "'{}' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), alınan: {}", name, text));
  const auto hours = common::parse_unsigned_integer(parts[0]);
  // A digit run that parse_unsigned_integer rejects gets this plainer message.
  if (!hours)
    return TimeOutcome::fail(fmt::format("'{}' için HH:MM:SS bekleniyor, alınan: {}", name, text));
  const std::uint32_t minutes = two_digits(parts[1]);
  const std::uint32_t seconds = two_digits(parts[2]);
  // Reached, for example, by "7:60:00" after the fast path has refused it.
  if (minutes > kMaxMinuteOrSecond || seconds > kMaxMinuteOrSecond)
    return TimeOutcome::fail(fmt::format("'{}' dakika/saniye aralığı geçersiz: {}", name, text));
  return TimeOutcome::ok(common::GtfsTime{*hours, minutes, seconds});
}

// Takes the notice's number from the chunk's notice_counter. The notice is not placed here.
gtfs_core::Notice RowNotices::make(common::Finding f) {
  f.file = std::string(file);
  f.line = row;
  return common::make_k2_notice(chunk.notice_counter, std::move(f));
}

// Returns the notice just added so that the caller can adjust it.
gtfs_core::Notice& RowNotices::add(RowStep step, common::Finding f) {
  chunk.notices.add(make(std::move(f)), place_of(row, step));
  return chunk.notices.list.back();
}

gtfs_core::Notice& RowNotices::trip_notice(RowStep step, common::Finding f) {
  f.entity_type = EntityType::Trip;
  f.entity_id = trip_entity_id(trip);
  return add(step, std::move(f));
}

// An empty trip_id gives no entity id at all.
std::optional<std::string> trip_entity_id(std::string_view trip) {
  if (trip.empty()) return std::nullopt;
  return std::string(gtfs_core::notice::kept_text(trip));  // a notice keeps no more
}

// There are three outcomes. An unparsable cell gives no value and a finding that keeps the raw
// text. A parsed value above 3 is kept together with a finding; for example, "12" gives value 12
// and observed "12". Any other value is returned with no finding.
EnumOutcome parse_pickup_dropoff_col(std::string_view text, std::string_view name) {
  if (text.empty()) return {};
  if (const auto value = common_enum_value(text)) return {value, std::nullopt};
  auto parsed = common::parse_u32_cell(name, text);
  if (parsed.error) return {std::nullopt, EnumFinding{std::string(text), std::move(*parsed.error)}};
  const auto value = parsed.value;
  if (*value > kLargestEnumValue)
    return {value,
            EnumFinding{std::to_string(*value), fmt::format("{} 0, 1, 2 veya 3 olmalıdır.", name)}};
  return {value, std::nullopt};
}

// Uses make rather than add, so the notice is numbered but not placed, and the caller decides
// where it goes.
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
