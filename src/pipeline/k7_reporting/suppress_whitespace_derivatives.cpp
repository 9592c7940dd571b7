// Annotates DQ_016 with suppressed_derivative_count and suppressed_derivative_rules.
#include "pipeline/k7_reporting/suppress_whitespace_derivatives.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/common/work_parts.hpp"
#include "pipeline/k7_reporting/declared_id_sets.hpp"
#include "pipeline/k7_reporting/padded_identifiers.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

using gtfs_core::Notice;

constexpr std::string_view kPaddingRule = "DQ_016";
constexpr std::string_view kJoinFileDetail = "whitespace_join_file";
constexpr std::string_view kCountDetail = "suppressed_derivative_count";
constexpr std::string_view kRulesDetail = "suppressed_derivative_rules";

struct Tally {
  std::uint64_t count = 0;
  std::set<std::string, std::less<>> rules;
};
using Roots = std::set<std::string, std::less<>>;
using Tallies = std::map<std::string, Tally, std::less<>>;

// The parts of a "|"-joined text; empty parts count.
std::vector<std::string_view> split_pipes(std::string_view s) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bar = s.find('|', start);
    parts.push_back(
        s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

// The column whose set a pair is looked up in: two rules look at one file's
// identifiers only, since the general sets already hold their own value.
std::string_view lookup_column(std::string_view rule, std::string_view column) {
  if (rule == "XFL_002" && column == "trip_id") return kStopTimesTripIdColumn;
  if (rule == "FRL_001" && column == "fare_id") return kFareAttributesFareIdColumn;
  return column;
}

// True when a column value of the notice only failed because of padding.
bool column_test(const Notice& n, const IdSets& ids) {
  if (!n.field || !n.observed_value) return false;
  const auto columns = split_pipes(*n.field);
  const auto values = split_pipes(*n.observed_value);
  const std::size_t pairs = std::min(columns.size(), values.size());
  auto matches = [&](bool candidate) {
    for (std::size_t i = 0; i < pairs; ++i) {
      const std::string_view column = lookup_column(n.rule_id, columns[i]);
      const std::string_view t = gtfs_platform::trim_white_space(values[i]);
      if (t.empty()) continue;
      const bool declared_t = ids.declares(column, t);
      if (candidate) {
        if (declared_t) return true;
      } else if (!declared_t && ids.trims_to(column, t)) {
        return true;
      }
    }
    return false;
  };
  return (n.whitespace_candidate && matches(true)) || matches(false);
}

bool is_root(const Roots& roots, const std::optional<std::string>& file) {
  return file && roots.contains(*file);
}

void book(Tallies& tallies, std::string_view file, std::string_view rule) {
  auto it = tallies.find(file);
  if (it == tallies.end()) it = tallies.emplace(std::string(file), Tally{}).first;
  ++it->second.count;
  if (!it->second.rules.contains(rule)) it->second.rules.emplace(rule);
}

// Notices a job reads.
constexpr std::size_t kBlockNotices = 1 << 13;

// The files of the padding notices, and whether any notice has a join code.
struct RootsFound {
  Roots roots;
  bool any_join_rule = false;
};

// Read a block per job, then joined in block order.
RootsFound find_roots(const std::vector<Notice>& notices) {
  std::vector<RootsFound> blocks((notices.size() + kBlockNotices - 1) / kBlockNotices);
  work_parts::for_each_block(notices.size(), kBlockNotices, [&](std::size_t begin,
                                                                std::size_t end) {
    RootsFound& found = blocks[begin / kBlockNotices];
    // Runs of one rule are common: the last code's answer is reused.
    std::string_view last_code;
    bool padding = false;
    for (std::size_t i = begin; i < end; ++i) {
      const Notice& n = notices[i];
      if (i == begin || n.rule_id != last_code) {
        last_code = n.rule_id;
        padding = last_code == kPaddingRule;
        found.any_join_rule = found.any_join_rule || is_join_rule(last_code);
      }
      if (padding && n.file) found.roots.insert(*n.file);
    }
  });
  RootsFound all;
  for (RootsFound& found : blocks) {
    all.roots.merge(found.roots);
    all.any_join_rule = all.any_join_rule || found.any_join_rule;
  }
  return all;
}

}  // namespace

SuppressionOutput suppress_whitespace_derivatives(SuppressionInput input) {
  auto& notices = input.notices;
  const RootsFound found = find_roots(notices);
  const Roots& roots = found.roots;
  const bool any_join_rule = found.any_join_rule;
  // Without a padded file nothing is dropped and nothing annotated.
  if (roots.empty()) return {std::move(notices)};

  // The identifier sets serve only notices whose own file is a root; each is
  // built when the first such notice looks up a column it serves.
  const IdSets ids(input.records, input.resolver);
  auto column_derivative = [&](const Notice& n) { return column_test(n, ids); };

  Tallies tallies;
  for (const auto& root : roots) {
    const auto counts = input.suppressions.counts.find(root);
    if (counts == input.suppressions.counts.end()) continue;
    Tally& tally = tallies[root];
    for (const auto& [rule, count] : counts->second) {
      tally.count += count;
      tally.rules.insert(rule);
    }
  }

  const JoinWhitespace* joins = any_join_rule ? &input.joins : nullptr;

  // Decides one notice; true drops it (after booking it under its root).
  const std::string join_file_key(kJoinFileDetail);
  auto drop = [&](const Notice& n) {
    if (n.details)
      if (const auto tag = n.details->find(join_file_key);
          tag != n.details->end() && roots.contains(tag->second)) {
        book(tallies, tag->second, n.rule_id);
        return true;
      }
    if (joins)
      if (const auto file = joins->declaration_file(n); file && roots.contains(*file)) {
        book(tallies, *file, n.rule_id);
        return true;
      }
    if (!is_root(roots, n.file)) return false;
    if (!n.whitespace_derived && !column_derivative(n)) return false;
    book(tallies, *n.file, n.rule_id);
    return true;
  };

  // Only a notice that names a root, or whose rule is a join code, or whose
  // details tag a file, can be dropped: those are found side by side, then
  // decided one by one (the identifier sets are built as they are first
  // needed).
  std::vector<std::uint8_t> may_drop(notices.size());
  work_parts::for_each_block(notices.size(), kBlockNotices, [&](std::size_t begin,
                                                                std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const Notice& n = notices[i];
      may_drop[i] = (n.details && n.details->contains(join_file_key)) ||
                    (joins && n.entity_id && is_join_rule(n.rule_id)) || is_root(roots, n.file);
    }
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    if (may_drop[i] && drop(notices[i])) continue;
    if (kept != i) notices[kept] = std::move(notices[i]);
    ++kept;
  }
  notices.erase(notices.begin() + static_cast<std::ptrdiff_t>(kept), notices.end());

  for (auto& n : notices) {
    if (n.rule_id != kPaddingRule || !n.file) continue;
    const auto tally = tallies.find(*n.file);
    if (tally == tallies.end()) continue;
    std::string rules;
    for (const auto& rule : tally->second.rules) {
      if (!rules.empty()) rules += ", ";
      rules += rule;
    }
    if (!n.details) n.details.emplace();
    n.details->insert_or_assign(std::string(kCountDetail), std::to_string(tally->second.count));
    n.details->insert_or_assign(std::string(kRulesDetail), std::move(rules));
  }
  return {std::move(notices)};
}

}  // namespace gtfs_pipeline::k7_reporting
