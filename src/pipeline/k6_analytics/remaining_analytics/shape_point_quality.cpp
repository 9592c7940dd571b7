// SHP_015, SHP_020, SHP_009: sparse shapes, points repeated a few points later, and self-crossing
// shapes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// Finds three shape-geometry problems in shapes.txt: shapes with too few points for their length,
// shapes whose points return to almost the same spot within a few points, and shapes whose
// segments properly cross. The sparse check emits one finding per flagged shape directly. The
// other two checks first search every shape on the worker pool, with each task writing only its
// own slots. They then group the first finding of each shape by a rounded coordinate key in a
// btree map and turn each group into one notice. hand_over then keeps those notices, or folds more
// than 50 into one feed-level notice.
constexpr std::string_view kCoordinateField = "shape_pt_lat|shape_pt_lon";
// A shape must be longer than this, in km, before its density is judged; the comparison is strict,
// and a NaN length is skipped too.
constexpr double kMinSparseKm = 1.0;
// Density threshold in points per kDensityKm of length; a shape is flagged only when it is
// strictly below it.
constexpr double kMinPointsPer10Km = 2.0;
constexpr double kDensityKm = 10.0;
// Both the latitude and the longitude difference must be strictly below this many degrees for two
// points to count as a repeat.
constexpr double kRepeatDegrees = 1e-6;
// With the start at i + 2, each point is compared with at most eight later points, i + 2 to i + 9.
constexpr std::size_t kRepeatWindow = 10;  // j < i + 10
// Repeat groups key on coordinates rounded to millionths of a degree, e.g. 41.0123456 gives
// 41012346.
constexpr double kRepeatKeyScale = 1'000'000.0;
// Crossing groups key on thousandths of a degree, so 41.0123456 gives 41012 and nearby crossings
// of different shapes share a group.
constexpr double kCrossingKeyScale = 1'000.0;
// Shapes with fewer points are not searched for crossings; with exactly four, the only
// non-adjacent pair is the first and last segment, which first_crossing does not compare.
constexpr std::size_t kMinCrossingPoints = 4;
// Only the first 301 points are searched, that is segments 0 to 299, which bounds the quadratic
// search.
constexpr std::size_t kMaxCrossingPoints = 301;
// When there are more group notices than this, hand_over folds them into one feed-level notice.
constexpr std::size_t kMaxGroupNotices = 50;
// Number of representative shape ids listed in a folded notice; hand_over reads them from the
// first notices, which exist because folding needs more than 50.
constexpr std::size_t kFeedExamples = 5;
// At most this many sorted member ids appear in the shapes detail of a group notice.
constexpr std::size_t kListedMembers = 10;
// Shapes whose repeated points one task of the pool looks for.
constexpr std::size_t kShapesPerRun = 64;

using Key = std::pair<std::int64_t, std::int64_t>;

