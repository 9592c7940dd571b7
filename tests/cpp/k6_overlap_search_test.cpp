#include "pipeline/k6_analytics/operational_analytics/overlap_search.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using gtfs_pipeline::k6_analytics::OverlapSearch;
using gtfs_pipeline::k6_analytics::TimeSpan;

// The pair scan the search replaces: the first later position that overlaps.
std::size_t first_by_scan(const std::vector<TimeSpan>& spans, std::size_t from, TimeSpan span) {
  for (std::size_t j = from; j < spans.size(); ++j)
    if (spans[j].start < span.end && span.start < spans[j].end) return j;
  return spans.size();
}

TEST(OverlapSearch, FirstInFileOrderNotFirstInTime) {
  // Position 0 overlaps 2, 3 and 4; 4 starts earliest, 2 comes first. Position 1
  // only touches 0 (ends when it starts). A span whose end precedes its start
  // still overlaps a span that covers the gap between them.
  const std::vector<TimeSpan> spans = {{100, 200}, {50, 100},  {190, 300}, {150, 160},
                                       {10, 120},  {400, 350}, {300, 500}};
  const OverlapSearch search(spans);
  const std::size_t none = spans.size();
  EXPECT_EQ(search.first_overlap(1, spans[0]), 2u);
  EXPECT_EQ(search.first_overlap(3, spans[0]), 3u);
  EXPECT_EQ(search.first_overlap(5, spans[0]), none);
  EXPECT_EQ(search.first_overlap(2, spans[1]), 4u);
  EXPECT_EQ(search.first_overlap(6, spans[5]), 6u);
  EXPECT_EQ(search.first_overlap(0, TimeSpan{200, 200}), 2u);
  EXPECT_EQ(search.first_overlap(9, spans[0]), none);  // past the end
  EXPECT_EQ(OverlapSearch({}).first_overlap(0, spans[0]), 0u);
}

TEST(OverlapSearch, AgreesWithThePairScanOnEveryPosition) {
  std::mt19937 random(7);
  for (const std::size_t n : {1u, 2u, 3u, 5u, 8u, 13u, 64u, 100u, 257u}) {
    for (const std::uint32_t spread : {20u, 1000u}) {
      std::uniform_int_distribution<std::uint32_t> time(0, spread);
      std::vector<TimeSpan> spans(n);
      for (auto& s : spans) {
        s.start = time(random);
        // Mostly forward spans, some empty or reversed ones.
        s.end = random() % 8 == 0 ? time(random) : s.start + time(random) / 10;
      }
      const OverlapSearch search(spans);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t from = i + 1; from <= n; ++from)
          ASSERT_EQ(search.first_overlap(from, spans[i]), first_by_scan(spans, from, spans[i]))
              << "n=" << n << " i=" << i << " from=" << from;
    }
  }
}

}  // namespace
