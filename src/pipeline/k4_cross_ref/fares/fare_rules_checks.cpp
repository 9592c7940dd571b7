// FRL_001, FRL_002, FRL_003, FRL_004, FRL_005, FRL_006, FRL_007, FRL_008, FAR_010
#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <fmt/format.h>

#include "core/internal_error.hpp"
#include "pipeline/k4_cross_ref/declaring_files.hpp"
#include "pipeline/k4_cross_ref/fares/fare_rule_ids.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;

// The file every notice here points to.
constexpr std::string_view kFile = "fare_rules.txt";
// Details key holding how many fare_rules rows an aggregated notice covers.
constexpr std::string_view kAffectedRows = "affected_rows";

// One undeclared fare_id: the line of its first row and the number of rows that use it.
struct FareTally {
  std::uint64_t first_line = 0;
  std::uint64_t rows = 0;
};

// One undeclared zone under one selector: the fare_id and line of its first row, and the number of
// rows.
struct ZoneTally {
  std::string_view fare_id;
  std::uint64_t first_line = 0;
  std::uint64_t rows = 0;
};

// Shift that places the selector index above a 32-bit zone id in undefined_zones keys.
constexpr unsigned kIdBits = 32;

// A set of fare_rules row positions keyed by the rows' interned selector
// tuples: the table holds one 32-bit position per distinct tuple.
struct SelectorOfRow {
  // Both the hash and the equality read the four selectors only, leaving fare out, so rows with
  // equal selectors land in one slot whatever their fares.
  const std::vector<FareRuleRow>* rows;

  std::size_t operator()(std::uint32_t row) const {
    const auto& r = (*rows)[row];
    return absl::Hash<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>>{}(
        {r.route, r.origin, r.destination, r.contains});
  }
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    const auto& x = (*rows)[a];
    const auto& y = (*rows)[b];
    return x.route == y.route && x.origin == y.origin && x.destination == y.destination &&
           x.contains == y.contains;
  }
};

// Whether each interned text is in a set of declared ids, looked up once per id.
template <typename Declared>
class DeclaredIds {
 public:
  DeclaredIds(const TextIds& texts, const Declared& declared)
      : texts_(texts), declared_(declared), state_(texts.size(), kUnknown) {}
  bool contains(std::uint32_t id) {
    // Ids interned after construction grow the cache to the table's current size before use.
    if (id >= state_.size()) state_.resize(texts_.size(), kUnknown);
    auto& state = state_[id];
    // Each id hits the declared set at most once; later calls read the cached answer.
    if (state == kUnknown) state = declared_.contains(texts_.text(id)) ? kYes : kNo;
    return state == kYes;
  }

 private:
  static constexpr std::int8_t kUnknown = -1;
  static constexpr std::int8_t kNo = 0;
  static constexpr std::int8_t kYes = 1;
  const TextIds& texts_;
  const Declared& declared_;
  std::vector<std::int8_t> state_;
};

// Both overloads copy into an owned optional string, and an absent view stays absent.
std::optional<std::string> text(std::string_view s) { return std::string(s); }
std::optional<std::string> text(std::optional<std::string_view> s) {
  return s ? text(*s) : std::nullopt;
}

// optional::emplace rebuilds the details map, so any details set before are replaced by the single
// affected_rows entry.
void set_affected_rows(gtfs_core::Notice& n, std::uint64_t rows) {
  n.details.emplace();
  (*n.details)[std::string(kAffectedRows)] = std::to_string(rows);
}

struct ZoneSelector {
  std::string_view code;
  std::string_view field;
  std::uint32_t FareRuleRow::*member;
};

// The index in this array is the selector number kept in the key's high bits, and its order
// FRL_003, FRL_004, FRL_005 makes sorted keys ascend by code.
constexpr ZoneSelector kZoneSelectors[] = {
    {"FRL_003", "origin_id", &FareRuleRow::origin},
    {"FRL_004", "destination_id", &FareRuleRow::destination},
    {"FRL_005", "contains_id", &FareRuleRow::contains},
};

// True when all four selectors are absent, which triggers FRL_007.
bool has_no_selector(const FareRuleRow& r) {
  return r.route == kAnyText && r.origin == kAnyText && r.destination == kAnyText &&
         r.contains == kAnyText;
}

