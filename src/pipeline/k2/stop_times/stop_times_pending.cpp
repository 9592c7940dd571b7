/*
 * Holds the findings of one stop_times rule either as built notices or, once their count passes
 * kMaxSingleFindings, as only a count and the smallest distinct entity ids, and turns them into
 * output at the end of the file. hold and hold_unbuilt add one finding and merge_held joins a
 * later chunk's state, each of them folding the stored notices once the limit is passed;
 * finalize_stm_pending then empties the state into the notice list.
 */
#include "pipeline/k2/stop_times/stop_times_pending.hpp"

#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

void add_example(std::set<std::string>& examples, std::string_view id) {
  // With the set full, an id not below its largest is a duplicate or too large, so it is skipped;
  // otherwise it goes in and an overflow drops the largest. Example: full {a,b,c,d,e} and "b2"
  // give {a,b,b2,c,d}.
  if (examples.size() == kSummaryExampleTrips && id >= *examples.rbegin()) return;
  examples.emplace(id);
  if (examples.size() > kSummaryExampleTrips) examples.erase(std::prev(examples.end()));
}

// Once past the limit, the stored notices give way to their entity ids.
void fold_into_summary(HeldFindings& held) {
  if (held.count <= kMaxSingleFindings) return;
  for (const auto& n : held.notices)
    if (n.entity_id) add_example(held.examples, *n.entity_id);
  held.notices.clear();
  held.notices.shrink_to_fit();
}

}  // namespace

void hold(HeldFindings& held, gtfs_core::Notice&& notice) {
  ++held.count;
  held.notices.push_back(std::move(notice));
  fold_into_summary(held);
}

void hold_unbuilt(HeldFindings& held, std::optional<std::string_view> entity_id) {
  ++held.count;
  // Folding comes first so the ids of any still stored notices join the examples; called at
  // summarised()'s count of 50, the increment to 51 folds the 50 notices built before it.
  fold_into_summary(held);
  if (entity_id) add_example(held.examples, *entity_id);
}

void merge_held(HeldFindings& acc, HeldFindings&& later) {
  acc.count += later.count;
  acc.notices.insert(acc.notices.end(), std::make_move_iterator(later.notices.begin()),
                     std::make_move_iterator(later.notices.end()));
  for (const auto& id : later.examples) add_example(acc.examples, id);
  later = HeldFindings{};
  fold_into_summary(acc);
}

void finalize_stm_pending(HeldFindings& held, std::vector<gtfs_core::Notice>& notices,
                          std::uint32_t& counter, std::string_view file, std::string_view code,
                          std::string_view field, std::string_view remediation,
                          std::string_view summary_text) {
  // At or below the limit the notices pass through unchanged, in the order they were held.
  if (held.count <= kMaxSingleFindings) {
    notices.insert(notices.end(), std::make_move_iterator(held.notices.begin()),
                   std::make_move_iterator(held.notices.end()));
    held = HeldFindings{};
    return;
  }
  const std::string count = std::to_string(held.count);
  auto summary = common::make_k2_notice_at(
      counter, {.entity_type = gtfs_core::EntityType::Feed, .file = file},
      {.code = code,
       .field = std::string(field),
       .observed = count,
       .message = fmt::format("{} stop_times satırında {}", count, summary_text),
       .remediation = remediation});
  gtfs_core::notice::Details details{{"affected_rows", count}};
  if (!held.examples.empty()) {
    std::string examples;
    bool first = true;
    for (const auto& t : held.examples) {
      if (!first) examples += ", ";
      examples += t;
      first = false;
    }
    details.emplace("example_trips", std::move(examples));
  }
  summary.details = std::move(details);
  notices.push_back(std::move(summary));
  held = HeldFindings{};
}

}  // namespace gtfs_pipeline::k2::stop_times
