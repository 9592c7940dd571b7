// transfers.txt: records and the row findings TRF_004, TRF_001, TRF_002,
// TRF_005 and GGL_001.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/transfers.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::transfers::validate_transfers;
using k2_small_file_support::messages;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// The header lists all eight transfer columns, and its order must match the positions that row()
// fills. Columns 0 to 3 are the stop, type and time cells that the tests index.
const Strings kHeader = {"from_stop_id", "to_stop_id", "transfer_type", "min_transfer_time",
                         "from_trip_id", "to_trip_id", "from_route_id", "to_route_id"};

// Builds one eight-cell row in kHeader order. The trip and route cells stay empty, so only the
// stop, transfer_type and min_transfer_time checks can produce findings.
Strings row(std::string from, std::string to, std::string type, std::string time) {
  return {std::move(from), std::move(to), std::move(type), std::move(time), "", "", "", ""};
}

}  // namespace

// Each case is a single row. The rules and messages are listed in the order they are emitted, and
// transfer_type is the value the record keeps.
TEST(K2Transfers, RowFindings) {
  struct Case {
    Strings cells;
    Strings rules;
    Strings messages;
    std::optional<std::uint32_t> transfer_type;
  };
  // These cases show that type 2 needs a time, and that "abc" fails parsing before the same rule
  // reports it missing. Type 4 with blank stops gives only GGL_001. An out-of-range 7 is still
  // stored. A padded " 1" fails to parse, so the record has no type. "-5" is rejected as a u32.
  const Case cases[] = {
      {row("S1", "S2", "2", ""),
       {"TRF_005"},
       {"transfer_type=2 için min_transfer_time zorunludur."},
       2},
      {row("S1", "S2", "2", "abc"),
       {"TRF_005", "TRF_005"},
       {"'min_transfer_time' için u32 bekleniyor, alınan: abc",
        "transfer_type=2 için min_transfer_time zorunludur."},
       2},
      {row("", " ", "4", ""),
       {"GGL_001"},
       {"transfer_type=4 (in-seat aktarma) Google Transit tarafından yoksayılıyor."},
       4},
      {row("S1", "", "7", ""),
       {"TRF_004", "TRF_002"},
       {"transfer_type '7' geçersiz.", "to_stop_id zorunludur."},
       7},
      {row("S1", "S2", " 1", "60"),
       {"TRF_004"},
       {"'transfer_type' için u32 bekleniyor, alınan:  1"},
       std::nullopt},
      {row(" ", "S2", "", ""), {"TRF_001"}, {"from_stop_id zorunludur."}, std::nullopt},
      {row("S1", "S2", "1", "-5"),
       {"TRF_005"},
       {"'min_transfer_time' için u32 bekleniyor, alınan: -5"},
       1},
  };
  for (const auto& c : cases) {
    // The type and time cells differ in every case, so the trace names the failing case.
    SCOPED_TRACE(c.cells[2] + "/" + c.cells[3]);
    const auto result =
        validate_transfers(raw_file_from_cells("transfers.txt", kHeader, {c.cells}));
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    EXPECT_EQ(messages(result.notices), c.messages);
    EXPECT_EQ(result.records.at(0).transfer_type, c.transfer_type);
  }
}

