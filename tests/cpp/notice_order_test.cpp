#include "pipeline/k7_reporting/notice_order.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using gtfs_core::Notice;
using gtfs_pipeline::notice_order::apply_order;

namespace {

std::vector<Notice> numbered(std::size_t count) {
  std::vector<Notice> list(count);
  for (std::size_t i = 0; i < count; ++i) {
    list[i].id = "n" + std::to_string(i);
    list[i].scope_key = "scope of n" + std::to_string(i);
  }
  return list;
}

// Each case: the list's length and the order; the result must hold exactly
// the listed notices, each whole, in that order.
TEST(NoticeOrder, KeepsTheListedNoticesWholeInTheirOrder) {
  const std::size_t kLong = 50000;  // several blocks of jobs
  std::vector<std::uint32_t> reversed(kLong), head_kept(kLong - 3);
  for (std::uint32_t i = 0; i < kLong; ++i) reversed[i] = kLong - 1 - i;
  for (std::uint32_t i = 0; i < head_kept.size(); ++i) head_kept[i] = i < 1000 ? i : i + 3;
  const struct {
    std::size_t count;
    std::vector<std::uint32_t> order;
  } cases[] = {
      {5, {0, 1, 2}},           // the tail dropped, nothing moves
      {5, {0, 1, 4, 2}},        // the head stays, the rest moves
      {4, {3, 2, 1, 0}},        // everything moves
      {3, {}},                  // everything dropped
      {kLong, reversed},        // many blocks
      {kLong, head_kept},       // a long head, a gap, a long tail
  };
  for (const auto& c : cases) {
    const auto out = apply_order(numbered(c.count), c.order);
    ASSERT_EQ(out.size(), c.order.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::string n = std::to_string(c.order[k]);
      ASSERT_EQ(out[k].id, "n" + n) << "at " << k;
      ASSERT_EQ(out[k].scope_key, "scope of n" + n) << "at " << k;
    }
  }
}

TEST(NoticeOrder, PositionsWhereAcrossBlocks) {
  const auto list = numbered(20000);
  const auto odd = gtfs_pipeline::notice_order::positions_where(
      list, [](const Notice& n) { return (n.id.back() - '0') % 2 == 1; });
  ASSERT_EQ(odd.size(), 10000u);
  for (std::size_t k = 0; k < odd.size(); ++k) ASSERT_EQ(odd[k], 2 * k + 1);
  EXPECT_TRUE(gtfs_pipeline::notice_order::positions_where({}, [](const Notice&) { return true; })
                  .empty());
}

TEST(NoticeOrder, ASlotBeyondTheListIsAnInternalError) {
  EXPECT_ANY_THROW(apply_order(numbered(2), {0, 2}));
}

}  // namespace
