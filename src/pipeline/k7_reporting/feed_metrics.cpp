/*
 * Computes the feed's summary metrics: record counts, distinct shapes, trips expanded by
 * frequencies.txt, trip-days, the feed_info and active-service date ranges, notice counts per rule
 * class and the GTFS-JP state. build_metrics draws on shape_count, on trip_totals (which relies on
 * trip_factors, counted in hash shards on the worker pool) and on is_gtfs_jp. Every count
 * saturates at its type's maximum instead of wrapping.
 */
#include "pipeline/k7_reporting/feed_metrics.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k5_derived/service_date_set.hpp"
#include "pipeline/k7_reporting/shape_entries_used.hpp"
#include "pipeline/k7_reporting/work_parts.hpp"
#include "platform/worker_pool.hpp"

#include "pipeline/k2/gtfs_jp/gtfs_jp_detect.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

using gtfs_core::RuleClass;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::array<std::string_view, 4> kGtfsJpFiles = {"agency_jp.txt", "office_jp.txt",
                                                          "routes_jp.txt", "pattern_jp.txt"};

// Clamps instead of wrapping: a = max - 1, b = 5 gives max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kMaxU64 - b ? kMaxU64 : a + b;
}

// The b != 0 test keeps the overflow check from dividing by zero; a product with b = 0 is 0.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > kMaxU64 / b ? kMaxU64 : a * b;
}

std::uint32_t saturated_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// Counts the distinct shape identifiers that trips use, treating every index outside the pool as
// entry 0.
std::uint32_t shape_count(const k2::EntityRecords& r) {
  // Pool entries are distinct identifiers; an index outside the pool is the
  // empty one, like entry 0.
  std::vector<std::uint8_t> used = shape_entries_used(r);
  // The last element of the used list flags an index outside the pool; it is read, then removed
  // before counting.
  const bool outside = used.back() != 0;
  used.pop_back();
  // An empty pool still gets an entry 0 so the outside flag has somewhere to land.
  if (used.empty()) used.push_back(0);
  used[0] |= static_cast<std::uint8_t>(outside);
  // Only entries equal to 1 count. Example: {0,1,1} plus an outside flag of 1 becomes {1,1,1}, so
  // the count is 3.
  return saturated_u32(static_cast<std::uint64_t>(std::count(used.begin(), used.end(), 1)));
}

struct TripTotals {
  // Frequency-expanded trips, each distinct trip id counted once.
  std::uint64_t trips = 0;
  // Sum over counted trips of active days times that trip's factor.
  std::uint64_t trip_days = 0;
};

// A trip's frequency-expanded count, and whether a trip of that id was counted.
struct TripEntry {
  std::uint64_t frequency_trips = 0;
  bool counted = false;
};

// Trips one shard of the count side by side takes at least.
constexpr std::size_t kTripsPerShard = 1 << 13;

// Per trip record, the trips it counts for: its frequency-expanded count
// when it is the first record of its id, else 0. The ids are split into
// shards by hash, each shard counted side by side in file order.
std::vector<std::uint64_t> trip_factors(const k2::EntityRecords& r) {
  // The ids are kept as views into the records so that both lists can be sharded by text.
  const auto& trips = r.trips;
  const auto& frequencies = r.frequencies;
  std::vector<std::string_view> ids(trips.size());
  for (std::size_t t = 0; t < trips.size(); ++t) ids[t] = trips[t].trip_id;
  std::vector<std::string_view> frequency_ids(frequencies.size());
  for (std::size_t f = 0; f < frequencies.size(); ++f) frequency_ids[f] = frequencies[f].trip_id;
  const std::size_t shards = part_count(trips.size(), kTripsPerShard);
  // Both lists are sharded by the same text function, so a trip and its frequencies meet in one
  // shard.
  const std::vector<std::uint32_t> trip_shard = text_shards(ids, shards);
  const std::vector<std::uint32_t> frequency_shard = text_shards(frequency_ids, shards);

  // Stays 0 for repeated ids and empty ids.
  std::vector<std::uint64_t> factor(trips.size(), 0);
  // A job writes only the factor slots of its own shard's trips, so no two jobs write the same
  // slot.
  gtfs_platform::worker_pool::for_each_index(shards, [&](std::size_t s) {
    // One entry per trip id: the first trip record of an id counts, later ones do not.
    absl::flat_hash_map<std::string_view, TripEntry> by_trip;
    by_trip.reserve(trips.size() / shards + 1);
    // Frequencies are summed before trips are visited, so each id's total is complete when its
    // first trip record reads it.
    for (std::size_t f = 0; f < frequencies.size(); ++f) {
      if (frequency_shard[f] != s) continue;
      // A trip whose records add nothing still counts once, as one without any.
      const std::uint64_t count = frequency_trips(frequencies[f]);
      if (frequency_ids[f].empty() || count == 0) continue;
      auto& total = by_trip[frequency_ids[f]].frequency_trips;
      total = saturating_add(total, count);
    }
    for (std::size_t t = 0; t < trips.size(); ++t) {
      if (trip_shard[t] != s || ids[t].empty()) continue;
      auto& entry = by_trip[ids[t]];
      if (entry.counted) continue;
      entry.counted = true;
      // A trip with no usable frequencies counts once. Example: two records of 06:00 to 07:00 at
      // 600 s give 6 + 6 = 12.
      factor[t] = std::max<std::uint64_t>(entry.frequency_trips, 1);
    }
  });
  return factor;
}

