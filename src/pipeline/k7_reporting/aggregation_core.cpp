/*
 * Rewrites a work list one aggregation step at a time. run_step picks the step's members from the
 * slot order and groups them by key. It rewrites each group's earliest member into the aggregate
 * with per-agency counts, drops the other members, and puts the aggregates back among the
 * remaining slots by one of two placements. A Fenwick tree of free places lets the descending-key
 * placement find every final index without shifting the list. The other functions gather sorted
 * distinct examples and format texts for the rewrite callbacks.
 */
#include "pipeline/k7_reporting/aggregation_core.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "pipeline/common/timing.hpp"

namespace gtfs_pipeline::aggregation {
namespace {

constexpr std::string_view kTimerPrefix = "aggregate::";
constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();

struct Entry {
  std::uint64_t prefix;  // the key's first 8 bytes, big-endian, zero-padded
  GroupKey key;
  std::uint32_t position;  // in the list the step received
  std::uint32_t slot;
};

// Byte order of the first 8 bytes as one number, so that sorting rarely has
// to follow a key into its notice.
std::uint64_t key_prefix(std::string_view text) {
  // Example: "ab" gives 0x61, 0x62 and six zero bytes; bytes are read unsigned, so prefix order
  // matches byte order of the first 8 bytes.
  std::uint64_t p = 0;
  for (std::size_t i = 0; i < sizeof p; ++i)
    p = (p << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
  return p;
}

bool key_less(const Entry& a, const Entry& b) {
  // Unequal prefixes settle the order without reading the texts; equal ones fall back to the full
  // text and then the rank.
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return a.key < b.key;
}

// Free places of the final list, for finding the k-th one still free.
class FreePlaces {
 public:
  // Fenwick tree over n places, all free: each node starts at 1 and adds its sum to its parent, i
  // plus its lowest set bit, so building takes linear time.
  explicit FreePlaces(std::size_t n) : tree_(n + 1, 0) {
    for (std::size_t i = 1; i <= n; ++i) {
      tree_[i] += 1;
      const std::size_t parent = i + (i & (~i + 1));
      if (parent <= n) tree_[parent] += tree_[i];
    }
  }

  // Takes the k-th (0-based) free place and returns its index.
  std::size_t take(std::uint32_t k) {
    const std::size_t n = tree_.size() - 1;
    std::size_t pos = 0;
    std::uint32_t remaining = k + 1;
    // Binary lifting: pos advances while the places up to pos+step hold fewer than k+1 free ones,
    // ending on the 0-based index of the wanted place. Example: n=4 with place 2 taken, take(2)
    // ends at pos 3.
    for (std::size_t step = std::bit_floor(n); step != 0; step >>= 1) {
      if (pos + step <= n && tree_[pos + step] < remaining) {
        pos += step;
        remaining -= tree_[pos];
      }
    }
    // Marks the place taken in every node whose range covers 1-based place pos+1.
    for (std::size_t i = pos + 1; i <= n; i += i & (~i + 1)) tree_[i] -= 1;
    return pos;
  }

 private:
  std::vector<std::uint32_t> tree_;
};

}  // namespace

std::vector<std::uint32_t> place_by_descending_key(
    const std::vector<std::uint32_t>& others,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& aggregates) {
  // The aggregate inserted last (lowest key) keeps its index in the final
  // list; each earlier one takes the same index among the places still free.
  const std::size_t total = others.size() + aggregates.size();
  std::vector<std::uint32_t> out(total, kUnset);
  FreePlaces free(total);
  for (std::size_t j = 0; j < aggregates.size(); ++j) {
    // List length when aggregate j is inserted: all others plus the higher-key aggregates inserted
    // before it. Example: others [A,B], aggregates [(5,x),(0,y)] put x at 3 and y at 0, giving
    // [y,A,B,x], as inserting y at 0 and then x at min(5,3) would.
    const std::size_t length_before = total - 1 - j;
    const auto index =
        static_cast<std::uint32_t>(std::min<std::size_t>(aggregates[j].first, length_before));
    out[free.take(index)] = aggregates[j].second;
  }
  std::size_t next = 0;
  for (auto& place : out)
    if (place == kUnset) place = others[next++];
  return out;
}

std::vector<std::uint32_t> place_by_position(
    const std::vector<std::uint32_t>& others,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& aggregates, std::size_t length) {
  std::vector<std::uint32_t> out;
  out.reserve(others.size() + aggregates.size());
  std::size_t next_aggregate = 0, next_other = 0;
  // Each index takes the next aggregate when its first position equals the index, else the next
  // other. Example: others [A,B], aggregates [(1,x),(4,y)], length 6 give [A,x,B,y].
  for (std::size_t i = 0; i < length; ++i) {
    if (next_aggregate < aggregates.size() && aggregates[next_aggregate].first == i)
      out.push_back(aggregates[next_aggregate++].second);
    else if (next_other < others.size())
      out.push_back(others[next_other++]);
  }
  return out;
}

std::vector<std::string_view> text_examples(const Members& members, TextField field,
                                            std::size_t limit) {
  SmallestDistinct<std::string_view> kept(limit);
  members.each([&](const Notice& n) {
    // The examples view the members' own texts, so they must be used before a rewrite changes
    // them.
    if (const auto& v = n.*field) kept.add(*v);
  });
  return kept.take();
}

std::vector<std::uint64_t> line_examples(const Members& members, std::size_t limit) {
  SmallestDistinct<std::uint64_t> kept(limit);
  members.each([&](const Notice& n) {
    if (n.line) kept.add(*n.line);
    if (n.folded)
      for (const std::uint64_t line : n.folded->smallest_lines) kept.add(line);
  });
  return kept.take();
}

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string join(const std::vector<std::uint64_t>& numbers, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i != 0) out += separator;
    out += std::to_string(numbers[i]);
  }
  return out;
}