// (row, first row) of every row whose selectors repeat those of an earlier
// row with another fare, in row order. Rows without a fare_id are left out;
// rows past the 32-bit range of positions are not compared.
std::vector<std::pair<std::uint32_t, std::uint32_t>> conflicting_rows(
    const std::vector<k2::fare_rules::FareRuleRecord>& rules,
    const std::vector<FareRuleRow>& rows) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> conflicts;
  // Positions are 32-bit, so only the first 2^32-1 rows are compared.
  const auto compared = static_cast<std::uint32_t>(
      std::min<std::size_t>(rules.size(), std::numeric_limits<std::uint32_t>::max()));
  const SelectorOfRow selectors{&rows};
  absl::flat_hash_set<std::uint32_t, SelectorOfRow, SelectorOfRow> first_row(0, selectors,
                                                                             selectors);
  // reserve also keeps positions stored in the set valid while rows are added.
  first_row.reserve(compared);  // room for every row without a rehash
  for (std::uint32_t i = 0; i < compared; ++i) {
    if (rules[i].fare_id.empty()) continue;
    const auto [it, fresh] = first_row.insert(i);
    // The first row with a tuple stays in the set. For example rows 0 (F1) and 3 (F2) with equal
    // selectors give (3, 0), and a later F1 row with them is not reported.
    if (fresh || rows[*it].fare == rows[i].fare) continue;
    conflicts.emplace_back(i, *it);
  }
  return conflicts;
}

