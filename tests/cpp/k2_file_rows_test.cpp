#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/k1_parse/k1_parse.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/tables/fare_leg_rules.hpp"
#include "pipeline/k2/tables/fare_transfer_rules.hpp"
#include "pipeline/k2/tables/pathways.hpp"
#include "zip_test_builder.hpp"

namespace {

using namespace gtfs_pipeline;
using k2::common::RowMap;

// The five required files and `extra` (name, text), read by the archive stage.
k1_parse::RawFileMap archive_files(std::vector<std::pair<std::string, std::string>> extra,
                                   std::uint32_t max_file_rows = 1000) {
  std::vector<zip_test::Entry> entries = {
      {.name = "agency.txt", .data = "agency_name,agency_url,agency_timezone\nA,http://a,UTC\n"},
      {.name = "stops.txt", .data = "stop_id,stop_name\ns1,One\n"},
      {.name = "routes.txt", .data = "route_id,route_type\nr1,3\n"},
      {.name = "trips.txt", .data = "route_id,service_id,trip_id\nr1,c1,t1\n"},
      {.name = "stop_times.txt", .data = "trip_id,stop_sequence,stop_id\nt1,1,s1\n"},
  };
  for (auto& [name, text] : extra) entries.push_back({.name = name, .data = std::move(text)});
  const auto zip = zip_test::build(entries);
  auto out =
      k1_parse::parse_archive({.archive = zip_test::view(zip), .max_file_rows = max_file_rows});
  auto* k1 = std::get_if<k1_parse::K1Result>(&out);
  if (k1 == nullptr) {
    ADD_FAILURE() << "fatal";
    return {};
  }
  return std::move(k1->files);
}

// The five required files with `levels` as levels.txt.
k1_parse::RawFileMap archive_files(std::string levels) {
  return archive_files({{"levels.txt", std::move(levels)}});
}

// Every column of every row, "name=cell" in the row's iteration order.
std::vector<std::string> dump(const std::vector<RowMap>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string line;
    for (const auto& [name, cell] : row) line += std::string(name) + "=" + std::string(cell) + ";";
    out.push_back(line);
  }
  return out;
}

}  // namespace

// Rows read from an archive keep their cells after the archive stage's file
// table (its record table, its unquoted values) is gone: a repeated column
// reads the later cell, a short row reads empty cells, cells beyond the header
// are dropped, and a quoted cell reads its unquoted value.
TEST(K2FileRows, RowsOutliveTheArchiveStageAndKeepTheRowSemantics) {
  std::vector<RowMap> rows;
  {
    auto files = archive_files(
        "level_id,level_index,level_name,level_index\n"
        "L1,1,\"Quai \"\"Nord\"\", est\",2\n"
        " L2 ,3\n"
        "L3,4,Hall,5,extra\n");
    const auto& file = files.at("levels.txt");
    rows = k2::common::collect_rows<RowMap>(file, [](RowMap row, std::uint64_t) { return row; });
  }  // the file table and the archive are freed here
  EXPECT_EQ(dump(rows), (std::vector<std::string>{
                            "level_id=L1;level_index=2;level_name=Quai \"Nord\", est;",
                            "level_id= L2 ;level_index=;level_name=;",
                            "level_id=L3;level_index=5;level_name=Hall;",
                        }));
  EXPECT_EQ(k2::common::get_trimmed_field(rows[1], "level_id"), std::string_view("L2"));
  EXPECT_EQ(k2::common::get_lexical_field(rows[1], "level_name"), std::nullopt);
  EXPECT_EQ(rows[0].find("missing"), rows[0].end());
  EXPECT_FALSE(rows[0].contains("extra"));
  EXPECT_THROW((void)rows[0].at("missing"), std::out_of_range);

  // A copy outlives its source, and writing to it leaves the shared rows alone.
  RowMap copy = rows[2];
  rows.clear();
  copy["level_name"] = "Mezzanine";
  EXPECT_TRUE(copy.emplace("wheelchair", "1"));
  EXPECT_FALSE(copy.emplace("level_id", "X"));
  EXPECT_EQ(dump({copy}),
            std::vector<std::string>{"level_id=L3;level_index=5;level_name=Mezzanine;wheelchair=1;"});
}

// Past the range of 32-bit offsets the rows keep plain views and read the same.
TEST(K2FileRows, PlainViewsPastTheOffsetRangeReadTheSame) {
  auto files = archive_files("level_id,level_index,level_id\nA,\"1\"\"\",B\nC\n");
  const auto& file = files.at("levels.txt");
  const auto compact =
      std::make_shared<const k2::common::FileRows>(file.headers, file.rows, file.storage);
  const auto wide =
      std::make_shared<const k2::common::FileRows>(file.headers, file.rows, file.storage, 1);
  ASSERT_EQ(compact->size(), 2u);
  for (std::size_t i = 0; i < compact->size(); ++i)
    EXPECT_EQ(dump({RowMap(compact, i)}), dump({RowMap(wide, i)})) << i;
  EXPECT_EQ(dump({RowMap(wide, 0)}), std::vector<std::string>{"level_id=B;level_index=1\";"});
}

