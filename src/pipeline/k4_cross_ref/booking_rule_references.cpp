// BKR_017, BKR_018, BKR_015
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;

// booking_type values that need no prior-notice service.
constexpr std::uint8_t kRealTimeBooking = 0;
constexpr std::uint8_t kSameDayBooking = 1;

// One remediation text shared by the BKR_017 and BKR_018 notices below.
constexpr std::string_view kBookingRuleRemediation =
    "Geçerli bir booking_rule_id kullanın ya da kuralı booking_rules.txt'e ekleyin.";

// Each undeclared booking rule of stop_times, once per column, at the first
// row in index order that names it.
void check_stop_time_booking_rules(const K4Input& in, K4State& state) {
  const auto& index = in.records.stop_times_index;
  // A row's booking rule ids are read only from its flex entry, so with no flex entries at all
  // there is nothing to test.
  if (index.flex.empty()) return;
  // Holds views into the booking_rules records, so those records must outlive this check. Rules
  // with an empty id declare nothing.
  absl::flat_hash_set<std::string_view> declared;
  for (const auto& rule : in.records.booking_rules)
    if (!rule.booking_rule_id.empty()) declared.insert(rule.booking_rule_id);
  // The reported sets are kept per column, so an id that is undeclared in both columns gives one
  // BKR_017 and one BKR_018.
  absl::flat_hash_set<std::string_view> reported_pickup;
  absl::flat_hash_set<std::string_view> reported_drop_off;
  const auto test = [&](const std::optional<std::string>& value, std::string_view code,
                        std::string_view field, absl::flat_hash_set<std::string_view>& reported,
                        std::uint32_t row) {
    // An absent or empty value is not a reference, and a declared one passes.
    if (!value || value->empty() || declared.contains(*value)) return;
    if (!reported.insert(*value).second) return;
    state.emit({.code = code,
                .entity_type = EntityType::Row,
                .entity_id = *value,
                .scope_key = *value,
                .file = std::string(kStopTimesFile),
                .line = row,
                .field = std::string(field),
                .observed = *value,
                .message = fmt::format("'{}' rezervasyon kuralı booking_rules.txt'te tanımlı "
                                       "değil.",
                                       *value),
                .remediation = kBookingRuleRemediation});
  };
  // Rows are walked in index order, and that order decides which row carries each notice.
  for (const auto& row : index.rows) {
    const auto flex = index.flex.find(row.row);
    // Rows with no flex entry, or with an empty one, have no booking rule ids.
    if (flex == index.flex.end() || !flex->second) continue;
    test(flex->second->pickup_booking_rule_id, "BKR_017", "pickup_booking_rule_id", reported_pickup,
         row.row);
    test(flex->second->drop_off_booking_rule_id, "BKR_018", "drop_off_booking_rule_id",
         reported_drop_off, row.row);
  }
}

void check_prior_notice_services(const K4Input& in, K4State& state) {
  // A service may be declared in either calendar file: with one of them
  // unreadable no service can be known to be undeclared.
  if (unavailable(in, kCalendarFile) || unavailable(in, kCalendarDatesFile)) return;
  for (const auto& rule : in.records.booking_rules) {
    const auto& service = rule.prior_notice_service_id;
    if (!service || service->empty()) continue;
    // Booking types 0 and 1 are skipped even if they name a service, since they need no prior
    // notice.
    if (rule.booking_type == kRealTimeBooking || rule.booking_type == kSameDayBooking) continue;
    // Services known from either calendar file, as held in the entity map.
    if (in.entity_map.service_ids.contains(*service)) continue;
    // A rule with an empty id gets a notice with no entity id and no scope key, rather than one
    // keyed by an empty text.
    const auto id = rule.booking_rule_id.empty() ? std::nullopt
                                                 : std::optional<std::string>(rule.booking_rule_id);
    state.emit({.code = "BKR_015",
                .entity_type = EntityType::Row,
                .entity_id = id,
                .scope_key = id,
                .file = std::string(kBookingRulesFile),
                .line = rule.line,
                .field = "prior_notice_service_id",
                .observed = *service,
                .message = fmt::format("service_id '{}' calendar veya calendar_dates'te tanımlı "
                                       "değil.",
                                       *service),
                .remediation = "Geçerli bir service_id kullanın ya da prior_notice_service_id "
                               "alanını boş bırakın."});
  }
}

}  // namespace

// The stop_times notices (BKR_017, BKR_018) come before every BKR_015, so this call order fixes
// the order of the output.
void check_booking_rule_references(const K4Input& in, K4State& state) {
  check_stop_time_booking_rules(in, state);
  check_prior_notice_services(in, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