// The fares, routes and zones each fare_rules row names (FRL_002, FRL_007,
// FRL_001, FRL_003 to FRL_005) and the routes without a rule (FRL_008).
void check_rule_references(const FaresInput& input, std::vector<gtfs_core::Notice>& notices,
                           std::uint32_t& counter) {
  const auto& rules = input.records.fare_rules;
  const auto& map = input.entity_map;
  // Fares and routes are each checked only when their one declaring file loaded. Zones are checked
  // regardless.
  const bool fares_known = !declarations_incomplete(input.availability, {"fare_attributes.txt"});
  const bool routes_known = !declarations_incomplete(input.availability, {"routes.txt"});
  const auto& ids = input.records.fare_rule_texts;
  DeclaredIds declared_fares(ids.texts, map.fare_ids);
  DeclaredIds declared_routes(ids.texts, map.route_ids);
  DeclaredIds declared_zones(ids.texts, map.zone_ids);
  // Tallies by interned id, reported in the order of their texts.
  absl::flat_hash_map<std::uint32_t, FareTally> undefined_fares;
  absl::flat_hash_map<std::uint64_t, ZoneTally> undefined_zones;  // selector << 32 | zone id
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto& r = rules[i];
    const auto& row = ids.rows[i];
    // Undeclared fare ids are tallied rather than reported per row, and rows with an empty fare_id
    // are skipped.
    if (fares_known && !r.fare_id.empty() && !declared_fares.contains(row.fare)) {
      auto [it, fresh] = undefined_fares.try_emplace(row.fare, FareTally{r.line, 0});
      ++it->second.rows;
    }
    // Undeclared routes are reported per row, once for every occurrence.
    if (routes_known && r.route_id && !declared_routes.contains(row.route)) {
      notices.push_back(notice(
          counter, {.code = "FRL_002",
                    .entity_type = EntityType::Fare,
                    .entity_id = text(r.fare_id),
                    .scope_key = text(r.route_id),
                    .file = text(kFile),
                    .line = r.line,
                    .field = "route_id",
                    .observed = text(r.route_id),
                    .message = fmt::format("'{}' hattı routes.txt'te tanımlı değil.", *r.route_id),
                    .remediation = "Geçerli bir route_id kullanın."}));
    }
    // Each undeclared zone is tallied under (selector << 32) | zone, e.g. destination_id (1) with
    // zone id 7 gives 0x100000007.
    for (std::uint64_t s = 0; s < std::size(kZoneSelectors); ++s) {
      const auto zone = row.*kZoneSelectors[s].member;
      if (zone == kAnyText || declared_zones.contains(zone)) continue;
      auto [it, fresh] = undefined_zones.try_emplace((s << kIdBits) | zone,
                                                     ZoneTally{r.fare_id, r.line, 0});
      ++it->second.rows;
    }
    // Emitted for any row without selectors, including rows whose fare_id is empty.
    if (has_no_selector(row)) {
      notices.push_back(notice(
          counter,
          {.code = "FRL_007",
           .entity_type = EntityType::Fare,
           .entity_id = text(r.fare_id),
           .scope_key = text(r.fare_id),
           .file = text(kFile),
           .line = r.line,
           .field = "route_id|origin_id|destination_id|contains_id",
           .message =
               fmt::format("'{}' ücret kuralı için route_id, origin_id, destination_id ve "
                           "contains_id alanlarının tümü boş; bu kural tüm seyahatlere uygulanır.",
                           r.fare_id),
           .remediation = "En az bir ayrıştırıcı kriter (route_id, origin_id, destination_id veya "
                          "contains_id) belirtin."}));
    }
  }

  std::vector<std::pair<std::string_view, const FareTally*>> fares_in_order;
  for (const auto& [id, tally] : undefined_fares)
    fares_in_order.emplace_back(ids.texts.text(id), &tally);
  // Sorting by fare text gives byte order, independent of hash-map iteration.
  std::sort(fares_in_order.begin(), fares_in_order.end());
  for (const auto& [fare_id, fare_tally] : fares_in_order) {
    const auto& tally = *fare_tally;
    auto n = notice(
        counter, {.code = "FRL_001",
                  .entity_type = EntityType::Fare,
                  .entity_id = text(fare_id),
                  .scope_key = text(fare_id),
                  .file = text(kFile),
                  .line = tally.first_line,
                  .field = "fare_id",
                  .observed = text(fare_id),
                  .message = fmt::format("'{}' ücret tarifesi fare_attributes.txt'te tanımlı değil "
                                         "({} fare_rules satırında kullanılıyor).",
                                         fare_id, tally.rows),
                  .remediation = "Geçerli bir fare_id kullanın ya da fare_attributes.txt'e "
                                 "tanımını ekleyin."});
    set_affected_rows(n, tally.rows);
    notices.push_back(std::move(n));
  }

  // (selector, zone text) ascending: the rule codes of the selectors ascend too.
  std::vector<std::tuple<std::uint64_t, std::string_view, const ZoneTally*>> zones_in_order;
  for (const auto& [key, tally] : undefined_zones)
    zones_in_order.emplace_back(key >> kIdBits, ids.texts.text(static_cast<std::uint32_t>(key)),
                                &tally);
  // Orders by selector first, then zone text, so FRL_003 notices precede FRL_004 and FRL_005.
  std::sort(zones_in_order.begin(), zones_in_order.end());
  for (const auto& [selector, zone, zone_tally] : zones_in_order) {
    const auto& [code, field, member] = kZoneSelectors[selector];
    const auto& tally = *zone_tally;
    auto n = notice(counter,
                    {.code = code,
                     .entity_type = EntityType::Fare,
                     .entity_id = text(tally.fare_id),
                     .scope_key = text(tally.fare_id),
                     .file = text(kFile),
                     .line = tally.first_line,
                     .field = text(field),
                     .observed = text(zone),
                     .message = fmt::format("{} '{}' stops.txt'te tanımlı bir zone_id değil ({} "
                                            "fare_rules satırında kullanılıyor).",
                                            field, zone, tally.rows),
                     .remediation = "Geçerli bir zone_id kullanın."});
    set_affected_rows(n, tally.rows);
    notices.push_back(std::move(n));
  }

  // FRL_008 needs both fare_rules and fare_attributes rows, and at least one rule naming a route.
  if (!rules.empty() && !input.records.fare_attributes.empty()) {
    std::vector<bool> covered(ids.texts.size());
    bool any_covered = false;
    for (const auto& row : ids.rows)
      if (row.route != kAnyText) any_covered = covered[row.route] = true;
    if (any_covered && !input.records.routes.empty()) {
      std::string uncovered;
      for (const auto& route : input.records.routes) {
        // A route_id absent from the text table yields kAnyText and counts as uncovered.
        const auto id = ids.texts.find(route.route_id);
        // Routes with an empty id are skipped; the rest are joined in routes.txt order.
        if (route.route_id.empty() || (id != kAnyText && covered[id])) continue;
        if (!uncovered.empty()) uncovered += ", ";
        uncovered += route.route_id;
      }
      if (!uncovered.empty()) {
        auto message = fmt::format(
            "Şu hatlar için fare_rules.txt'te ücret kuralı tanımlı değil: {}.", uncovered);
        notices.push_back(notice(
            counter, {.code = "FRL_008",
                      .entity_type = EntityType::Feed,
                      .file = text(kFile),
                      .field = "route_id",
                      .observed = std::move(uncovered),
                      .message = std::move(message),
                      .remediation = "Tüm hatlar için fare_rules.txt'e kapsayan kurallar ekleyin "
                                     "veya zone tabanlı ücretlendirmeye geçin."}));
      }
    }
  }
}

}  // namespace

