#include "pipeline/k2/stop_times/stop_times_order.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/internal_error.hpp"
#include "core/kept_text.hpp"
#include "pipeline/common/work_parts.hpp"
#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/stop_times/stop_times_parsers.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Notice;

// A trip's progress through its stop_sequence values.
struct OrderState {
  std::uint32_t last_seq = kNoSequence;  // none yet, or reset by 4294967295
  std::uint32_t prev_stop = kNoStop;     // stop of the last in-order row
  bool seq_broken = false;               // reported; no longer followed
};

// Order findings made together on the pool.
constexpr std::size_t kFindingsPerBlock = 128;

// One sequenced record, stored or not.
struct SequencedRow {
  std::uint32_t trip = 0;
  std::uint32_t stop_sequence = 0;
  std::uint32_t stop_idx = kNoStop;
  std::uint64_t row = 0;
};

std::string_view stop_or_empty(const StChunk& acc, std::uint32_t stop_idx) {
  if (stop_idx == kNoStop) return {};
  return acc.stop_pool.at(stop_idx);
}

Notice make_stm036(const StChunk& acc, std::string_view file, const SequencedRow& r,
                   const OrderState& st) {
  // The id as a notice keeps it, cut before the message quotes it.
  const std::string_view trip = gtfs_core::notice::kept_text(acc.trip_ids.at(r.trip));
  const std::string_view stop = stop_or_empty(acc, r.stop_idx);
  const std::string_view prev = stop_or_empty(acc, st.prev_stop);
  const std::uint32_t s = r.stop_sequence;
  std::string message =
      s == st.last_seq
          ? fmt::format(
                "'{}' seferinde stop_times satır sırası artmıyor: '{}' durağı da bir "
                "önceki '{}' durağıyla AYNI stop_sequence ({}) değerini taşıyor. Değerler "
                "sefer boyunca artmalıdır.",
                trip, stop, prev, s)
          : fmt::format(
                "'{}' seferinde stop_times satır sırası bozuk: stop_sequence {} olan "
                "'{}' durağı, daha büyük stop_sequence {} olan '{}' durağından sonra "
                "yazılmış. Satırlar artan stop_sequence sırasında olmalı.",
                trip, s, stop, st.last_seq, prev);
  std::uint32_t unused = 0;  // numbered with the other row findings later
  Notice n = common::make_k2_notice_at(
      unused,
      {.entity_type = EntityType::Trip,
       .entity_id = trip_entity_id(trip),
       .file = file,
       .line = r.row},
      {.code = "STM_036",
       .field = "stop_sequence",
       .observed = fmt::format("{} @ '{}'", s, stop),
       .expected = fmt::format("> {} @ '{}'", st.last_seq, prev),
       .message = std::move(message),
       .remediation =
           "stop_times.txt satırlarını trip_id ve stop_sequence değerine göre artan sırada "
           "düzenleyin."});
  n.details = gtfs_core::notice::Details{{"curr_seq", std::to_string(s)},
                                         {"curr_stop", std::string(stop)},
                                         {"prev_seq", std::to_string(st.last_seq)},
                                         {"prev_stop", std::string(prev)}};
  return n;
}

// Merges `extra` (in place order) into `into`, keeping `into`'s entries
// first among equal places.
void merge_placed(PlacedNotices& into, PlacedNotices&& extra) {
  if (extra.list.empty()) return;
  if (into.list.empty()) {
    into = std::move(extra);
    return;
  }
  PlacedNotices out;
  out.list.reserve(into.list.size() + extra.list.size());
  out.places.reserve(out.list.capacity());
  std::size_t i = 0, j = 0;
  while (i < into.list.size() || j < extra.list.size()) {
    const bool take_extra =
        i == into.list.size() || (j < extra.list.size() && extra.places[j] < into.places[i]);
    PlacedNotices& from = take_extra ? extra : into;
    std::size_t& k = take_extra ? j : i;
    out.list.push_back(std::move(from.list[k]));
    out.places.push_back(from.places[k]);
    ++k;
  }
  into = std::move(out);
}

// Written over the old id, whose room its maker left for any number.
void set_number(Notice& n, std::uint32_t number) {
  n.id.clear();
  fmt::format_to(std::back_inserter(n.id), "{}/{}#{}", common::kK2Stage.tag, n.rule_id, number);
}

// `used` raised by `more` numbers, held at the largest one.
std::uint32_t add_capped(std::uint32_t used, std::uint64_t more) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(used + more, std::numeric_limits<std::uint32_t>::max()));
}

