// FIN_010, FIN_016, FIN_017, FIN_018, FIN_019, FIN_020, CAL_020: the validity window of
// feed_info.txt.
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "pipeline/k6_analytics/data_quality/data_quality_steps.hpp"
#include "pipeline/k6_analytics/day_numbers.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::common::ServiceDate;

// FIN_017 fires when feed_end_date lies more than this many days after today; the message reads it
// as 2 years.
constexpr std::uint32_t kPlausibleFutureDays = 730;
// FIN_020 fires for windows shorter than this, so a 6-day window warns and a 7-day one does not.
constexpr std::uint32_t kShortestWindowDays = 7;
// CAL_020 fires for windows longer than this; 1825 itself passes.
constexpr std::uint32_t kLongestWindowDays = 1825;
// Years are rounded down: a 2000-day window reports 5 years.
constexpr std::uint32_t kDaysPerYear = 365;

// Packs a date into a yyyymmdd number; numeric order matches date order, so it compares directly
// with input.today.
std::uint32_t value_of(const ServiceDate& d) { return yyyymmdd_from_parts(d.year, d.month, d.day); }
std::string dashed(const ServiceDate& d) { return dashed_date_text(d.year, d.month, d.day); }

bool filled(const std::optional<std::string>& value) {
  // Whitespace-only text counts as unfilled.
  return value && !gtfs_platform::trim_white_space(*value).empty();
}

Finding window_finding(std::string_view code) {
  return {.code = code, .entity_type = EntityType::Feed, .file = "feed_info.txt"};
}

