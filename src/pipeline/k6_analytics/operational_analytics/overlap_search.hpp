#pragma once
// Finds the first later trip of a block, in file order, whose time span
// overlaps a given one, without visiting every pair of the block.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gtfs_pipeline::k6_analytics {

struct TimeSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// A merge-sort tree over file positions: every aligned run of 2^k positions
// keeps its spans sorted by start with a running maximum of end, so whether a
// run holds a span overlapping [start, end) is one binary search. Finding the
// first overlapping position costs O(log^2 n) whatever the block looks like.
class OverlapSearch {
 public:
  explicit OverlapSearch(std::span<const TimeSpan> spans);

  // The smallest position >= from whose span s has s.start < end and
  // start < s.end (spans that only touch do not overlap), or size() if none.
  std::size_t first_overlap(std::size_t from, TimeSpan span) const;
  std::size_t size() const { return size_; }

 private:
  struct Entry {
    std::uint32_t start = 0;
    std::uint32_t max_end = 0;  // largest end among the run's entries up to this one
  };
  bool run_overlaps(std::size_t level, std::size_t first, TimeSpan span) const;

  std::size_t size_ = 0;
  std::vector<std::vector<Entry>> levels_;  // level k: runs of 2^k positions
};

}  // namespace gtfs_pipeline::k6_analytics
