// PDW_006: pickup/drop-off windows of one trip and zone that overlap for the same role.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "core/kept_text.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/route_trip_quality/route_trip_context.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

// In GTFS, pickup_type or drop_off_type 1 means not available; a row is open for a role whenever
// its type is anything else.
constexpr std::uint32_t kNotAvailable = 1;

// Window times are in seconds; row is the stop_times line, and the flags say which roles are open.
struct Window {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t row = 0;
  bool pickup = false;
  bool drop_off = false;
};

// Holds the windows of one (trip_id, zone) pair.
struct WindowList {
  std::string_view trip_id;
  std::string_view zone;
  std::vector<Window> windows;
};

// The row of the first window (by start) that overlaps an earlier one open for
// the same role; tracking the latest end per role finds it in one pass.
std::optional<std::uint64_t> first_overlap(std::vector<Window>& windows) {
  // The stable sort keeps rows with equal starts in their gathered order.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const Window& a, const Window& b) { return a.start < b.start; });
  std::optional<std::uint64_t> pickup_end;
  std::optional<std::uint64_t> drop_off_end;
  for (const auto& w : windows) {
    // The comparison is strict, so a window starting exactly at an earlier end does not overlap:
    // pickup 08:00–09:00 on row 5 and 08:30–10:00 on row 7 give 30600 < 32400, and row 7 is
    // returned.
    if ((w.pickup && pickup_end && w.start < *pickup_end) ||
        (w.drop_off && drop_off_end && w.start < *drop_off_end))
      return w.row;
    // The latest end is kept because an earlier long window can outlast a shorter one that follows
    // it.
    if (w.pickup) pickup_end = std::max(pickup_end.value_or(0), w.end);
    if (w.drop_off) drop_off_end = std::max(drop_off_end.value_or(0), w.end);
  }
  return std::nullopt;
}

}  // namespace

void check_flex_window_overlaps(const RouteTripContext& ctx, JobNotices& notices,
                                std::uint32_t& counter) {
  const auto& flex = ctx.input.records.stop_times_index.flex;
  if (flex.empty()) return;
  std::vector<WindowList> lists;  // in order of first window
  // Maps each (trip_id, zone) to its index in lists, so lists keep first-seen order.
  absl::flat_hash_map<std::pair<std::string_view, std::string_view>, std::size_t> positions;
  for (const auto& trip : ctx.input.stop_times.trips) {
    for (const auto& row : trip.rows) {
      const auto it = flex.find(row.row);
      // A row may have no flex entry, or a null one.
      if (it == flex.end() || !it->second) continue;
      const auto& f = *it->second;
      if (!f.start_pickup_drop_off_window || !f.end_pickup_drop_off_window) continue;
      // location_id is preferred; location_group_id is used only when location_id is absent.
      const auto& zone = f.location_id ? f.location_id : f.location_group_id;
      if (!zone) continue;
      const auto [pos, added] =
          positions.try_emplace(std::pair{trip.trip_id, std::string_view(*zone)}, lists.size());
      if (added) lists.push_back({trip.trip_id, *zone, {}});
      lists[pos->second].windows.push_back({k2::common::to_seconds(*f.start_pickup_drop_off_window),
                                            k2::common::to_seconds(*f.end_pickup_drop_off_window),
                                            row.row, f.pickup_type != kNotAvailable,
                                            f.drop_off_type != kNotAvailable});
    }
  }
  for (auto& list : lists) {
    // A single window cannot overlap another.
    if (list.windows.size() < 2) continue;
    // Sorts the list's windows in place before scanning them.
    const auto row = first_overlap(list.windows);
    if (!row) continue;
    const std::string id(gtfs_core::notice::kept_text(list.trip_id));
    notices.push_back(k6_notice(
        counter,
        {.code = "PDW_006",
         .entity_type = EntityType::Trip,
         .entity_id = id,
         .scope_key = id,
         .file = "stop_times.txt",
         .line = *row,
         .field = "start_pickup_drop_off_window",
         .message =
             fmt::format("trip_id '{}' için zone '{}' içinde aynı biniş/iniş rolüyle örtüşen "
                         "pickup/drop-off pencereleri var.",
                         id, gtfs_core::notice::kept_text(list.zone)),
         .remediation =
             "Aynı trip+zone içinde biniş (veya iniş) açık satırların zaman pencerelerinin "
             "örtüşmediğinden emin olun."}));
  }
}

}  // namespace gtfs_pipeline::k6_analytics
