#pragma once
// Class scores, the publication penalty and the score report, with the
// weights the prioritised fix list shares.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "core/reports.hpp"
#include "pipeline/k7_reporting/notice_rules.hpp"

namespace gtfs_pipeline::k7_reporting {

inline constexpr double kScoreScale = 5000.0;
inline constexpr double kScoreOffset = 50.0;
inline constexpr double kPublicationWeight = 4.0;  // the severity weight of CRITICAL

// 5000 / (penalty + 50): 100 for no penalty.
double score_of(double penalty);
double severity_weight(gtfs_core::Severity s);
// 1 for n <= 5, 1.5 up to 50, 2 above.
double count_multiplier(std::size_t n);
double class_weight(gtfs_core::RuleClass c);
// Halves away from zero.
double round_to(double x, int decimals);

// Rules whose penalty is waived while the list holds a notice of the rule
// that covers them (TRP_026 by OPR_011, OPR_006 by STM_033).
struct CoveredRules {
  bool has_opr011 = false;
  bool has_stm033 = false;

  static CoveredRules of(const NoticeRules& rules);
  // Severity weight x registry weight (severity weight alone for an
  // unregistered rule); 0 for a covered rule.
  double penalty_weight(gtfs_core::Severity s, const NoticeRules::Rule& rule) const;
};

// Unrounded score of one rule class: each rule weighted once, by its first
// notice's penalty weight times the multiplier of its notice count.
double class_score(const NoticeRules& rules, gtfs_core::RuleClass c);

// Publication penalty P: 4 x m(n) per rule with n CRITICAL SPEC notices.
double publication_penalty(const NoticeRules& rules);

// The six unrounded values of the score report.
gtfs_core::reports::ScoreReport raw_scores(const NoticeRules& rules);
gtfs_core::reports::ScoreReport rounded(gtfs_core::reports::ScoreReport r);

}  // namespace gtfs_pipeline::k7_reporting
