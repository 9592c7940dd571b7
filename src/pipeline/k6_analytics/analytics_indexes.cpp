#include "pipeline/k6_analytics/analytics_indexes.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "pipeline/k2/stop_times/trip_rows.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// Stops whose shape lists one task sorts.
constexpr std::size_t kStopsPerBlock = 4096;
// stops.txt records whose stop index one task looks up.
constexpr std::size_t kRecordsPerBlock = 16384;
// Shapes whose points one task sorts.
constexpr std::size_t kShapesPerBlock = 256;

// Sorts of shape points count the missing sequence marker as 0.
constexpr std::uint32_t sort_sequence(std::uint32_t sequence) {
  return sequence == k2::shapes::kNoSequence ? 0 : sequence;
}

absl::flat_hash_map<std::string_view, std::string_view> trip_shapes(
    const k2::EntityRecords& records) {
  absl::flat_hash_map<std::string_view, std::string_view> shapes;
  const auto& pool = records.trip_intern.shape_id_pool;
  for (const auto& trip : records.trips)
    if (trip.shape_id_idx != 0 && trip.shape_id_idx < pool.size())
      shapes.insert_or_assign(trip.trip_id, pool[trip.shape_id_idx]);
  return shapes;
}

// Views ordered by where they point, then by length: equal texts of one
// address fall together.
bool by_address(std::string_view a, std::string_view b) {
  if (a.data() != b.data()) return std::less<const char*>()(a.data(), b.data());
  return a.size() < b.size();
}

bool same_address(std::string_view a, std::string_view b) {
  return a.data() == b.data() && a.size() == b.size();
}
}  // namespace

const TripRows* StopTimesIndex::find(std::string_view trip_id) const {
  const auto it = trip_positions.find(trip_id);
  return it == trip_positions.end() ? nullptr : &trips[it->second];
}

std::span<const std::string_view> StopTimesIndex::shapes_at(std::uint32_t stop_idx) const {
  if (stop_idx >= stop_shape_end.size() || stop_id_of(stop_idx).empty()) return {};
  return std::span(stop_shape_pool).subspan(stop_shape_begin[stop_idx],
                                            stop_shape_end[stop_idx] - stop_shape_begin[stop_idx]);
}

StopTimesIndex build_stop_times_index(const k2::EntityRecords& records) {
  const auto& source = records.stop_times_index;
  StopTimesIndex index;
  index.source = &source;
  index.row_order_findings = &source.unsorted_seq;

  // Trips in the order of their rows; the range is checked against the rows.
  std::vector<std::tuple<std::uint32_t, std::string_view, k2::stop_times::RowRange>> ranges;
  ranges.reserve(source.trip_ranges.size());
  for (const auto& [trip_id, range] : source.trip_ranges) {
    k2::stop_times::trip_rows(source, range, trip_id);
    ranges.emplace_back(range.first, trip_id, range);
  }
  std::sort(ranges.begin(), ranges.end());
  index.trips.reserve(ranges.size());
  for (const auto& [start, trip_id, range] : ranges)
    index.trips.push_back(TripRows{trip_id, k2::stop_times::trip_rows(source, range, trip_id)});

  // The lookups below only read `trips`, so they are built side by side.
  auto& shape_of_trip = index.trip_shapes;
  shape_of_trip.assign(index.trips.size(), std::nullopt);
  const std::function<void()> lookups[] = {
      [&] {
        index.trip_positions.reserve(index.trips.size());
        for (std::size_t i = 0; i < index.trips.size(); ++i)
          index.trip_positions.emplace(index.trips[i].trip_id, static_cast<std::uint32_t>(i));
      },
      [&] {
        for (const auto& trip : index.trips)
          if (!trip.rows.empty() && k2::stop_times::usable_time(trip.rows.front().departure))
            index.trip_first_departure.emplace(trip.trip_id, trip.rows.front().departure);
      },
      [&] {
        const auto& stops = records.stops;
        index.stop_of_record.assign(stops.size(), k2::stop_times::kNoStop);
        const std::size_t blocks = (stops.size() + kRecordsPerBlock - 1) / kRecordsPerBlock;
        gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t block) {
          const std::size_t end = std::min(stops.size(), (block + 1) * kRecordsPerBlock);
          for (std::size_t i = block * kRecordsPerBlock; i < end; ++i)
            index.stop_of_record[i] = index.stop_idx_of(stops[i].stop_id);
        });
      },
      [&] {
        const auto shapes = trip_shapes(records);
        if (shapes.empty()) return;
        for (std::size_t i = 0; i < index.trips.size(); ++i)
          if (const auto shape = shapes.find(index.trips[i].trip_id); shape != shapes.end())
            shape_of_trip[i] = shape->second;
      }};
  gtfs_platform::worker_pool::run_all(lookups);
  return index;
}

