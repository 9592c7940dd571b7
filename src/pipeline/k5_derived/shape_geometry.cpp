// SHP_005, SHP_006, SHP_010, SHP_018
#include "pipeline/k5_derived/shape_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/functional/function_ref.h>
#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"
#include "platform/float_format.hpp"
#include "platform/haversine.hpp"
#include "platform/internal_error.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k5_derived {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;
using gtfs_platform::format_text_float;
using notice_factory::Finding;

constexpr std::string_view kShapesFile = "shapes.txt";
// Both coordinate columns are named in one field because a repeated point is judged on the pair.
constexpr std::string_view kCoordinateField = "shape_pt_lat|shape_pt_lon";
// More pending duplicate-point notices than this collapse into one.
constexpr std::size_t kDuplicateNoticeCap = 50;
constexpr std::size_t kDuplicateExamples = 5;
// Absolute coordinate differences below machine epsilon count as the same point.
constexpr double kSamePointEpsilon = std::numeric_limits<double>::epsilon();
// Notices one job of the worker pool makes.
constexpr std::size_t kNoticesPerJob = 1024;

// Returns views into the trips' shape id pool, so the set is only usable while records lives.
// Index 0, out-of-range indices and empty pooled ids are skipped.
absl::flat_hash_set<std::string_view> used_shapes(const k2::EntityRecords& records) {
  // The pooled ids the trips name are marked first, so each is hashed once.
  const auto& pool = records.trip_intern.shape_id_pool;
  std::vector<bool> named(pool.size());
  for (const auto& trip : records.trips)
    if (trip.shape_id_idx != 0 && trip.shape_id_idx < pool.size()) named[trip.shape_id_idx] = true;
  absl::flat_hash_set<std::string_view> used;
  for (std::size_t idx = 1; idx < pool.size(); ++idx)
    if (named[idx] && !pool[idx].empty()) used.insert(pool[idx]);
  return used;
}

// Every shape notice is filed against shapes.txt and numbered through k5_notice from the given
// counter.
Notice shape_notice(std::uint32_t& counter, Finding finding) {
  finding.file = std::string(kShapesFile);
  return k5_notice(counter, std::move(finding));
}

Finding shape_finding(std::string_view code, std::string_view shape_id) {
  return Finding{.code = code,
                 .entity_type = EntityType::Shape,
                 .entity_id = std::string(shape_id),
                 .scope_key = std::string(shape_id)};
}

// Decides where a finding goes in the output: repeated points are listed last and may collapse
// into one notice, while the others keep their order.
enum class FindingKind { kSinglePoint, kDecreasingDistance, kDuplicatePoint };

// The first point of a shape that repeats the coordinates of the point
// before it. Its finding is written only when it is reported on its own.
struct DuplicatePoint {
  std::uint64_t line = 0;
  std::uint64_t previous_line = 0;
  double lat = 0.0;
  double lon = 0.0;
};

// What one shape yields: its geometry (none below two points) and its
// findings in the order they arise, made on the pool and numbered afterwards.
// The repeated point, if any, comes before findings[duplicate_at].
struct ShapeOutcome {
  std::optional<ShapeSegments> segments;
  std::vector<std::pair<FindingKind, Finding>> findings;
  // The later decreasing distances of the shape, folded into its first:
  // reporting gathers them into one finding for the feed anyway.
  gtfs_core::notice::FoldedFindings decreasing_folded;
  std::optional<DuplicatePoint> duplicate;
  // Index into findings before which the repeated point is numbered. It equals findings.size()
  // when the point comes after all of them.
  std::size_t duplicate_at = 0;
  bool used = false;         // a trip names the shape
  bool row_outside = false;  // a row lies outside the point list
};

// make(i) for i in 0 .. count - 1, in blocks on the pool.
std::vector<Notice> made_on_pool(std::size_t count, absl::FunctionRef<Notice(std::size_t)> make) {
  // A count of 2500 makes three jobs, covering indices 0..1023, 1024..2047 and 2048..2499. Each
  // job writes only its own slots of made, so no two jobs write the same slot.
  std::vector<Notice> made(count);
  const std::size_t jobs = (count + kNoticesPerJob - 1) / kNoticesPerJob;
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(count, (job + 1) * kNoticesPerJob);
    for (std::size_t i = job * kNoticesPerJob; i < end; ++i) made[i] = make(i);
  });
  return made;
}

// The counter the i-th of consecutive shape_notice() calls from `first`
// would see (u32, wrapping alike).
std::uint32_t counter_before(std::uint32_t first, std::size_t i) {
  // Numbers are assigned by position, so notices made out of order on the pool still get the
  // numbers that sequential calls would give.
  return static_cast<std::uint32_t>(first + i);
}

