// TRP_024, TRP_022: blocks that mix route types or run overlapping trips on a common day.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/operational_analytics/operational_context.hpp"
#include "pipeline/k6_analytics/operational_analytics/overlap_search.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::stop_times::usable_time;

// At most this many distinct conflicting trip ids go into the TRP_024 "trips" detail.
constexpr std::size_t kListedConflictTrips = 12;
// Overlapping trips on other days that first_partner checks through the search before it falls
// back to a plain scan.
constexpr std::size_t kSearchedMisses = 32;

// Collected per block: conflict_trip_ids holds only trips whose route type differs from the
// block's first typed trip, in trips.txt order, and may hold a trip_id more than once.
struct BlockConflict {
  std::vector<std::string_view> conflict_trip_ids;
  std::string_view first_trip_id;
  std::uint64_t first_line = 0;
  std::set<std::uint32_t> other_route_types;
  std::uint32_t first_route_type = 0;
};

// The first trip of a block whose route has a known type; its type is the one the rest of the
// block is compared against.
struct FirstTrip {
  std::string_view trip_id;
  std::uint32_t route_type = 0;
  std::uint64_t line = 0;
};

// The set is ordered, so {3, 700} always renders as "3/700".
std::string joined_types(const std::set<std::uint32_t>& types) {
  return fmt::format("{}", fmt::join(types, "/"));
}

void report_route_types(std::string_view block, const BlockConflict& c, JobNotices& notices,
                        std::uint32_t& counter) {
  const std::string types = joined_types(c.other_route_types);
  const std::size_t count = c.conflict_trip_ids.size();
  // A single conflicting trip is named in the message; with more, only their count is given, so
  // the message stays short however large the block is.
  const std::string message =
      count == 1
          ? fmt::format("block_id '{}' içinde farklı rota tipleri: '{}' tip-{} ve '{}' tip-{}.",
                        block, c.first_trip_id, c.first_route_type, c.conflict_trip_ids.front(),
                        types)
          : fmt::format(
                "block_id '{}' içinde farklı rota tipleri: '{}' tip-{}, ayrıca {} seferde tip-{}. "
                "Tek "
                "blok, tek kök neden: seferler ayrı ayrı listelenmez.",
                block, c.first_trip_id, c.first_route_type, count, types);
  // Sorted, deduplicated and cut to kListedConflictTrips for the detail, while trip_count keeps
  // the full count before deduplication.
  std::vector<std::string_view> trips = c.conflict_trip_ids;
  std::sort(trips.begin(), trips.end());
  trips.erase(std::unique(trips.begin(), trips.end()), trips.end());
  trips.resize(std::min(trips.size(), kListedConflictTrips));
  const std::string id(block);
  auto notice = k6_notice(
      counter, {.code = "TRP_024",
                .entity_type = EntityType::Trip,
                .entity_id = id,
                .scope_key = id,
                .file = "trips.txt",
                .line = c.first_line,
                .field = "block_id",
                .observed = fmt::format("route_type={}", types),
                .expected = fmt::format("route_type={}", c.first_route_type),
                .message = message,
                .remediation = "Aynı block içindeki tüm seferlerin aynı rota tipine sahip "
                               "olmasını sağlayın."});
  notice.details.emplace();
  notice.details->emplace("block_id", id);
  notice.details->emplace("first_trip", std::string(c.first_trip_id));
  notice.details->emplace("trip_count", std::to_string(count));
  notice.details->emplace("trips", fmt::format("{}", fmt::join(trips, ",")));
  notices.push_back(std::move(notice));
}

// start is the first usable departure and end the last usable arrival of the trip's stop_times
// rows, in seconds.
struct TimedTrip {
  std::string_view trip_id;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t service = 0;  // interned per call
};

// Whether two services share an active date. Each service's dates are looked
// up once; answers are remembered per pair only while the services are few
// (a table of kRememberedServices squared bytes at most), so that a block of
// thousands of trips on as many services costs no memory per pair of them.
class SharedDates {
 public:
  explicit SharedDates(const k5_derived::ServiceDates& dates) : dates_(dates) {}