TripTotals trip_totals(const k2::EntityRecords& r, const k5_derived::ServiceDates& dates) {
  const std::vector<std::uint64_t> factors = trip_factors(r);

  // Active days per service of the trips' pool, looked up once per service;
  // an index outside the pool reads as the empty service.
  const auto& pool = r.trip_intern.service_id_pool;
  // Returns no value for a service that has no date set; its trips still add to trips but not to
  // trip_days.
  auto days_of = [&](std::string_view service) -> std::optional<std::uint64_t> {
    const auto d = dates.find(service);
    if (d == dates.end()) return std::nullopt;
    return d->second.size();
  };
  std::vector<std::optional<std::uint64_t>> days_by_service;
  days_by_service.reserve(pool.size());
  // Looked up once per pool entry instead of once per trip.
  for (const auto& service : pool) days_by_service.push_back(days_of(service));
  const auto days_outside = days_of(std::string_view());

  TripTotals totals;
  for (std::size_t i = 0; i < r.trips.size(); ++i) {
    const std::uint64_t factor = factors[i];
    if (factor == 0) continue;
    totals.trips = saturating_add(totals.trips, factor);
    const auto& t = r.trips[i];
    // An index outside the pool reads the empty service, like the shape count does.
    const auto days = t.service_id_idx < days_by_service.size()
                          ? days_by_service[t.service_id_idx]
                          : days_outside;
    // Example: factor 6 on a service with 200 active days adds 1200.
    if (days) totals.trip_days = saturating_add(totals.trip_days, saturating_mul(*days, factor));
  }
  return totals;
}

bool is_gtfs_jp(const MetricsInput& in) {
  // An explicit setting on the records wins; otherwise the presence of any of the four GTFS-JP
  // files is passed to detection as the forced flag.
  if (in.records.is_gtfs_jp) return *in.records.is_gtfs_jp;
  const bool forced = std::any_of(in.file_stats.begin(), in.file_stats.end(), [](const auto& f) {
    return std::find(kGtfsJpFiles.begin(), kGtfsJpFiles.end(), f.name) != kGtfsJpFiles.end();
  });
  return k2::detect_gtfs_jp(in.records, forced);
}

}  // namespace

std::uint64_t frequency_trips(const k2::frequencies::FrequencyRecord& f) {
  if (!f.start_time || !f.end_time || !f.headway_secs || *f.headway_secs == 0) return 0;
  const std::uint64_t start = k2::common::to_seconds(*f.start_time);
  const std::uint64_t end = k2::common::to_seconds(*f.end_time);
  // Whole headways, rounded down: 06:00 to 07:00 is 3600 s, so a 600 s headway gives 6 and a 700 s
  // headway gives 5.
  return end > start ? (end - start) / *f.headway_secs : 0;
}

gtfs_core::metrics::FeedMetrics build_metrics(const MetricsInput& in) {
  const auto& r = in.records;
  gtfs_core::metrics::FeedMetrics m;
  m.stop_count = saturated_u32(r.stops.size());
  m.route_count = saturated_u32(r.routes.size());
  m.shape_count = shape_count(r);

  // Union of all services' dates.
  k5_derived::ServiceDateSet active;
  // The union of every service's dates gives both the date range and the active day count.
  for (const auto& [service, dates] : in.active_dates) active.merge(dates);
  m.service_start_date = active.first();
  m.service_end_date = active.last();
  const std::uint64_t active_days = active.size();
  m.active_service_days = saturated_u32(active_days);

  // Only the first feed_info record is read.
  if (!r.feed_info.empty()) {
    const auto& info = r.feed_info.front();
    if (info.feed_start_date) m.feed_start_date = k2::common::to_yyyymmdd(*info.feed_start_date);
    if (info.feed_end_date) m.feed_end_date = k2::common::to_yyyymmdd(*info.feed_end_date);
  }

  const TripTotals trips = trip_totals(r, in.active_dates);
  m.trip_count = saturated_u32(trips.trips);
  // Example: 36500 trip-days over 365 active days gives 100.0; zero active days gives 0.0 instead
  // of a division by zero.
  m.avg_daily_trips = m.active_service_days == 0
                          ? 0.0
                          : static_cast<double>(trips.trip_days) / m.active_service_days;

  std::array<std::uint64_t, 4> per_class{};
  for (const auto& n : in.notices)
    ++per_class[static_cast<std::size_t>(n.rule_class) % per_class.size()];
  m.spec_notice_count = saturated_u32(per_class[static_cast<std::size_t>(RuleClass::Spec)]);
  m.interop_notice_count = saturated_u32(per_class[static_cast<std::size_t>(RuleClass::Interop)]);
  m.quality_notice_count = saturated_u32(per_class[static_cast<std::size_t>(RuleClass::Quality)]);
  m.analytics_notice_count =
      saturated_u32(per_class[static_cast<std::size_t>(RuleClass::Analytics)]);

  m.is_gtfs_jp = is_gtfs_jp(in);
  switch (r.gtfs_jp_profile) {
    case gtfs_config::GtfsJpProfile::V4:
      m.gtfs_jp_profile = "v4";
      break;
    case gtfs_config::GtfsJpProfile::V3:
      m.gtfs_jp_profile = "v3";
      break;
    // Auto reports "auto" only when the feed was detected as GTFS-JP, and otherwise leaves the
    // profile as constructed; V3 and V4 are always reported.
    case gtfs_config::GtfsJpProfile::Auto:
      if (m.is_gtfs_jp) m.gtfs_jp_profile = "auto";
      break;
  }
  return m;
}

}  // namespace gtfs_pipeline::k7_reporting