Finding duplicate_point_finding(std::string_view shape_id, const DuplicatePoint& point) {
  auto f = shape_finding("SHP_010", shape_id);
  f.line = point.line;
  f.field = std::string(kCoordinateField);
  f.observed =
      fmt::format("({},{})", format_text_float(point.lat), format_text_float(point.lon));
  f.message = fmt::format("shape_id '{}' satır {} ile {} arasında ardışık özdeş koordinat.",
                          shape_id, point.previous_line, point.line);
  f.remediation = "Tekrarlanan güzergah noktasını kaldırın.";
  return f;
}

ShapeOutcome shape_outcome(const k2::EntityRecords& records,
                           const k3_entity_graph::ShapePoints& shape, bool used) {
  ShapeOutcome out;
  out.used = used;
  const auto& all_points = records.shapes;
  // The row check runs before anything else, so a shape with any bad row yields no findings and no
  // geometry. The caller turns row_outside into an error.
  for (const auto row : shape.rows) {
    if (row >= all_points.size()) {
      out.row_outside = true;
      return out;
    }
  }
  const std::string& shape_id = shape.shape_id;
  // A shape with no rows gets neither geometry nor findings here, though it can still be reported
  // as unused.
  if (shape.rows.empty()) return out;
  if (shape.rows.size() == 1) {
    // A single point is reported only for a shape that a trip names, and that shape never gets
    // geometry.
    if (used) {
      auto f = shape_finding("SHP_006", shape_id);
      f.line = all_points[shape.rows[0]].line;
      f.field = "shape_pt_sequence";
      f.observed = "1";
      f.expected = ">= 2";
      f.message = fmt::format(
          "'{}' güzergah şekli yalnızca 1 noktadan oluşuyor; en az 2 nokta gerekir.", shape_id);
      f.remediation = "shapes.txt'e bu shape_id için en az bir nokta daha ekleyin.";
      out.findings.emplace_back(FindingKind::kSinglePoint, std::move(f));
    }
    return out;
  }
  ShapeSegments segments;
  segments.segment_km.reserve(shape.rows.size() - 1);
  std::optional<double> previous_distance;
  bool decreasing = false;  // the shape has a decreasing distance already
  const k2::shapes::ShapePointRecord* previous = nullptr;
  // The previous point with both coordinates, its cosine of latitude computed once.
  gtfs_platform::GeoPoint previous_at;
  for (const auto row : shape.rows) {
    const auto& point = all_points[row];
    if (point.shape_pt_sequence == k2::shapes::kNoSequence) segments.sequenced = false;
    // A missing distance (NaN) is skipped without resetting previous_distance, so the next present
    // value is compared with the last present one. For example, 1, NaN, 0.5 reports 1 → 0.5.
    if (!std::isnan(point.shape_dist_traveled)) {
      const bool falls = previous_distance && point.shape_dist_traveled < *previous_distance;
      // Only the first fall in a shape becomes an SHP_005 finding. Each later fall is folded into
      // decreasing_folded by its line.
      if (falls && decreasing) {
        notice_factory::fold_finding(out.decreasing_folded, point.line);
      } else if (falls) {
        decreasing = true;
        auto f = shape_finding("SHP_005", shape_id);
        f.line = point.line;
        f.field = "shape_dist_traveled";
        f.observed = format_text_float(point.shape_dist_traveled);
        f.expected = fmt::format("≥ {} (önceki sıra)", format_text_float(*previous_distance));
        f.message = fmt::format(
            "shape_id '{}' için shape_dist_traveled shape_pt_sequence ile azalıyor: {} → {}.",
            shape_id, format_text_float(*previous_distance),
            format_text_float(point.shape_dist_traveled));
        f.remediation =
            "shape_dist_traveled değerlerini her shape için shape_pt_sequence'e göre artan "
            "yazın.";
        out.findings.emplace_back(FindingKind::kDecreasingDistance, std::move(f));
      }
      previous_distance = point.shape_dist_traveled;
    }
    const double lat = point.shape_pt_lat;
    const double lon = point.shape_pt_lon;
    // Points lacking either coordinate stay out of the bounding box and the segments. The next
    // segment joins the last point that had both coordinates.
    if (std::isnan(lat) || std::isnan(lon)) continue;
    if (lat <= segments.min_lat) segments.min_lat = lat;
    if (lon <= segments.min_lon) segments.min_lon = lon;
    segments.max_lat = std::max(segments.max_lat, lat);
    segments.max_lon = std::max(segments.max_lon, lon);
    const auto at = gtfs_platform::geo_point(lat, lon);
    if (previous != nullptr) {
      // Only the first repeated point of a shape is kept. Its position among the findings is
      // recorded so that numbering puts it where it arose.
      if (std::fabs(lat - previous->shape_pt_lat) < kSamePointEpsilon &&
          std::fabs(lon - previous->shape_pt_lon) < kSamePointEpsilon && !out.duplicate) {
        out.duplicate = DuplicatePoint{point.line, previous->line, lat, lon};
        out.duplicate_at = out.findings.size();
      }
      // A repeated point still adds its near-zero segment, which keeps segment_km at one entry per
      // consecutive pair of points with both coordinates.
      const double km = gtfs_platform::haversine_km(previous_at, at);
      segments.segment_km.push_back(km);
      segments.total_km += km;
    }
    previous = &point;
    previous_at = at;
  }
  // Geometry is set for any shape with two or more rows, even when fewer than two of them have
  // coordinates and segment_km stays empty.
  out.segments = std::move(segments);
  return out;
}

}  // namespace