// Reports FRL_006 first, then runs three checks together: zone pair coverage and the conflict
// search on the worker pool, and rule references on this thread. Coverage notices follow the
// reference notices, and FAR_010 conflicts come last.
void check_fare_rules(const FaresInput& input, std::vector<gtfs_core::Notice>& notices,
                      std::uint32_t& counter) {
  const auto& rules = input.records.fare_rules;

  // fare_attributes rows without a single fare rule give one notice naming how many fares are
  // affected.
  if (rules.empty() && !input.records.fare_attributes.empty()) {
    notices.push_back(notice(
        counter,
        {.code = "FRL_006",
         .entity_type = EntityType::Fare,
         .file = text(kFile),
         .message = fmt::format(
             "fare_attributes.txt'te {} ücret tarifesi tanımlı ama fare_rules.txt kaydı yok.",
             input.records.fare_attributes.size()),
         .remediation =
             "fare_rules.txt'e ücret kuralları ekleyin veya ücret tarifelerini kaldırın."}));
  }

  const auto& ids = input.records.fare_rule_texts;
  // Every check indexes ids.rows by rule position, so a length mismatch stops the stage.
  if (ids.rows.size() != rules.size())
    throw gtfs_core::InternalError("K4: fare_rules without their interned ids");
  // The rows that repeat another fare's selectors are found on the pool while
  // the other checks run; they are reported last. The zone pair coverage runs
  // on the pool too, numbered from a counter of its own, and follows the
  // rule references once they are done.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> conflicts;
  std::vector<gtfs_core::Notice> coverage;
  std::uint32_t coverage_counter = 0;
  // conflicts and coverage are written by pool jobs and read only after run_producer returns.
  gtfs_platform::worker_pool::run_producer([&](const gtfs_platform::worker_pool::JobSink& sink) {
    sink.submit([&] { check_fare_origin_destination_coverage(input, coverage, coverage_counter); });
    sink.submit([&] { conflicts = conflicting_rows(rules, ids.rows); });
    check_rule_references(input, notices, counter);
  });
  // Coverage notices were numbered from zero. Shifting them by counter and then adding
  // coverage_counter keeps one running sequence; for example 12 earlier notices and 3 coverage
  // notices leave counter at 15.
  notice_factory::shift_numbers(kK4Stage, coverage, counter);
  counter += coverage_counter;
  notice_factory::append_notices(notices, std::move(coverage));

  // One FAR_010 per conflicting row, in row order, with expected set to the fare of the first row
  // that holds the same selectors.
  for (const auto& [i, first] : conflicts) {
    const auto& r = rules[i];
    const std::string_view first_fare = rules[first].fare_id;
    notices.push_back(notice(
        counter,
        {.code = "FAR_010",
         .entity_type = EntityType::Fare,
         .entity_id = text(r.fare_id),
         .scope_key = text(r.fare_id),
         .file = text(kFile),
         .line = r.line,
         .field = "fare_id",
         .observed = text(r.fare_id),
         .expected = text(first_fare),
         .message = fmt::format("Ücret tarifesi '{}' için tanımlanan kural, '{}' ile çakışıyor — "
                                "aynı koşul kümesine birden fazla tarife uygulanıyor.",
                                r.fare_id, first_fare),
         .remediation = "Her (route_id, origin_id, destination_id, contains_id) kombinasyonu "
                        "için yalnızca bir ücret tarifesi tanımlayın."}));
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
