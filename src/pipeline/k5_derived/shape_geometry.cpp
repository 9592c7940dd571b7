// SHP_005, SHP_006, SHP_010, SHP_018
#include "pipeline/k5_derived/shape_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>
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
constexpr std::string_view kCoordinateField = "shape_pt_lat|shape_pt_lon";
// More pending duplicate-point notices than this collapse into one.
constexpr std::size_t kDuplicateNoticeCap = 50;
constexpr std::size_t kDuplicateExamples = 5;
constexpr double kSamePointEpsilon = std::numeric_limits<double>::epsilon();

// The shape's points, each position checked against the point list.
std::vector<const k2::shapes::ShapePointRecord*> shape_points(
    const k2::EntityRecords& records, const k3_entity_graph::ShapePoints& shape) {
  std::vector<const k2::shapes::ShapePointRecord*> points;
  points.reserve(shape.rows.size());
  for (const auto row : shape.rows) {
    if (row >= records.shapes.size())
      throw gtfs_platform::InternalError("K5: shape noktası listede yok: " + shape.shape_id);
    points.push_back(&records.shapes[row]);
  }
  return points;
}

absl::flat_hash_set<std::string_view> used_shapes(const k2::EntityRecords& records) {
  absl::flat_hash_set<std::string_view> used;
  const auto& pool = records.trip_intern.shape_id_pool;
  for (const auto& trip : records.trips) {
    if (trip.shape_id_idx == 0 || trip.shape_id_idx >= pool.size()) continue;
    if (!pool[trip.shape_id_idx].empty()) used.insert(pool[trip.shape_id_idx]);
  }
  return used;
}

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

// Great-circle lengths of a shape's segments between consecutive points with
// both coordinates, each point's cosine of latitude computed once; empty when
// a row is outside the point list (the ordered pass reports that).
std::vector<double> segment_lengths_km(const k2::EntityRecords& records,
                                       const k3_entity_graph::ShapePoints& shape) {
  std::vector<double> lengths;
  std::optional<gtfs_platform::GeoPoint> previous;
  for (const auto row : shape.rows) {
    if (row >= records.shapes.size()) return {};
    const auto& point = records.shapes[row];
    if (std::isnan(point.shape_pt_lat) || std::isnan(point.shape_pt_lon)) continue;
    const auto at = gtfs_platform::geo_point(point.shape_pt_lat, point.shape_pt_lon);
    if (previous) lengths.push_back(gtfs_platform::haversine_km(*previous, at));
    previous = at;
  }
  return lengths;
}

}  // namespace

Notice k5_notice(std::uint32_t& counter, notice_factory::Finding finding) {
  return notice_factory::make_notice(notice_factory::Stage{.name = "K5", .tag = "k5"}, counter,
                                     std::move(finding));
}