  // Gives services ids 0, 1, 2… in the order they are first met; a service missing from the date
  // map is stored as nullptr.
  std::uint32_t intern(std::string_view service) {
    const auto [it, added] = ids_.try_emplace(service, static_cast<std::uint32_t>(sets_.size()));
    if (added) {
      const auto found = dates_.find(service);
      sets_.push_back(found == dates_.end() ? nullptr : &found->second);
    }
    return it->second;
  }

  bool conflict(std::uint32_t a, std::uint32_t b) {
    // The same service always counts as a shared day, even when it has no dates.
    if (a == b) return true;
    const std::size_t count = sets_.size();
    // Beyond kRememberedServices, each question is answered directly and nothing is kept.
    if (count > kRememberedServices) return share_a_date(a, b);
    // A change in the number of services rebuilds the table as all-unknown. check_block_overlaps
    // interns every service before its first conflict call, so there the table is built once.
    if (answers_.size() != count * count) answers_.assign(count * count, kUnknown);
    // The table is symmetric and uses only the cell with the smaller id first: with 3 services,
    // (2,0) and (0,2) both use cell 0*3+2 = 2.
    auto& answer = answers_[std::size_t{std::min(a, b)} * count + std::max(a, b)];
    if (answer == kUnknown) answer = share_a_date(a, b) ? kShared : kApart;
    return answer == kShared;
  }

 private:
  static constexpr std::size_t kRememberedServices = 2048;
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kShared = 1;
  static constexpr std::uint8_t kApart = 2;

  // A service with no date set never shares a date with another service.
  bool share_a_date(std::uint32_t a, std::uint32_t b) const {
    return sets_[a] != nullptr && sets_[b] != nullptr &&
           sets_[a]->first_shared(*sets_[b]).has_value();
  }

  const k5_derived::ServiceDates& dates_;
  absl::flat_hash_map<std::string_view, std::uint32_t> ids_;
  std::vector<const k5_derived::ServiceDateSet*> sets_;
  std::vector<std::uint8_t> answers_;
};

// The notice belongs to trip a, the earlier trip in file order, and b is shown in observed; no
// line number is set.
void report_overlap(std::string_view block, const TimedTrip& a, const TimedTrip& b,
                    JobNotices& notices, std::uint32_t& counter) {
  const std::string id(a.trip_id);
  notices.push_back(k6_notice(
      counter,
      {.code = "TRP_022",
       .entity_type = EntityType::Trip,
       .entity_id = id,
       .scope_key = id,
       .file = "trips.txt",
       .field = "block_id",
       .observed = fmt::format("{} / {}", a.trip_id, b.trip_id),
       .message = fmt::format("block_id '{}' içinde '{}' ve '{}' seferlerinin saatleri çakışıyor.",
                              block, a.trip_id, b.trip_id),
       .remediation =
           "Aynı araç bloğundaki seferlerin saatlerini örtüşmeyecek şekilde düzenleyin."}));
}

// The first later trip of the block, in file order, that overlaps trip i and
// shares a day with it, or trips.size(). The search skips the trips that do not
// overlap; overlapping trips on other days are passed over one by one, and
// after kSearchedMisses of them a plain scan, one comparison per trip, goes on.
std::size_t first_partner(const std::vector<TimedTrip>& trips, const OverlapSearch& search,
                          SharedDates& services, std::size_t i) {
  const TimedTrip& a = trips[i];
  const TimeSpan span{a.start, a.end};
  // Only later positions are searched, so each pair is tested from its earlier trip alone.
  std::size_t j = search.first_overlap(i + 1, span);
  // Each overlapping candidate on other days counts as a miss; the candidate seen when misses
  // reaches kSearchedMisses is the last one taken from the search, which makes 33 searched
  // candidates before the scan takes over from the next position.
  for (std::size_t misses = 0; j < trips.size(); ++misses) {
    if (services.conflict(a.service, trips[j].service)) return j;
    if (misses == kSearchedMisses) break;
    j = search.first_overlap(j + 1, span);
  }
  // Uses the same strict test as the search, so trips that only touch do not overlap. When the
  // search already reached the end, j is past it and this loop does not run.
  for (++j; j < trips.size(); ++j) {
    const TimedTrip& b = trips[j];
    if (b.start < a.end && a.start < b.end && services.conflict(a.service, b.service)) return j;
  }
  return trips.size();
}

}  // namespace