// round(c * scale), halves away from zero, clamped to 64 bits; NaN gives 0.
std::int64_t coordinate_key(double c, double scale) {
  // Rounding happens before the checks, so a product that overflows to infinity is caught by the
  // clamps below, and only NaN maps to 0.
  const double v = std::round(c * scale);
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Casting a double at or beyond 2^63 to int64 is undefined, so values outside the range are
  // clamped; -2^63 itself is exact and passes through the cast.
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Findings merged by position: the byte-smallest shape represents the group.
struct PositionGroup {
  // A view of a shape id taken from job.in.shapes.shape_order by the callers, so the group must
  // not outlive that data.
  std::string_view representative;
  std::size_t first = 0;  // i (repeats) or a (crossings)
  std::size_t second = 0;
  // lat and lon are set only when the group is created, so they stay those of the first shape
  // added even if a smaller id later becomes the representative; first and second do follow the
  // representative.
  double lat = 0;
  double lon = 0;
  // Every shape added, in arrival order; group_details sorts and deduplicates this list.
  std::vector<std::string_view> members;
};

void add_to_group(absl::btree_map<Key, PositionGroup>& groups, const Key& key,
                  std::string_view shape_id, std::size_t first, std::size_t second, double lat,
                  double lon) {
  // try_emplace builds the group only for a new key, so the first shape added sets the position.
  auto [it, inserted] =
      groups.try_emplace(key, PositionGroup{shape_id, first, second, lat, lon, {}});
  auto& group = it->second;
  // On a later add, a byte-wise smaller id takes over as representative along with its own
  // indices, so the representative id is the minimum whatever order the shapes arrive in.
  if (!inserted && shape_id < group.representative) {
    group.representative = shape_id;
    group.first = first;
    group.second = second;
  }
  // The representative is pushed as a member too, so a group of one shape has one member.
  group.members.push_back(shape_id);
}

struct GroupTexts {
  std::string_view code;
  std::string_view feed_message;
  std::string_view feed_remediation;
};

// Appends the group notices, or one feed-level notice when there are more than 50.
void hand_over(RemainingJob& job, std::vector<gtfs_core::Notice> group_notices,
               const GroupTexts& texts) {
  // Exactly 50 notices are still kept individually.
  if (group_notices.size() <= kMaxGroupNotices) {
    for (auto& notice : group_notices) job.notices.push_back(std::move(notice));
    return;
  }
  std::vector<std::string_view> examples;
  // The examples are the entity ids of the first five notices, which are the representatives of
  // the five groups with the smallest keys.
  for (std::size_t i = 0; i < kFeedExamples; ++i) examples.push_back(*group_notices[i].entity_id);
  const std::size_t n = group_notices.size();
  // The feed notice counts groups, not distinct shapes: a group shared by three shapes adds one to
  // n. The caller chooses the message template, hence fmt::runtime, and n is its only argument.
  job.emit(
      Finding{.code = texts.code,
              .file = "shapes.txt",
              .field = std::string(kCoordinateField),
              .observed = fmt::format("{}", n),
              .message = fmt::format(fmt::runtime(texts.feed_message), n),
              .remediation = texts.feed_remediation},
      gtfs_core::notice::Details{{"affected_shapes", fmt::format("{}", n)},
                                 {"example_shapes", fmt::format("{}", fmt::join(examples, ", "))}});
}

// Members sorted without repeats, and the details of a group notice.
std::pair<std::size_t, gtfs_core::notice::Details> group_details(PositionGroup& group) {
  auto& members = group.members;
  // Sorting followed by std::unique drops a shape added twice, so the returned count is of
  // distinct shapes.
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  // affected_shapes is always 1 here because the notice stands for the representative; the other
  // shapes appear only in the extra fields below.
  gtfs_core::notice::Details details{{"affected_shapes", "1"},
                                     {"example_shapes", std::string(group.representative)}};
  if (members.size() >= 2) {
    details.emplace("repeated_shapes", fmt::format("{}", members.size()));
    // A group of 12 shapes reports repeated_shapes 12 but lists only the first 10 ids in byte
    // order, joined by commas without spaces.
    const std::size_t listed = std::min(members.size(), kListedMembers);
    details.emplace("shapes",
                    fmt::format("{}", fmt::join(members.begin(), members.begin() + listed, ",")));
  }
  // The count is returned so the caller can add its own sentence when two or more shapes share the
  // position.
  return {members.size(), std::move(details)};
}

// Fields shared by every grouped SHP_009 and SHP_020 notice; the caller fills observed, message
// and remediation.
Finding group_finding(std::string_view code, std::string_view shape_id) {
  return Finding{.code = code,
                 .entity_type = gtfs_core::EntityType::Shape,
                 .entity_id = std::string(shape_id),
                 .scope_key = std::string(shape_id),
                 .file = "shapes.txt",
                 .field = std::string(kCoordinateField)};
}

// Twice the signed area of the triangle u, v, p in degree space, with first and second as the two
// axes. The sign says which side of the line through u and v the point p lies on, and zero means
// it is on the line. For u = (0,0), v = (1,0), p = (0,1) the result is 1, and p = (0,-1) gives -1.
double orient(const LatLon& p, const LatLon& u, const LatLon& v) {
  return (p.second - u.second) * (v.first - u.first) - (p.first - u.first) * (v.second - u.second);
}

// The first point i with a point j (i + 2 <= j < i + 10) at almost the same place, and j.
std::optional<std::pair<std::size_t, std::size_t>> first_repeat(const std::vector<LatLon>& p) {
  const std::size_t n = p.size();
  // Only the first qualifying pair in order of i, then j, is returned. Because j starts at i + 2,
  // the neighbour right after i is never compared. Shapes of fewer than three points return
  // nothing.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < std::min(i + kRepeatWindow, n); ++j)
      if (std::fabs(p[i].first - p[j].first) < kRepeatDegrees &&
          std::fabs(p[i].second - p[j].second) < kRepeatDegrees)
        return std::pair{i, j};
  return std::nullopt;
}

// The first properly crossing pair (a, b) among the first 301 points: the
// ends of each segment lie strictly on both sides of the other's line. The
// side of each later point against segment a is worked out once per a, as
// the search along b reaches it.
std::optional<std::pair<std::size_t, std::size_t>> first_crossing(const std::vector<LatLon>& p) {
  // Callers pass at least four points, which keeps k - 2 from wrapping around.
  const std::size_t k = std::min(p.size(), kMaxCrossingPoints);
  const std::size_t last = k - 2;  // last examined segment
  // Segment a runs from p[a] to p[a + 1]; b starts at a + 2 because adjacent segments share an end
  // point and can never cross properly.
  for (std::size_t a = 0; a + 2 <= last; ++a) {
    const LatLon& u = p[a];
    const LatLon& v = p[a + 1];
    // The first segment does not pair with the last.
    const std::size_t last_b = a == 0 ? last - 1 : last;
    // side_b holds the side of the start of segment b; each step reuses the previous end as the
    // next start, so each point's side is computed once per a.
    double side_b = orient(p[a + 2], u, v);
    for (std::size_t b = a + 2; b <= last_b; ++b) {
      const double side_next = orient(p[b + 1], u, v);
      // Both products must be strictly negative, so touching, collinear or end-point contacts give
      // zero and are not counted. The cheap test against segment a runs first, and the test
      // against segment b runs only when it passes.
      if (side_b * side_next < 0 &&
          orient(p[a], p[b], p[b + 1]) * orient(p[a + 1], p[b], p[b + 1]) < 0)
        return std::pair{a, b};
      side_b = side_next;
    }
  }
  return std::nullopt;
}

}  // namespace