TEST(K2Transfers, FindingDetails) {
  const auto file = raw_file_with_lines(
      "transfers.txt", kHeader,
      {row("S1", "S2", " 1", "x"), row("S1", "", "9", ""), row("S3", "S4", "5", "")}, {3, 6, 8});
  const auto result = validate_transfers(file);
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"TRF_004", "TRF_005", "TRF_004", "TRF_002", "GGL_001"}));
  for (const auto& n : result.notices) {
    EXPECT_EQ(n.entity_type, EntityType::Row);
    EXPECT_EQ(n.file, "transfers.txt");
  }

  const auto& padded = result.notices[0];
  // The number after '#' is the finding's position in the file. The fifth finding is "#5" even
  // though its line is 8.
  EXPECT_EQ(padded.id, "k2/TRF_004#1");
  EXPECT_EQ(padded.entity_id, "S1|S2");
  EXPECT_EQ(padded.scope_key, "S1|S2");
  EXPECT_EQ(padded.line, 3u);
  EXPECT_EQ(padded.field, "transfer_type");
  // The observed value is the trimmed "1". whitespace_derived shows that the parse failed only
  // because of padding.
  EXPECT_EQ(padded.observed_value, "1");
  EXPECT_EQ(padded.expected_value, "0–5");
  EXPECT_EQ(padded.remediation, "transfer_type'ı geçerli bir GTFS enum değerine ayarlayın (0–5).");
  EXPECT_TRUE(padded.whitespace_derived);

  const auto& bad_time = result.notices[1];
  EXPECT_EQ(bad_time.field, "min_transfer_time");
  EXPECT_EQ(bad_time.observed_value, "x");
  EXPECT_EQ(bad_time.expected_value, ">= 0");
  EXPECT_EQ(bad_time.remediation, "min_transfer_time için sıfır veya pozitif bir tamsayı girin.");
  EXPECT_FALSE(bad_time.whitespace_derived);

  // One stop id blank: no entity_id, and the scope key falls back to it.
  const auto& out_of_range = result.notices[2];
  EXPECT_EQ(out_of_range.line, 6u);
  EXPECT_EQ(out_of_range.entity_id, std::nullopt);
  EXPECT_EQ(out_of_range.scope_key, std::nullopt);
  EXPECT_EQ(out_of_range.observed_value, "9");
  EXPECT_FALSE(out_of_range.whitespace_derived);
  // A missing to_stop_id has an empty observed value and no expected value, unlike the enum and
  // time findings.
  const auto& blank_to = result.notices[3];
  EXPECT_EQ(blank_to.field, "to_stop_id");
  EXPECT_EQ(blank_to.observed_value, "");
  EXPECT_EQ(blank_to.expected_value, std::nullopt);
  EXPECT_EQ(blank_to.remediation, "Aktarma kaydına to_stop_id ekleyin.");

  const auto& in_seat = result.notices[4];
  EXPECT_EQ(in_seat.id, "k2/GGL_001#5");
  EXPECT_EQ(in_seat.entity_id, "S3|S4");
  EXPECT_EQ(in_seat.line, 8u);
  EXPECT_EQ(in_seat.field, "transfer_type");
  EXPECT_EQ(in_seat.observed_value, "5");
  EXPECT_EQ(in_seat.expected_value, std::nullopt);
  EXPECT_EQ(in_seat.remediation,
            "Google Transit uyumluluğu gerekiyorsa transfer_type değerini 0–3 arasında seçin.");
}

// Stop, trip and route ids are stored without trimming. The empty cell and the all-space
// to_trip_id both become nullopt. Padded stop ids produce no notice here.
TEST(K2Transfers, Records) {
  const auto result = validate_transfers(raw_file_from_cells(
      "transfers.txt", kHeader, {{" S1", "S2 ", "1", "120", " T1", "  ", "R1", ""}}));
  EXPECT_TRUE(result.notices.empty());
  const auto& r = result.records.at(0);
  EXPECT_EQ(r.from_stop_id, " S1");
  EXPECT_EQ(r.to_stop_id, "S2 ");
  EXPECT_EQ(r.transfer_type, 1u);
  EXPECT_EQ(r.min_transfer_time, 120u);
  EXPECT_EQ(r.from_trip_id, " T1");
  EXPECT_EQ(r.to_trip_id, std::nullopt);
  EXPECT_EQ(r.from_route_id, "R1");
  EXPECT_EQ(r.to_route_id, std::nullopt);

  // Without stop columns nothing is said about them.
  const auto no_stops =
      validate_transfers(raw_file_from_cells("transfers.txt", {"transfer_type"}, {{"0"}}));
  EXPECT_TRUE(no_stops.notices.empty());
  // A missing from_stop_id column gives an empty string, not an absent value, and raises no
  // TRF_001.
  EXPECT_EQ(no_stops.records.at(0).from_stop_id, "");
}
