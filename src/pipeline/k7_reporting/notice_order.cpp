#include "pipeline/k7_reporting/notice_order.hpp"

#include <cstddef>
#include <utility>

namespace gtfs_pipeline::notice_order {
namespace {

using gtfs_core::Notice;

// Notices fetched ahead of the one being moved, which hides the latency of
// reading them out of order.
constexpr std::size_t kPrefetchAhead = 4;
constexpr std::size_t kCacheLine = 64;

void prefetch(const Notice& n) {
  const char* p = reinterpret_cast<const char*>(&n);
  for (std::size_t off = 0; off < sizeof(Notice); off += kCacheLine) __builtin_prefetch(p + off);
}

}  // namespace

// Each cycle of the order is followed once, prefetching a few notices ahead
// along it; notices that keep their place are not moved.
std::vector<Notice> apply_order(std::vector<Notice> slots, std::vector<std::uint32_t> order) {
  const std::size_t kept = order.size();
  {
    std::vector<bool> listed(slots.size(), false);
    for (const std::uint32_t s : order) listed[s] = true;
    for (std::uint32_t s = 0; s < slots.size(); ++s)
      if (!listed[s]) order.push_back(s);
  }
  std::vector<bool> done(slots.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (done[i] || order[i] == i) continue;
    Notice held = std::move(slots[i]);
    std::size_t ahead = i;
    for (std::size_t k = 0; k < kPrefetchAhead && order[ahead] != i; ++k) {
      ahead = order[ahead];
      prefetch(slots[ahead]);
    }
    std::size_t j = i;
    for (;;) {
      done[j] = true;
      const std::size_t from = order[j];
      if (from == i) {
        slots[j] = std::move(held);
        break;
      }
      if (order[ahead] != i) {
        ahead = order[ahead];
        prefetch(slots[ahead]);
      }
      slots[j] = std::move(slots[from]);
      j = from;
    }
  }
  slots.resize(kept);
  return slots;
}

}  // namespace gtfs_pipeline::notice_order
