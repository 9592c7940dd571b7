/*
 * Turns per-notice rule data into scores. For each rule class, every rule with notices in it adds
 * its penalty weight times a multiplier of its notice count, and score_of maps the summed penalty
 * to 5000/(penalty+50). Blocker counts give the publication penalty in the same way. raw_scores
 * combines the four class scores with fixed class weights, and rounded takes every value to one
 * decimal afterwards.
 */
#include "pipeline/k7_reporting/scores.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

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
    case Severity::Critical:
      return 4.0;
    case Severity::High:
      return 3.0;
    case Severity::Medium:
      return 2.0;
    case Severity::Low:
      return 1.0;
    case Severity::Info:
      return 0.0;
  }
  return 0.0;
}

double count_multiplier(std::size_t n) {
  // The bounds are inclusive: 3 notices give 1, 6 give 1.5 and 51 give 2.
  if (n <= kSmallCount) return kSmallMultiplier;
  if (n <= kMediumCount) return kMediumMultiplier;
  return kLargeMultiplier;
}

double class_weight(RuleClass c) {
  switch (c) {
    case RuleClass::Spec:
      return 0.4;
    case RuleClass::Interop:
      return 0.3;
    case RuleClass::Quality:
      return 0.2;
    case RuleClass::Analytics:
      return 0.1;
  }
  return 0.0;
}

double round_to(double x, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // Example: 83.33333 scales to 833.3333, rounds to 833 and divides back to 83.3.
  return std::round(x * scale) / scale;
}

CoveredRules CoveredRules::of(const NoticeRules& rules) {
  return {.has_opr011 = rules.find("OPR_011") != nullptr,
          .has_stm033 = rules.find("STM_033") != nullptr};
}

double CoveredRules::penalty_weight(Severity s, const NoticeRules::Rule& rule) const {
  // A covered rule is waived only when rules.find locates its covering rule, whatever the class or
  // count of that rule's notices.
  if ((has_opr011 && rule.code == "TRP_026") || (has_stm033 && rule.code == "OPR_006")) return 0.0;
  const double w = severity_weight(s);
  // Example: a High notice (3) of a rule with registry weight 0.5 weighs 1.5.
  return rule.meta ? w * rule.meta->weight : w;
}

double class_score(const NoticeRules& rules, RuleClass c) {
  const CoveredRules covered = CoveredRules::of(rules);
  // Per rule: the penalty weight of its first notice of the class and the count.
  std::vector<double> weight(rules.rules.size(), 0.0);
  std::vector<std::size_t> count(rules.rules.size(), 0);
  for (std::size_t i = 0; i < rules.rule_of.size(); ++i) {
    if (rules.rule_class[i] != c) continue;
    const std::uint32_t r = rules.rule_of[i];
    // Only the first notice of the class sets the weight, so later notices of that rule with
    // another severity change only its count.
    if (count[r]++ == 0) weight[r] = covered.penalty_weight(rules.severity[i], rules.rules[r]);
  }
  double penalty = 0.0;
  for (std::size_t r = 0; r < count.size(); ++r)
    if (count[r] != 0) penalty += count_multiplier(count[r]) * weight[r];
  return score_of(penalty);
}

double publication_penalty(const NoticeRules& rules) {
  std::vector<std::size_t> count(rules.rules.size(), 0);
  for (std::size_t i = 0; i < rules.rule_of.size(); ++i)
    if (rules.is_blocker(i)) ++count[rules.rule_of[i]];
  double p = 0.0;
  for (const std::size_t n : count)
    if (n != 0) p += kPublicationWeight * count_multiplier(n);
  return p;
}

gtfs_core::reports::ScoreReport raw_scores(const NoticeRules& rules) {
  gtfs_core::reports::ScoreReport r;
  r.spec_score = class_score(rules, RuleClass::Spec);
  r.interop_score = class_score(rules, RuleClass::Interop);
  r.quality_score = class_score(rules, RuleClass::Quality);
  r.analytics_score = class_score(rules, RuleClass::Analytics);
  r.pub_score = score_of(publication_penalty(rules));
  // The class weights add up to 1, so with no penalties every class score is 100 and the overall
  // score is about 100. pub_score takes no part in it.
  r.score = ((r.spec_score * class_weight(RuleClass::Spec) +
              r.interop_score * class_weight(RuleClass::Interop)) +
             r.quality_score * class_weight(RuleClass::Quality)) +
            r.analytics_score * class_weight(RuleClass::Analytics);
  return r;
}

gtfs_core::reports::ScoreReport rounded(gtfs_core::reports::ScoreReport r) {
  // Every field, the overall score included, is rounded from its own unrounded value: the overall
  // score is not recomputed from rounded class scores.
  for (double* v : {&r.score, &r.pub_score, &r.spec_score, &r.interop_score, &r.quality_score,
                    &r.analytics_score})
    *v = round_to(*v, 1);
  return r;
}

}  // namespace gtfs_pipeline::k7_reporting