// A file of many rows is filled in parts side by side; the unquoted values
// each part copies land where its cells point.
TEST(K2FileRows, RowsFilledInPartsReadAsPlainViews) {
  constexpr int kRows = 70000;
  std::string levels = "level_id,level_index,level_name\n";
  for (int i = 0; i < kRows; ++i) {
    levels += "L" + std::to_string(i) + "," + std::to_string(i) + ",";
    levels += i % 3 == 0 ? "\"Hall \"\"" + std::to_string(i) + "\"\"\"\n" : "Hall\n";
  }
  auto files = archive_files({{"levels.txt", std::move(levels)}}, kRows);
  const auto& file = files.at("levels.txt");
  const auto compact =
      std::make_shared<const k2::common::FileRows>(file.headers, file.rows, file.storage);
  const auto wide =
      std::make_shared<const k2::common::FileRows>(file.headers, file.rows, file.storage, 1);
  ASSERT_EQ(compact->size(), static_cast<std::size_t>(kRows));
  for (std::size_t i = 0; i < compact->size(); ++i)
    ASSERT_EQ(dump({RowMap(compact, i)}), dump({RowMap(wide, i)})) << i;
  EXPECT_EQ(
      dump({RowMap(compact, kRows - 1)}),
      std::vector<std::string>{"level_id=L69999;level_index=69999;level_name=Hall \"69999\";"});
}

// The typed records of the large tables view their cells: after the archive
// stage's tables are gone, and in copies that outlive their sources, they still
// read them, a quoted cell (whose unquoted value is stored apart) included.
TEST(K2FileRows, TypedRecordsOutliveTheArchiveStageAndTheirSources) {
  std::vector<k2::fare_leg_rules::FareLegRuleRecord> legs;
  std::vector<k2::fare_transfer_rules::FareTransferRuleRecord> transfers;
  std::vector<k2::pathways::PathwayRecord> pathways;
  {
    auto files = archive_files({
        {"fare_leg_rules.txt",
         "leg_group_id,network_id,from_area_id,to_area_id,from_timeframe_group_id,"
         "to_timeframe_group_id,fare_product_id\n"
         "G1,N1,A1,\"A\"\"2\",T1, ,\"P\"\"1\"\n"},
        {"fare_transfer_rules.txt",
         "from_leg_group_id,to_leg_group_id,fare_product_id,fare_transfer_type\n"
         "\"G\"\"1\",G2,P2,0\n"},
        {"pathways.txt",
         "pathway_id,from_stop_id,to_stop_id,pathway_mode,is_bidirectional\n"
         "W1,\"S\"\"1\", S2 ,1,0\n"},
    });
    legs = k2::fare_leg_rules::validate_fare_leg_rules(files.at("fare_leg_rules.txt")).records;
    transfers = k2::fare_transfer_rules::validate_fare_transfer_rules(
                    files.at("fare_transfer_rules.txt"))
                    .records;
    pathways = k2::pathways::validate_pathways(files.at("pathways.txt")).records;
  }  // the file tables and the archive are freed here
  const auto leg_copy = legs;
  const auto transfer_copy = transfers;
  const auto pathway_copy = pathways;
  legs.clear();
  transfers.clear();
  pathways.clear();

  ASSERT_EQ(leg_copy.size(), 1u);
  const auto& leg = leg_copy[0];
  EXPECT_EQ(leg.leg_group_id, std::string_view("G1"));
  EXPECT_EQ(leg.network_id, std::string_view("N1"));
  EXPECT_EQ(leg.from_area_id, std::string_view("A1"));
  EXPECT_EQ(leg.to_area_id, std::string_view("A\"2"));
  EXPECT_EQ(leg.from_timeframe_group_id, std::string_view("T1"));
  EXPECT_EQ(leg.to_timeframe_group_id, std::nullopt);
  EXPECT_EQ(leg.fare_product_id, "P\"1");

  ASSERT_EQ(transfer_copy.size(), 1u);
  EXPECT_EQ(transfer_copy[0].from_leg_group_id, std::string_view("G\"1"));
  EXPECT_EQ(transfer_copy[0].to_leg_group_id, std::string_view("G2"));
  EXPECT_EQ(transfer_copy[0].fare_product_id, std::string_view("P2"));

  ASSERT_EQ(pathway_copy.size(), 1u);
  EXPECT_EQ(pathway_copy[0].pathway_id, "W1");
  EXPECT_EQ(pathway_copy[0].from_stop_id, "S\"1");
  EXPECT_EQ(pathway_copy[0].to_stop_id, " S2 ");
}

// A column looked up once reads every row as a search by name does: rows of
// its own file, rows of another file, rows that hold their own cells, a
// repeated name, a short row and an absent column.
TEST(K2FileRows, ColumnSlotsReadAsTheSearchByName) {
  using k2::common::ColumnSlot;
  const std::vector<std::string> header = {"a", "b", "a", "c"};
  const std::vector<std::string_view> full = {"1", " 2 ", "3", "4"};
  const std::vector<std::string_view> short_row = {"5"};
  const RowMap first = k2::common::build_row_map(header, full);
  const std::vector<std::string> other_header = {"c", "b"};
  const std::vector<std::string_view> other_cells = {"x", "y"};
  RowMap owned = k2::common::build_row_map(header, full);
  owned["d"] = "added";
  const std::vector<RowMap> rows = {first, k2::common::build_row_map(header, short_row),
                                    k2::common::build_row_map(other_header, other_cells), owned};
  for (const std::string_view name : {"a", "b", "c", "d", "zz"}) {
    const ColumnSlot slot = first.column_slot(name);
    for (const RowMap& row : rows) {
      const auto it = row.find(name);
      const std::optional<std::string_view> want =
          it == row.end() ? std::nullopt : std::optional<std::string_view>(it->second);
      EXPECT_EQ(row.cell(slot), want) << name;
    }
  }
  EXPECT_EQ(first.cell(first.column_slot("a")), std::optional<std::string_view>("3"));
}
