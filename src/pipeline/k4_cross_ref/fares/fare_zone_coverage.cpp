// FRL_009
#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

constexpr std::size_t kExamplePairs = 5;

// A zone sequence entry packs the interned zone id with the row's pickup and
// drop-off flag byte, so sequences hash and compare as plain integers.
constexpr unsigned kFlagBits = 8;
using ZoneSequence = std::vector<std::uint64_t>;

// Zone of each stop of the stop-times pool, resolved once.
constexpr std::int64_t kUnresolved = -2;
constexpr std::int64_t kNoZone = -1;

// Zones of a route up to which its served pairs are marked in a table of
// zones by zones (at most 128 KiB) rather than gathered in a hash set.
constexpr std::size_t kMaxTableZones = 1 << 10;
constexpr std::size_t kWordBits = 64;

// Sets the rule tuples are split into, by destination id.
constexpr std::size_t kTupleShards = 16;
std::size_t shard_of(std::uint32_t destination) { return destination % kTupleShards; }

using RuleTuple =
    std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // route, origin, destination

class ZoneResolver {
 public:
  ZoneResolver(const FaresInput& input, TextIds& zones)
      : input_(input),
        zones_(zones),
        by_stop_(input.records.stop_times_index.stop_intern.size(), kUnresolved) {}

  // Interned zone of the stop at stop_idx; kNoZone when the stop is unknown
  // or has no zone_id.
  std::int64_t zone_of(std::uint32_t stop_idx) {
    if (stop_idx >= by_stop_.size()) return lookup(std::string_view());
    auto& slot = by_stop_[stop_idx];
    if (slot == kUnresolved) slot = lookup(input_.records.stop_times_index.stop_intern[stop_idx]);
    return slot;
  }

 private:
  std::int64_t lookup(std::string_view stop_id) {
    const auto it = input_.entity_map.stop_ids.find(stop_id);
    if (it == input_.entity_map.stop_ids.end() || it->second >= input_.records.stops.size())
      return kNoZone;
    const auto zone = row_field(input_.records.stops[it->second].row_map, "zone_id");
    if (zone.empty()) return kNoZone;
    return zones_.id(zone);
  }

  const FaresInput& input_;
  TextIds& zones_;
  std::vector<std::int64_t> by_stop_;
};

using TextSet = absl::flat_hash_set<std::string_view, k2::common::TextHash, k2::common::TextEq>;

// Which selectors of a rule tuple are empty, as bits (route 4, origin 2,
// destination 1): the shapes the rules take.
unsigned tuple_shape(std::uint32_t route, std::uint32_t origin, std::uint32_t destination) {
  return (route == kAnyText ? 4u : 0u) | (origin == kAnyText ? 2u : 0u) |
         (destination == kAnyText ? 1u : 0u);
}

// The (origin, destination) pairs of the rules that name a route, an origin
// and a destination, grouped by route id: those of route r are
// pairs[starts[r]] up to pairs[starts[r + 1]]. Grouped by counting, they are
// looked up a route at a time, on the pool, instead of all in one set.
struct ExactRules {
  std::vector<std::size_t> starts;
  std::vector<std::uint64_t> pairs;

  std::span<const std::uint64_t> of(std::uint32_t route) const {
    if (std::size_t{route} + 1 >= starts.size()) return {};
    return {pairs.data() + starts[route], pairs.data() + starts[route + 1]};
  }
};

// A zone pair packs the origin's interned id above the destination's.
std::uint64_t zone_pair(std::uint32_t origin, std::uint32_t destination) {
  return (std::uint64_t{origin} << 32) | destination;
}
std::uint32_t origin_of(std::uint64_t pair) { return static_cast<std::uint32_t>(pair >> 32); }
std::uint32_t destination_of(std::uint64_t pair) {
  return static_cast<std::uint32_t>(pair & 0xFFFFFFFFu);
}

bool is_exact(const FareRuleRow& r) {
  return r.route != kAnyText && r.origin != kAnyText && r.destination != kAnyText;
}

