#include "pipeline/k7_reporting/notice_order.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

#include "core/internal_error.hpp"
#include "pipeline/common/work_parts.hpp"

namespace gtfs_pipeline::notice_order {
namespace {

using gtfs_core::Notice;

// Notices a job moves.
constexpr std::size_t kMoveBlock = 1 << 13;
// Notices fetched ahead of the one being moved, which hides the latency of
// reading them out of order.
constexpr std::size_t kPrefetchAhead = 8;
constexpr std::size_t kCacheLine = 64;

void prefetch(const Notice& n) {
  const char* p = reinterpret_cast<const char*>(&n);
  for (std::size_t off = 0; off < sizeof(Notice); off += kCacheLine) __builtin_prefetch(p + off);
}

// Room for notices that are built in it one by one and destroyed with it.
class Room {
 public:
  explicit Room(std::size_t count) : count_(count), data_(alloc_.allocate(count)) {}
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room() { alloc_.deallocate(data_, count_); }
  Notice* data() const { return data_; }

 private:
  std::allocator<Notice> alloc_;
  std::size_t count_;
  Notice* data_;
};

}  // namespace

// The notices before the first that changes place stay where they are; the
// rest are moved out into new room in their order and back into the list,
// each a block per job.
std::vector<Notice> apply_order(std::vector<Notice> slots, std::vector<std::uint32_t> order) {
  if (std::any_of(order.begin(), order.end(), [&](std::uint32_t s) { return s >= slots.size(); }))
    throw gtfs_core::InternalError("notice order: slot out of range");
  std::size_t first = 0;
  while (first < order.size() && order[first] == first) ++first;
  const std::size_t moved = order.size() - first;
  if (moved != 0) {
    const Room room(moved);
    work_parts::for_each_block(moved, kMoveBlock, [&](std::size_t from, std::size_t end) {
      for (std::size_t k = from; k < end; ++k) {
        if (k + kPrefetchAhead < end) prefetch(slots[order[first + k + kPrefetchAhead]]);
        std::construct_at(room.data() + k, std::move(slots[order[first + k]]));
      }
    });
    work_parts::for_each_block(moved, kMoveBlock, [&](std::size_t from, std::size_t end) {
      for (std::size_t k = from; k < end; ++k) {
        slots[first + k] = std::move(room.data()[k]);
        std::destroy_at(room.data() + k);
      }
    });
  }
  slots.resize(order.size());
  return slots;
}

std::vector<std::uint32_t> positions_where(const std::vector<Notice>& list,
                                           absl::FunctionRef<bool(const Notice&)> keep) {
  if (list.size() > std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("notice order: list too long");
  std::vector<std::vector<std::uint32_t>> blocks((list.size() + kMoveBlock - 1) / kMoveBlock);
  work_parts::for_each_block(list.size(), kMoveBlock, [&](std::size_t from, std::size_t end) {
    auto& kept = blocks[from / kMoveBlock];
    for (std::size_t k = from; k < end; ++k)
      if (keep(list[k])) kept.push_back(static_cast<std::uint32_t>(k));
  });
  std::vector<std::uint32_t> positions;
  if (blocks.size() == 1) return std::move(blocks.front());
  for (const auto& kept : blocks) positions.insert(positions.end(), kept.begin(), kept.end());
  return positions;
}

}  // namespace gtfs_pipeline::notice_order
