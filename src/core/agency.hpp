/*
 * Declares the codes that record how a finding is tied to an agency, and the record that gathers
 * those codes for each rule. An AgencyAttribution packs a tag and two 32-bit payload words whose
 * meaning depends on the tag. Its defaulted ordering lets it key the AgencyCounts map, so equal
 * attributions merge into one count. RuleAgencyCounts holds one rule's totals beside that map.
 * AgencyBreakdown holds per-agency lists sharing one index, the agencies of each shared entity,
 * and the per-rule counts keyed by rule code.
 */
#pragma once
// Agency attribution of findings and the agency breakdown record.
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gtfs_core::agency {

// Resolution is stored in AgencyAttribution::second as its numeric value, and the JSON writer
// compares against Trimmed's value, so these numbers must stay fixed.
enum class Resolution : std::uint8_t { Exact = 0, Trimmed = 1 };
enum class SharedKind : std::uint8_t { Stop = 0, Shape = 1, Service = 2 };
enum class UnattributedReason : std::uint8_t {
  MissingScopeKey = 0,
  FeedLevelSummary = 1,
  UnknownAgency = 2,
  UnknownRoute = 3,
  UnknownTrip = 4,
  RouteWithoutAgency = 5,
  UnknownFare = 6,
  UnknownStop = 7,
  UnknownShape = 8,
  UnknownService = 9,
  UnusedEntity = 10,
  FareWithoutAgency = 11,
  AmbiguousPaddedId = 12
};
// Its result is the key under which build_rule_json sums the unattributed counts of a rule.
std::string_view name(UnattributedReason r);

enum class AttributionTag : std::uint8_t {
  Direct = 0,
  Derived = 1,
  Shared = 2,
  Unattributed = 3,
  Unsupported = 4,
  NotApplicable = 5
};

// Result of attributing one notice. Ordered by tag, then payload:
//   Direct/Derived: first = agency index, second = Resolution
//   Shared:         first = SharedKind,   second = entity index
//   Unattributed:   first = UnattributedReason
struct AgencyAttribution {
  AttributionTag tag = AttributionTag::NotApplicable;
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  static AgencyAttribution direct(std::uint32_t agency, Resolution r) {
    return {AttributionTag::Direct, agency, static_cast<std::uint32_t>(r)};
  }
  static AgencyAttribution derived(std::uint32_t agency, Resolution r) {
    return {AttributionTag::Derived, agency, static_cast<std::uint32_t>(r)};
  }
  static AgencyAttribution shared(SharedKind k, std::uint32_t entity) {
    return {AttributionTag::Shared, static_cast<std::uint32_t>(k), entity};
  }
  static AgencyAttribution unattributed(UnattributedReason r) {
    return {AttributionTag::Unattributed, static_cast<std::uint32_t>(r), 0};
  }
  static AgencyAttribution unsupported() { return {AttributionTag::Unsupported, 0, 0}; }
  static AgencyAttribution not_applicable() { return {AttributionTag::NotApplicable, 0, 0}; }

  // Members compare in declaration order: tag, then first, then second. NotApplicable is the
  // default tag, so a default-constructed attribution counts as not applicable.
  auto operator<=>(const AgencyAttribution&) const = default;
};

using AgencyCounts = std::map<AgencyAttribution, std::uint64_t>;

struct RuleAgencyCounts {
  std::uint64_t finding_count = 0;
  std::uint64_t affected_entity_count = 0;
  std::uint64_t displayed_sample_count = 0;
  AgencyCounts counts;
};

struct AgencyBreakdown {
  // The lists below are indexed like agency_id_list. The JSON writer tolerates shorter ones,
  // reading empty text, zero or no indices past their end.
  std::vector<std::string> agency_id_list;
  std::vector<std::string> agency_name_list;
  std::vector<std::uint64_t> trip_count_list;
  std::vector<std::vector<std::uint32_t>> notice_index_lists;
  // The key matches the first and second words of a Shared attribution. The values are indices
  // into agency_id_list, which the writer turns into agency ids.
  std::map<std::pair<SharedKind, std::uint32_t>, std::vector<std::uint32_t>> shared_agency_lists;
  std::map<std::string, RuleAgencyCounts> rules;
  bool complete = false;
};

}  // namespace gtfs_core::agency
