/*
 * Checks each frequencies.txt record's headway_secs against two thresholds set in minutes and
 * compared in seconds. FRQ_006 is reported when the headway is longer than
 * max_headway_warning_min. FRQ_010 is reported when it is at or below bunching_threshold_min. The
 * two tests are independent, so one record can get both when the bunching threshold is at least
 * the warning threshold.
 */
#include "pipeline/k6_analytics/frequency_headway/frequency_headway.hpp"

#include <fmt/format.h>

#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"

namespace gtfs_pipeline::k6_analytics {

void check_frequency_headway(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  // Widening to 64 bits before multiplying keeps large minute values from overflowing 32 bits.
  const std::uint64_t limit =
      std::uint64_t{input.config.max_headway_warning_min} * kSecondsPerMinute;
  const std::uint64_t bunch =
      std::uint64_t{input.config.bunching_threshold_min} * kSecondsPerMinute;
  for (const auto& frequency : input.records.frequencies) {
    // Records without a headway or without a trip_id are skipped.
    if (!frequency.headway_secs || frequency.trip_id.empty()) continue;
    const std::uint64_t h = *frequency.headway_secs;
    const auto finding = [&](const char* code) {
      return Finding{.code = code,
                     .entity_type = gtfs_core::EntityType::Trip,
                     .entity_id = frequency.trip_id,
                     .scope_key = frequency.trip_id,
                     .file = "frequencies.txt",
                     .line = frequency.line,
                     .field = "headway_secs"};
    };
    // For example, a 30-minute limit gives 1800 s, and a headway of 2400 s is reported as "2400s
    // (40dk)".
    if (h > limit) {
      auto f = finding("FRQ_006");
      f.observed = fmt::format("{}s ({:.0f}dk)", h, static_cast<double>(h) / kSecondsPerMinute);
      f.expected = fmt::format("≤ {}s", limit);
      f.message = fmt::format("'{}' seferinde sefer aralığı {}sn — eşik {}sn ({} dk).",
                              frequency.trip_id, h, limit, input.config.max_headway_warning_min);
      f.remediation = "Seferler arası süreyi azaltın veya ek sefer ekleyin.";
      notices.push_back(k6_notice(counter, std::move(f)));
    }
    // A headway equal to the bunching threshold already counts as bunching.
    if (h <= bunch) {
      auto f = finding("FRQ_010");
      f.observed = fmt::format("{}s", h);
      f.expected = fmt::format("> {}s", bunch);
      f.message =
          fmt::format("'{}' seferinde sefer aralığı {}sn ≤ sıkışma eşiği {}sn — sıkışma riski.",
                      frequency.trip_id, h, bunch);
      f.remediation =
          "Sefer programını gözden geçirin; bu headway gerçekten isteniyorsa dikkate almayın.";
      notices.push_back(k6_notice(counter, std::move(f)));
    }
  }
}

}  // namespace gtfs_pipeline::k6_analytics
