/*
 * Tests the K4 stage's shared machinery: which check labels are skipped when input files are
 * unavailable, how notice ids are numbered, the whitespace-candidate flag, renumbering with
 * shift_numbers, block-wise emission against one-by-one emission, station lookup through parent
 * links, and trimming of row fields. Most tests build a Feed from the support header, set
 * unavailable files or add records, call run() once and compare its skipped_checks or notices. Ids
 * take the form "k4/CODE#n", where n comes from one counter that is incremented before each notice
 * and is not reset between steps or codes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "pipeline/k4_cross_ref/stage_state.hpp"
#include "pipeline/k4_cross_ref/station_context.hpp"

using namespace k4_support;
using gtfs_pipeline::k4_cross_ref::is_whitespace_candidate;
using gtfs_pipeline::k4_cross_ref::station_context;

// One unavailable file can skip labels in several steps, and the expected vectors follow step
// order, not file order: stop_times.txt alone yields seven labels from K4::stop_times to
// K4::stm_shape_dist. An empty list or an unlisted name such as notes.txt yields nothing.
TEST(K4Frame, SkipLabelsFollowTheStepOrder) {
  struct Case {
    std::vector<std::string> unavailable;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"stop_times.txt"},
       {"K4::stop_times", "K4::stops", "K4::routes", "K4::transfers", "K4::flex_zone_overlap",
        "K4::xfl", "K4::stm_shape_dist"}},
      {{"trips.txt"},
       {"K4::stop_times::trip_cross_reference", "K4::routes", "K4::trips", "K4::frequencies",
        "K4::transfers", "K4::xfl"}},
      {{"stops.txt"},
       {"K4::stop_times::stop_cross_reference", "K4::stops", "K4::pathways", "K4::transfers",
        "K4::fare_rules", "K4::levels"}},
      {{"agency.txt"}, {"K4::agency"}},
      {{"calendar.txt", "calendar_dates.txt"}, {"K4::calendar", "K4::calendar_dates"}},
      // The fares v2 step needs only one of its three files.
      {{"fare_products.txt"}, {}},
      {{"fare_leg_rules.txt", "fare_media.txt", "fare_products.txt"}, {"K4::fares_v2"}},
      {{"fare_leg_join_rules.txt", "fare_leg_rules.txt"}, {"K4::fare_leg_join_rules"}},
      // Without flexible rows the location sub-steps record nothing.
      {{"locations.geojson", "location_groups.txt"}, {"K4::flex_zone_overlap"}},
      {{"route_networks.txt", "feed_info.txt", "attributions.txt", "booking_rules.txt"},
       {"K4::booking_rules", "K4::translations", "K4::attributions", "K4::route_networks"}},
      {{"fare_attributes.txt", "fare_rules.txt", "levels.txt", "shapes.txt"},
       {"K4::fare_attributes", "K4::fare_rules", "K4::levels", "K4::stm_shape_dist"}},
      {{"notes.txt"}, {}},
  };
  // A fresh Feed per case keeps one case's unavailable files out of the next.
  for (const auto& c : cases) {
    Feed feed;
    feed.unavailable = c.unavailable;
    // The vectors compare exactly, so order and any duplicate label matter.
    EXPECT_EQ(feed.run().skipped_checks, c.labels) << ::testing::PrintToString(c.unavailable);
  }
}

// The feed holds four problems in different steps, and the expected ids run #1 to #4 unbroken
// across four codes, STM_001 first, so numbering comes from one counter in step order.
TEST(K4Frame, NoticeNumbersRunAcrossSteps) {
  Feed feed;
  feed.records.agency.push_back({.agency_id = "A", .line = 2});
  feed.records.agency.push_back({.agency_id = "B", .line = 3});
  feed.records.routes.push_back({.route_id = "R", .agency_id = "A", .line = 2});
  feed.records.routes.push_back({.route_id = "R2", .line = 3});  // no agency_id
  feed.trip("T1", "R");
  feed.trip("T2", "R9");            // undeclared route
  feed.stop_times("GHOST", {}, 2);  // undeclared trip
  feed.stop_times("T1", {}, 3);
  feed.stop_times("T2", {}, 4);
  const auto k4 = feed.run();
  std::vector<std::string> ids;
  for (const auto& n : k4.notices) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"k4/STM_001#1", "k4/AGN_011#2", "k4/RTS_012#3",
                                           "k4/TRP_002#4"}));
}

// The cases show the value is split on '|' and flagged when any piece has leading or trailing
// whitespace, U+00A0 included. For example, "a| b" is flagged by its piece " b". Empty pieces
// ("a||b", "a|b|", "|"), inner spaces, "" and nullopt are not flagged.
TEST(K4Frame, WhitespaceCandidateLooksAtEveryPiece) {
  struct Case {
    std::optional<std::string> observed;
    bool candidate;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false}, {"T1", false},       {" T1", true},   {"T1\t", true},
      {"a| b", true},        {"a||b", false},     {"a|b|", false}, {" ", true},
      {"|", false},          {"a\u00a0|b", true}, {"", false},     {"in ner", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_whitespace_candidate(c.observed), c.candidate)
        << ::testing::PrintToString(c.observed);

  // A counter at 4 gives #5, and whitespace_candidate is set from the observed "A| B".
  std::uint32_t counter = 4;
  const auto n = gtfs_pipeline::k4_cross_ref::notice(
      counter, {.code = "STM_002", .observed = "A| B", .message = "m"});
  EXPECT_EQ(n.id, "k4/STM_002#5");
  EXPECT_TRUE(n.whitespace_candidate);
}

// Notices numbered from a counter of their own, renumbered as if it had
// started at `base`, read as if made after `base` others (u32 wrapping too).
TEST(K4Frame, ShiftedNumbersMatchNumberingAfterTheOthers) {
  struct Case {
    std::uint32_t base;
    std::uint32_t own;  // notices made before, on the own counter
  };
  // The last case wraps in u32: shared starts at 0xFFFFFFFE + 3 = 1, so the expected ids are #2
  // and #3. own runs from 3 to give #4 and #5, and adding the base 0xFFFFFFFE wraps those back to
  // #2 and #3.
  for (const auto& c : std::vector<Case>{{0, 0}, {7, 0}, {7, 95}, {0xFFFFFFFEu, 3}}) {
    std::uint32_t own = c.own;
    std::uint32_t shared = c.base + c.own;
    std::vector<gtfs_core::Notice> shifted;
    std::vector<gtfs_core::Notice> expected;
    for (const char* code : {"JPN_001", "FRL_009"}) {
      shifted.push_back(gtfs_pipeline::k4_cross_ref::notice(own, {.code = code, .message = "m"}));
      expected.push_back(
          gtfs_pipeline::k4_cross_ref::notice(shared, {.code = code, .message = "m"}));
    }
    // shift_numbers is expected to rewrite the given ids in place.
    gtfs_pipeline::notice_factory::shift_numbers(gtfs_pipeline::k4_cross_ref::kK4Stage, shifted,
                                                 c.base);
    for (std::size_t i = 0; i < shifted.size(); ++i)
      EXPECT_EQ(shifted[i].id, expected[i].id) << c.base << " " << c.own;
  }
}

// Rows checked block by block on the pool give the notices, numbers and
// order of rows checked one after another, across block and wave boundaries
// (8192 rows, 16 blocks) and after notices of an earlier step; rows without
// findings, empty blocks, later waves finding more than the first, and
// findings without a code that take a number but make no notice.
TEST(K4Frame, BlockEmitsMatchEmitsInTurn) {
  using gtfs_pipeline::k4_cross_ref::K4State;
  using gtfs_pipeline::notice_factory::Finding;
  // A wave is 16 × 8192 = 131072 rows. kRows = 270341 gives two full waves, then a third holding
  // one full block and a 5-row block.
  constexpr std::size_t kWave = 16 * 8192;
  constexpr std::size_t kRows = 2 * kWave + 8192 + 5;
  struct Case {
    const char* name;
    std::size_t every;        // a finding every so many rows of the first wave
    std::size_t later_every;  // and of the later waves
  };
  for (const Case c : {Case{"denser later", 997, 3}, Case{"none in the first wave", 0, 5},
                       Case{"sparser later", 2, 4099}}) {
    SCOPED_TRACE(c.name);
    // Rows 8191 and 8192 face each other across the first block boundary;
    // rows 8193 .. 16383 find nothing.
    const auto findings_of = [&](std::size_t row) {
      std::vector<Finding> out;
      const std::size_t every = row < kWave ? c.every : c.later_every;
      const bool quiet = row > 8192 && row < 16384;
      // Row 0 is a multiple of every, so it finds TRF_012 whenever every is non-zero.
      if (every != 0 && !quiet && (row % every == 0 || row == 8191 || row == 8192))
        out.push_back({.code = "TRF_012", .line = row, .message = "a"});
      // A default Finding has an empty code; rows 7, 20, 33 and so on each get one.
      if (row % 13 == 7) out.emplace_back();  // a number without a notice
      // TRF_016 marks the final row, the first row of the second wave and every (4 × every + 1)-th
      // row, e.g. every 13th later row in "denser later".
      if (row + 1 == kRows || row == kWave || (every != 0 && row % (every * 4 + 1) == 0))
        out.push_back({.code = "TRF_016", .line = row});
      return out;
    };
    // Both counters start at 1, so block numbering must continue after an earlier step.
    K4State in_turn;
    K4State by_blocks;
    for (K4State* state : {&in_turn, &by_blocks})
      state->emit({.code = "STM_001", .message = "earlier step"});
    for (std::size_t row = 0; row < kRows; ++row)
      for (auto& finding : findings_of(row)) {
        if (finding.code.empty())
          ++in_turn.counter;
        else
          in_turn.emit(std::move(finding));
      }
    // The callback fills out with the findings of the half-open range [first, last). Counters, ids
    // and lines must then equal the one-by-one path, so code-less findings must use up numbers
    // here too.
    by_blocks.emit_by_blocks(kRows,
                             [&](std::size_t first, std::size_t last, std::vector<Finding>& out) {
                               for (std::size_t row = first; row < last; ++row)
                                 for (auto& finding : findings_of(row))
                                   out.push_back(std::move(finding));
                             });
    EXPECT_EQ(by_blocks.counter, in_turn.counter);
    // ASSERT stops before the loop reads past a shorter vector.
    ASSERT_EQ(by_blocks.notices.size(), in_turn.notices.size());
    for (std::size_t i = 0; i < in_turn.notices.size(); ++i) {
      ASSERT_EQ(by_blocks.notices[i].id, in_turn.notices[i].id) << i;
      ASSERT_EQ(by_blocks.notices[i].line, in_turn.notices[i].line) << i;
    }
  }
}

// A chain that reaches a location_type 1 stop yields it, and a station yields itself. A parentless
// non-station or an unknown id yields nullopt. After eight links the walk returns where it stands:
// C0 gives C8, and the X-Y cycle gives X.
TEST(K4Frame, StationContextFollowsParentsAtMostEightTimes) {
  using namespace gtfs_pipeline::k4_cross_ref;
  ParentTable parents = {{"P", "ST"}, {"E", "P"}};
  // C0 -> C1 -> ... -> C9: nine links.
  const std::vector<std::string> chain = {"C0", "C1", "C2", "C3", "C4",
                                          "C5", "C6", "C7", "C8", "C9"};
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) parents[chain[i]] = chain[i + 1];
  parents["X"] = "Y";
  parents["Y"] = "X";
  const LocationTypeTable types = {{"ST", 1u}, {"LONE", std::nullopt}, {"PLAT", 0u}};

  EXPECT_EQ(station_context("P", parents, types), "ST");
  EXPECT_EQ(station_context("E", parents, types), "ST");
  EXPECT_EQ(station_context("C0", parents, types), "C8");
  EXPECT_EQ(station_context("X", parents, types), "X");  // a cycle of two, eight links
  EXPECT_EQ(station_context("ST", parents, types), "ST");
  EXPECT_EQ(station_context("LONE", parents, types), std::nullopt);
  EXPECT_EQ(station_context("PLAT", parents, types), std::nullopt);
  EXPECT_EQ(station_context("UNKNOWN", parents, types), std::nullopt);
}

// Both an empty value and an absent column yield "", and trimming removes U+3000.
TEST(K4Frame, RowFieldIsTrimmedAndEmptyWhenMissing) {
  const gtfs_pipeline::k2::common::RowMap row = {{"stop_access", " 1\u3000"}, {"zone_id", ""}};
  EXPECT_EQ(gtfs_pipeline::k4_cross_ref::row_field(row, "stop_access"), "1");
  EXPECT_EQ(gtfs_pipeline::k4_cross_ref::row_field(row, "zone_id"), "");
  EXPECT_EQ(gtfs_pipeline::k4_cross_ref::row_field(row, "parent_station"), "");
}
