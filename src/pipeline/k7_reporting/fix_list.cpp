/*
 * Builds the R9 fix-priority report, with one item per rule for the notices that are neither
 * symptoms nor INFO CAL_015. Per-notice penalty weights, per-class penalty sums and the
 * publication penalty are computed once in Totals and shared by every item. Each item's score
 * deltas come from removing its group plus everything its blocks reach, which one Closure finds by
 * walking SymptomResolution; the same Closure is reused for each item. Items are then stably
 * sorted by tier label, priority score and rule id.
 */
#include "pipeline/k7_reporting/fix_list.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "pipeline/k7_reporting/scores.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

using gtfs_core::Notice;
using gtfs_core::R9Label;
using gtfs_core::RuleClass;
using gtfs_core::Severity;
using gtfs_core::reports::R9Item;

// class_index maps every RuleClass into this many slots.
constexpr std::size_t kClassCount = 4;
// An item with more than 20 members is Widespread; one with exactly 1 is Single.
constexpr std::size_t kWidespreadAbove = 20;
// More than 2 realized dependents earns Propagation.
constexpr std::size_t kPropagationAbove = 2;
// A fix_effort of at most 1.5 earns QuickWin, unless the severity is INFO; at least 4.0 earns
// Hard.
constexpr double kQuickWinEffort = 1.5;
constexpr double kHardEffort = 4.0;
// HighImpact needs a score delta of at least 5.0 or a publication delta of at least 3.0.
constexpr double kHighImpactScoreDelta = 5.0;
constexpr double kHighImpactPubDelta = 3.0;
// Labels that rank an item, in rank order; an item without any comes last.
constexpr std::array kTierLabels = {R9Label::Blocker,  R9Label::Interop, R9Label::Propagation,
                                    R9Label::QuickWin, R9Label::Quality, R9Label::Widespread};

bool skipped_info_cal015(const Notice& n) {
  return n.rule_id == "CAL_015" && n.severity == Severity::Info;
}

std::size_t class_index(RuleClass c) { return static_cast<std::size_t>(c) % kClassCount; }

// Returns the rank of the first ranking label the item carries. Example: labels {QuickWin,
// Widespread} give 3, and {Analytics, Single} give 6.
std::size_t tier(const R9Item& item) {
  for (std::size_t t = 0; t < kTierLabels.size(); ++t)
    if (std::find(item.labels.begin(), item.labels.end(), kTierLabels[t]) != item.labels.end())
      return t;
  return kTierLabels.size();
}

struct Totals {
  const NoticeRules* rules = nullptr;
  CoveredRules covered;
  // Indexed by notice position, like rules' per-notice arrays.
  std::vector<double> weight;  // penalty weight per notice
  std::array<double, kClassCount> by_class{};
  double publication = 0.0;
};

// Notices that would disappear with the group: the group and everything its
// blocks reach, transitively.
class Closure {
 public:
  // Stamps per notice position: bumping round_ for each walk makes all earlier stamps stale
  // without clearing the vector.
  explicit Closure(std::size_t n) : stamp_(n, 0) {}

  const std::vector<std::uint32_t>& walk(std::span<const Notice> notices,
                                         const std::vector<std::uint32_t>& group,
                                         const SymptomResolution& symptoms) {
    ++round_;
    visited_.clear();
    rule_done_.clear();
    scope_done_.clear();
    // visited_ works as the queue: the group seeds it, and the loop below appends each newly
    // reached notice to it.
    for (const std::uint32_t p : group) visit(p);
    for (std::size_t next = 0; next < visited_.size(); ++next) {
      const Notice& q = notices[visited_[next]];
      for (const auto& blocked : q.blocks) {
        // A reach already taken adds nothing new.
        if (!symptoms.has_rule(blocked) || rule_done_.contains(blocked)) continue;
        // A scoped notice takes each (code, scope) reach once; an unscoped one takes the whole
        // code once.
        if (q.scope_key ? !scope_done_.emplace(blocked, *q.scope_key).second
                        : !rule_done_.insert(blocked).second)
          continue;
        for (const std::uint32_t p :
             symptoms.reached(blocked, gtfs_core::notice::text_view(q.scope_key)))
          visit(p);
      }
    }
    // The reference stays valid only until the next walk.
    return visited_;
  }

