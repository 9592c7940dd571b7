// STP_016, STP_017: stops at the same coordinate or closer than stop_too_close_m.
#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/geo_stops/geo_stop_groups.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/proximity_grid.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "pipeline/k6_analytics/total_order_key.hpp"
#include "platform/coordinates.hpp"
#include "platform/float_format.hpp"
#include "platform/haversine.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

constexpr double kMetresPerKm = 1000.0;
constexpr std::uint32_t kStopType = 0;
constexpr std::uint32_t kStationType = 1;

struct Anchor {
  gtfs_platform::GeoPoint at;
  const k2::stops::StopRecord* stop = nullptr;
  std::uint32_t type = 0;
  std::string_view parent;  // trimmed parent_station, empty when absent
  std::uint32_t position = 0;  // in the sweep order
};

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
       .observed = fmt::format("({}, {}) == '{}'", gtfs_platform::format_text_float(i.at.lat),
                               gtfs_platform::format_text_float(i.at.lon), b.stop_id),
       .message = fmt::format(
           "'{}' (kod: '{}') ve '{}' (kod: '{}') tam olarak aynı koordinatta ({:.5f}, {:.5f}).",
           display_name_of(a), a.stop_id, display_name_of(b), b.stop_id, i.at.lat, i.at.lon),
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

// The entries of one location type in the grid's cells. Within a cell they
// are ordered by latitude, longitude and sweep position, so that the entries
// at one place (a site) lie together in sweep order.
struct KindGrid {
  std::vector<std::uint32_t> entries;  // anchor indexes
  std::vector<gtfs_platform::GeoPoint> points;  // of the entries
  ProximityGrid grid;
  // By member slot of the grid: the end of the slot's site, and the next slot
  // of the site with another parent (entries alike for every anchor).
  std::vector<std::uint32_t> site_end;
  std::vector<std::uint32_t> next_kind;
};

// The grid of the entries of one type that lie in some crowded window.
KindGrid kind_grid(const std::vector<Anchor>& anchors, std::uint32_t type,
                   const std::vector<char>& in_crowded_window, double radius_km) {
  KindGrid kind;
  // Sorted by keys held side by side rather than read through the anchors.
  struct Keyed {
    std::uint64_t lat = 0;
    std::uint64_t lon = 0;
    std::uint32_t position = 0;
    std::uint32_t entry = 0;
  };
  std::vector<Keyed> keyed;
  for (std::uint32_t i = 0; i < anchors.size(); ++i)
    if (anchors[i].type == type && in_crowded_window[anchors[i].position] != 0)
      keyed.push_back({total_order_key(anchors[i].at.lat), total_order_key(anchors[i].at.lon),
                       anchors[i].position, i});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(a.lat, a.lon, a.position) < std::tie(b.lat, b.lon, b.position);
  });
  kind.entries.reserve(keyed.size());
  for (const auto& k : keyed) kind.entries.push_back(k.entry);
  for (const auto e : kind.entries) kind.points.push_back(anchors[e].at);
  kind.grid = make_proximity_grid(kind.points, radius_km);
  const auto& members = kind.grid.members;
  kind.site_end.assign(members.size(), 0);
  kind.next_kind.assign(members.size(), 0);
  const auto anchor_at = [&](std::uint32_t slot) -> const Anchor& {
    return anchors[kind.entries[members[slot]]];
  };
  for (std::size_t cell = 0; cell < kind.grid.cell_keys.size(); ++cell) {
    const std::uint32_t begin = kind.grid.cell_begin[cell];
    const std::uint32_t end = kind.grid.cell_begin[cell + 1];
    for (std::uint32_t slot = end; slot-- > begin;) {
      const bool same_site = slot + 1 < end && std::strong_order(anchor_at(slot).at.lat,
                                                                 anchor_at(slot + 1).at.lat) == 0 &&
                             std::strong_order(anchor_at(slot).at.lon,
                                               anchor_at(slot + 1).at.lon) == 0;
      kind.site_end[slot] = same_site ? kind.site_end[slot + 1] : slot + 1;
      kind.next_kind[slot] = same_site && anchor_at(slot).parent == anchor_at(slot + 1).parent
                                 ? kind.next_kind[slot + 1]
                                 : slot + 1;
    }
  }
  return kind;
}

enum PartnerRule : std::size_t { kSamePlace = 0, kTooClose = 1 };

struct Partner {
  const Anchor* entry = nullptr;
  std::uint32_t position = std::numeric_limits<std::uint32_t>::max();
  double lat = 0;
  double km = 0;
  bool found() const { return entry != nullptr; }
};

// Below this latitude difference the squared sine of the haversine may
// underflow to zero; above it two points on the globe are never at distance 0.
constexpr double kUnderflowLatitudeGap = 1e-100;

