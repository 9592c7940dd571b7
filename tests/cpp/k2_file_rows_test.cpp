#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/k1_parse/k1_parse.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "zip_test_builder.hpp"

namespace {

using namespace gtfs_pipeline;
using k2::common::RowMap;

// The five required files with `levels` as levels.txt, read by the archive stage.
k1_parse::RawFileMap archive_files(std::string levels) {
  const auto zip = zip_test::build({
      {.name = "agency.txt", .data = "agency_name,agency_url,agency_timezone\nA,http://a,UTC\n"},
      {.name = "stops.txt", .data = "stop_id,stop_name\ns1,One\n"},
      {.name = "routes.txt", .data = "route_id,route_type\nr1,3\n"},
      {.name = "trips.txt", .data = "route_id,service_id,trip_id\nr1,c1,t1\n"},
      {.name = "stop_times.txt", .data = "trip_id,stop_sequence,stop_id\nt1,1,s1\n"},
      {.name = "levels.txt", .data = std::move(levels)},
  });
  auto out = k1_parse::parse_archive({.archive = zip_test::view(zip), .max_file_rows = 1000});
  auto* k1 = std::get_if<k1_parse::K1Result>(&out);
  if (k1 == nullptr) {
    ADD_FAILURE() << "fatal";
    return {};
  }
  return std::move(k1->files);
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
  const auto compact = std::make_shared<const k2::common::FileRows>(file.headers, file.rows,
                                                                    file.storage);
  const auto wide = std::make_shared<const k2::common::FileRows>(file.headers, file.rows,
                                                                 file.storage, 1);
  ASSERT_EQ(compact->size(), 2u);
  for (std::size_t i = 0; i < compact->size(); ++i)
    EXPECT_EQ(dump({RowMap(compact, i)}), dump({RowMap(wide, i)})) << i;
  EXPECT_EQ(dump({RowMap(wide, 0)}), std::vector<std::string>{"level_id=B;level_index=1\";"});
}
