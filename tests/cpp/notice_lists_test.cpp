#include "pipeline/common/notice_lists.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

using gtfs_core::Notice;
using gtfs_pipeline::notice_lists::join;

namespace {

// Stage lists of the given sizes, each notice named by its stage and place;
// `spare` is extra room left in the largest list.
std::array<std::vector<Notice>, 6> stages_of(const std::array<std::size_t, 6>& sizes,
                                             std::size_t spare) {
  std::size_t largest = 0;
  for (std::size_t s = 0; s < sizes.size(); ++s)
    if (sizes[s] > sizes[largest]) largest = s;
  std::array<std::vector<Notice>, 6> stages;
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    if (s == largest) stages[s].reserve(sizes[s] + spare);
    for (std::size_t i = 0; i < sizes[s]; ++i) {
      Notice n;
      n.id = "k" + std::to_string(s) + "/" + std::to_string(i) + "/with-a-heap-text";
      n.message = n.id;
      stages[s].push_back(std::move(n));
    }
  }
  return stages;
}

}  // namespace

// Whether the largest list is kept or a new buffer is made, and whether the
// room at the front is narrower than a job's block of notices or wider, the
// result is every notice once, in stage order.
TEST(NoticeLists, KeepsStageOrderWhicheverListIsKept) {
  struct Case {
    std::array<std::size_t, 6> sizes;
    std::size_t spare;
  };
  const std::size_t big = 20'000;  // several blocks of notices
  const Case cases[] = {
      {{3, 0, 2, 0, 1, big}, 100},        // earlier stages shift the kept list by a few
      {{0, 0, 0, 0, 0, big}, 0},          // nothing before the kept list
      {{big, 5, 0, 7, 0, 1}, 50},         // the kept list first, the others after it
      {{2, 0, big, 0, 0, 9}, 100},        // kept in the middle
      {{5'000, 0, 0, 0, 0, big}, 5'000},  // the last block shorter than the shift
      {{8'192, 0, 0, 0, 0, big}, 8'192},  // shifted by exactly a block
      {{9'000, 0, 0, 0, 1, big}, 9'001},  // by more than a block, and one after
      {{3, 1, 0, 0, 0, big}, 0},          // no room: a new buffer
      {{0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    auto stages = stages_of(c.sizes, c.spare);
    const auto expected = stages_of(c.sizes, 0);
    std::array<std::vector<Notice>*, 6> lists{};
    for (std::size_t s = 0; s < stages.size(); ++s) lists[s] = &stages[s];
    const std::vector<Notice> joined = join(lists);

    std::vector<std::string> want;
    for (const auto& stage : expected)
      for (const auto& n : stage) want.push_back(n.id);
    std::vector<std::string> got, messages;
    for (const auto& n : joined) {
      got.push_back(n.id);
      messages.push_back(n.message);
    }
    const std::string label = "sizes " + std::to_string(c.sizes[0]) + ",.., " +
                              std::to_string(c.sizes[5]) + " spare " + std::to_string(c.spare);
    EXPECT_EQ(got, want) << label;
    EXPECT_EQ(messages, want) << label;
    for (const auto& stage : stages) EXPECT_TRUE(stage.empty()) << label;
  }
}

// A shorter list with room for all is kept when the longest has none, and a
// list appended to again and again is not copied at each append.
TEST(NoticeLists, KeepsAShorterListWithRoomAndGrowsByDoubling) {
  auto stages = stages_of({3, 20'000, 0, 0, 0, 0}, 0);
  stages[0].reserve(30'000);
  const Notice* const kept = stages[0].data();
  std::array<std::vector<Notice>*, 6> lists{};
  for (std::size_t s = 0; s < stages.size(); ++s) lists[s] = &stages[s];
  std::vector<Notice> joined = join(lists);
  EXPECT_EQ(joined.data(), kept);
  ASSERT_EQ(joined.size(), 20'003u);
  EXPECT_EQ(joined[3].id, stages_of({3, 20'000, 0, 0, 0, 0}, 0)[1][0].id);

  std::vector<Notice> grown;
  std::size_t moves = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<Notice> more(100);
    const Notice* before = grown.data();
    std::array<std::vector<Notice>*, 2> pair = {&grown, &more};
    grown = join(pair);
    if (grown.data() != before) moves += grown.size();
  }
  EXPECT_EQ(grown.size(), 20'000u);
  EXPECT_LT(moves, 3 * grown.size());
}