// Within ±90 degrees the cosine of the latitude is not negative, so the two
// terms of the haversine cannot cancel.
bool latitude_on_globe(const gtfs_platform::GeoPoint& p) {
  return std::fabs(p.lat) <= gtfs_platform::kMaxAbsLatitude;
}

// A window of at most this many entries is swept entry by entry; a larger one
// is searched through the grid.
constexpr std::uint32_t kSweptWindow = 32;

// The first entry after `a` in its latitude window (sweep positions up to
// `end`) for each rule: the sweep itself.
std::array<Partner, 2> swept_partners(const Anchor& a, const std::vector<Anchor>& anchors,
                                      const std::vector<std::uint32_t>& sweep, std::uint32_t end,
                                      double radius_km) {
  std::array<Partner, 2> best{};
  for (std::uint32_t p = a.position + 1; p < end; ++p) {
    const Anchor& b = anchors[sweep[p]];
    if (pairing(a, b) != Pairing::Judged) continue;
    const double d = gtfs_platform::haversine_km(a.at, b.at);
    const std::size_t rule = d == 0.0 ? kSamePlace : kTooClose;
    if ((d == 0.0 || d < radius_km) && !best[rule].found()) best[rule] = {&b, p, b.at.lat, d};
    if (best[kSamePlace].found() && best[kTooClose].found()) break;
  }
  return best;
}

// The first entry after `a` in the sweep order, for each rule, that the sweep
// over the latitude window would report: the sites of the cells around `a` are
// measured once each, and within a site the entries alike for `a` are judged
// once.
std::array<Partner, 2> first_partners(const Anchor& a, const std::vector<Anchor>& anchors,
                                      const KindGrid& kind, double radius_km,
                                      double radius_deg) {
  std::array<Partner, 2> best{};
  const auto& members = kind.grid.members;
  const auto slot_anchor = [&](std::uint32_t slot) -> const Anchor& {
    return anchors[kind.entries[members[slot]]];
  };
  const auto open = [&](std::size_t rule, const Anchor& b) {
    return !best[rule].found() || b.at.lat <= best[rule].lat;
  };
  for (const auto& cell : cells_around(kind.grid, a.at)) {
    const auto span = cell_members(kind.grid, cell);
    if (span.empty()) continue;
    const auto begin = static_cast<std::uint32_t>(span.data() - members.data());
    const auto end = begin + static_cast<std::uint32_t>(span.size());
    // Entries south of `a` come before it in the sweep.
    auto slot = static_cast<std::uint32_t>(
        std::partition_point(span.begin(), span.end(),
                             [&](std::uint32_t m) {
                               return std::strong_order(kind.points[m].lat, a.at.lat) < 0;
                             }) -
        span.begin()) + begin;
    while (slot < end) {
      const Anchor& b = slot_anchor(slot);
      if (b.at.lat - a.at.lat > radius_deg) break;
      const bool same_possible = best[kSamePlace].found()
                                     ? open(kSamePlace, b)
                                     : !(latitude_on_globe(a.at) && latitude_on_globe(b.at)) ||
                                           b.at.lat - a.at.lat < kUnderflowLatitudeGap;
      if (!same_possible && !open(kTooClose, b)) break;
      const std::uint32_t site_end = kind.site_end[slot];
      const double d = gtfs_platform::haversine_km(a.at, b.at);
      const std::size_t rule = d == 0.0 ? kSamePlace : kTooClose;
      if ((d == 0.0 || d < radius_km) && open(rule, b)) {
        // The site's entries after `a`, in sweep order.
        auto s = static_cast<std::uint32_t>(
            std::partition_point(members.begin() + slot, members.begin() + site_end,
                                 [&](std::uint32_t m) {
                                   return anchors[kind.entries[m]].position <= a.position;
                                 }) -
            members.begin());
        while (s < site_end && slot_anchor(s).position < best[rule].position) {
          const Anchor& candidate = slot_anchor(s);
          const Pairing verdict = pairing(a, candidate);
          if (verdict == Pairing::Judged) {
            best[rule] = {&candidate, candidate.position, candidate.at.lat, d};
            break;
          }
          // An exclusion by the partner's own id may not hold for its alike neighbours.
          s = verdict == Pairing::ExcludedById ? s + 1 : kind.next_kind[s];
        }
      }
      slot = site_end;
    }
  }
  return best;
}


