// STP_016, STP_017: stops at the same coordinate or closer than stop_too_close_m.
#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/geo_stops/geo_stop_groups.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/float_format.hpp"
#include "platform/haversine.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

constexpr double kMetresPerKm = 1000.0;
constexpr double kKmPerDegreeLatitude = 111.0;
constexpr std::uint32_t kStopType = 0;
constexpr std::uint32_t kStationType = 1;

struct Anchor {
  double lat = 0;
  double lon = 0;
  const k2::stops::StopRecord* stop = nullptr;
  std::uint32_t type = 0;
  std::string_view parent;  // trimmed parent_station, empty when absent
};

// Entries that judge every anchor alike: same position, location type and parent.
bool same_kind(const Anchor& a, const Anchor& b) {
  return a.lat == b.lat && a.lon == b.lon && a.type == b.type && a.parent == b.parent;
}

enum class Pairing { Judged, ExcludedByKind, ExcludedById };

// Whether the pair is compared at all: two stops or two stations that are not
// parent and child nor children of one parent.
Pairing pairing(const Anchor& i, const Anchor& j) {
  const bool comparable = (i.type == kStopType || i.type == kStationType) && i.type == j.type;
  if (!comparable) return Pairing::ExcludedByKind;
  if (!j.parent.empty() && (j.parent == i.stop->stop_id || j.parent == i.parent))
    return Pairing::ExcludedByKind;
  if (!i.parent.empty() && i.parent == j.stop->stop_id) return Pairing::ExcludedById;
  return Pairing::Judged;
}

void same_place(const Anchor& i, const Anchor& j, JobNotices& notices, std::uint32_t& counter) {
  const auto& a = *i.stop;
  const auto& b = *j.stop;
  notices.push_back(k6_notice(
      counter,
      {.code = "STP_016",
       .entity_type = EntityType::Stop,
       .entity_id = a.stop_id,
       .scope_key = a.stop_id,
       .file = "stops.txt",
       .line = a.line,
       .field = "stop_lat|stop_lon",
       .observed = fmt::format("({}, {}) == '{}'", gtfs_platform::format_text_float(i.lat),
                               gtfs_platform::format_text_float(i.lon), b.stop_id),
       .message = fmt::format(
           "'{}' (kod: '{}') ve '{}' (kod: '{}') tam olarak aynı koordinatta ({:.5f}, {:.5f}).",
           display_name_of(a), a.stop_id, display_name_of(b), b.stop_id, i.lat, i.lon),
       .remediation =
           "İki durak aynı konumdaysa birleştirin; farklı duraklar ise koordinatları düzeltin."}));
}

void too_close(const Anchor& i, const Anchor& j, double metres, double threshold,
               JobNotices& notices, std::uint32_t& counter) {
  const auto& a = *i.stop;
  const auto& b = *j.stop;
  notices.push_back(k6_notice(
      counter,
      {.code = "STP_017",
       .entity_type = EntityType::Stop,
       .entity_id = a.stop_id,
       .scope_key = a.stop_id,
       .file = "stops.txt",
       .line = a.line,
       .field = "stop_lat|stop_lon",
       .observed = fmt::format("{:.1f}m → '{}'", metres, b.stop_id),
       .expected = fmt::format("> {:.0f}m", threshold),
       .message = fmt::format("'{}' (kod: '{}') ile '{}' (kod: '{}') arası {:.1f}m — eşik {:.0f}m.",
                              display_name_of(a), a.stop_id, display_name_of(b), b.stop_id, metres,
                              threshold),
       .remediation = "Durakları birleştirin ya da konumlarını doğrulayın."}));
}

}  // namespace

void check_close_stop_pairs(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const double threshold_m = input.config.stop_too_close_m;
  const double radius_km = threshold_m / kMetresPerKm;
  const double radius_deg = radius_km / kKmPerDegreeLatitude;
  std::vector<Anchor> anchors;
  for (const auto& stop : input.records.stops) {
    const auto coord = recoverable_stop_coord(stop);
    if (!coord) continue;
    const auto parent = k2::common::get_trimmed_field(stop.row_map, "parent_station");
    anchors.push_back({coord->first, coord->second, &stop, stop.location_type.value_or(0),
                       parent.value_or(std::string_view())});
  }
  std::stable_sort(anchors.begin(), anchors.end(), [](const Anchor& a, const Anchor& b) {
    return std::strong_order(a.lat, b.lat) < 0;
  });
  // next_kind[j]: the first later entry that differs from entry j in position,
  // type or parent; a run of alike entries is judged once per anchor.
  const std::size_t n = anchors.size();
  std::vector<std::size_t> next_kind(n, n);
  for (std::size_t j = n; j-- > 1;)
    next_kind[j - 1] = same_kind(anchors[j - 1], anchors[j]) ? next_kind[j] : j;

  for (std::size_t i = 0; i < n; ++i) {
    const Anchor& a = anchors[i];
    if (near_null_island(a.lat, a.lon)) continue;
    bool same_done = false;
    bool close_done = false;
    // Only the first partner of each rule is reported for an anchor: that is
    // all the report keeps, and it keeps crowded places linear.
    for (std::size_t j = i + 1; j < n && !(same_done && close_done);) {
      const Anchor& b = anchors[j];
      if (b.lat - a.lat > radius_deg) break;
      const Pairing verdict = pairing(a, b);
      if (verdict == Pairing::Judged) {
        const double d = gtfs_platform::haversine_km(a.lat, a.lon, b.lat, b.lon);
        if (d == 0.0) {
          if (!same_done) same_place(a, b, notices, counter);
          same_done = true;
        } else if (d < radius_km) {
          if (!close_done) too_close(a, b, d * kMetresPerKm, threshold_m, notices, counter);
          close_done = true;
        }
      }
      // An exclusion by the partner's own id may not hold for its alike neighbours.
      j = verdict == Pairing::ExcludedById ? j + 1 : next_kind[j];
    }
  }
}

}  // namespace gtfs_pipeline::k6_analytics