void add_shape_lookups(StopTimesIndex& index) {
  const auto& source = *index.source;
  const auto& shape_of_trip = index.trip_shapes;
  // (stop, shape) pairs of the rows of trips with a shape; a shape already
  // last noted at a stop is not noted again (trips of one shape tend to follow
  // each other). Shapes are views of the trips' shape pool and compared by
  // address: an equal text at another address is a repeat that the sort below
  // removes.
  const std::size_t stop_count = source.stop_intern.size();
  std::vector<std::pair<std::uint32_t, std::string_view>> stop_shapes;
  const std::function<void()> shape_lookups[] = {
      [&] {
        std::vector<std::string_view> last_shape(stop_count);
        // The last trip walked: a repeat of it with the same shape adds nothing.
        const TripRows* previous = nullptr;
        std::string_view previous_shape;
        for (std::size_t i = 0; i < index.trips.size(); ++i) {
          if (!shape_of_trip[i]) continue;
          const std::string_view shape = *shape_of_trip[i];
          const auto& trip = index.trips[i];
          if (previous != nullptr && previous_shape.data() == shape.data() &&
              previous_shape.size() == shape.size() &&
              same_stop_sequence(previous->rows, trip.rows))
            continue;
          previous = &trip;
          previous_shape = shape;
          for (const auto& row : trip.rows) {
            if (row.stop_idx >= stop_count) continue;
            auto& last = last_shape[row.stop_idx];
            if (last.data() == shape.data() && last.size() == shape.size()) continue;
            last = shape;
            stop_shapes.emplace_back(row.stop_idx, shape);
          }
        }
      },
      [&] {
        for (std::size_t i = 0; i < index.trips.size(); ++i) {
          if (!shape_of_trip[i]) continue;
          const auto& trip = index.trips[i];
          for (const auto& row : trip.rows)
            if (std::isnan(row.shape_dist_traveled)) {
              index.trip_first_row_without_distance.emplace(trip.trip_id, row.row);
              break;
            }
        }
      }};
  gtfs_platform::worker_pool::run_all(shape_lookups);
  // Each stop's shapes in one block of the pool, found by counting first;
  // the blocks are sorted and their repeats dropped side by side: repeats of
  // one address first (most of them), then the few left by their text.
  auto& begin = index.stop_shape_begin;
  auto& end = index.stop_shape_end;
  auto& shapes = index.stop_shape_pool;
  begin.assign(stop_count + 1, 0);
  for (const auto& entry : stop_shapes) ++begin[entry.first + 1];
  for (std::size_t s = 0; s < stop_count; ++s) begin[s + 1] += begin[s];
  shapes.resize(stop_shapes.size());
  end.assign(begin.begin(), begin.end() - 1);
  for (const auto& [stop, shape] : stop_shapes) shapes[end[stop]++] = shape;
  stop_shapes = {};
  const std::size_t stop_blocks = (stop_count + kStopsPerBlock - 1) / kStopsPerBlock;
  gtfs_platform::worker_pool::for_each_index(stop_blocks, [&](std::size_t block) {
    const std::size_t last = std::min(stop_count, (block + 1) * kStopsPerBlock);
    for (std::size_t s = block * kStopsPerBlock; s < last; ++s) {
      const auto first = shapes.begin() + begin[s];
      auto last = shapes.begin() + end[s];
      std::sort(first, last, by_address);
      last = std::unique(first, last, same_address);
      std::sort(first, last);
      end[s] = static_cast<std::uint32_t>(std::unique(first, last) - shapes.begin());
    }
  });
}

