// TRP_028, TRP_029, STP_037, STP_038, TRP_025: how completely trips and stops declare wheelchair
// access.
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/operational_analytics/operational_context.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

constexpr double kPercent = 100.0;
// TRP_025 fires only for a share strictly above this, matching its "≤ 80%" expected text.
constexpr double kMostUndeclared = 0.8;

// A code of 0 counts as undeclared, the same as a missing value.
bool declared(const std::optional<std::uint32_t>& code) { return code && *code != 0; }

struct Coverage {
  std::uint64_t counted = 0;
  std::uint64_t undeclared = 0;
  // Every caller returns early when counted is 0, so this never divides by zero.
  double percent() const {
    return static_cast<double>(undeclared) / static_cast<double>(counted) * kPercent;
  }
};

// Counts each trips.txt record with a non-empty trip_id, so a repeated id is counted once per
// record.
Coverage trip_coverage(const k2::EntityRecords& records) {
  Coverage c;
  for (const auto& trip : records.trips) {
    if (trip.trip_id.empty()) continue;
    ++c.counted;
    if (!declared(trip.wheelchair_accessible)) ++c.undeclared;
  }
  return c;
}

}  // namespace

void check_trip_accessibility(const OperationalContext& ctx, JobNotices& notices,
                              std::uint32_t& counter) {
  const Coverage c = trip_coverage(ctx.input.records);
  if (c.counted == 0 || c.undeclared == 0) return;
  Finding f{.code = "TRP_029",
            .entity_type = EntityType::Feed,
            .file = "trips.txt",
            .field = "wheelchair_accessible"};
  // All undeclared is TRP_029; partial coverage is TRP_028. For example, 10 trips with 3
  // undeclared give observed "3/10" and 30%.
  if (c.undeclared == c.counted) {
    f.observed = std::to_string(c.counted);
    f.expected = "1 or 2";
    f.message =
        fmt::format("{} seferin hiçbirinde wheelchair_accessible bilgisi girilmemiş.", c.counted);
    f.remediation =
        "Tekerlekli sandalye erişilebilirliğini wheelchair_accessible alanıyla bildirin "
        "(1=erişilebilir, "
        "2=erişilemez).";
  } else {
    f.code = "TRP_028";
    f.observed = fmt::format("{}/{}", c.undeclared, c.counted);
    f.expected = "0";
    f.message =
        fmt::format("{} seferin {} tanesinde wheelchair_accessible bilgisi eksik ({:.0f}%).",
                    c.counted, c.undeclared, c.percent());
    f.remediation =
        "Tüm seferlerin wheelchair_accessible alanını doldurun (1=erişilebilir, 2=erişilemez).";
  }
  notices.push_back(k6_notice(counter, std::move(f)));
}

void check_stop_accessibility(const OperationalContext& ctx, JobNotices& notices,
                              std::uint32_t& counter) {
  Coverage c;
  for (const auto& stop : ctx.input.records.stops) {
    // Only stops whose location_type is absent or 0 are counted; every other location type is left
    // out.
    if (stop.stop_id.empty() || stop.location_type.value_or(0) != 0) continue;
    ++c.counted;
    if (!declared(stop.wheelchair_boarding)) ++c.undeclared;
  }
  if (c.counted == 0 || c.undeclared == 0) return;
  Finding f{.code = "STP_038",
            .entity_type = EntityType::Feed,
            .file = "stops.txt",
            .field = "wheelchair_boarding"};
  // Same split as for trips: none declared is STP_038, some undeclared is STP_037.
  if (c.undeclared == c.counted) {
    f.observed = std::to_string(c.counted);
    f.expected = "1 or 2";
    f.message = fmt::format(
        "{} fiziksel durağın hiçbirinde wheelchair_boarding bilgisi girilmemiş.", c.counted);
    f.remediation =
        "Durakların tekerlekli sandalye erişilebilirliğini wheelchair_boarding ile bildirin "
        "(1=erişilebilir, 2=erişilemez).";
  } else {
    f.code = "STP_037";
    f.observed = fmt::format("{}/{}", c.undeclared, c.counted);
    f.expected = "0";
    f.message =
        fmt::format("{} fiziksel durağın {} tanesinde wheelchair_boarding bilgisi eksik ({:.0f}%).",
                    c.counted, c.undeclared, c.percent());
    f.remediation =
        "Eksik duraklarda wheelchair_boarding alanını 1 (erişilebilir) veya 2 (erişilemez) olarak "
        "doldurun.";
  }
  notices.push_back(k6_notice(counter, std::move(f)));
}

void check_undeclared_trip_share(const OperationalContext& ctx, JobNotices& notices,
                                 std::uint32_t& counter) {
  const Coverage c = trip_coverage(ctx.input.records);
  // A feed where every trip is undeclared is left to TRP_029, so this fires only on partial
  // coverage: with 10 trips, 9 undeclared (90%) fires and 8 (80%) does not.
  if (c.counted == 0 || c.undeclared >= c.counted) return;
  const double share = static_cast<double>(c.undeclared) / static_cast<double>(c.counted);
  if (!(share > kMostUndeclared)) return;
  const double percent = share * kPercent;
  notices.push_back(k6_notice(
      counter,
      {.code = "TRP_025",
       .entity_type = EntityType::Feed,
       .file = "trips.txt",
       .field = "wheelchair_accessible",
       .observed = fmt::format("{:.0f}%", percent),
       .expected = "≤ 80%",
       .message = fmt::format(
           "Seferlerin %{:.0f}'ında wheelchair_accessible bilgisi eksik veya bilinmiyor "
           "(0) — erişilebilirlik verisi yetersiz.",
           percent),
       .remediation =
           "trips.txt'deki wheelchair_accessible alanını 1 (erişilebilir) veya 2 (erişilemez) "
           "olarak doldurun."}));
}

}  // namespace gtfs_pipeline::k6_analytics