 private:
  void visit(std::uint32_t p) {
    if (stamp_[p] == round_) return;
    stamp_[p] = round_;
    visited_.push_back(p);
  }

  std::vector<std::uint32_t> stamp_;
  std::uint32_t round_ = 0;
  std::vector<std::uint32_t> visited_;
  absl::flat_hash_set<std::string_view> rule_done_;
  absl::flat_hash_set<std::pair<std::string_view, std::string_view>> scope_done_;
};

// Counts the distinct blocked codes of the group that actually have notices, restricted to the
// group's scopes when every member is scoped. Example: blocks {A, B} with scope "s1", where only A
// holds notices under s1, gives 1.
std::uint64_t realized_dependents(std::span<const Notice> notices,
                                  const std::vector<std::uint32_t>& group,
                                  const SymptomResolution& symptoms) {
  // Blocked codes that have notices at all, distinct.
  std::vector<const RulePositions*> candidates;
  absl::flat_hash_set<std::string_view> seen;
  for (const std::uint32_t p : group)
    for (const auto& b : notices[p].blocks)
      if (seen.insert(b).second)
        if (const auto it = symptoms.index.find(b); it != symptoms.index.end())
          candidates.push_back(&it->second);
  if (candidates.empty()) return 0;

  absl::flat_hash_set<std::string_view> scopes;
  for (const std::uint32_t p : group) {
    const Notice& n = notices[p];
    // A single unscoped member reaches every notice of each code, so all candidates count.
    if (!n.scope_key) return candidates.size();  // reaches every notice of each code
    scopes.insert(*n.scope_key);
  }
  std::uint64_t realized = 0;
  for (const RulePositions* d : candidates) {
    const bool hit = std::any_of(scopes.begin(), scopes.end(),
                                 [&](std::string_view s) { return d->by_scope.contains(s); });
    if (hit) ++realized;
  }
  return realized;
}

R9Item build_item(std::span<const Notice> notices, const std::vector<std::uint32_t>& group,
                  const NoticeRules::Rule& registered, const SymptomResolution& symptoms,
                  const Totals& totals, Closure& closure) {
  const Notice& first = notices[group.front()];
  const auto* rule = registered.meta;
  // Registry metadata is preferred; a rule without it falls back to the first notice's values.
  const RuleClass rule_class = rule ? rule->rule_class : first.rule_class;
  const Severity severity = first.severity;
  const std::size_t n = group.size();

  R9Item item;
  item.rule_id = first.rule_id;
  item.base_effort = rule ? rule->base_effort : first.base_effort;
  item.fix_effort = item.base_effort * count_multiplier(n);
  item.affected_instance_count = n;
  item.realized_dependent_count = realized_dependents(notices, group, symptoms);
  // log2(n + 1) times (dependents + 1) times the severity weight, divided by effort, rounded to 2
  // places. Example: n = 3 with no dependents gives 2 times the weight, divided by the effort.
  item.priority_score = round_to(
      ((std::log2(static_cast<double>(n) + 1.0) *
        ((static_cast<double>(item.realized_dependent_count) + 1.0) * severity_weight(severity))) /
       item.fix_effort),
      2);

  std::array<double, kClassCount> removed{};
  std::array<bool, kClassCount> touched{};
  // CRITICAL SPEC notices of the closure per rule (rule indexes, first-seen order).
  absl::flat_hash_map<std::uint32_t, std::size_t> blockers_per_rule;
  std::vector<std::uint32_t> blocker_rules;
  for (const std::uint32_t p : closure.walk(notices, group, symptoms)) {
    const std::size_t c = class_index(totals.rules->rule_class[p]);
    removed[c] += totals.weight[p];
    touched[c] = true;
    // The post-increment both counts the rule's blockers and records the rule the first time one
    // is seen.
    if (totals.rules->is_blocker(p) && blockers_per_rule[totals.rules->rule_of[p]]++ == 0)
      blocker_rules.push_back(totals.rules->rule_of[p]);
  }
  double gain = 0.0;
  for (std::size_t c = 0; c < kClassCount; ++c) {
    // An untouched class has an unchanged score and contributes nothing.
    if (!touched[c]) continue;
    const double t = totals.by_class[c];
    // The class's remaining penalty is floored at 0 before it is scored again.
    gain += class_weight(static_cast<RuleClass>(c)) *
            (score_of(std::max(t - removed[c], 0.0)) - score_of(t));
  }
  item.score_delta = round_to(gain, 1);
  double removed_publication = 0.0;
  for (const auto r : blocker_rules)
    removed_publication += kPublicationWeight * count_multiplier(blockers_per_rule[r]);
  item.pub_score_delta =
      round_to(score_of(std::max(totals.publication - removed_publication, 0.0)) -
                   score_of(totals.publication),
               1);

  auto& labels = item.labels;
  // At most one class label: Blocker needs CRITICAL severity in SPEC; INTEROP and ANALYTICS get
  // their own label.
  if (severity == Severity::Critical && rule_class == RuleClass::Spec)
    labels.push_back(R9Label::Blocker);
  else if (rule_class == RuleClass::Interop)
    labels.push_back(R9Label::Interop);
  else if (rule_class == RuleClass::Analytics)
    labels.push_back(R9Label::Analytics);
  if (item.realized_dependent_count > kPropagationAbove) labels.push_back(R9Label::Propagation);
  if (severity != Severity::Info && item.fix_effort <= kQuickWinEffort)
    labels.push_back(R9Label::QuickWin);
  if ((severity == Severity::Critical || severity == Severity::High ||
       severity == Severity::Medium) &&
      rule_class == RuleClass::Quality)
    labels.push_back(R9Label::Quality);
  // Groups of 2 to 20 notices get neither size label.
  if (n > kWidespreadAbove)
    labels.push_back(R9Label::Widespread);
  else if (n == 1)
    labels.push_back(R9Label::Single);
  if (item.fix_effort >= kHardEffort) labels.push_back(R9Label::Hard);
  if (item.score_delta >= kHighImpactScoreDelta || item.pub_score_delta >= kHighImpactPubDelta)
    labels.push_back(R9Label::HighImpact);

  // The item lists notice positions, not copies of the notices.
  item.notices.assign(group.begin(), group.end());
  return item;
}

}  // namespace