void check_sparse_shapes(RemainingJob& job) {
  // Shapes are visited in shape_order, so findings come out in that order.
  for (const auto shape_id : job.in.shapes.shape_order) {
    const auto it = job.in.shapes.shape_points.find(shape_id);
    // A shape with no points or a single point has no length to judge.
    if (it == job.in.shapes.shape_points.end() || it->second.size() < 2) continue;
    const auto& points = it->second;
    const double length = shape_length_km(points, measured_shape(job.in.derived, shape_id));
    // The negated comparison skips a NaN length as well as lengths of 1 km or less.
    if (!(length > kMinSparseKm)) continue;
    // Points per 10 km. For example, 3 points over 20 km gives 3 / 2 = 1.5, which is below 2, so
    // the shape is reported; 3 points over 10 km gives 3 and is not.
    const double density = static_cast<double>(points.size()) / (length / kDensityKm);
    if (!(density < kMinPointsPer10Km)) continue;
    auto f = group_finding("SHP_015", shape_id);
    // observed reads like 3 / 20.0km, and expected like ≥ 2/10km.
    f.observed = fmt::format("{} / {:.1f}km", points.size(), length);
    f.expected = fmt::format("≥ {:.0f}/10km", kMinPointsPer10Km);
    f.message = fmt::format(
        "'{}' güzergahı {:.1f} km uzunluğunda ancak yalnızca {} nokta var — yoğunluk {:.1f} "
        "nokta/10km.",
        shape_id, length, points.size(), density);
    f.remediation =
        "Güzergah şekline ara noktalar ekleyin; düşük nokta yoğunluğu harita gösterimini bozar.";
    job.emit(std::move(f));
  }
}

void check_repeated_points(RemainingJob& job) {
  // The first repeat of every shape on the pool; the groups follow in shape order.
  const auto& order = job.in.shapes.shape_order;
  // One slot per shape in shape_order. Each task writes only the slots of its own run, so no
  // locking is needed. A shape without points keeps a null pointer and an empty result.
  std::vector<const std::vector<LatLon>*> points(order.size(), nullptr);
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> repeats(order.size());
  // Runs of 64 shapes, rounded up: 130 shapes give 3 runs, covering 0-63, 64-127 and 128-129.
  gtfs_platform::worker_pool::for_each_index(
      (order.size() + kShapesPerRun - 1) / kShapesPerRun, [&](std::size_t r) {
        const std::size_t last = std::min(order.size(), (r + 1) * kShapesPerRun);
        for (std::size_t s = r * kShapesPerRun; s < last; ++s) {
          const auto it = job.in.shapes.shape_points.find(order[s]);
          if (it == job.in.shapes.shape_points.end()) continue;
          points[s] = &it->second;
          repeats[s] = first_repeat(it->second);
        }
      });
  // Keyed by the rounded position of point i, so shapes that repeat at the same spot to a
  // millionth of a degree form one group.
  absl::btree_map<Key, PositionGroup> groups;
  // Shapes in shapes.txt order, so a group keeps the position of its first shape in the file.
  for (std::size_t s = 0; s < order.size(); ++s) {
    const auto& repeat = repeats[s];
    if (!repeat) continue;
    // A result is only stored after the shape was found, so points[s] is set whenever repeats[s]
    // is.
    const auto& p = *points[s];
    const auto [i, j] = *repeat;
    add_to_group(groups,
                 Key{coordinate_key(p[i].first, kRepeatKeyScale),
                     coordinate_key(p[i].second, kRepeatKeyScale)},
                 order[s], i, j, p[i].first, p[i].second);
  }
  std::vector<gtfs_core::Notice> group_notices;
  // Groups come out sorted by latitude key and then longitude key, and so do the notices and the
  // examples hand_over picks from them.
  for (auto& [key, group] : groups) {
    auto [m, details] = group_details(group);
    // The extra sentence is added only when the group holds at least two distinct shapes.
    const std::string extra =
        m >= 2
            ? fmt::format(
                  " Aynı konum {} güzergah şeklinde tekrarlanıyor (istasyon/makas geometrisi).", m)
            : "";
    auto f = group_finding("SHP_020", group.representative);
    // observed shows the representative's indices and the group's stored position, e.g. 12/15:
    // (1.000000,2.000000).
    f.observed =
        fmt::format("{}/{}: ({:.6f},{:.6f})", group.first, group.second, group.lat, group.lon);
    f.message = fmt::format(
        "{}'{}' güzergahında nokta {} ile {} neredeyse aynı konumda ({:.6f},{:.6f}) — "
        "tekrarlayan nokta.{}",
        shape_route_prefix(job.maps, group.representative), group.representative, group.first,
        group.second, group.lat, group.lon, extra);
    f.remediation = "Güzergah şeklindeki tekrarlayan noktaları temizleyin.";
    // Notices are collected rather than emitted so that hand_over can choose between them and a
    // single feed notice.
    group_notices.push_back(job.make(std::move(f), std::move(details)));
  }
  hand_over(job, std::move(group_notices),
            GroupTexts{"SHP_020",
                       "{} güzergah şeklinde tekrarlayan (neredeyse özdeş) nokta var — üretici "
                       "kaynaklı yoğun nokta "
                       "gürültüsü.",
                       "Güzergah üretim sürecinde tekrarlayan noktaları eleyin; tek tek shape "
                       "incelemesi gerekmez."});
}