void build_shape_geometry(const k2::EntityRecords& records,
                          const k3_entity_graph::EntityMap& entity_map, DerivedData& derived,
                          std::vector<Notice>& notices, std::uint32_t& counter) {
  const auto used = used_shapes(records);
  std::vector<Notice> pending_duplicates;
  // The lengths of every shape on the pool first; findings follow in order.
  const auto& shapes = entity_map.shape_points.shapes;
  std::vector<std::vector<double>> lengths(shapes.size());
  gtfs_platform::worker_pool::for_each_index(shapes.size(), [&](std::size_t s) {
    lengths[s] = segment_lengths_km(records, shapes[s]);
  });

  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const auto& shape = shapes[s];
    const auto points = shape_points(records, shape);
    const std::string& shape_id = shape.shape_id;
    if (points.empty()) continue;
    if (points.size() == 1) {
      if (used.contains(shape_id)) {
        auto f = shape_finding("SHP_006", shape_id);
        f.line = points[0]->line;
        f.field = "shape_pt_sequence";
        f.observed = "1";
        f.expected = ">= 2";
        f.message = fmt::format(
            "'{}' güzergah şekli yalnızca 1 noktadan oluşuyor; en az 2 nokta gerekir.", shape_id);
        f.remediation = "shapes.txt'e bu shape_id için en az bir nokta daha ekleyin.";
        auto notice = shape_notice(counter, std::move(f));
        notice.details =
            gtfs_core::notice::Details{{"shape_id", shape_id}, {"shape_point_count", "1"}};
        notices.push_back(std::move(notice));
      }
      continue;
    }
    ShapeSegments segments;
    std::optional<double> previous_distance;
    const k2::shapes::ShapePointRecord* previous = nullptr;
    bool duplicate_reported = false;
    for (const auto* point_record : points) {
      const auto& point = *point_record;
      if (point.shape_pt_sequence == k2::shapes::kNoSequence) segments.sequenced = false;
      if (!std::isnan(point.shape_dist_traveled)) {
        if (previous_distance && point.shape_dist_traveled < *previous_distance) {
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
          notices.push_back(shape_notice(counter, std::move(f)));
        }
        previous_distance = point.shape_dist_traveled;
      }
      const double lat = point.shape_pt_lat;
      const double lon = point.shape_pt_lon;
      if (std::isnan(lat) || std::isnan(lon)) continue;
      if (lat <= segments.min_lat) segments.min_lat = lat;
      if (lon <= segments.min_lon) segments.min_lon = lon;
      segments.max_lat = std::max(segments.max_lat, lat);
      segments.max_lon = std::max(segments.max_lon, lon);
      if (previous != nullptr) {
        if (std::fabs(lat - previous->shape_pt_lat) < kSamePointEpsilon &&
            std::fabs(lon - previous->shape_pt_lon) < kSamePointEpsilon && !duplicate_reported) {
          auto f = shape_finding("SHP_010", shape_id);
          f.line = point.line;
          f.field = std::string(kCoordinateField);
          f.observed = fmt::format("({},{})", format_text_float(lat), format_text_float(lon));
          f.message = fmt::format("shape_id '{}' satır {} ile {} arasında ardışık özdeş koordinat.",
                                  shape_id, previous->line, point.line);
          f.remediation = "Tekrarlanan güzergah noktasını kaldırın.";
          auto notice = shape_notice(counter, std::move(f));
          notice.details =
              gtfs_core::notice::Details{{"affected_shapes", "1"}, {"example_shapes", shape_id}};
          pending_duplicates.push_back(std::move(notice));
          duplicate_reported = true;
        }
        const double km = lengths[s][segments.segment_km.size()];
        segments.segment_km.push_back(km);
        segments.total_km += km;
      }
      previous = &point;
    }
    derived.shapes.insert_or_assign(shape_id, std::move(segments));
    derived.shape_order.push_back(shape_id);
  }

  if (pending_duplicates.size() <= kDuplicateNoticeCap) {
    for (auto& notice : pending_duplicates) notices.push_back(std::move(notice));
  } else {
    std::vector<std::string> examples;
    for (const auto& notice : pending_duplicates) examples.push_back(*notice.entity_id);
    std::sort(examples.begin(), examples.end());
    examples.resize(kDuplicateExamples);
    const std::string count = std::to_string(pending_duplicates.size());
    Finding f{.code = "SHP_010", .entity_type = EntityType::Feed};
    f.field = std::string(kCoordinateField);
    f.observed = count;
    f.message = fmt::format(
        "{} güzergah şeklinde ardışık özdeş koordinat var — tekrarlanan güzergah noktaları.",
        count);
    f.remediation = "İlgili shape'lerdeki tekrarlanan güzergah noktalarını kaldırın.";
    auto notice = shape_notice(counter, std::move(f));
    notice.details = gtfs_core::notice::Details{
        {"affected_shapes", count},
        {"example_shapes", fmt::format("{}", fmt::join(examples, ", "))}};
    notices.push_back(std::move(notice));
  }

  for (const auto& shape : entity_map.shape_points) {
    const std::string& shape_id = shape.shape_id;
    if (used.contains(shape_id)) continue;
    auto f = shape_finding("SHP_018", shape_id);
    if (!shape.rows.empty()) f.line = shape_points(records, shape).front()->line;
    f.field = "shape_id";
    f.observed = shape_id;
    f.message = fmt::format("'{}' güzergahı hiçbir sefer tarafından referans edilmiyor.", shape_id);
    f.remediation = "Kullanılmayan güzergah şeklini kaldırın ya da bir sefere atayın.";
    notices.push_back(shape_notice(counter, std::move(f)));
  }
}

}  // namespace gtfs_pipeline::k5_derived
