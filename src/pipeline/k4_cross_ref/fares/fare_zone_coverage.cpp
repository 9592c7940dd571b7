// FRL_009
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using k2::fare_rules::FareRuleRecord;

constexpr std::size_t kExamplePairs = 5;

// A zone sequence entry packs the interned zone id with the row's pickup and
// drop-off flag byte, so sequences hash and compare as plain integers.
constexpr unsigned kFlagBits = 8;
using ZoneSequence = std::vector<std::uint64_t>;

// Zone of each stop of the stop-times pool, resolved once.
constexpr std::int64_t kUnresolved = -2;
constexpr std::int64_t kNoZone = -1;

// A selector a rule leaves empty, in an interned rule tuple.
constexpr std::uint32_t kAny = 0xFFFFFFFFu;
using RuleTuple =
    std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // route, origin, destination

// Texts as small integers: zones and routes compare by their bytes, so a rule
// value and a served zone match exactly when their ids are equal.
class Interner {
 public:
  std::uint32_t id(std::string_view text) {
    const auto [it, fresh] = ids_.try_emplace(text, static_cast<std::uint32_t>(names_.size()));
    if (fresh) names_.push_back(text);
    return it->second;
  }
  std::uint32_t id_or_any(const std::optional<std::string>& text) {
    return text ? id(std::string_view(*text)) : kAny;
  }
  std::string_view name(std::uint64_t id) const { return names_[id]; }

 private:
  absl::flat_hash_map<std::string_view, std::uint32_t, k2::common::TextHash, k2::common::TextEq>
      ids_;
  std::vector<std::string_view> names_;
};

class ZoneResolver {
 public:
  ZoneResolver(const FaresInput& input, Interner& zones)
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
  Interner& zones_;
  std::vector<std::int64_t> by_stop_;
};

using TextSet = absl::flat_hash_set<std::string_view, k2::common::TextHash, k2::common::TextEq>;

struct RuleSets {
  absl::flat_hash_set<RuleTuple> tuples;
  TextSet contains_routes;
  TextSet od_routes;
  bool all_routes = false;
};

bool covered(const RuleSets& rules, std::uint32_t route, std::uint32_t origin,
             std::uint32_t destination) {
  for (const auto r : {route, kAny})
    for (const auto o : {origin, kAny})
      for (const auto d : {destination, kAny})
        if (rules.tuples.contains(RuleTuple{r, o, d})) return true;
  return false;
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

  TextSet priced_fares;
  for (const auto& fare : rec.fare_attributes)
    if (is_priced_fare(fare) && map.fare_ids.contains(fare.fare_id))
      priced_fares.insert(fare.fare_id);
  if (map.fare_ids.empty() || priced_fares.empty()) return;

  std::vector<const FareRuleRecord*> priced_rules;
  for (const auto& r : rec.fare_rules) {
    if (!priced_fares.contains(r.fare_id)) continue;
    if (!r.route_id && !r.origin_id && !r.destination_id && !r.contains_id) return;  // catch-all
    priced_rules.push_back(&r);
  }

  Interner routes;
  Interner zone_ids;
  RuleSets rules;
  rules.tuples.reserve(priced_rules.size());
  for (const auto* r : priced_rules)
    if (!r->contains_id)
      rules.tuples.insert({routes.id_or_any(r->route_id), zone_ids.id_or_any(r->origin_id),
                           zone_ids.id_or_any(r->destination_id)});
  for (const auto* r : priced_rules)
    if (r->contains_id && !r->route_id) return;  // zone containment valid on every route
  for (const auto* r : priced_rules) {
    if (r->contains_id && r->route_id) rules.contains_routes.insert(*r->route_id);
    if (!r->route_id && (r->origin_id || r->destination_id)) rules.all_routes = true;
    if (r->route_id && (r->origin_id || r->destination_id)) rules.od_routes.insert(*r->route_id);
  }

  const auto& index = rec.stop_times_index;
  ZoneResolver zones(input, zone_ids);
  TextSet zoneless_routes;
  std::map<std::string_view, absl::flat_hash_set<ZoneSequence>> sequences;
  ZoneSequence seq;
  for (const auto& trip : rec.trips) {
    const auto route = k2::trips::pooled(rec.trip_intern.route_id_pool, trip.route_id_idx);
    if (!map.route_ids.contains(route)) continue;
    if (rules.contains_routes.contains(route)) continue;
    if (!rules.all_routes && !rules.od_routes.contains(route)) continue;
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

  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> uncovered;
  absl::flat_hash_set<std::uint64_t> pairs;
  for (const auto& [route, route_sequences] : sequences) {
    if (zoneless_routes.contains(route)) continue;
    const auto route_id = routes.id(route);
    pairs.clear();
    for (const auto& s : route_sequences)
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] & k2::stop_times::kNoPickup) continue;
        for (std::size_t j = i + 1; j < s.size(); ++j)
          if (!(s[j] & k2::stop_times::kNoDropOff))
            pairs.insert(((s[i] >> kFlagBits) << 32) | (s[j] >> kFlagBits));
      }
    for (const auto pair : pairs) {
      const auto origin = static_cast<std::uint32_t>(pair >> 32);
      const auto destination = static_cast<std::uint32_t>(pair & 0xFFFFFFFFu);
      if (!covered(rules, route_id, origin, destination))
        uncovered.insert({route, zone_ids.name(origin), zone_ids.name(destination)});
    }
  }
  if (uncovered.empty()) return;

  std::string examples;
  std::size_t shown = 0;
  for (const auto& [route, origin, destination] : uncovered) {
    if (shown++ == kExamplePairs) break;
    if (!examples.empty()) examples += "; ";
    examples +=
        fmt::format("route_id={}, origin_id={}, destination_id={}", route, origin, destination);
  }
  const auto count = std::to_string(uncovered.size());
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
