// Search for the first overlapping trip span of a block (used by the block overlap check).
#include "pipeline/k6_analytics/operational_analytics/overlap_search.hpp"

#include <algorithm>
#include <bit>

namespace gtfs_pipeline::k6_analytics {

OverlapSearch::OverlapSearch(std::span<const TimeSpan> spans) : size_(spans.size()) {
  if (size_ == 0) return;
  const std::size_t top =
      std::bit_width(size_ - 1);  // level whose single run covers every position
  levels_.resize(top + 1);
  std::vector<TimeSpan> sorted(spans.begin(), spans.end());
  std::vector<TimeSpan> merged(size_);
  const auto by_start = [](const TimeSpan& a, const TimeSpan& b) { return a.start < b.start; };
  for (std::size_t level = 0; level <= top; ++level) {
    const std::size_t run = std::size_t{1} << level;
    if (level > 0) {
      const std::size_t half = run / 2;
      for (std::size_t first = 0; first < size_; first += run) {
        const std::size_t mid = std::min(first + half, size_);
        const std::size_t last = std::min(first + run, size_);
        std::merge(sorted.begin() + first, sorted.begin() + mid, sorted.begin() + mid,
                   sorted.begin() + last, merged.begin() + first, by_start);
      }
      sorted.swap(merged);
    }
    auto& entries = levels_[level];
    entries.resize(size_);
    for (std::size_t first = 0; first < size_; first += run) {
      std::uint32_t max_end = 0;
      for (std::size_t p = first; p < std::min(first + run, size_); ++p) {
        max_end = std::max(max_end, sorted[p].end);
        entries[p] = {sorted[p].start, max_end};
      }
    }
  }
}

bool OverlapSearch::run_overlaps(std::size_t level, std::size_t first, TimeSpan span) const {
  const auto& entries = levels_[level];
  const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = entries.begin() +
                   static_cast<std::ptrdiff_t>(std::min(first + (std::size_t{1} << level), size_));
  // Entries starting before the span ends form a prefix; one of them overlaps
  // exactly when the largest end among them lies after the span's start.
  const auto starts_after =
      std::partition_point(begin, end, [&](const Entry& e) { return e.start < span.end; });
  return starts_after != begin && std::prev(starts_after)->max_end > span.start;
}

std::size_t OverlapSearch::first_overlap(std::size_t from, TimeSpan span) const {
  const std::size_t top = levels_.empty() ? 0 : levels_.size() - 1;
  std::size_t p = from;
  while (p < size_) {
    // The largest aligned run that starts at p.
    std::size_t level = p == 0 ? top : std::min<std::size_t>(std::countr_zero(p), top);
    if (run_overlaps(level, p, span)) {
      // Descend: keep the left half when it overlaps, else the right one must.
      while (level > 0) {
        --level;
        if (!run_overlaps(level, p, span)) p += std::size_t{1} << level;
      }
      return p;
    }
    p += std::size_t{1} << level;
  }
  return size_;
}

}  // namespace gtfs_pipeline::k6_analytics
