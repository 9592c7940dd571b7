/*
 * Counts notices per rule code and per agency, then records where each agency's notices sit in the
 * final list. count_agencies first attributes every notice that lacks its own agency_counts,
 * splitting the list into parts that run on the worker pool. It then counts each part's runs of
 * one rule code and adds the parts into breakdown.rules. It also fills the agency id and name
 * lists, the trip count per agency and the shared agency table. record_agency_notice_positions
 * takes the same resolver and can reuse the attributions count_agencies handed back; otherwise it
 * attributes each notice again, joining per-part results in part index order.
 */
#include "pipeline/k7_reporting/agency_counter.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/k7_reporting/agency_sets.hpp"
#include "pipeline/k7_reporting/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::agency_counter {
namespace {

using agency_attribution::AgencyResolver;
using gtfs_core::agency::AgencyAttribution;
using gtfs_core::agency::AttributionTag;
using gtfs_core::agency::SharedKind;

// Calls add for each agency an attribution names: one for Direct and Derived,
// a shared entity's set for Shared, none otherwise.
template <typename Add>
void for_each_agency(const AgencyAttribution& a, const AgencyResolver& resolver, Add&& add) {
  switch (a.tag) {
    case AttributionTag::Direct:
    case AttributionTag::Derived:
      add(a.first);
      return;
    // For Shared, a.first carries the SharedKind and a.second the index of the agency set within
    // that kind; the resolver supplies the set's agency indexes.
    case AttributionTag::Shared:
      for (const auto agency :
           resolver.shared_agency_view(static_cast<SharedKind>(a.first), a.second))
        add(agency);
      return;
    default:
      return;
  }
}

// The registry entry of the notice's rule, looked up once per run of a code.
class RuleRun {
 public:
  // The previous code is compared by text, so consecutive notices of one rule reuse a single
  // get_rule lookup, and each change of code triggers a new one; code_ points into the last notice
  // passed, so that notice must outlive this RuleRun.
  const gtfs_rules::registry::RuleMeta* rule_of(const gtfs_core::Notice& n) {
    if (!code_ || *code_ != n.rule_id) {
      code_ = &n.rule_id;
      rule_ = gtfs_rules::registry::get_rule(n.rule_id);
    }
    return rule_;
  }

 private:
  // Null until the first call; afterwards it points at the rule_id of the notice that last caused
  // a lookup.
  const std::string_view* code_ = nullptr;
  const gtfs_rules::registry::RuleMeta* rule_ = nullptr;
};

// Notices one part of the attribution side by side takes at least.
constexpr std::size_t kNoticesPerPart = 1 << 12;

// The attribution of every notice without counts of its own (the others get
// a default one), worked out in parts side by side.
std::vector<AgencyAttribution> attribute_all(const std::vector<gtfs_core::Notice>& notices,
                                             const AgencyResolver& resolver) {
  const std::size_t parts = k7_reporting::part_count(notices.size(), kNoticesPerPart);
  // One part alone may leave the lookups' other indexes to be built on first use.
  if (parts > 1) {
    // With several parts the lookups run side by side, so every index is built here first and no
    // part triggers a first-use build; a single part only needs the shared indexes up front.
    resolver.build_indexes();
  } else {
    resolver.build_shared_indexes();
  }
  // Entries for notices carrying their own agency_counts keep their default value; count_runs
  // reads their counts instead of these entries.
  std::vector<AgencyAttribution> out(notices.size());
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    // A RuleRun holds state, so each part has its own.
    RuleRun run;
    const auto [begin, end] = k7_reporting::part_range(notices.size(), parts, part);
    for (std::size_t p = begin; p < end; ++p)
      if (!notices[p].agency_counts)
        out[p] = resolver.attribute_member(notices[p], run.rule_of(notices[p]));
  });
  return out;
}

// The counts of a part of the list per run of one rule code, in list order.
using RunCounts = std::vector<std::pair<std::string_view, gtfs_core::agency::RuleAgencyCounts>>;

// The list is sorted by rule code: each run of a code is counted on one entry.
RunCounts count_runs(const std::vector<gtfs_core::Notice>& notices,
                     const std::vector<AgencyAttribution>& counted, std::size_t begin,
                     std::size_t end) {
  RunCounts runs;
  for (std::size_t p = begin; p < end; ++p) {
    const auto& n = notices[p];
    // A run ends where the code changes or the part ends; runs of one code split across parts or
    // repeated in the list are merged later under one key in breakdown.rules.
    if (runs.empty() || runs.back().first != n.rule_id)
      runs.emplace_back(n.rule_id, gtfs_core::agency::RuleAgencyCounts{});
    auto& rule = runs.back().second;
    // Each notice is one finding and one displayed sample; affected entities add the notice's own
    // counts, e.g. counts {A: 3, B: 2} add 5 to affected_entity_count but only 1 to finding_count.
    ++rule.finding_count;
    ++rule.displayed_sample_count;
    if (n.agency_counts) {
      for (const auto& [attribution, count] : *n.agency_counts) {
        rule.counts[attribution] += count;
        rule.affected_entity_count += count;
      }
    } else {
      // Without its own counts, the notice counts once under the attribution attribute_all gave
      // it.
      ++rule.counts[counted[p]];
      ++rule.affected_entity_count;
    }
  }
  return runs;
}

