/*
 * Applies the flexible-service rules to one stop_times row and builds the row's flexible-service
 * side record. check_flex_row reads the window, location and booking-rule cells and parses both
 * window times. Text that does not parse is reported as STM_058. It then checks the cells against
 * the facts the row rules already derived: times beside a window, pickup and drop-off types,
 * continuous values, window order, a location missing a window end, a window without a booking
 * rule, and a stop beside a location. Every finding goes to the row's RowNotices under
 * RowStep::kFlex. The result is empty when the row carries no flexible-service value.
 */
#include "pipeline/k2/stop_times/stop_times_flex.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

namespace gtfs_pipeline::k2::stop_times {
namespace {

using common::GtfsTime;

constexpr std::string_view kStartWindow = "start_pickup_drop_off_window";
constexpr std::string_view kEndWindow = "end_pickup_drop_off_window";
constexpr std::string_view kTimeExpected = "HH:MM:SS";
// Observed text for a pickup_type or drop_off_type cell that exists but is empty, which the rules
// treat as 0.
constexpr std::string_view kImpliedZero = "(boş → örtük 0)";
constexpr std::string_view kImpliedSuffix = " Alan boş bırakılmış; spec boş değeri 0 sayar.";
constexpr std::string_view kPickupExpected = "1 or 2";
constexpr std::string_view kContinuousExpected = "1 or empty";
constexpr std::string_view kEmptyExpected = "(boş)";

std::string_view trimmed(std::span<const std::string_view> fields, const ColumnIndex& column) {
  return gtfs_platform::trim_white_space(cell(fields, column));
}

// continuous_* values that a window forbids.
bool forbids_window(const std::optional<std::uint32_t>& v) {
  // Rejects 0, 2 and 3, while 1 and an absent value pass; for example, continuous_pickup=2 beside
  // a window gives STM_054.
  return v && (*v == 0 || *v == 2 || *v == 3);
}

std::optional<std::string> nonempty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

// The window's time; a text that does not parse is reported and gives none.
std::optional<GtfsTime> parse_window_field(std::string_view text, std::string_view name,
                                           RowNotices& out) {
  // On a parse failure the parser's own error text becomes the notice message.
  auto parsed = parse_gtfs_time_raw(text, name);
  if (parsed.error)
    out.trip_notice(RowStep::kFlex,
                    {.code = "STM_058",
                     .field = std::string(name),
                     .observed = std::string(text),
                     .expected = std::string(kTimeExpected),
                     .message = std::move(*parsed.error),
                     .remediation = "Flex pencere alanlarını HH:MM:SS formatında girin."});
  return parsed.value;
}

}  // namespace

std::optional<StopTimeFlex> check_flex_row(const StopTimesColumns& c,
                                           std::span<const std::string_view> fields,
                                           const FlexRowFacts& facts, RowNotices& out) {
  const std::string_view start_text = trimmed(fields, c.start_pickup_drop_off_window);
  const std::string_view end_text = trimmed(fields, c.end_pickup_drop_off_window);
  const std::string_view location = cell(fields, c.location_id);
  const std::string_view group = cell(fields, c.location_group_id);
  const std::string_view pickup_rule = cell(fields, c.pickup_booking_rule_id);
  const std::string_view drop_off_rule = cell(fields, c.drop_off_booking_rule_id);
  // Tested on the trimmed text, not the parsed time, so a window cell that fails to parse still
  // counts as a given window.
  const bool window_given = !start_text.empty() || !end_text.empty();
  const bool location_given = !location.empty() || !group.empty();
  // Counts as implied 0 only when the header has the column and the trimmed cell is empty; a
  // missing column is not implied.
  const bool implied_pickup = c.pickup_type && trimmed(fields, c.pickup_type).empty();
  const bool implied_drop_off = c.drop_off_type && trimmed(fields, c.drop_off_type).empty();
  const std::string_view trip = out.trip;

  // Both windows are parsed before any other rule, so their STM_058 findings precede the row's
  // other flexible-service findings.
  const auto start = parse_window_field(start_text, kStartWindow, out);
  const auto end = parse_window_field(end_text, kEndWindow, out);

  // Either time present triggers STM_037; observed shows the arrival text even when only the
  // departure is present.
  if (window_given &&
      (facts.arrival == TimeState::kPresent || facts.departure == TimeState::kPresent))
    out.trip_notice(
        RowStep::kFlex,
        {.code = "STM_037",
         .field = "arrival_time",
         .observed = std::string(facts.arrival_text),
         .expected = std::string(kEmptyExpected),
         .message = fmt::format("trip_id '{}' Flex penceresi tanımlı iken "
                                "arrival_time/departure_time yasaktır.",
                                trip),
         .remediation = "Flex stop_times satırlarında arrival_time ve departure_time alanlarını "
                        "kaldırın."});

  if (window_given) {
    const auto& pickup = facts.pickup_type;
    // pickup_type 0 (given or implied) and 3 are rejected beside a window; 1 and 2 pass.
    if (implied_pickup || (pickup && (*pickup == 0 || *pickup == 3))) {
      const std::uint32_t value = implied_pickup ? 0 : *pickup;
      out.trip_notice(
          RowStep::kFlex,
          {.code = "STM_051",
           .field = "pickup_type",
           .observed = implied_pickup ? std::string(kImpliedZero) : std::to_string(value),
           .expected = std::string(kPickupExpected),
           .message =
               fmt::format("trip_id '{}' Flex penceresi tanımlı iken pickup_type={} yasaktır.{}",
                           trip, value, implied_pickup ? kImpliedSuffix : std::string_view()),
           .remediation =
               "Flex penceresi olan stop_times satırlarında pickup_type'ı 1 (alış yok) veya 2 "
               "(telefonla) yapın."});
    }
    // Comparing the optional with 0u is false when drop_off_type is absent. Only 0, given or
    // implied, is rejected here; 3 is not checked.
    if (implied_drop_off || facts.drop_off_type == 0u) {
      out.trip_notice(
          RowStep::kFlex,
          {.code = "STM_052",
           .field = "drop_off_type",
           .observed = implied_drop_off ? std::string(kImpliedZero) : std::string("0"),
           .expected = std::string(kPickupExpected),
           .message =
               fmt::format("trip_id '{}' Flex penceresi tanımlı iken drop_off_type=0 yasaktır.{}",
                           trip, implied_drop_off ? kImpliedSuffix : std::string_view()),
           .remediation =
               "Flex penceresi olan stop_times satırlarında drop_off_type'ı 1 (iniş yok) veya 2 "
               "(telefonla) yapın."});
    }
    if (forbids_window(facts.continuous_pickup))
      out.trip_notice(
          RowStep::kFlex,
          {.code = "STM_054",
           .field = "continuous_pickup",
           .observed = std::to_string(*facts.continuous_pickup),
           .expected = std::string(kContinuousExpected),
           .message = fmt::format("trip_id '{}' Flex penceresi tanımlı iken continuous_pickup={} "
                                  "yasaktır.",
                                  trip, *facts.continuous_pickup),
           .remediation = "Flex penceresi olan stop_times satırlarında continuous_pickup'ı 1 yapın "
                          "veya alanı boş bırakın."});
    if (forbids_window(facts.continuous_drop_off))
      out.trip_notice(
          RowStep::kFlex,
          {.code = "STM_055",
           .field = "continuous_drop_off",
           .observed = std::to_string(*facts.continuous_drop_off),
           .expected = std::string(kContinuousExpected),
           .message = fmt::format("trip_id '{}' Flex penceresi tanımlı iken continuous_drop_off={} "
                                  "yasaktır.",
                                  trip, *facts.continuous_drop_off),
           .remediation =
               "Flex penceresi olan stop_times satırlarında continuous_drop_off'u 1 yapın "
               "veya alanı boş bırakın."});
  }

  // Only when both windows parsed. Equal times are rejected too; for example, 08:00:00 and
  // 08:00:00 give STM_038.
  if (start && end && common::to_seconds(*start) >= common::to_seconds(*end))
    out.trip_notice(
        RowStep::kFlex,
        {.code = "STM_038",
         .field = std::string(kStartWindow),
         .observed = fmt::format("{} >= {}", start_text, end_text),
         .message = fmt::format("trip_id '{}' start_pickup_drop_off_window, "
                                "end_pickup_drop_off_window'dan önce değil.",
                                trip),
         .remediation =
             "start_pickup_drop_off_window değerini end_pickup_drop_off_window'dan kesin "
             "olarak küçük yapın."});

  if (location_given && (start_text.empty() || end_text.empty())) {
    // When both windows are missing, only the start is named.
    const std::string_view missing = start_text.empty() ? kStartWindow : kEndWindow;
    out.trip_notice(RowStep::kFlex,
                    {.code = "STM_039",
                     .field = std::string(missing),
                     .expected = std::string(kTimeExpected),
                     .message = fmt::format(
                         "trip_id '{}' location_id/group_id tanımlı ama {} eksik.", trip, missing),
                     .remediation = "Flex stop_times için hem start_pickup_drop_off_window hem "
                                    "end_pickup_drop_off_window girin."});
  }

  // Either booking rule is enough; only a window with neither one is reported.
  if (window_given && pickup_rule.empty() && drop_off_rule.empty())
    out.trip_notice(
        RowStep::kFlex,
        {.code = "STM_040",
         .field = "pickup_booking_rule_id",
         .message = fmt::format("trip_id '{}' Flex penceresi tanımlı ama "
                                "pickup/drop_off_booking_rule_id eksik.",
                                trip),
         .remediation =
             "Flex rezervasyon için pickup_booking_rule_id veya drop_off_booking_rule_id "
             "girin."});

  // observed prefers location_id and falls back to location_group_id when the location is empty.
  if (facts.has_stop && location_given)
    out.trip_notice(
        RowStep::kFlex,
        {.code = "STM_041",
         .field = "stop_id|location_id|location_group_id",
         .observed = std::string(!location.empty() ? location : group),
         .expected = std::string(kEmptyExpected),
         .message = fmt::format("trip_id '{}' stop_id ve location_id/group_id aynı anda tanımlı "
                                "olamaz.",
                                trip),
         .remediation =
             "Standart stop için yalnızca stop_id, Flex stop için yalnızca location_id veya "
             "location_group_id kullanın."});

  // Windows that failed to parse count as absent here, and the pickup and drop-off types alone
  // never make a record.
  if (!start && !end && location.empty() && group.empty() && pickup_rule.empty() &&
      drop_off_rule.empty())
    return std::nullopt;
  StopTimeFlex flex;
  flex.start_pickup_drop_off_window = start;
  flex.end_pickup_drop_off_window = end;
  flex.pickup_type = facts.pickup_type;
  flex.drop_off_type = facts.drop_off_type;
  flex.location_id = nonempty(location);
  flex.location_group_id = nonempty(group);
  flex.pickup_booking_rule_id = nonempty(pickup_rule);
  flex.drop_off_booking_rule_id = nonempty(drop_off_rule);
  return flex;
}

}  // namespace gtfs_pipeline::k2::stop_times