ExactRules group_exact_rules(std::span<const FareRuleRow* const> priced_rules,
                             std::size_t route_ids) {
  ExactRules exact;
  exact.starts.assign(route_ids + 1, 0);
  for (const auto* r : priced_rules)
    if (r->contains == kAnyText && is_exact(*r)) ++exact.starts[r->route + 1];
  for (std::size_t i = 1; i < exact.starts.size(); ++i) exact.starts[i] += exact.starts[i - 1];
  exact.pairs.resize(exact.starts.back());
  std::vector<std::size_t> next(exact.starts.begin(), exact.starts.end() - 1);
  for (const auto* r : priced_rules)
    if (r->contains == kAnyText && is_exact(*r))
      exact.pairs[next[r->route]++] = zone_pair(r->origin, r->destination);
  return exact;
}

struct RuleSets {
  ExactRules exact;
  // The rules with an empty selector, split by destination id into sets
  // that are filled side by side on the pool.
  std::array<absl::flat_hash_set<RuleTuple>, kTupleShards> tuples;
  std::bitset<8> shapes;  // the tuple shapes present, so absent ones are not looked up
  // By route id: the routes some rule names with a contains_id, and those
  // some rule names with an origin or a destination.
  std::vector<bool> contains_routes;
  std::vector<bool> od_routes;
  bool all_routes = false;
};

// Whether the id is marked; ids past the marks (texts interned since) are not.
bool marked(const std::vector<bool>& marks, std::uint32_t id) {
  return id < marks.size() && marks[id];
}

bool covered(const RuleSets& rules, std::uint32_t route, std::uint32_t origin,
             std::uint32_t destination) {
  for (const auto r : {route, kAnyText})
    for (const auto o : {origin, kAnyText})
      for (const auto d : {destination, kAnyText})
        if (rules.shapes[tuple_shape(r, o, d)] &&
            rules.tuples[shard_of(d)].contains(RuleTuple{r, o, d}))
          return true;
  return false;
}

// The zone of a sequence entry.
std::uint32_t entry_zone(std::uint64_t entry) {
  return static_cast<std::uint32_t>(entry >> kFlagBits);
}

// Calls pair(i, j) for every i < j of a sequence where one may board at i
// and alight at j.
template <typename Pair>
void for_each_ride(const ZoneSequence& s, Pair pair) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] & k2::stop_times::kNoPickup) continue;
    for (std::size_t j = i + 1; j < s.size(); ++j)
      if (!(s[j] & k2::stop_times::kNoDropOff)) pair(i, j);
  }
}

// The distinct (origin, destination) zone pairs a route's sequences serve,
// in no set order. A route through few zones marks them in a square bit
// table of its zones, a row at a time; a route through more gathers them in
// a hash set, a pair at a time.
std::vector<std::uint64_t> served_pairs(const absl::flat_hash_set<ZoneSequence>& sequences) {
  std::vector<std::uint32_t> zones;
  for (const auto& s : sequences)
    for (const auto entry : s) zones.push_back(entry_zone(entry));
  std::sort(zones.begin(), zones.end());
  zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
  std::vector<std::uint64_t> pairs;
  if (zones.size() > kMaxTableZones) {
    absl::flat_hash_set<std::uint64_t> seen;
    for (const auto& s : sequences)
      for_each_ride(s, [&](std::size_t i, std::size_t j) {
        seen.insert(zone_pair(entry_zone(s[i]), entry_zone(s[j])));
      });
    pairs.assign(seen.begin(), seen.end());
    return pairs;
  }
  // Row a holds the zones one can ride to from zone a; a sequence is read
  // backwards with the zones one may alight at further on.
  const std::size_t k = zones.size();
  const std::size_t words = (k + kWordBits - 1) / kWordBits;
  std::vector<std::uint64_t> table(k * words);
  std::vector<std::uint64_t> further(words);
  for (const auto& s : sequences) {
    std::fill(further.begin(), further.end(), 0);
    for (std::size_t i = s.size(); i-- > 0;) {
      const auto zone = static_cast<std::size_t>(
          std::lower_bound(zones.begin(), zones.end(), entry_zone(s[i])) - zones.begin());
      if (!(s[i] & k2::stop_times::kNoPickup))
        for (std::size_t w = 0; w < words; ++w) table[zone * words + w] |= further[w];
      if (!(s[i] & k2::stop_times::kNoDropOff))
        further[zone / kWordBits] |= std::uint64_t{1} << (zone % kWordBits);
    }
  }
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t w = 0; w < words; ++w)
      for (auto bits = table[a * words + w]; bits != 0; bits &= bits - 1)
        pairs.push_back(zone_pair(zones[a], zones[w * kWordBits + std::countr_zero(bits)]));
  return pairs;
}