gtfs_core::reports::FixPriorityReport build_r9(std::span<const Notice> notices,
                                               const NoticeRules& rules,
                                               const SymptomResolution& symptoms) {
  Totals totals;
  totals.rules = &rules;
  totals.covered = CoveredRules::of(rules);
  totals.weight.reserve(notices.size());
  for (std::size_t i = 0; i < notices.size(); ++i) {
    // The weight comes from the notice's severity and its rule entry, as CoveredRules judges it.
    totals.weight.push_back(
        totals.covered.penalty_weight(rules.severity[i], rules.rules[rules.rule_of[i]]));
    totals.by_class[class_index(rules.rule_class[i])] += totals.weight.back();
  }
  totals.publication = publication_penalty(rules);

  // One group per rule; skipped are symptoms and INFO CAL_015 notices.
  std::vector<std::vector<std::uint32_t>> groups(rules.rules.size());
  // Positions are added in ascending order, so group.front() is the rule's first notice in list
  // order.
  for (std::uint32_t p = 0; p < notices.size(); ++p) {
    if (skipped_info_cal015(notices[p]) || symptoms.symptom[p]) continue;
    groups[rules.rule_of[p]].push_back(p);
  }

  gtfs_core::reports::FixPriorityReport report;
  // One Closure for all items, sized to the notice count, so its stamps index every position.
  Closure closure(notices.size());
  for (std::size_t r = 0; r < groups.size(); ++r)
    if (!groups[r].empty())
      report.items.push_back(
          build_item(notices, groups[r], rules.rules[r], symptoms, totals, closure));

  // Lower tier first, then higher priority score, then rule id ascending; the stable sort keeps
  // rule-index order for items that are still tied.
  std::stable_sort(report.items.begin(), report.items.end(), [](const R9Item& a, const R9Item& b) {
    const std::size_t ta = tier(a), tb = tier(b);
    if (ta != tb) return ta < tb;
    if (a.priority_score > b.priority_score) return true;
    if (b.priority_score > a.priority_score) return false;
    return a.rule_id < b.rule_id;
  });
  return report;
}

}  // namespace gtfs_pipeline::k7_reporting