void add_counts(gtfs_core::agency::RuleAgencyCounts& into,
                const gtfs_core::agency::RuleAgencyCounts& counts) {
  into.finding_count += counts.finding_count;
  into.displayed_sample_count += counts.displayed_sample_count;
  into.affected_entity_count += counts.affected_entity_count;
  for (const auto& [attribution, count] : counts.counts) into.counts[attribution] += count;
}

}  // namespace

gtfs_core::agency::AgencyBreakdown count_agencies(const std::vector<gtfs_core::Notice>& notices,
                                                  const AgencyResolver& resolver,
                                                  std::vector<AgencyAttribution>* attributions) {
  const k2::EntityRecords& records = resolver.records();
  std::vector<AgencyAttribution> counted = attribute_all(notices, resolver);
  gtfs_core::agency::AgencyBreakdown breakdown;
  const std::size_t parts = k7_reporting::part_count(notices.size(), kNoticesPerPart);
  // One RunCounts per part; each worker writes only its own slot, so no locking is needed.
  std::vector<RunCounts> runs(parts);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    const auto [begin, end] = k7_reporting::part_range(notices.size(), parts, part);
    runs[part] = count_runs(notices, counted, begin, end);
  });
  // Parts are added in part order into a map keyed by the code's string, which merges the runs of
  // one code.
  for (const RunCounts& part : runs)
    for (const auto& [code, counts] : part) add_counts(breakdown.rules[std::string(code)], counts);
  // Moved only after counting, since count_runs still read counted.
  if (attributions) *attributions = std::move(counted);

  for (const auto& agency : records.agency) {
    // A missing agency_id becomes an empty string, so each list keeps one entry per agency record,
    // in the index order the resolver uses.
    breakdown.agency_id_list.push_back(agency.agency_id.value_or(std::string()));
    // The name as written: the record keeps it trimmed, the row map does not.
    const auto raw = agency.row_map.find("agency_name");
    breakdown.agency_name_list.push_back(raw != agency.row_map.end() ? std::string(raw->second)
                                                                     : agency.agency_name);
  }
  // Indexed like agency_id_list; trips with no resolved agency, or an index past the list, are
  // left uncounted.
  breakdown.trip_count_list.assign(records.agency.size(), 0);
  const AgencyResolver::TripAgencies trip_agencies(resolver);
  for (const auto& trip : records.trips) {
    const auto agency = trip_agencies.of(trip);
    if (agency && *agency < breakdown.trip_count_list.size()) ++breakdown.trip_count_list[*agency];
  }
  // Built from the finished per-rule counts, so it must come after the merge above.
  breakdown.shared_agency_lists =
      agency_attribution::shared_agency_table(breakdown.rules, resolver);
  breakdown.complete = true;
  return breakdown;
}

void record_agency_notice_positions(gtfs_core::agency::AgencyBreakdown& breakdown,
                                    const std::vector<gtfs_core::Notice>& final_notices,
                                    const AgencyResolver& resolver,
                                    std::span<const AgencyAttribution> counted) {
  // Reuse is decided by size alone; the caller must pass attributions for the same notices in the
  // same order.
  const bool reuse = counted.size() == final_notices.size();
  const std::size_t agency_count = breakdown.agency_id_list.size();
  const std::size_t parts = k7_reporting::part_count(final_notices.size(), kNoticesPerPart);
  // Without reuse, several parts call attribute_member side by side, so every lookup index is
  // built before they start.
  if (!reuse && parts > 1) resolver.build_indexes();
  // Per part, each agency's positions; then joined in part order.
  std::vector<std::vector<std::vector<std::uint32_t>>> found(parts);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    auto& positions = found[part];
    positions.resize(agency_count);
    // Agency indexes at or beyond agency_count are dropped.
    auto append = [&](std::uint32_t agency, std::uint32_t position) {
      if (agency < positions.size()) positions[agency].push_back(position);
    };
    RuleRun run;
    std::vector<std::uint32_t> agencies;
    const auto [begin, end] = k7_reporting::part_range(final_notices.size(), parts, part);
    for (auto p = static_cast<std::uint32_t>(begin); p < end; ++p) {
      const auto& n = final_notices[p];
      if (n.agency_counts) {
        // A notice's own counts may name one agency under several attributions, e.g. Direct 2 plus
        // a Shared set {2, 5} gives [2, 2, 5]; sorting and dedup leave [2, 5], so the position is
        // recorded once per agency.
        agencies.clear();
        for (const auto& [attribution, count] : *n.agency_counts)
          for_each_agency(attribution, resolver, [&](std::uint32_t a) { agencies.push_back(a); });
        std::sort(agencies.begin(), agencies.end());
        agencies.erase(std::unique(agencies.begin(), agencies.end()), agencies.end());
        for (const auto a : agencies) append(a, p);
      } else {
        // A single attribution: the one count_agencies worked out when reusing, else a fresh
        // lookup.
        for_each_agency(reuse ? counted[p] : resolver.attribute_member(n, run.rule_of(n)),
                        resolver, [&](std::uint32_t a) { append(a, p); });
      }
    }
  });
  // Per agency, the parts' lists are concatenated in part order after reserving their total size.
  std::vector<std::vector<std::uint32_t>> positions(agency_count);
  for (std::size_t a = 0; a < agency_count; ++a) {
    std::size_t total = 0;
    for (const auto& part : found) total += part[a].size();
    positions[a].reserve(total);
    for (const auto& part : found)
      positions[a].insert(positions[a].end(), part[a].begin(), part[a].end());
  }
  breakdown.notice_index_lists = std::move(positions);
}

}  // namespace gtfs_pipeline::agency_counter