gtfs_core::notice::Details count_details(std::string_view count_key, std::size_t n,
                                         std::string_view examples_key, std::string examples,
                                         bool has_examples) {
  gtfs_core::notice::Details details;
  details.emplace(std::string(count_key), std::to_string(n));
  if (has_examples) details.emplace(std::string(examples_key), std::move(examples));
  return details;
}

void run_step(WorkList& list, std::uint8_t step_number, const Step& step,
              const MemberAttribution& attribution) {
  const auto timer = timing::Timer::start(std::string(kTimerPrefix) + std::string(step.code));
  const std::size_t length = list.order.size();

  // A step beyond members_of_step counts as having no members; with none, the list is left
  // untouched.
  const std::uint32_t member_count =
      step_number < list.members_of_step.size() ? list.members_of_step[step_number] : 0;
  if (member_count == 0) return;
  std::vector<Entry> entries;
  entries.reserve(member_count);
  std::vector<std::uint32_t> others;
  for (std::uint32_t pos = 0; pos < length; ++pos) {
    const std::uint32_t slot = list.order[pos];
    if (list.step_of[slot] != step_number) continue;
    // Copying the slots before the first member here, and the non-members after it in the next
    // loop, leaves others with every non-member in list order.
    if (entries.empty()) {
      // First member: everything before it is another notice.
      others.reserve(length);
      others.assign(list.order.begin(), list.order.begin() + pos);
    }
    const GroupKey key = step.key ? step.key(list.slots[slot]) : GroupKey{};
    entries.push_back({key_prefix(key.text), key, pos, slot});
  }
  if (entries.empty()) return;
  for (std::uint32_t pos = entries.front().position; pos < length; ++pos) {
    const std::uint32_t slot = list.order[pos];
    if (list.step_of[slot] != step_number) others.push_back(slot);
  }

  std::vector<std::uint32_t> member_slots(entries.size());
  if (step.refuses) {
    for (std::size_t i = 0; i < entries.size(); ++i) member_slots[i] = entries[i].slot;
    // A refused group is appended after all non-members in list order, without rewrite or agency
    // counts.
    if (step.refuses(Members(list.slots, member_slots))) {
      others.insert(others.end(), member_slots.begin(), member_slots.end());
      list.order = std::move(others);
      return;
    }
  }

  // Groups in ascending key order, members of a group in list order.
  if (step.key && !std::is_sorted(entries.begin(), entries.end(), key_less))
    std::stable_sort(entries.begin(), entries.end(), key_less);
  // stable_sort keeps list order within a key, so each run's first entry is its earliest member,
  // the representative.
  for (std::size_t i = 0; i < entries.size(); ++i) member_slots[i] = entries[i].slot;

  // Groups in key order: (first entry, end) of each run.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> aggregates;  // (first position, slot)
  // A run is a maximal stretch of equal keys, with the prefix as a cheap first test. Only each
  // run's first slot returns to the list.
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin + 1;
    while (end < entries.size() && entries[end].prefix == entries[begin].prefix &&
           entries[end].key == entries[begin].key)
      ++end;
    runs.emplace_back(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
    aggregates.emplace_back(entries[begin].position, entries[begin].slot);
    begin = end;
  }

  // Rewritten in list order of their first members, which walks the notices
  // in memory order; the result does not depend on this order.
  std::vector<std::uint32_t> run_at_position(length, kUnset);
  for (std::uint32_t r = 0; r < runs.size(); ++r) run_at_position[aggregates[r].first] = r;
  std::string key_text;
  for (const std::uint32_t r : run_at_position) {
    if (r == kUnset) continue;
    const auto [begin, end] = runs[r];
    const Members members(list.slots,
                          std::span<const std::uint32_t>(member_slots).subspan(begin, end - begin));

    // Each attributed member adds itself plus its folded findings. Example: two members of one
    // agency, one holding 3 folded, count 5.
    gtfs_core::agency::AgencyCounts counts;
    bool all_derived = true, all_candidate = true;
    members.each([&](const Notice& n) {
      // Findings folded into a member share its attribution.
      if (const auto a = attribution.attribute(n))
        counts[*a] += 1 + (n.folded ? n.folded->count : 0);
      all_derived = all_derived && n.whitespace_derived;
      all_candidate = all_candidate && n.whitespace_candidate;
    });

    Notice& aggregate = list.slots[entries[begin].slot];
    // Copied because the key may view a text of the representative, which rewrite can change; the
    // buffer is reused across runs.
    key_text.assign(entries[begin].key.text);
    step.rewrite(aggregate, members, key_text);
    aggregate.service_id.reset();
    aggregate.whitespace_derived = all_derived;
    aggregate.whitespace_candidate = all_candidate;
    aggregate.agency_counts = std::move(counts);
    // Its count is already in agency_counts.
    aggregate.folded.reset();  // counted into the aggregate
  }

  if (step.placement == Placement::MergeByPosition) {
    // Pairs sort by first position, as place_by_position needs; the other placement keeps the
    // ascending key order of the runs.
    std::sort(aggregates.begin(), aggregates.end());
    list.order = place_by_position(others, aggregates, length);
  } else {
    list.order = place_by_descending_key(others, aggregates);
  }
}

}  // namespace gtfs_pipeline::aggregation
