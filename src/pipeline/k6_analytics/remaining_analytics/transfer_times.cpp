// OPR_014, TRF_011: long average transfer times and transfers between far-apart stops.
#include <cmath>
#include <string>
#include <utility>

#include <absl/container/btree_map.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/haversine.hpp"

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// In GTFS transfers.txt, transfer_type 2 is the timed transfer that carries a min_transfer_time;
// only rows with this type and a min_transfer_time enter the average.
constexpr std::uint32_t kTimedTransfer = 2;
// The average must exceed this to be reported; an average of exactly 600 seconds passes.
constexpr std::uint64_t kMaxAverageTransferSec = 600;
constexpr double kMaxTransferM = 2000.0;
// The same limit as kMaxTransferM, as an integer for the message text; keep the two equal.
constexpr std::uint32_t kMaxTransferMText = 2000;
constexpr double kMetresPerKm = 1000.0;
// A point within 0.1 degree of both the equator and the prime meridian is taken as an unset
// coordinate, e.g. (0.05, -0.02) is skipped but (0.05, 0.2) is not.
constexpr double kNullPointDegrees = 0.1;
constexpr double kSecondsPerMinuteF = 60.0;

gtfs_platform::GeoPoint geo_point(const LatLon& p) {
  return gtfs_platform::geo_point(p.first, p.second);
}

bool near_null_point(const LatLon& p) {
  return std::fabs(p.first) < kNullPointDegrees && std::fabs(p.second) < kNullPointDegrees;
}

// One entry per (from, to) stop pair: distance and line come from the pair's first far row, and
// rows counts all of its far rows.
struct FarTransfer {
  double distance_m = 0;
  std::uint64_t line = 0;
  std::uint64_t rows = 0;
};

}  // namespace

// Emits at most one feed-wide finding, e.g. timed rows of 300, 600 and 1200 s give sum 2100 and
// average 700, which is over 600 and shows as "700s (3)".
void check_long_transfer_times(RemainingJob& job) {
  std::uint64_t count = 0;
  std::uint64_t sum = 0;
  for (const auto& transfer : job.in.records.transfers) {
    if (!transfer.transfer_type || *transfer.transfer_type != kTimedTransfer ||
        !transfer.min_transfer_time)
      continue;
    ++count;
    sum += *transfer.min_transfer_time;
  }
  // With no timed rows there is nothing to average, and this guards the division below.
  if (count == 0) return;
  // Integer division truncates, so a true average of 600.9 s becomes 600 and is not reported.
  const std::uint64_t avg = sum / count;
  if (avg <= kMaxAverageTransferSec) return;
  job.emit(Finding{
      .code = "OPR_014",
      .file = "transfers.txt",
      .field = "min_transfer_time",
      .observed = fmt::format("{}s ({})", avg, count),
      .expected = fmt::format("≤ {}s", kMaxAverageTransferSec),
      .message =
          fmt::format("Feed genelinde {} zamanlı aktarmanın ortalama min_transfer_time değeri "
                      "{}s ({:.1f} dakika).",
                      count, avg, static_cast<double>(avg) / kSecondsPerMinuteF),
      .remediation = "Aktarma sürelerini gözden geçirin; uzun aktarmalar yolcu deneyimini olumsuz "
                     "etkiler."});
}

void check_far_transfers(RemainingJob& job) {
  // Returns before any coordinate map is built when there is nothing to check.
  if (job.in.records.transfers.empty()) return;
  // A later stops.txt record of a stop_id replaces an earlier one.
  TextMap<LatLon> coords;
  coords.reserve(job.in.records.stops.size());
  // Stops for which recoverable_stop_coord yields nothing stay out of the map, so transfers
  // touching them are skipped below.
  for (const auto& stop : job.in.records.stops)
    if (const auto position = recoverable_stop_coord(stop))
      coords.insert_or_assign(stop.stop_id, *position);
  // Keys are views into the transfer records; the ordered map merges repeated pairs and emits
  // findings sorted by from_stop_id, then to_stop_id.
  absl::btree_map<std::pair<std::string_view, std::string_view>, FarTransfer> far;
  // Sorted tables repeat a from_stop_id over long runs: the previous row's
  // lookup and point serve the next row with the same id.
  std::string_view last_from;
  // Starting at end forces a lookup on the first row; after a failed lookup it stays at end, so
  // the next row looks up again even with the same id.
  auto from = coords.end();
  gtfs_platform::GeoPoint from_point;
  for (const auto& transfer : job.in.records.transfers) {
    // Rows with no from_stop_id and transfers from a stop to itself are not distance checks.
    if (transfer.from_stop_id.empty() || transfer.from_stop_id == transfer.to_stop_id) continue;
    if (from == coords.end() || transfer.from_stop_id != last_from) {
      last_from = transfer.from_stop_id;
      from = coords.find(last_from);
      // from_point is refreshed only on a hit; it is read only while from is not end.
      if (from != coords.end()) from_point = geo_point(from->second);
    }
    const auto to = coords.find(transfer.to_stop_id);
    if (from == coords.end() || to == coords.end()) continue;
    if (near_null_point(from->second) || near_null_point(to->second)) continue;
    // A bound of the distance within the limit settles the row without the distance.
    if (gtfs_platform::max_distance_km(from_point, geo_point(to->second)) * kMetresPerKm <=
        kMaxTransferM)
      continue;
    // The exact great-circle distance is computed only for rows that the bound could not clear.
    const double d = great_circle_km(from->second, to->second) * kMetresPerKm;
    // Written as a negation so a NaN distance is skipped as well.
    if (!(d > kMaxTransferM)) continue;
    auto [it, inserted] = far.try_emplace(
        std::pair<std::string_view, std::string_view>{transfer.from_stop_id, transfer.to_stop_id},
        FarTransfer{d, transfer.line, 0});
    ++it->second.rows;
  }
  for (const auto& [pair, transfer] : far) {
    const auto& [from, to] = pair;
    // The pair joined as "from|to" is both the entity id and the scope key.
    const std::string id = fmt::format("{}|{}", from, to);
    const std::string suffix =
        transfer.rows >= 2
            ? fmt::format(" Bu çift {} aktarma satırında tekrarlanıyor.", transfer.rows)
            : "";
    // Details stay empty for a pair seen on a single row.
    std::optional<gtfs_core::notice::Details> details;
    if (transfer.rows >= 2)
      details = gtfs_core::notice::Details{{"transfer_rows", fmt::format("{}", transfer.rows)}};
    job.emit(Finding{.code = "TRF_011",
                     .entity_type = gtfs_core::EntityType::Transfer,
                     .entity_id = id,
                     .scope_key = id,
                     .file = "transfers.txt",
                     .line = transfer.line,
                     .field = "from_stop_id|to_stop_id",
                     .observed = fmt::format("{:.0f}m", transfer.distance_m),
                     .expected = fmt::format("≤ {:.0f}m", kMaxTransferM),
                     .message = fmt::format(
                         "'{}' → '{}' aktarması {:.0f}m uzaklıkta — yürüyüş mesafesi {}m eşiğini "
                         "aşıyor.{}",
                         from, to, transfer.distance_m, kMaxTransferMText, suffix),
                     .remediation =
                         "Aktarma tanımını gözden geçirin; çok uzak duraklar arasındaki aktarma "
                         "yolcular için zorlayıcı olabilir."},
             std::move(details));
  }
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