// The stops with a recoverable position, in file order; read in parts side by
// side on a large feed.
std::vector<Anchor> anchors_of(const std::vector<k2::stops::StopRecord>& stops,
                               std::size_t parts) {
  const std::size_t per_part = (stops.size() + parts - 1) / parts;
  std::vector<std::vector<Anchor>> found(parts);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    const std::size_t first = std::min(p * per_part, stops.size());
    const std::size_t last = std::min(first + per_part, stops.size());
    for (std::size_t k = first; k < last; ++k) {
      const auto& stop = stops[k];
      const auto coord = recoverable_stop_coord(stop);
      if (!coord) continue;
      const auto parent = k2::common::get_trimmed_field(stop.row_map, "parent_station");
      found[p].push_back({gtfs_platform::geo_point(coord->first, coord->second), &stop,
                          stop.location_type.value_or(0), parent.value_or(std::string_view()),
                          0});
    }
  });
  std::vector<Anchor> anchors = std::move(found[0]);
  for (std::size_t p = 1; p < parts; ++p)
    anchors.insert(anchors.end(), found[p].begin(), found[p].end());
  return anchors;
}

}  // namespace

void check_close_stop_pairs(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const double threshold_m = input.config.stop_too_close_m;
  const double radius_km = threshold_m / kMetresPerKm;
  const double radius_deg = radius_km / kSearchKmPerDegree;
  const auto& stops = input.records.stops;
  const std::size_t parts = stop_parts(stops.size());
  std::vector<Anchor> anchors = anchors_of(stops, parts);
  // The sweep order: by latitude, file order among equal latitudes. Each
  // anchor's partners are searched among the entries after it in this order
  // within the latitude window, and the first one found is reported.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_latitude(anchors.size());
  for (std::uint32_t i = 0; i < anchors.size(); ++i)
    by_latitude[i] = {total_order_key(anchors[i].at.lat), i};
  std::sort(by_latitude.begin(), by_latitude.end());
  std::vector<std::uint32_t> sweep(anchors.size());
  for (std::size_t p = 0; p < sweep.size(); ++p) sweep[p] = by_latitude[p].second;
  for (std::uint32_t p = 0; p < sweep.size(); ++p) anchors[sweep[p]].position = p;

  // window_end[p]: the end of the latitude window of the entry at sweep position p.
  std::vector<std::uint32_t> window_end(sweep.size());
  for (std::uint32_t p = 0, end = 0; p < sweep.size(); ++p) {
    end = std::max(end, p + 1);
    while (end < sweep.size() &&
           !(anchors[sweep[end]].at.lat - anchors[sweep[p]].at.lat > radius_deg))
      ++end;
    window_end[p] = end;
  }
  // The entries of windows too crowded to sweep: only these are partners
  // searched through the grid.
  std::vector<std::int64_t> crowding(sweep.size() + 1, 0);
  for (std::uint32_t p = 0; p < sweep.size(); ++p) {
    if (window_end[p] - p <= kSweptWindow) continue;
    ++crowding[p + 1];
    --crowding[window_end[p]];
  }
  std::vector<char> in_crowded_window(sweep.size(), 0);
  std::int64_t depth = 0;
  for (std::uint32_t p = 0; p < sweep.size(); ++p) {
    depth += crowding[p];
    in_crowded_window[p] = depth > 0 ? 1 : 0;
  }
  // Only stops meet stops and stations meet stations: one grid each, built
  // when a stop of its type lies in a crowded window.
  const auto searched = [&](const Anchor& a) {
    return (a.type == kStopType || a.type == kStationType) && !near_null_island(a.at.lat, a.at.lon);
  };
  std::array<std::optional<KindGrid>, 2> grids;
  for (const auto& a : anchors)
    if (searched(a) && window_end[a.position] - a.position > kSweptWindow && !grids[a.type])
      grids[a.type] = kind_grid(anchors, a.type, in_crowded_window, radius_km);

  // The sweep in parts side by side, their notices joined in sweep order.
  const std::size_t per_part = (sweep.size() + parts - 1) / parts;
  run_parts_in_order(
      parts,
      [&](std::size_t p, JobNotices& part_notices, std::uint32_t& part_counter) {
        const std::size_t first = std::min(p * per_part, sweep.size());
        const std::size_t last = std::min(first + per_part, sweep.size());
        for (std::size_t s = first; s < last; ++s) {
          const Anchor& a = anchors[sweep[s]];
          if (!searched(a)) continue;
          const std::uint32_t end = window_end[a.position];
          const auto partners = end - a.position <= kSweptWindow
                                    ? swept_partners(a, anchors, sweep, end, radius_km)
                                    : first_partners(a, anchors, *grids[a.type], radius_km,
                                                     radius_deg);
          const auto& same = partners[kSamePlace];
          const auto& close = partners[kTooClose];
          const bool same_first =
              same.found() && (!close.found() || same.position < close.position);
          if (same_first) same_place(a, *same.entry, part_notices, part_counter);
          if (close.found())
            too_close(a, *close.entry, close.km * kMetresPerKm, threshold_m, part_notices,
                      part_counter);
          if (same.found() && !same_first) same_place(a, *same.entry, part_notices, part_counter);
        }
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