void check_block_route_types(const OperationalContext& ctx, JobNotices& notices,
                             std::uint32_t& counter) {
  const auto& records = ctx.input.records;
  absl::flat_hash_map<std::string_view, std::uint32_t> route_types;
  // For a repeated route_id the later record wins; routes without an id or a type are ignored.
  for (const auto& route : records.routes)
    if (!route.route_id.empty() && route.route_type)
      route_types.insert_or_assign(route.route_id, *route.route_type);
  // With no typed routes there is nothing to compare.
  if (route_types.empty()) return;
  absl::flat_hash_map<std::string_view, FirstTrip> first_trips;
  absl::btree_map<std::string_view, BlockConflict> conflicts;
  for (const auto& trip : records.trips) {
    const auto block = ctx.block_id_of(trip);
    if (block.empty()) continue;
    const auto type = route_types.find(ctx.route_id_of(trip));
    // Trips whose route has no known type are skipped and can never become a block's first trip.
    if (type == route_types.end()) continue;
    const auto [first, added] =
        first_trips.try_emplace(block, FirstTrip{trip.trip_id, type->second, trip.line});
    // The first typed trip in file order sets the block's type; every later trip of another type
    // is a conflict, even when those trips agree with each other.
    if (added || first->second.route_type == type->second) continue;
    auto [conflict, fresh] = conflicts.try_emplace(block);
    if (fresh) {
      conflict->second.first_trip_id = first->second.trip_id;
      conflict->second.first_line = first->second.line;
      conflict->second.first_route_type = first->second.route_type;
    }
    conflict->second.other_route_types.insert(type->second);
    conflict->second.conflict_trip_ids.push_back(trip.trip_id);
  }
  // btree_map orders the TRP_024 notices by block_id.
  for (const auto& [block, conflict] : conflicts)
    report_route_types(block, conflict, notices, counter);
}

void check_block_overlaps(const OperationalContext& ctx, JobNotices& notices,
                          std::uint32_t& counter) {
  const auto& records = ctx.input.records;
  const auto& index = ctx.input.stop_times;
  SharedDates services(ctx.input.derived.service_dates);
  // Blocks in order of their first timed trip in trips.txt.
  std::vector<std::pair<std::string_view, std::vector<TimedTrip>>> blocks;
  absl::flat_hash_map<std::string_view, std::size_t> block_positions;
  for (const auto& trip : records.trips) {
    const auto block = ctx.block_id_of(trip);
    if (block.empty()) continue;
    // Trips without stop_times rows have no times and are left out.
    const auto* rows = index.find(trip.trip_id);
    if (rows == nullptr) continue;
    // Scans forward for the first usable departure and backward for the last usable arrival; a
    // trip lacking either one is dropped below.
    const auto first =
        std::find_if(rows->rows.begin(), rows->rows.end(),
                     [](const CompactStopTime& r) { return usable_time(r.departure); });
    const auto last = std::find_if(rows->rows.rbegin(), rows->rows.rend(),
                                   [](const CompactStopTime& r) { return usable_time(r.arrival); });
    if (first == rows->rows.end() || last == rows->rows.rend()) continue;
    // Blocks keep the order of their first timed trip, and trips stay in file order inside each
    // block, which is the position order OverlapSearch uses.
    const auto [pos, added] = block_positions.try_emplace(block, blocks.size());
    if (added) blocks.emplace_back(block, std::vector<TimedTrip>{});
    // All interning happens here, before any overlap is tested, so the size of SharedDates stays
    // fixed during the search.
    blocks[pos->second].second.push_back(
        {trip.trip_id, first->departure, last->arrival, services.intern(ctx.service_id_of(trip))});
  }
  // Each trip is reported with its first partner in file order only: that is
  // all the report keeps.
  std::vector<TimeSpan> spans;
  for (const auto& [block, trips] : blocks) {
    spans.clear();
    for (const TimedTrip& trip : trips) spans.push_back({trip.start, trip.end});
    // Built over one block's spans, in the same order as its trips.
    const OverlapSearch search(spans);
    for (std::size_t i = 0; i < trips.size(); ++i) {
      // Each trip is reported at most once, with its earliest later partner; that partner may also
      // be reported later with a partner of its own.
      const std::size_t j = first_partner(trips, search, services, i);
      if (j < trips.size()) report_overlap(block, trips[i], trips[j], notices, counter);
    }
  }
}

}  // namespace gtfs_pipeline::k6_analytics
