/*
 * Finds linked-trip continuations whose partner trips run under different services that are both
 * active on some common date. A continuation is an in-seat or re-board transfer between two
 * different trips. Each such transfer is indexed twice: from the from-trip to its to-trips, and
 * from the to-trip to its from-trips. report walks each index in sorted trip order and asks
 * find_conflict for the first pair of distinct services that share a date, which becomes TRF_022
 * (one-to-many) or TRF_023 (many-to-one). Trips without a non-empty service_id, and transfers
 * naming such trips, are dropped before indexing.
 */
#include "pipeline/k6_analytics/linked_trips/linked_trips.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/k6_notice.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// Continuation transfer types: in-seat transfer and re-boarding.
constexpr std::uint32_t kInSeat = 4;
constexpr std::uint32_t kReBoard = 5;

using TripServices = absl::flat_hash_map<std::string_view, std::string_view>;
// Partner trip and the line of its transfers.txt row.
using Partner = std::pair<std::string_view, std::uint64_t>;
using Continuations = absl::flat_hash_map<std::string_view, std::vector<Partner>>;

// The first clashing pair found: both partner trips with their services, the shared date, and the
// transfers.txt line of the second partner's row, which the notice points at.
struct Conflict {
  std::string_view trip_a;
  std::string_view service_a;
  std::string_view trip_b;
  std::string_view service_b;
  std::uint32_t date = 0;
  std::uint64_t line = 0;
};

// Takes the partners by value because it sorts and deduplicates them locally; pairs sort by trip,
// then line, so a partner named on several rows keeps the row with the smallest line.
std::optional<Conflict> find_conflict(std::vector<Partner> partners, const TripServices& services,
                                      const k5_derived::ServiceDates& dates) {
  std::sort(partners.begin(), partners.end());
  partners.erase(std::unique(partners.begin(), partners.end(),
                             [](const Partner& a, const Partner& b) { return a.first == b.first; }),
                 partners.end());
  // One partner per service, the first in trip-id order whose service is new: partners X(S1),
  // Y(S1), Z(S2) give S1 through X and S2 through Z.
  struct Represented {
    std::string_view service;
    std::string_view trip;
    std::uint64_t line;
  };
  std::vector<Represented> distinct;
  for (const auto& [trip, line] : partners) {
    // at() finds every trip here, because only trips present in services are put into the
    // continuation lists.
    const std::string_view service = services.at(trip);
    if (std::none_of(distinct.begin(), distinct.end(),
                     [&](const Represented& r) { return r.service == service; }))
      distinct.push_back({service, trip, line});
  }
  // A single service cannot clash with itself, and with no service dates at all no pair can share
  // a day.
  if (distinct.size() < 2 || dates.empty()) return std::nullopt;
  for (std::size_t a = 0; a < distinct.size(); ++a) {
    const auto dates_a = dates.find(distinct[a].service);
    // A service missing from the date table has no active day, so it is passed over rather than
    // treated as a clash.
    if (dates_a == dates.end()) continue;
    for (std::size_t b = a + 1; b < distinct.size(); ++b) {
      const auto dates_b = dates.find(distinct[b].service);
      if (dates_b == dates.end()) continue;
      // The first pair in index order with a shared date ends the search, so each key trip yields
      // at most one notice.
      if (const auto shared = dates_a->second.first_shared(dates_b->second))
        return Conflict{distinct[a].trip, distinct[a].service,
                        distinct[b].trip, distinct[b].service,
                        *shared,          distinct[b].line};
    }
  }
  return std::nullopt;
}

struct RuleTexts {
  const char* code;
  const char* field;
  const char* message;
  const char* remediation;
};

// The message placeholders fill in order: the key trip, then the trip and service of each partner,
// then the shared date, as passed at the format call below.
constexpr RuleTexts kOneToMany = {
    "TRF_022", "to_trip_id",
    "'{}' seferi birden çok sefere bağlanıyor ama devam seferlerinin takvimleri çelişiyor: '{}' → "
    "{}, "
    "'{}' → {}; ikisi de {} günü aktif.",
    "1-to-n devamlılıkta tüm to_trip_id seferleri aynı service_id'yi kullanmalıdır. Bunlar ayrı "
    "devamlılıklarsa takvimleri hiçbir günde çakışmamalıdır."};