ShapeIndex build_shape_index(const k2::EntityRecords& records) {
  ShapeIndex index;
  // Shape index -> positions of its points with both coordinates; entry 0
  // holds the empty shape_id, and points outside the pool join it.
  std::vector<std::vector<std::uint32_t>> lists(std::max<std::size_t>(records.shape_ids.size(), 1));
  std::vector<std::uint32_t> first_seen;
  for (std::size_t i = 0; i < records.shapes.size(); ++i) {
    const auto& point = records.shapes[i];
    if (std::isnan(point.shape_pt_lat) || std::isnan(point.shape_pt_lon)) continue;
    const std::uint32_t shape = point.shape_index < lists.size() ? point.shape_index : 0;
    if (lists[shape].empty()) first_seen.push_back(shape);
    lists[shape].push_back(static_cast<std::uint32_t>(i));
  }
  // Each shape's points are sorted and boxed side by side, then moved into
  // the maps in order of first appearance.
  std::vector<std::vector<std::pair<double, double>>> points(first_seen.size());
  std::vector<ShapeBox> boxes(first_seen.size());
  const std::size_t blocks = (first_seen.size() + kShapesPerBlock - 1) / kShapesPerBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t block) {
    const std::size_t end = std::min(first_seen.size(), (block + 1) * kShapesPerBlock);
    for (std::size_t k = block * kShapesPerBlock; k < end; ++k) {
      auto& list = lists[first_seen[k]];
      std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
        return sort_sequence(records.shapes[a].shape_pt_sequence) <
               sort_sequence(records.shapes[b].shape_pt_sequence);
      });
      auto& box = boxes[k];
      box = ShapeBox{.min_lat = records.shapes[list[0]].shape_pt_lat,
                     .max_lat = records.shapes[list[0]].shape_pt_lat,
                     .min_lon = records.shapes[list[0]].shape_pt_lon,
                     .max_lon = records.shapes[list[0]].shape_pt_lon};
      points[k].reserve(list.size());
      for (const auto position : list) {
        const auto& point = records.shapes[position];
        points[k].emplace_back(point.shape_pt_lat, point.shape_pt_lon);
        if (point.shape_pt_lat < box.min_lat) box.min_lat = point.shape_pt_lat;
        if (point.shape_pt_lat > box.max_lat) box.max_lat = point.shape_pt_lat;
        if (point.shape_pt_lon < box.min_lon) box.min_lon = point.shape_pt_lon;
        if (point.shape_pt_lon > box.max_lon) box.max_lon = point.shape_pt_lon;
      }
    }
  });
  index.shape_order.reserve(first_seen.size());
  for (std::size_t k = 0; k < first_seen.size(); ++k) {
    const std::uint32_t shape = first_seen[k];
    const std::string_view shape_id = shape < records.shape_ids.size()
                                          ? std::string_view(records.shape_ids[shape])
                                          : std::string_view();
    index.shape_order.push_back(shape_id);
    index.shape_points.emplace(shape_id, std::move(points[k]));
    index.shape_bbox.emplace(shape_id, boxes[k]);
  }
  return index;
}

RailIndex build_rail_index(const k2::EntityRecords& records) {
  RailIndex index;
  absl::flat_hash_set<std::string_view> rail_routes;
  for (const auto& route : records.routes)
    if (route.route_type && is_rail_route_type(*route.route_type))
      rail_routes.insert(route.route_id);
  if (rail_routes.empty()) return index;
  const auto& routes = records.trip_intern.route_id_pool;
  const auto& shapes = records.trip_intern.shape_id_pool;
  for (const auto& trip : records.trips) {
    if (!rail_routes.contains(k2::trips::pooled(routes, trip.route_id_idx))) continue;
    index.trip_ids.insert(trip.trip_id);
    if (trip.shape_id_idx != 0 && trip.shape_id_idx < shapes.size() &&
        !shapes[trip.shape_id_idx].empty())
      index.shape_ids.insert(shapes[trip.shape_id_idx]);
  }
  return index;
}

}  // namespace gtfs_pipeline::k6_analytics
