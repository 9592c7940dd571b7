/*
 * Turns an AgencyBreakdown into JSON through a JsonWriter. write_agency_breakdown writes the
 * completeness flag and one object per agency, then handles each rule code in map order: it
 * condenses that rule's counts with build_rule_json and writes the result. Condensing puts each
 * attribution into one bucket. Direct and derived ones go to a one-agency set, shared ones to the
 * set of agencies the breakdown lists for that entity, and the rest to per-reason or plain totals.
 * The unnamed helpers read per-agency lists by index and yield empty values when a list is
 * shorter.
 */
#include "core/agency_json.hpp"

#include <span>
#include <string>

namespace gtfs_core::agency {
namespace {

using gtfs_platform::JsonWriter;

// The agencies of a shared entity; none when the breakdown does not list it.
std::vector<std::uint32_t> shared_agencies(const AgencyBreakdown& b, std::uint32_t kind,
                                           std::uint32_t entity) {
  // The kind arrives as the raw first word of a Shared attribution and is cast back to SharedKind
  // to form the map key. The list is returned by value because the caller uses it as a map key.
  const auto it = b.shared_agency_lists.find({static_cast<SharedKind>(kind), entity});
  return it == b.shared_agency_lists.end() ? std::vector<std::uint32_t>{} : it->second;
}

// Entry i of a per-agency list, or the empty value where the list is shorter.
std::string_view text_at(const std::vector<std::string>& list, std::size_t i) {
  return i < list.size() ? std::string_view(list[i]) : std::string_view();
}

std::uint64_t count_at(const std::vector<std::uint64_t>& list, std::size_t i) {
  return i < list.size() ? list[i] : 0;
}

std::span<const std::uint32_t> indices_at(const std::vector<std::vector<std::uint32_t>>& list,
                                          std::size_t i) {
  return i < list.size() ? std::span<const std::uint32_t>(list[i])
                         : std::span<const std::uint32_t>();
}

void write_agencies(JsonWriter& w, const AgencyBreakdown& b) {
  w.begin_array();
  // Only agency_id_list sets the number of objects; entries of the other lists beyond its length
  // are never written.
  for (std::size_t i = 0; i < b.agency_id_list.size(); ++i) {
    w.begin_object();
    w.key("agency_id").string(b.agency_id_list[i]);
    w.key("agency_name").string(text_at(b.agency_name_list, i));
    w.key("trip_count").uint(count_at(b.trip_count_list, i));
    w.key("notice_indices").begin_array();
    for (const auto p : indices_at(b.notice_index_lists, i)) w.uint(p);
    w.end_array();
    w.end_object();
  }
  w.end_array();
}

void write_rule(JsonWriter& w, const RuleJson& r, const AgencyBreakdown& b) {
  w.begin_object();
  w.key("finding_count").uint(r.finding_count);
  w.key("affected_entity_count").uint(r.affected_entity_count);
  w.key("displayed_sample_count").uint(r.displayed_sample_count);
  w.key("agency_sets").begin_array();
  // Sets come out in key order, so an empty set (a shared entity with no listed agencies) comes
  // first, and [2] precedes [2, 5].
  for (const auto& [agencies, counts] : r.agency_sets) {
    w.begin_object();
    w.key("agency_ids").begin_array();
    // An agency index past agency_id_list is written as an empty string.
    for (const auto a : agencies) w.string(text_at(b.agency_id_list, a));
    w.end_array();
    w.key("affected_entity_count").uint(counts.affected_entity_count);
    w.key("trim_fallback_count").uint(counts.trim_fallback_count);
    w.end_object();
  }
  w.end_array();
  w.key("unattributed").begin_object();
  // Reasons appear in the string order of their names, since the map is keyed by text.
  for (const auto& [reason, n] : r.unattributed) w.key(reason).uint(n);
  w.end_object();
  w.key("unsupported").uint(r.unsupported);
  w.key("not_applicable").uint(r.not_applicable);
  w.end_object();
}

}  // namespace

RuleJson build_rule_json(const RuleAgencyCounts& counts, const AgencyBreakdown& breakdown) {
  RuleJson r;
  r.finding_count = counts.finding_count;
  r.affected_entity_count = counts.affected_entity_count;
  r.displayed_sample_count = counts.displayed_sample_count;
  // Each count n is added to exactly one bucket. Example: {Direct(2, Exact): 3, Derived(2,
  // Trimmed): 1} gives agency_sets[[2]] = {affected_entity_count 4, trim_fallback_count 1}.
  for (const auto& [attribution, n] : counts.counts) {
    switch (attribution.tag) {
      case AttributionTag::Direct:
      case AttributionTag::Derived: {
        // Direct and Derived merge here, keyed by the single agency index in first.
        auto& set = r.agency_sets[{attribution.first}];
        set.affected_entity_count += n;
        if (attribution.second == static_cast<std::uint32_t>(Resolution::Trimmed))
          set.trim_fallback_count += n;
        break;
      }
      case AttributionTag::Shared:
        // Shared entities with equal agency lists merge into one set. A shared entity listing only
        // agency 2 lands in the same set as direct counts for agency 2. Shared counts never add to
        // trim_fallback_count.
        r.agency_sets[shared_agencies(breakdown, attribution.first, attribution.second)]
            .affected_entity_count += n;
        break;
      case AttributionTag::Unattributed:
        r.unattributed[name(static_cast<UnattributedReason>(attribution.first))] += n;
        break;
      case AttributionTag::Unsupported:
        r.unsupported += n;
        break;
      case AttributionTag::NotApplicable:
        r.not_applicable += n;
        break;
    }
  }
  return r;
}

void write_agency_breakdown(JsonWriter& w, const AgencyBreakdown& b) {
  w.begin_object();
  w.key("complete").boolean(b.complete);
  w.key("agencies");
  write_agencies(w, b);
  w.key("rules").begin_object();
  for (const auto& [code, counts] : b.rules) {
    w.key(code);
    // The condensed RuleJson lives only while this rule is written. The breakdown is passed again
    // so agency indices can be written as ids.
    write_rule(w, build_rule_json(counts, b), b);
  }
  w.end_object();
  w.end_object();
}

}  // namespace gtfs_core::agency
