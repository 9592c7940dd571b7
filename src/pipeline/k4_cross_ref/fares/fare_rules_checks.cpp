// FRL_001, FRL_002, FRL_003, FRL_004, FRL_005, FRL_006, FRL_007, FRL_008, FAR_010
#include "pipeline/k4_cross_ref/fares/fare_rules_checks.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/declaring_files.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;

constexpr std::string_view kFile = "fare_rules.txt";
constexpr std::string_view kAffectedRows = "affected_rows";

struct FareTally {
  std::uint64_t first_line = 0;
  std::uint64_t rows = 0;
};

struct ZoneTally {
  std::string_view fare_id;
  std::uint64_t first_line = 0;
  std::uint64_t rows = 0;
};

// (rule code, field name, zone value), compared component by component.
using ZoneKey = std::tuple<std::string_view, std::string_view, std::string_view>;
using k2::fare_rules::FareRuleRecord;

// A set of fare_rules row positions keyed by the rows' selector tuples: the
// table holds one 32-bit position per distinct tuple, not the texts.
struct SelectorOfRow {
  const std::vector<FareRuleRecord>* rules;

  static absl::string_view text(const std::optional<std::string>& s) {
    return s ? absl::string_view(s->data(), s->size()) : absl::string_view();
  }
  std::size_t operator()(std::uint32_t row) const {
    const auto& r = (*rules)[row];
    return absl::Hash<std::tuple<bool, absl::string_view, bool, absl::string_view, bool,
                                 absl::string_view, bool, absl::string_view>>{}(
        {r.route_id.has_value(), text(r.route_id), r.origin_id.has_value(), text(r.origin_id),
         r.destination_id.has_value(), text(r.destination_id), r.contains_id.has_value(),
         text(r.contains_id)});
  }
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    const auto& x = (*rules)[a];
    const auto& y = (*rules)[b];
    return x.route_id == y.route_id && x.origin_id == y.origin_id &&
           x.destination_id == y.destination_id && x.contains_id == y.contains_id;
  }
};

std::optional<std::string> text(std::string_view s) { return std::string(s); }

void set_affected_rows(gtfs_core::Notice& n, std::uint64_t rows) {
  n.details.emplace();
  (*n.details)[std::string(kAffectedRows)] = std::to_string(rows);
}

struct ZoneSelector {
  std::string_view code;
  std::string_view field;
  const std::optional<std::string> k2::fare_rules::FareRuleRecord::*member;
};

constexpr ZoneSelector kZoneSelectors[] = {
    {"FRL_003", "origin_id", &k2::fare_rules::FareRuleRecord::origin_id},
    {"FRL_004", "destination_id", &k2::fare_rules::FareRuleRecord::destination_id},
    {"FRL_005", "contains_id", &k2::fare_rules::FareRuleRecord::contains_id},
};

bool has_no_selector(const k2::fare_rules::FareRuleRecord& r) {
  return !r.route_id && !r.origin_id && !r.destination_id && !r.contains_id;
}

}  // namespace

void check_fare_rules(const FaresInput& input, std::vector<gtfs_core::Notice>& notices,
                      std::uint32_t& counter) {
  const auto& rules = input.records.fare_rules;
  const auto& map = input.entity_map;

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

  const bool fares_known = !declarations_incomplete(input.availability, {"fare_attributes.txt"});
  const bool routes_known = !declarations_incomplete(input.availability, {"routes.txt"});
  std::map<std::string_view, FareTally> undefined_fares;
  std::map<ZoneKey, ZoneTally> undefined_zones;
  for (const auto& r : rules) {
    if (fares_known && !r.fare_id.empty() && !map.fare_ids.contains(r.fare_id)) {
      auto [it, fresh] = undefined_fares.try_emplace(r.fare_id, FareTally{r.line, 0});
      ++it->second.rows;
    }
    if (routes_known && r.route_id && !map.route_ids.contains(*r.route_id)) {
      notices.push_back(notice(
          counter, {.code = "FRL_002",
                    .entity_type = EntityType::Fare,
                    .entity_id = r.fare_id,
                    .scope_key = r.route_id,
                    .file = text(kFile),
                    .line = r.line,
                    .field = "route_id",
                    .observed = r.route_id,
                    .message = fmt::format("'{}' hattı routes.txt'te tanımlı değil.", *r.route_id),
                    .remediation = "Geçerli bir route_id kullanın."}));
    }
    for (const auto& sel : kZoneSelectors) {
      const auto& value = r.*sel.member;
      if (!value || map.zone_ids.contains(*value)) continue;
      auto [it, fresh] = undefined_zones.try_emplace(ZoneKey{sel.code, sel.field, *value},
                                                     ZoneTally{r.fare_id, r.line, 0});
      ++it->second.rows;
    }
    if (has_no_selector(r)) {
      notices.push_back(notice(
          counter,
          {.code = "FRL_007",
           .entity_type = EntityType::Fare,
           .entity_id = r.fare_id,
           .scope_key = r.fare_id,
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

  for (const auto& [fare_id, tally] : undefined_fares) {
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

  for (const auto& [key, tally] : undefined_zones) {
    const auto& [code, field, zone] = key;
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

  if (!rules.empty() && !input.records.fare_attributes.empty()) {
    absl::flat_hash_set<std::string_view, k2::common::TextHash, k2::common::TextEq> covered;
    for (const auto& r : rules)
      if (r.route_id) covered.insert(*r.route_id);
    if (!covered.empty() && !input.records.routes.empty()) {
      std::string uncovered;
      for (const auto& route : input.records.routes) {
        if (route.route_id.empty() || covered.contains(route.route_id)) continue;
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

  check_fare_origin_destination_coverage(input, notices, counter);

  // Rows past the 32-bit range of positions are not compared.
  const auto compared = static_cast<std::uint32_t>(
      std::min<std::size_t>(rules.size(), std::numeric_limits<std::uint32_t>::max()));
  const SelectorOfRow selectors{&rules};
  absl::flat_hash_set<std::uint32_t, SelectorOfRow, SelectorOfRow> first_row(compared, selectors,
                                                                             selectors);
  for (std::uint32_t i = 0; i < compared; ++i) {
    const auto& r = rules[i];
    if (r.fare_id.empty()) continue;
    const auto [it, fresh] = first_row.insert(i);
    const std::string_view first_fare = rules[*it].fare_id;
    if (fresh || first_fare == r.fare_id) continue;
    notices.push_back(notice(
        counter,
        {.code = "FAR_010",
         .entity_type = EntityType::Fare,
         .entity_id = r.fare_id,
         .scope_key = r.fare_id,
         .file = text(kFile),
         .line = r.line,
         .field = "fare_id",
         .observed = r.fare_id,
         .expected = text(first_fare),
         .message = fmt::format("Ücret tarifesi '{}' için tanımlanan kural, '{}' ile çakışıyor — "
                                "aynı koşul kümesine birden fazla tarife uygulanıyor.",
                                r.fare_id, first_fare),
         .remediation = "Her (route_id, origin_id, destination_id, contains_id) kombinasyonu "
                        "için yalnızca bir ücret tarifesi tanımlayın."}));
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