// The numbers after `used` that the notice takes: its own, then those of the
// findings folded into it.
std::uint32_t numbered_after(const Notice& n, std::uint32_t used) {
  ++used;
  return n.folded ? add_capped(used, n.folded->count) : used;
}

// Row findings a numbering job takes, at the least.
constexpr std::size_t kNumberedPerPart = 1 << 14;

}  // namespace

std::vector<UnsortedAt> check_sequence_order(StChunk& acc, std::string_view file) {
  std::vector<OrderState> states(acc.trips.size());
  std::vector<UnsortedAt> found;
  // Each break of the order with the trip's state when it was met; their
  // findings are made afterwards.
  std::vector<std::pair<SequencedRow, OrderState>> breaks;

  auto step = [&](const SequencedRow& r) {
    if (r.trip >= states.size())
      throw gtfs_core::InternalError("stop_times: trip key out of range");
    OrderState& st = states[r.trip];
    if (st.seq_broken) return;
    if (st.last_seq == kNoSequence || r.stop_sequence > st.last_seq) {
      st.last_seq = r.stop_sequence;
      st.prev_stop = r.stop_idx;
      return;
    }
    breaks.emplace_back(r, st);
    found.push_back({r.trip, st.last_seq, r.stop_sequence, r.row});
    st.seq_broken = true;
  };

  const auto& rows = acc.rows;
  const auto& unstored = acc.unstored_sequences;
  const auto& max_rows = acc.max_sequence_rows;
  std::size_t u = 0, m = 0;
  for (std::size_t i = 0; i <= rows.size(); ++i) {
    // Unstored records come before the stored row they preceded in the file.
    while (u < unstored.size() && unstored[u].rows_before <= i) {
      const UnstoredSequence& s = unstored[u++];
      step(SequencedRow{s.trip, s.stop_sequence, s.stop_idx, s.row});
    }
    if (i == rows.size()) break;
    const CompactStopTime& r = rows[i];
    bool sequenced = r.stop_sequence != kNoSequence;
    while (m < max_rows.size() && max_rows[m] < i) ++m;
    if (!sequenced && m < max_rows.size() && max_rows[m] == i) sequenced = true;
    if (sequenced) step(SequencedRow{acc.row_trips.at(i), r.stop_sequence, r.stop_idx, r.row});
  }
  // The findings only read the pools: they are made on the pool, in order.
  std::vector<Notice> made(breaks.size());
  const std::size_t blocks = (breaks.size() + kFindingsPerBlock - 1) / kFindingsPerBlock;
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t end = std::min(breaks.size(), (b + 1) * kFindingsPerBlock);
    for (std::size_t i = b * kFindingsPerBlock; i < end; ++i)
      made[i] = make_stm036(acc, file, breaks[i].first, breaks[i].second);
  });
  PlacedNotices notices;
  notices.places.reserve(breaks.size());
  for (const auto& at : breaks) notices.places.push_back(place_of(at.first.row, RowStep::kOrder));
  notices.list = std::move(made);
  acc.timepoint_folds = TripFolds{};  // positions in creation order, which ends here
  merge_placed(acc.notices, std::move(notices));
  return found;
}

// The list is numbered in parts side by side, each part's first number known
// from the numbers the parts before it take.
std::uint32_t number_row_findings(StChunk& acc, std::uint32_t used) {
  auto& list = acc.notices.list;
  const std::size_t parts = work_parts::part_count(list.size(), kNumberedPerPart);
  std::vector<std::uint32_t> first_used(parts + 1, used);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    const auto [begin, end] = work_parts::part_range(list.size(), parts, p);
    std::uint32_t taken = 0;
    for (std::size_t i = begin; i < end; ++i) taken = numbered_after(list[i], taken);
    first_used[p + 1] = taken;
  });
  for (std::size_t p = 0; p < parts; ++p)
    first_used[p + 1] = add_capped(first_used[p], first_used[p + 1]);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t p) {
    const auto [begin, end] = work_parts::part_range(list.size(), parts, p);
    std::uint32_t at = first_used[p];
    for (std::size_t i = begin; i < end; ++i) {
      set_number(list[i], at + 1);
      at = numbered_after(list[i], at);
    }
  });
  used = first_used[parts];
  for (HeldFindings* held : {&acc.pending_stm018, &acc.pending_stm019}) {
    const std::uint32_t first = used;
    for (auto& n : held->notices) set_number(n, ++used);
    // Findings folded into a summary used their numbers too.
    used = add_capped(first, held->count);
  }
  return used;
}

}  // namespace gtfs_pipeline::k2::stop_times