void dated_checks(const JobInput& input, const FeedShape& shape,
                  const k2::feed_info::FeedInfoRecord& info, JobNotices& notices,
                  std::uint32_t& counter) {
  const std::uint32_t today = input.today;
  const auto& start = info.feed_start_date;
  const auto& end = info.feed_end_date;
  // Strictly before today: an end date equal to today raises FIN_019 below, not FIN_010.
  if (end && value_of(*end) < today) {
    auto f = window_finding("FIN_010");
    f.field = "feed_end_date";
    f.observed = dashed(*end);
    f.expected = "≥ today";
    f.message = fmt::format(
        "Feed'in geçerlilik süresi {}-{:02}-{:02} tarihinde dolmuş; mevcut veriler güncel değil.",
        end->year, end->month, end->day);
    f.remediation = "feed_info.txt'deki feed_end_date'i güncel tutun ve yeni bir feed yayınlayın.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
  // Feeds whose service starts in the future on purpose are exempt from the not-yet-active
  // warning.
  if (start && value_of(*start) > today && !shape.future_only) {
    auto f = window_finding("FIN_016");
    f.field = "feed_start_date";
    f.observed = dashed(*start);
    f.expected = "≤ today";
    f.message =
        fmt::format("feed_start_date ({}-{:02}-{:02}) henüz gelmedi — feed bugün için aktif değil.",
                    start->year, start->month, start->day);
    f.remediation =
        "feed_start_date'i geçmiş veya bugüne ayarlayın ya da feed'i doğru zamanda yayınlayın.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
  if (end) {
    const std::uint64_t end_day = yyyymmdd_to_day_number(value_of(*end));
    // The sum is done in 64 bits so adding 730 cannot overflow.
    const std::uint64_t limit = std::uint64_t{yyyymmdd_to_day_number(today)} + kPlausibleFutureDays;
    // A day number of 0 is left out of the comparison.
    if (end_day != 0 && end_day > limit) {
      auto f = window_finding("FIN_017");
      f.field = "feed_end_date";
      f.observed = dashed(*end);
      f.expected = "≤ +2 years";
      f.message = fmt::format(
          "feed_end_date ({}-{:02}-{:02}) bugünden 2 yıldan fazla ileride — muhtemelen yanlış "
          "değer.",
          end->year, end->month, end->day);
      f.remediation = "feed_end_date'i gerçekçi bir bitiş tarihiyle güncelleyin.";
      notices.push_back(k6_notice(counter, std::move(f)));
    }
  }
  // Independent of the dates: raised when neither contact field holds non-blank text.
  if (!filled(info.feed_contact_email) && !filled(info.feed_contact_url)) {
    auto f = window_finding("FIN_018");
    f.field = "feed_contact_email";
    f.message =
        "feed_info.txt'te teknik iletişim bilgisi yok (feed_contact_email veya feed_contact_url).";
    f.remediation =
        "Öneri: feed_info.txt'e feed_contact_email veya feed_contact_url ekleyin. Bu alanlar GTFS "
        "Spec'te "
        "isteğe bağlıdır.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
  const std::uint32_t warning_days = input.config.feed_info_expiry_warning_days;
  // days_from is used only when the end is not before today, so the expired case never reaches it.
  // The threshold is inclusive: days_left equal to warning_days still warns.
  if (end && value_of(*end) >= today) {
    const std::uint32_t days_left = days_from(today, value_of(*end));
    if (days_left <= warning_days) {
      auto f = window_finding("FIN_019");
      f.field = "feed_end_date";
      f.observed = dashed(*end);
      f.expected = fmt::format("> +{}", warning_days);
      f.message = fmt::format(
          "Feed'in geçerlilik süresi {}-{:02}-{:02} tarihinde doluyor — {} gün kaldı (uyarı eşiği: "
          "{} gün).",
          end->year, end->month, end->day, days_left, warning_days);
      f.remediation = "Yeni bir feed versiyonu yayınlamaya hazırlanın.";
      auto notice = k6_notice(counter, std::move(f));
      // details starts out empty and is created here, so only FIN_019 notices carry days_left and
      // warning_days.
      notice.details.emplace();
      notice.details->emplace("days_left", std::to_string(days_left));
      notice.details->emplace("warning_days", std::to_string(warning_days));
      notices.push_back(std::move(notice));
    }
  }
}

void window_length_checks(const k2::feed_info::FeedInfoRecord& info, JobNotices& notices,
                          std::uint32_t& counter) {
  // Both dates are required; a missing one skips both length checks.
  if (!info.feed_start_date || !info.feed_end_date) return;
  const auto& start = *info.feed_start_date;
  const auto& end = *info.feed_end_date;
  const std::uint32_t window = days_from(value_of(start), value_of(end));
  if (window < kShortestWindowDays) {
    auto f = window_finding("FIN_020");
    f.observed = std::to_string(window);
    f.expected = "≥7";
    f.message = fmt::format(
        "Feed geçerlilik penceresi yalnızca {} gün ({}-{:02}-{:02} → {}-{:02}-{:02}) — operasyonel "
        "kullanım için "
        "çok kısa.",
        window, start.year, start.month, start.day, end.year, end.month, end.day);
    f.remediation =
        "feed_start_date ve feed_end_date değerlerini gerçek hizmet dönemiyle güncelleyin.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
  // An end date whose day number is 0 never triggers CAL_020.
  if (yyyymmdd_to_day_number(value_of(end)) != 0 && window > kLongestWindowDays) {
    const std::uint32_t years = window / kDaysPerYear;
    auto f = window_finding("CAL_020");
    f.observed = fmt::format("{} years", years);
    f.expected = "≤5 years";
    f.message =
        fmt::format("Feed geçerlilik penceresi {} gün (~{} yıl) — gerçekçi olmayan zaman dilimi.",
                    window, years);
    f.remediation =
        "feed_start_date ve feed_end_date değerlerini gerçekçi hizmet dönemine göre düzenleyin.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

}  // namespace

// Only the first feed_info record is checked. A today of 0 skips every comparison with today,
// while the window length checks still run.
void check_feed_validity_window(const JobInput& input, const FeedShape& shape, JobNotices& notices,
                                std::uint32_t& counter) {
  const auto& feed_info = input.records.feed_info;
  if (feed_info.empty()) return;
  if (input.today != 0) dated_checks(input, shape, feed_info.front(), notices, counter);
  window_length_checks(feed_info.front(), notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