// The stage name and tag are fixed here for every K5 notice.
Notice k5_notice(std::uint32_t& counter, notice_factory::Finding finding) {
  return notice_factory::make_notice(notice_factory::Stage{.name = "K5", .tag = "k5"}, counter,
                                     std::move(finding));
}

// Works in phases: outcomes per shape on the pool, a sequential pass that fixes each finding's
// number, notice making on the pool, and output in a set order. Notices for unused shapes follow
// last and are numbered after everything else.
void build_shape_geometry(const k2::EntityRecords& records,
                          const k3_entity_graph::EntityMap& entity_map, DerivedData& derived,
                          std::vector<Notice>& notices, std::uint32_t& counter) {
  const auto used = used_shapes(records);
  const auto& shapes = entity_map.shape_points.shapes;
  // Every shape is worked out on the pool; its findings are numbered below,
  // one shape after the other.
  std::vector<ShapeOutcome> outcomes(shapes.size());
  // Each job writes only outcomes[s], and used is only read here.
  gtfs_platform::worker_pool::for_each_index(shapes.size(), [&](std::size_t s) {
    outcomes[s] = shape_outcome(records, shapes[s], used.contains(shapes[s].shape_id));
  });

  // The findings in shape order, numbered in that order.
  struct Numbered {
    std::size_t shape;
    FindingKind kind;
    Finding* finding;  // none for a repeated point
    std::uint64_t folded_before;  // findings folded into those before it
  };
  std::vector<Numbered> order;
  std::size_t duplicates = 0;
  std::uint64_t folded = 0;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    auto& outcome = outcomes[s];
    // A row outside the point list aborts with an InternalError before this call changes notices,
    // derived or counter.
    if (outcome.row_outside)
      throw gtfs_platform::InternalError("K5: shape noktası listede yok: " + shapes[s].shape_id);
    // Runs one step past the last finding, so a repeated point recorded after every finding
    // (duplicate_at == findings.size()) is still placed.
    for (std::size_t i = 0; i <= outcome.findings.size(); ++i) {
      if (outcome.duplicate && outcome.duplicate_at == i) {
        order.push_back({s, FindingKind::kDuplicatePoint, nullptr, folded});
        ++duplicates;
      }
      if (i < outcome.findings.size()) {
        auto& [kind, finding] = outcome.findings[i];
        order.push_back({s, kind, &finding, folded});
        // Folded lines take the numbers right after their SHP_005 finding, so every later entry is
        // pushed back by their count.
        if (kind == FindingKind::kDecreasingDistance) folded += outcome.decreasing_folded.count;
      }
    }
  }
  // More repeated points than the cap collapse into one notice: theirs are
  // not made, though they keep their numbers.
  const bool collapse = duplicates > kDuplicateNoticeCap;
  std::vector<std::size_t> made_order;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!collapse || order[i].kind != FindingKind::kDuplicatePoint) made_order.push_back(i);
  const std::uint32_t first = counter;
  auto made = made_on_pool(made_order.size(), [&](std::size_t k) {
    const std::size_t i = made_order[k];
    const Numbered& item = order[i];
    const std::string& shape_id = shapes[item.shape].shape_id;
    // Folded findings keep their numbers too.
    std::uint32_t number = counter_before(first, i + item.folded_before);
    if (item.kind == FindingKind::kDuplicatePoint) {
      auto notice = shape_notice(
          number, duplicate_point_finding(shape_id, *outcomes[item.shape].duplicate));
      notice.details =
          gtfs_core::notice::Details{{"affected_shapes", "1"}, {"example_shapes", shape_id}};
      return notice;
    }
    // Each k names a distinct finding, so each finding is moved out exactly once.
    auto notice = shape_notice(number, std::move(*item.finding));
    if (item.kind == FindingKind::kSinglePoint)
      notice.details =
          gtfs_core::notice::Details{{"shape_id", shape_id}, {"shape_point_count", "1"}};
    auto& later = outcomes[item.shape].decreasing_folded;
    // The folded lines are attached to their SHP_005 notice only when there are any.
    if (item.kind == FindingKind::kDecreasingDistance && later.count != 0)
      notice.folded = std::move(later);
    return notice;
  });
  // The counter moves past every number handed out, including those of collapsed repeated points
  // and folded lines.
  counter = counter_before(first, order.size() + folded);
  // Repeated points are reported after the other findings.
  notices.reserve(notices.size() + made.size() + (collapse ? 1 : 0));
  // Notices go out in two passes: everything except repeated points in number order, then the
  // repeated points. Their numbers interleave with the others while their positions come last.
  for (std::size_t k = 0; k < made.size(); ++k)
    if (order[made_order[k]].kind != FindingKind::kDuplicatePoint)
      notices.push_back(std::move(made[k]));
  if (!collapse) {
    for (std::size_t k = 0; k < made.size(); ++k)
      if (order[made_order[k]].kind == FindingKind::kDuplicatePoint)
        notices.push_back(std::move(made[k]));
  }

  derived.shapes.reserve(derived.shapes.size() + shapes.size());
  derived.shape_order.reserve(derived.shape_order.size() + shapes.size());
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    if (!outcomes[s].segments) continue;
    // Only shapes with geometry enter derived.shapes, and shape_order lists them in entity-map
    // order.
    derived.shapes.insert_or_assign(shapes[s].shape_id, std::move(*outcomes[s].segments));
    derived.shape_order.push_back(shapes[s].shape_id);
  }

  if (collapse) {
    // The smallest few shape ids, in order.
    std::vector<std::string_view> examples;
    examples.reserve(duplicates);
    for (std::size_t s = 0; s < shapes.size(); ++s)
      if (outcomes[s].duplicate) examples.push_back(shapes[s].shape_id);
    // duplicates exceeds 50 here, so there are always at least five ids to sort and keep.
    std::partial_sort(examples.begin(), examples.begin() + kDuplicateExamples, examples.end());
    examples.resize(kDuplicateExamples);
    const std::string count = std::to_string(duplicates);
    Finding f{.code = "SHP_010", .entity_type = EntityType::Feed};
    f.field = std::string(kCoordinateField);
    f.observed = count;
    f.message = fmt::format(
        "{} güzergah şeklinde ardışık özdeş koordinat var — tekrarlanan güzergah noktaları.",
        count);
    f.remediation = "İlgili shape'lerdeki tekrarlanan güzergah noktalarını kaldırın.";
    // The collapsed notice takes the first number after the whole numbered range.
    auto notice = shape_notice(counter, std::move(f));
    notice.details = gtfs_core::notice::Details{
        {"affected_shapes", count},
        {"example_shapes", fmt::format("{}", fmt::join(examples, ", "))}};
    notices.push_back(std::move(notice));
  }

  std::vector<std::size_t> unused;
  // Every shape that no trip names gets SHP_018, whether or not it had geometry or other findings.
  for (std::size_t s = 0; s < shapes.size(); ++s)
    if (!outcomes[s].used) unused.push_back(s);
  const std::uint32_t first_unused = counter;
  auto unused_notices = made_on_pool(unused.size(), [&](std::size_t i) {
    std::uint32_t number = counter_before(first_unused, i);
    const auto& shape = shapes[unused[i]];
    const std::string& shape_id = shape.shape_id;
    auto f = shape_finding("SHP_018", shape_id);
    // A shape with no rows has no line to point to.
    if (!shape.rows.empty()) f.line = records.shapes[shape.rows.front()].line;
    f.field = "shape_id";
    f.observed = shape_id;
    f.message =
        fmt::format("'{}' güzergahı hiçbir sefer tarafından referans edilmiyor.", shape_id);
    f.remediation = "Kullanılmayan güzergah şeklini kaldırın ya da bir sefere atayın.";
    return shape_notice(number, std::move(f));
  });
  // Unused-shape notices are numbered after all the others, one number each.
  counter = counter_before(first_unused, unused.size());
  notices.reserve(notices.size() + unused_notices.size());
  for (auto& notice : unused_notices) notices.push_back(std::move(notice));
}

}  // namespace gtfs_pipeline::k5_derived
