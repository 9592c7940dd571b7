#include "pipeline/k7_reporting/scores.hpp"

#include <cmath>
#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "rules/registry.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

using gtfs_core::RuleClass;
using gtfs_core::Severity;

constexpr std::size_t kSmallCount = 5;
constexpr std::size_t kMediumCount = 50;
constexpr double kSmallMultiplier = 1.0;
constexpr double kMediumMultiplier = 1.5;
constexpr double kLargeMultiplier = 2.0;

}  // namespace

double score_of(double penalty) { return kScoreScale / (penalty + kScoreOffset); }

double severity_weight(Severity s) {
  switch (s) {
    case Severity::Critical: return 4.0;
    case Severity::High: return 3.0;
    case Severity::Medium: return 2.0;
    case Severity::Low: return 1.0;
    case Severity::Info: return 0.0;
  }
  return 0.0;
}

double count_multiplier(std::size_t n) {
  if (n <= kSmallCount) return kSmallMultiplier;
  if (n <= kMediumCount) return kMediumMultiplier;
  return kLargeMultiplier;
}

double class_weight(RuleClass c) {
  switch (c) {
    case RuleClass::Spec: return 0.4;
    case RuleClass::Interop: return 0.3;
    case RuleClass::Quality: return 0.2;
    case RuleClass::Analytics: return 0.1;
  }
  return 0.0;
}

double round_to(double x, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(x * scale) / scale;
}

CoveredRules CoveredRules::of(std::span<const gtfs_core::Notice> notices) {
  CoveredRules c;
  for (const auto& n : notices) {
    c.has_opr011 = c.has_opr011 || n.rule_id == "OPR_011";
    c.has_stm033 = c.has_stm033 || n.rule_id == "STM_033";
  }
  return c;
}

double CoveredRules::penalty_weight(const gtfs_core::Notice& n) const {
  if ((has_opr011 && n.rule_id == "TRP_026") || (has_stm033 && n.rule_id == "OPR_006")) return 0.0;
  const double w = severity_weight(n.severity);
  const auto* rule = gtfs_rules::registry::get_rule(n.rule_id);
  return rule ? w * rule->weight : w;
}

bool is_blocker(const gtfs_core::Notice& n) {
  return n.severity == Severity::Critical && n.rule_class == RuleClass::Spec;
}

double class_score(std::span<const gtfs_core::Notice> notices, RuleClass c) {
  const CoveredRules covered = CoveredRules::of(notices);
  struct RuleTally {
    double weight = 0.0;
    std::size_t count = 0;
  };
  // Rules in first-seen order, so the sum never follows hash order.
  absl::flat_hash_map<std::string_view, std::size_t> slot;
  std::vector<RuleTally> rules;
  for (const auto& n : notices) {
    if (n.rule_class != c) continue;
    const auto [it, fresh] = slot.try_emplace(n.rule_id, rules.size());
    if (fresh) rules.push_back({covered.penalty_weight(n), 0});
    ++rules[it->second].count;
  }
  double penalty = 0.0;
  for (const auto& r : rules) penalty += count_multiplier(r.count) * r.weight;
  return score_of(penalty);
}

double publication_penalty(std::span<const gtfs_core::Notice> notices) {
  absl::flat_hash_map<std::string_view, std::size_t> slot;
  std::vector<std::size_t> counts;
  for (const auto& n : notices) {
    if (!is_blocker(n)) continue;
    const auto [it, fresh] = slot.try_emplace(n.rule_id, counts.size());
    if (fresh) counts.push_back(0);
    ++counts[it->second];
  }
  double p = 0.0;
  for (const std::size_t n : counts) p += kPublicationWeight * count_multiplier(n);
  return p;
}

gtfs_core::reports::ScoreReport raw_scores(std::span<const gtfs_core::Notice> notices) {
  gtfs_core::reports::ScoreReport r;
  r.spec_score = class_score(notices, RuleClass::Spec);
  r.interop_score = class_score(notices, RuleClass::Interop);
  r.quality_score = class_score(notices, RuleClass::Quality);
  r.analytics_score = class_score(notices, RuleClass::Analytics);
  r.pub_score = score_of(publication_penalty(notices));
  r.score = ((r.spec_score * class_weight(RuleClass::Spec) +
              r.interop_score * class_weight(RuleClass::Interop)) +
             r.quality_score * class_weight(RuleClass::Quality)) +
            r.analytics_score * class_weight(RuleClass::Analytics);
  return r;
}

gtfs_core::reports::ScoreReport rounded(gtfs_core::reports::ScoreReport r) {
  for (double* v : {&r.score, &r.pub_score, &r.spec_score, &r.interop_score, &r.quality_score,
                    &r.analytics_score})
    *v = round_to(*v, 1);
  return r;
}

}  // namespace gtfs_pipeline::k7_reporting
