// networks.txt and route_networks.txt: rows become records with identifiers
// as read and names trimmed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/networks.hpp"
#include "pipeline/k2/small_files/route_networks.hpp"

using gtfs_pipeline::k1_parse::raw_file_from_cells;
using k2_small_file_support::raw_file_with_lines;

// Identifiers are kept exactly as read, names are trimmed, and a name made only of blanks becomes
// nullopt; row_map keeps the raw cells by column name, and line comes from the source lines given.
TEST(K2Networks, IdentifiersAsReadNamesTrimmed) {
  const auto records = gtfs_pipeline::k2::networks::validate_networks(
      raw_file_with_lines("networks.txt", {"network_id", "network_name"},
                          {{" N1 ", " Metro "}, {"N2", " \t"}}, {2, 6}));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].network_id, " N1 ");
  EXPECT_EQ(records[0].network_name, "Metro");
  EXPECT_EQ(records[0].row_map.at("network_id"), " N1 ");
  EXPECT_EQ(records[1].network_name, std::nullopt);
  EXPECT_EQ(records[1].line, 6u);

  // validate_networks returns records directly, and a header-only file gives none.
  EXPECT_TRUE(gtfs_pipeline::k2::networks::validate_networks(
                  raw_file_from_cells("networks.txt", {"network_id"}, {}))
                  .empty());
}

// A missing route_id column leaves route_id as an empty string, not nullopt; an empty network_id
// is kept as read, and each record carries its source line.
TEST(K2Networks, RouteNetworks) {
  const auto records = gtfs_pipeline::k2::route_networks::validate_route_networks(
      raw_file_with_lines("route_networks.txt", {"network_id"}, {{"N1 "}, {""}}, {3, 4}));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].network_id, "N1 ");
  EXPECT_EQ(records[0].route_id, "");  // no route_id column
  EXPECT_EQ(records[0].line, 3u);
  EXPECT_EQ(records[1].network_id, "");
  EXPECT_EQ(records[1].line, 4u);
}
