#include "pipeline/common/notice_lists.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

#include "pipeline/common/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::notice_lists {
namespace {

using gtfs_core::Notice;

// Notices a job moves.
constexpr std::size_t kMoveBlock = 1 << 13;
// A new list's room beyond its notices, as a fraction of them.
constexpr std::size_t kSpareFraction = 8;

// Moves list[0, count) to list[by, by + count) (the list holds at least
// count + by notices), a block per job. Each block writes over the first
// `by` notices of the next, so those are held aside before any job starts;
// a shift wider than a block is done as one block.
void shift_back(std::vector<Notice>& list, std::size_t count, std::size_t by) {
  if (count == 0 || by == 0) return;
  const std::size_t block = by <= kMoveBlock ? kMoveBlock : count;
  const std::size_t blocks = (count + block - 1) / block;
  const auto head_of = [&](std::size_t b) { return std::min(by, count - b * block); };
  std::vector<Notice> heads;
  heads.reserve((blocks - 1) * by);
  for (std::size_t b = 1; b < blocks; ++b) {
    const auto from = list.begin() + static_cast<std::ptrdiff_t>(b * block);
    heads.insert(heads.end(), std::make_move_iterator(from),
                 std::make_move_iterator(from + static_cast<std::ptrdiff_t>(head_of(b))));
  }
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t start = b * block;
    const std::size_t end = std::min(count, start + block);
    const std::size_t held = b == 0 ? 0 : head_of(b);
    std::move_backward(list.begin() + static_cast<std::ptrdiff_t>(start + held),
                       list.begin() + static_cast<std::ptrdiff_t>(end),
                       list.begin() + static_cast<std::ptrdiff_t>(end + by));
    for (std::size_t k = 0; k < held; ++k)
      list[start + by + k] = std::move(heads[(b - 1) * by + k]);
  });
}

// A new list of every stage's notices in stage order, moved a block per job.
// It has room for an eighth more, and for as many again as the first list
// holds: a list that others are appended to one after the other grows by
// doubling, not by a copy at each. Room never written costs no memory.
std::vector<Notice> move_into_new(std::span<std::vector<Notice>* const> stages,
                                  std::size_t total) {
  std::vector<Notice> joined;
  joined.reserve(std::max(total + total / kSpareFraction, 2 * stages.front()->size()));
  work_parts::resize_on_prefaulted_pages(joined, total);
  const std::size_t blocks = (total + kMoveBlock - 1) / kMoveBlock;
  std::vector<std::size_t> starts;  // of each stage in the new list, and the end
  starts.push_back(0);
  for (const auto* stage : stages) starts.push_back(starts.back() + stage->size());
  gtfs_platform::worker_pool::for_each_index(blocks, [&](std::size_t b) {
    const std::size_t end = std::min(total, (b + 1) * kMoveBlock);
    std::size_t s = 0;
    for (std::size_t at = b * kMoveBlock; at < end; ++at) {
      while (at >= starts[s + 1]) ++s;
      joined[at] = std::move((*stages[s])[at - starts[s]]);
    }
  });
  return joined;
}

}  // namespace

void reserve_with_spare(std::vector<Notice>& list, std::size_t count) {
  list.reserve(std::max(list.capacity(), count + count / kSpareFraction));
}

std::vector<Notice> join(std::span<std::vector<Notice>* const> stages) {
  if (stages.empty()) return {};
  std::size_t total = 0;
  for (const auto* stage : stages) total += stage->size();
  // The longest list with room for all.
  std::optional<std::size_t> kept_list;
  for (std::size_t i = 0; i < stages.size(); ++i)
    if (stages[i]->capacity() >= total &&
        (!kept_list || stages[i]->size() > stages[*kept_list]->size()))
      kept_list = i;
  std::vector<Notice> joined;
  if (kept_list) {
    const std::size_t largest = *kept_list;
    joined = std::move(*stages[largest]);
    std::size_t before = 0;
    for (std::size_t i = 0; i < largest; ++i) before += stages[i]->size();
    // Room for the earlier stages' notices at the front, then filled in order.
    const std::size_t kept = joined.size();
    joined.resize(kept + before);
    shift_back(joined, kept, before);
    std::size_t at = 0;
    for (std::size_t i = 0; i < largest; ++i)
      for (auto& n : *stages[i]) joined[at++] = std::move(n);
    for (std::size_t i = largest + 1; i < stages.size(); ++i)
      joined.insert(joined.end(), std::make_move_iterator(stages[i]->begin()),
                    std::make_move_iterator(stages[i]->end()));
  } else {
    joined = move_into_new(stages, total);
  }
  for (auto* stage : stages) std::vector<Notice>().swap(*stage);
  return joined;
}

}  // namespace gtfs_pipeline::notice_lists
