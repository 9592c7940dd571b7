#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/k3_entity_graph/sharded_id_rows.hpp"

using gtfs_pipeline::k3_entity_graph::ShardedIdRows;

namespace {

struct Built {
  ShardedIdRows table;
  std::vector<ShardedIdRows::Repeat> repeats;
};

void declare(Built& built, const std::vector<std::string>& ids) {
  built.repeats = built.table.declare_all(
      ids.size(), [&](std::size_t row) -> std::string_view { return ids[row]; });
}

// Ids of `count` rows: every 7th row is empty, every 5th repeats an id
// declared about a third of the file earlier, the rest are new.
std::vector<std::string> mixed_ids(std::size_t count) {
  std::vector<std::string> ids(count);
  for (std::size_t row = 0; row < count; ++row) {
    if (row % 7 == 3) continue;
    ids[row] = row % 5 == 4 && row > 3 ? ids[row / 3 * 2] : "id-" + std::to_string(row);
  }
  return ids;
}

}  // namespace

// Sizes from one shard up to many: the table agrees with a first-row map,
// repeats come in row order with the row that first declared the id.
TEST(ShardedIdRows, AgreesWithAFirstRowMapAtEverySize) {
  for (const std::size_t count : {0u, 1u, 40u, 16384u, 16385u, 70000u, 300000u}) {
    SCOPED_TRACE(count);
    const auto ids = mixed_ids(count);
    Built built;
    declare(built, ids);

    std::map<std::string, std::size_t> first;
    std::vector<ShardedIdRows::Repeat> expected_repeats;
    for (std::size_t row = 0; row < count; ++row) {
      if (ids[row].empty()) continue;
      const auto [it, inserted] = first.try_emplace(ids[row], row);
      if (!inserted) expected_repeats.push_back({row, it->second});
    }

    ASSERT_EQ(built.table.size(), first.size());
    EXPECT_EQ(built.table.empty(), first.empty());
    for (const auto& [id, row] : first) {
      const auto* entry = built.table.find(id);
      ASSERT_NE(entry, built.table.end()) << id;
      EXPECT_EQ(entry->second, row);
      EXPECT_EQ(entry->first.data(), ids[row].data()) << "keys view the records' texts";
    }
    ASSERT_EQ(built.repeats.size(), expected_repeats.size());
    for (std::size_t i = 0; i < expected_repeats.size(); ++i) {
      EXPECT_EQ(built.repeats[i].row, expected_repeats[i].row);
      EXPECT_EQ(built.repeats[i].first_row, expected_repeats[i].first_row);
    }
    EXPECT_FALSE(built.table.contains(""));
    EXPECT_FALSE(built.table.contains("id-x"));
    EXPECT_FALSE(built.table.contains("id-" + std::to_string(count)));
  }
}

TEST(ShardedIdRows, UndeclaredTableFindsNothing) {
  const ShardedIdRows table;
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find("A"), table.end());
  EXPECT_FALSE(table.contains(""));
}
