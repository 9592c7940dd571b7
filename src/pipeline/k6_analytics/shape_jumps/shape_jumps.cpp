/*
 * Runs two shape scans side by side. GEO_006 flags a segment whose length is above the jump
 * threshold but at most three times it. GEO_017 flags the first point of a shape lying within 0.1
 * degrees of both latitude and longitude zero. The jump scan walks derived.shape_order and reads
 * precomputed segment lengths; the second scan reads raw shape points. Both build findings through
 * shape_finding, k6_notice numbers them, and run_parts_in_order places all jump notices before the
 * others.
 */
#include "pipeline/k6_analytics/shape_jumps/shape_jumps.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "platform/float_format.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

constexpr double kJumpUpperFactor = 3.0;  // longer steps belong to another check
constexpr double kNullIslandDegrees = 0.1;
constexpr std::string_view kCoordinateField = "shape_pt_lat|shape_pt_lon";

Finding shape_finding(const char* code, const std::string& shape_id) {
  return Finding{.code = code,
                 .entity_type = gtfs_core::EntityType::Shape,
                 .entity_id = shape_id,
                 .scope_key = shape_id,
                 .file = "shapes.txt",
                 .field = std::string(kCoordinateField)};
}

// Shapes in shape_order without measured segments are skipped. Shapes in the rail set use the rail
// threshold.
void report_jumps(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto timer = timing::Timer::start("K6::geo::geo_006");
  for (const auto& shape_id : input.derived.shape_order) {
    const auto it = input.derived.shapes.find(shape_id);
    if (it == input.derived.shapes.end()) continue;
    const double threshold = input.rail.shape_ids.contains(shape_id)
                                 ? input.config.max_shape_jump_km_rail
                                 : input.config.max_shape_jump_km;
    const double upper = kJumpUpperFactor * threshold;
    const auto& steps = it->second.segment_km;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const double d = steps[i];
      // Example: with a 1.0 km threshold, 1.5 and 3.0 are reported, while 1.0 and 3.1 are not. A
      // NaN length fails the test.
      if (!(d > threshold && d <= upper)) continue;
      const std::string shown = gtfs_platform::format_text_float(threshold);
      auto f = shape_finding("GEO_006", shape_id);
      // Segment i joins points i and i+1 as counted in segment_km.
      f.observed = fmt::format("{:.2f} km (segment {}→{})", d, i, i + 1);
      f.expected = fmt::format("≤ {} km", shown);
      f.message = fmt::format("'{}' güzergahının {}→{}. segmentinde {:.2f}km atlama — eşik {}km.",
                              shape_id, i, i + 1, d, shown);
      f.remediation = "Aralarında koordinat eksik olan güzergah noktalarını ekleyin.";
      notices.push_back(k6_notice(counter, std::move(f)));
    }
  }
}

// The reported array is sized to the largest shape_index plus one. That allows at most one GEO_017
// per shape, at its first qualifying point in records.shapes order.
void report_null_island_points(const JobInput& input, JobNotices& notices,
                               std::uint32_t& counter) {
  const auto& records = input.records;
  std::uint32_t slots = 0;
  for (const auto& point : records.shapes) slots = std::max(slots, point.shape_index + 1);
  std::vector<bool> reported(slots, false);
  for (const auto& point : records.shapes) {
    const double lat = point.shape_pt_lat;
    const double lon = point.shape_pt_lon;
    // Also false for a NaN coordinate; the rare point near zero is tested last.
    if (!(std::fabs(lon) < kNullIslandDegrees && std::fabs(lat) < kNullIslandDegrees)) continue;
    if (reported[point.shape_index]) continue;
    reported[point.shape_index] = true;
    // When shape_index has no entry in shape_ids, the shape id is left empty.
    const std::string shape_id = point.shape_index < records.shape_ids.size()
                                     ? records.shape_ids[point.shape_index]
                                     : std::string();
    auto f = shape_finding("GEO_017", shape_id);
    f.line = point.line;
    f.observed = fmt::format("{:.6f},{:.6f}", lat, lon);
    f.message = fmt::format(
        "'{}' şeklinde Null Island yakınında nokta bulundu ({:.6f},{:.6f}) — GPS veri hatası "
        "olabilir.",
        shape_id, lat, lon);
    f.remediation = "shapes.txt'deki sıfır değerli koordinatları kontrol edin.";
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

}  // namespace

void check_shape_jumps(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  // The two scans read different data: they run side by side, jumps listed first.
  run_parts_in_order(
      2,
      [&](std::size_t part, JobNotices& list, std::uint32_t& numbered) {
        if (part == 0)
          report_jumps(input, list, numbered);
        else
          report_null_island_points(input, list, numbered);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
