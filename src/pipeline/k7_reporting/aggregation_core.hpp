#pragma once
// The procedure every aggregation step shares: members and their groups, the
// representative with its agency counts, examples, and putting the aggregates
// back into the list.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/notice.hpp"
#include "pipeline/k7_reporting/aggregation_hooks.hpp"

namespace gtfs_pipeline::aggregation {

using gtfs_core::Notice;

// Examples kept per aggregate unless a step says otherwise.
inline constexpr std::size_t kExampleLimit = 5;
inline constexpr std::size_t kNoExampleLimit = std::numeric_limits<std::size_t>::max();
inline constexpr std::string_view kExampleSeparator = ", ";

// A group key: a text in byte order, then a small rank (ARC_012's severity).
struct GroupKey {
  std::string_view text;
  std::uint8_t rank = 0;

  friend std::strong_ordering operator<=>(const GroupKey& a, const GroupKey& b) {
    if (const int c = a.text.compare(b.text); c != 0) return c <=> 0;
    return a.rank <=> b.rank;
  }
  friend bool operator==(const GroupKey&, const GroupKey&) = default;
};

// The list being rewritten. Notices stay in their slots and the list is the
// order of slot numbers, so a step moves 4-byte numbers, never notices.
struct WorkList {
  std::vector<Notice> slots{};
  std::vector<std::uint32_t> order{};
  std::vector<std::uint8_t> step_of{};           // per slot: the step that takes it, or kNoStep
  std::vector<std::uint32_t> members_of_step{};  // per step: how many slots it takes
};
inline constexpr std::uint8_t kNoStep = 0xff;

// The members of one group in list order; the first is the representative.
class Members {
 public:
  Members(const std::vector<Notice>& slots, std::span<const std::uint32_t> members)
      : slots_(slots), members_(members) {}

  std::size_t size() const { return members_.size(); }
  // The findings the members stand for: each member and the findings its
  // producer folded into it (gtfs_core::notice::FoldedFindings).
  std::size_t findings() const {
    std::size_t n = 0;
    for (const std::uint32_t s : members_)
      n += 1 + (slots_[s].folded ? slots_[s].folded->count : 0);
    return n;
  }
  const Notice& operator[](std::size_t i) const { return slots_[members_[i]]; }
  template <typename F>
  void each(F&& f) const {
    for (const std::uint32_t s : members_) f(slots_[s]);
  }

 private:
  const std::vector<Notice>& slots_;
  std::span<const std::uint32_t> members_;
};

enum class Placement : std::uint8_t { DescendingKey, MergeByPosition };

// One step: the members are the notices of `code`.
struct Step {
  std::string_view code;
  // Group key of a member; empty: all members form one group.
  std::function<GroupKey(const Notice&)> key{};
  // True when the step keeps its members apart (they move behind all others).
  std::function<bool(const Members&)> refuses{};
  // Rewrites the representative (also members[0]) from its group and key.
  // Read everything from the members before writing the representative.
  std::function<void(Notice& aggregate, const Members& members, const std::string& key)> rewrite{};
  Placement placement = Placement::DescendingKey;
};

// Runs one step under the timer "aggregate::{code}". Each aggregate gets the
// counts of its members per agency attribution, loses its service_id and keeps
// a whitespace flag only when every member has it.
void run_step(WorkList& list, std::uint8_t step_number, const Step& step,
              const MemberAttribution& attribution);

// Slot order after inserting each aggregate, highest key first, at
// min(first position, current length): `aggregates` holds (first position,
// slot) in ascending key order. Computed backwards over free places, without
// shifting the list per aggregate.
std::vector<std::uint32_t> place_by_descending_key(
    const std::vector<std::uint32_t>& others,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& aggregates);

// Slot order when every aggregate takes its first position as index among the
// list being built; `aggregates` in ascending first position; `length` is the
// length of the list the step received.
std::vector<std::uint32_t> place_by_position(
    const std::vector<std::uint32_t>& others,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& aggregates, std::size_t length);

// Keeps the `limit` smallest distinct values seen, sorted.
template <typename T>
class SmallestDistinct {
 public:
  explicit SmallestDistinct(std::size_t limit) : limit_(limit) {}

  void add(T v) {
    if (limit_ == kNoExampleLimit) {
      kept_.push_back(std::move(v));
      return;
    }
    if (limit_ == 0 || (kept_.size() == limit_ && !(v < kept_.back()))) return;
    const auto it = std::lower_bound(kept_.begin(), kept_.end(), v);
    if (it != kept_.end() && *it == v) return;
    kept_.insert(it, std::move(v));
    if (kept_.size() > limit_) kept_.pop_back();
  }

  std::vector<T> take() {
    if (limit_ == kNoExampleLimit) {
      std::sort(kept_.begin(), kept_.end());
      kept_.erase(std::unique(kept_.begin(), kept_.end()), kept_.end());
    }
    return std::move(kept_);
  }

 private:
  std::size_t limit_;
  std::vector<T> kept_;
};

// Sorted, duplicate-free texts taken from the members, the first `limit` kept.
using TextField = std::optional<std::string> Notice::*;
std::vector<std::string_view> text_examples(const Members& members, TextField field,
                                            std::size_t limit = kExampleLimit);

// The same for the members' line numbers, compared as numbers.
std::vector<std::uint64_t> line_examples(const Members& members, std::size_t limit = kExampleLimit);

std::string join(const std::vector<std::string_view>& parts, std::string_view separator);
std::string join(const std::vector<std::uint64_t>& numbers, std::string_view separator);

// Formats the notice's message into its own buffer, reusing its capacity.
template <typename... Args>
void set_message(Notice& n, fmt::format_string<Args...> format, Args&&... args) {
  n.message.clear();
  fmt::format_to(std::back_inserter(n.message), format, std::forward<Args>(args)...);
}

// A new details map with the count key and, when there are examples, the
// examples key.
gtfs_core::notice::Details count_details(std::string_view count_key, std::size_t n,
                                         std::string_view examples_key, std::string examples,
                                         bool has_examples);

}  // namespace gtfs_pipeline::aggregation