constexpr RuleTexts kManyToOne = {
    "TRF_023", "from_trip_id",
    "'{}' seferine birden çok sefer bağlanıyor ama gelen seferlerin takvimleri çelişiyor: '{}' → "
    "{}, "
    "'{}' → {}; ikisi de {} günü aktif.",
    "n-to-1 devamlılıkta tüm from_trip_id seferleri aynı service_id'yi kullanmalıdır. Bunlar ayrı "
    "devamlılıklarsa takvimleri hiçbir günde çakışmamalıdır."};

// Keys are sorted so that notices and their numbers come out in trip-id order, not in hash-map
// order.
void report(const Continuations& continuations, const RuleTexts& texts,
            const TripServices& services, const k5_derived::ServiceDates& dates,
            JobNotices& notices, std::uint32_t& counter) {
  std::vector<std::string_view> keys;
  keys.reserve(continuations.size());
  for (const auto& [trip, partners] : continuations) keys.push_back(trip);
  std::sort(keys.begin(), keys.end());
  for (const auto trip : keys) {
    const auto conflict = find_conflict(continuations.at(trip), services, dates);
    if (!conflict) continue;
    const std::string id(trip);
    Finding f{.code = texts.code,
              .entity_type = gtfs_core::EntityType::Trip,
              .entity_id = id,
              .scope_key = id,
              .file = "transfers.txt",
              .line = conflict->line,
              .field = texts.field};
    f.observed = fmt::format("{} ({}) / {} ({})", conflict->trip_a, conflict->service_a,
                             conflict->trip_b, conflict->service_b);
    f.message = fmt::format(fmt::runtime(texts.message), id, conflict->trip_a, conflict->service_a,
                            conflict->trip_b, conflict->service_b, conflict->date);
    f.remediation = texts.remediation;
    notices.push_back(k6_notice(counter, std::move(f)));
  }
}

}  // namespace

void check_linked_trip_continuations(const JobInput& input, JobNotices& notices,
                                     std::uint32_t& counter) {
  const auto& records = input.records;
  // Transfer types 4 and 5 with both trip ids present and different; a trip linked to itself is
  // never checked.
  const auto continuation = [](const k2::transfers::TransferRecord& transfer) {
    return (transfer.transfer_type == kInSeat || transfer.transfer_type == kReBoard) &&
           transfer.from_trip_id && transfer.to_trip_id &&
           *transfer.from_trip_id != *transfer.to_trip_id;
  };
  // Most feeds link no trips: their trips need no service lookup.
  if (std::none_of(records.transfers.begin(), records.transfers.end(), continuation)) return;
  // Maps trip_id to its pooled service_id; a duplicate trip_id keeps the last record's service,
  // and out-of-range or empty pool entries are dropped.
  TripServices services;
  const auto& pool = records.trip_intern.service_id_pool;
  for (const auto& trip : records.trips)
    if (trip.service_id_idx < pool.size() && !pool[trip.service_id_idx].empty())
      services.insert_or_assign(trip.trip_id, pool[trip.service_id_idx]);
  if (services.empty()) return;

  Continuations by_from;
  Continuations by_to;
  for (const auto& transfer : records.transfers) {
    if (!continuation(transfer)) continue;
    const std::string_view from = *transfer.from_trip_id;
    const std::string_view to = *transfer.to_trip_id;
    // Both ends need a known service, or find_conflict's lookup would fail.
    if (!services.contains(from) || !services.contains(to)) continue;
    // Rows X→Y and X→Z give by_from[X] = {Y, Z}, checked as one-to-many, while by_to[Y] and
    // by_to[Z] each get X.
    by_from[from].emplace_back(to, transfer.line);
    by_to[to].emplace_back(from, transfer.line);
  }
  // One-to-many notices come before many-to-one ones, and both share the job's counter.
  report(by_from, kOneToMany, services, input.derived.service_dates, notices, counter);
  report(by_to, kManyToOne, services, input.derived.service_dates, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