// The place of every interned text in text order: distinct texts, so pairs
// of them sort by their ranks as they would by their texts.
std::vector<std::uint32_t> text_ranks(const TextIds& texts) {
  std::vector<std::uint32_t> order(texts.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return texts.text(a) < texts.text(b); });
  std::vector<std::uint32_t> ranks(texts.size());
  for (std::size_t i = 0; i < order.size(); ++i) ranks[order[i]] = static_cast<std::uint32_t>(i);
  return ranks;
}

}  // namespace

void check_fare_origin_destination_coverage(const FaresInput& input,
                                            std::vector<gtfs_core::Notice>& notices,
                                            std::uint32_t& counter) {
  const auto& rec = input.records;
  const auto& map = input.entity_map;
  if (rec.fare_attributes.empty() || rec.fare_rules.empty() || rec.routes.empty() ||
      rec.trips.empty())
    return;

  const auto& rule_ids = rec.fare_rule_texts;
  std::vector<bool> priced(rule_ids.texts.size());
  bool any_priced = false;
  for (const auto& fare : rec.fare_attributes) {
    if (!is_priced_fare(fare) || !map.fare_ids.contains(fare.fare_id)) continue;
    any_priced = true;
    const auto id = rule_ids.texts.find(fare.fare_id);
    if (id != kAnyText) priced[id] = true;
  }
  if (map.fare_ids.empty() || !any_priced) return;

  std::vector<const FareRuleRow*> priced_rules;
  for (const auto& r : rule_ids.rows) {
    if (!priced[r.fare]) continue;
    if (r.route == kAnyText && r.origin == kAnyText && r.destination == kAnyText &&
        r.contains == kAnyText)
      return;  // catch-all
    priced_rules.push_back(&r);
  }

  for (const auto* r : priced_rules)
    if (r->contains != kAnyText && r->route == kAnyText)
      return;  // zone containment valid on every route

  RuleSets rules;
  rules.exact = group_exact_rules(priced_rules, rule_ids.texts.size());
  const auto with_empty_selector = [](const FareRuleRow& r) {
    return r.contains == kAnyText && !is_exact(r);
  };
  std::array<std::vector<const FareRuleRow*>, kTupleShards> by_shard;
  for (const auto* r : priced_rules)
    if (with_empty_selector(*r)) {
      rules.shapes.set(tuple_shape(r->route, r->origin, r->destination));
      by_shard[shard_of(r->destination)].push_back(r);
    }
  gtfs_platform::worker_pool::for_each_index(kTupleShards, [&](std::size_t shard) {
    auto& tuples = rules.tuples[shard];
    tuples.reserve(by_shard[shard].size());
    for (const auto* r : by_shard[shard]) tuples.insert({r->route, r->origin, r->destination});
  });
  rules.contains_routes.resize(rule_ids.texts.size());
  rules.od_routes.resize(rule_ids.texts.size());
  for (const auto* r : priced_rules) {
    const bool od = r->origin != kAnyText || r->destination != kAnyText;
    if (r->contains != kAnyText && r->route != kAnyText) rules.contains_routes[r->route] = true;
    if (r->route == kAnyText && od) rules.all_routes = true;
    if (r->route != kAnyText && od) rules.od_routes[r->route] = true;
  }

  const auto& index = rec.stop_times_index;
  // The rules' texts and, added here, the zones of stops and the routes of trips.
  TextIds texts = rule_ids.texts;
  ZoneResolver zones(input, texts);
  TextSet zoneless_routes;
  std::map<std::string_view, absl::flat_hash_set<ZoneSequence>> sequences;
  ZoneSequence seq;
  for (const auto& trip : rec.trips) {
    const auto route = k2::trips::pooled(rec.trip_intern.route_id_pool, trip.route_id_idx);
    if (!map.route_ids.contains(route)) continue;
    const auto route_id = texts.find(route);
    if (marked(rules.contains_routes, route_id)) continue;
    if (!rules.all_routes && !marked(rules.od_routes, route_id)) continue;
    if (zoneless_routes.contains(route)) continue;
    const auto range = index.trip_ranges.find(trip.trip_id);
    if (range == index.trip_ranges.end()) continue;
    const auto first = range->second.first;
    const auto last = std::min<std::size_t>(range->second.second, index.rows.size());
    if (first >= last) continue;
    seq.clear();
    bool zoneless = false;
    for (std::size_t i = first; i < last; ++i) {
      const auto& row = index.rows[i];
      const auto zone = zones.zone_of(row.stop_idx);
      if (zone == kNoZone) {
        zoneless = true;
        break;
      }
      const auto flag = index.no_service.find(row.row);
      const std::uint64_t flags = flag == index.no_service.end() ? 0 : flag->second;
      seq.push_back((static_cast<std::uint64_t>(zone) << kFlagBits) | flags);
    }
    if (zoneless) {
      zoneless_routes.insert(route);
      continue;
    }
    if (seq.size() < 2) continue;
    sequences[route].insert(seq);
  }

  // The routes to judge, each interned here in route order so that `texts`
  // is only read while the routes' pairs are judged side by side on the pool.
  struct RouteSequences {
    std::string_view route;
    std::uint32_t route_id;
    const absl::flat_hash_set<ZoneSequence>* sequences;
  };
  std::vector<RouteSequences> judged;
  for (const auto& [route, route_sequences] : sequences)
    if (!zoneless_routes.contains(route))
      judged.push_back({route, texts.id(route), &route_sequences});
  // (origin, destination) zone ids of the pairs no rule covers, per route,
  // in the order of their texts: the routes are in text order already.
  const auto ranks = text_ranks(texts);
  std::vector<std::vector<std::uint64_t>> uncovered_pairs(judged.size());
  gtfs_platform::worker_pool::for_each_index(judged.size(), [&](std::size_t r) {
    const auto exact_span = rules.exact.of(judged[r].route_id);
    const absl::flat_hash_set<std::uint64_t> exact(exact_span.begin(), exact_span.end());
    auto& uncovered = uncovered_pairs[r];
    for (const auto pair : served_pairs(*judged[r].sequences))
      if (!exact.contains(pair) &&
          !covered(rules, judged[r].route_id, origin_of(pair), destination_of(pair)))
        uncovered.push_back(pair);
    const auto ranked = [&](std::uint64_t pair) {
      return std::pair(ranks[origin_of(pair)], ranks[destination_of(pair)]);
    };
    std::sort(uncovered.begin(), uncovered.end(),
              [&](std::uint64_t a, std::uint64_t b) { return ranked(a) < ranked(b); });
  });
  std::size_t uncovered_count = 0;
  for (const auto& pairs : uncovered_pairs) uncovered_count += pairs.size();
  if (uncovered_count == 0) return;

  std::string examples;
  std::size_t shown = 0;
  for (std::size_t r = 0; r < judged.size() && shown < kExamplePairs; ++r)
    for (const auto pair : uncovered_pairs[r]) {
      if (shown++ == kExamplePairs) break;
      if (!examples.empty()) examples += "; ";
      examples += fmt::format("route_id={}, origin_id={}, destination_id={}", judged[r].route,
                              texts.text(origin_of(pair)), texts.text(destination_of(pair)));
    }
  const auto count = std::to_string(uncovered_count);
  auto n = notice(
      counter, {.code = "FRL_009",
                .entity_type = gtfs_core::EntityType::Feed,
                .file = "fare_rules.txt",
                .field = "route_id|origin_id|destination_id",
                .observed = count,
                .expected = "0",
                .message = fmt::format("Seferlerin gerçekten bağladığı {} kalkış-varış bölge çifti "
                                       "için ücret kuralı yok (örnekler: {}).",
                                       count, examples),
                .remediation = "Her kalkış-varış bölge çifti için fare_rules.txt satırı ekleyin ya "
                               "da ücreti hat bazında tek fiyat veya tüm seferleri kapsayan ücret "
                               "olarak tanımlayın."});
  n.details = gtfs_core::notice::Details{{"missing_pairs", count}, {"example_pairs", examples}};
  notices.push_back(std::move(n));
}

}  // namespace gtfs_pipeline::k4_cross_ref