void check_self_crossings(RemainingJob& job) {
  // The first crossing of every shape on the pool; the groups follow in shape order.
  const auto& order = job.in.shapes.shape_order;
  std::vector<const std::vector<LatLon>*> points(order.size(), nullptr);
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> crossings(order.size());
  // One pool task per shape, unlike the runs of the repeat check; each task writes only slot s.
  gtfs_platform::worker_pool::for_each_index(order.size(), [&](std::size_t s) {
    const auto it = job.in.shapes.shape_points.find(order[s]);
    // Shapes under four points keep an empty result.
    if (it == job.in.shapes.shape_points.end() || it->second.size() < kMinCrossingPoints) return;
    points[s] = &it->second;
    crossings[s] = first_crossing(it->second);
  });
  // Keyed by the start point of segment a, rounded to thousandths of a degree, which is a coarser
  // cell than for repeats.
  absl::btree_map<Key, PositionGroup> groups;
  for (std::size_t s = 0; s < order.size(); ++s) {
    const auto shape_id = order[s];
    const auto& crossing = crossings[s];
    if (!crossing) continue;
    const auto& a = (*points[s])[crossing->first];
    add_to_group(groups,
                 Key{coordinate_key(a.first, kCrossingKeyScale),
                     coordinate_key(a.second, kCrossingKeyScale)},
                 shape_id, crossing->first, crossing->second, a.first, a.second);
  }
  std::vector<gtfs_core::Notice> group_notices;
  for (auto& [key, group] : groups) {
    auto [m, details] = group_details(group);
    const std::string extra =
        m >= 2
            ? fmt::format(
                  " Aynı kesişme {} güzergah şeklinde tekrarlanıyor (makas/istasyon yaklaşması).",
                  m)
            : "";
    const std::size_t a = group.first;
    const std::size_t b = group.second;
    auto f = group_finding("SHP_009", group.representative);
    // observed names both segments by their end indices, e.g. segment 3-4 ∩ 10-11 for a = 3, b =
    // 10.
    f.observed = fmt::format("segment {}-{} ∩ {}-{}", a, a + 1, b, b + 1);
    f.message = fmt::format(
        "{}'{}' güzergah şekli segment {}→{} ile segment {}→{} arasında kendisiyle "
        "kesişiyor.{}",
        shape_route_prefix(job.maps, group.representative), group.representative, a, a + 1, b,
        b + 1, extra);
    f.remediation = "Güzergah şeklindeki kesişen segmentleri düzeltin.";
    group_notices.push_back(job.make(std::move(f), std::move(details)));
  }
  // Folding works as for repeats, with the count of crossing groups in the feed message.
  hand_over(
      job, std::move(group_notices),
      GroupTexts{"SHP_009",
                 "{} güzergah şekli kendisiyle kesişiyor — çoğu kavşak/durak geometrisindeki "
                 "yakın-segment "
                 "mikro-kesişmedir.",
                 "Güzergah üretim sürecini gözden geçirin; tek tek shape incelemesi gerekmez."});
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
