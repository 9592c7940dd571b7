/*
 * Tests the cross-reference checks on pathways and booking rules through the Feed harness. Each
 * test fills feed.records in code, runs the checks and compares only the notices of chosen rule
 * codes, in the order they were emitted. The local stop and pathway builders set just the fields
 * these checks read; a stop's parent_station lives only in its row map. The cases cover pathways
 * linking two stations, dead-end generic nodes, elevator endpoints without a level, endpoints
 * spread over many rows, and booking rules naming undeclared rules or services.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "kept_text.hpp"

using namespace k4_support;

namespace {

using gtfs_pipeline::k2::stop_times::StopTimeFlex;

// The findings of the given codes, in emission order.
std::vector<Row> of(const std::vector<Notice>& notices,
                    std::initializer_list<std::string_view> codes) {
  // The outer loop runs over notices, so rows keep emission order whatever order the codes are
  // listed in.
  std::vector<Row> out;
  for (const auto& n : notices)
    for (const auto code : codes)
      if (n.rule_id == code) out.push_back(row_of(n));
  return out;
}

// parent goes only into row_map["parent_station"]; coordinates stay empty unless given.
gtfs_pipeline::k2::stops::StopRecord stop(const std::string& id, const std::string& parent,
                                          std::optional<std::uint32_t> type,
                                          std::optional<double> lat = std::nullopt,
                                          std::optional<double> lon = std::nullopt) {
  gtfs_pipeline::k2::stops::StopRecord s{
      .stop_lat = lat, .stop_lon = lon, .stop_id = id, .location_type = type};
  s.row_map["parent_station"] = parent;
  return s;
}

// pathway_mode defaults to 1; elevator cases pass 5 explicitly. Ids are wrapped with kept_text.
gtfs_pipeline::k2::pathways::PathwayRecord pathway(const std::string& id, const std::string& from,
                                                   const std::string& to,
                                                   std::optional<double> length = std::nullopt,
                                                   std::optional<std::uint32_t> mode = 1u) {
  return {.pathway_id = test_support::kept_text(id),
          .from_stop_id = test_support::kept_text(from),
          .to_stop_id = test_support::kept_text(to),
          .pathway_mode = mode,
          .length = length};
}

// Expected PTH_014 message text, built from the pathway id and the two station ids.
std::string pth_014_message(const std::string& id, const std::string& from, const std::string& to) {
  return "pathway_id '" + id + "' farklı istasyonlar arası bağlantı kuruyor (from_station='" +
         from + "', to_station='" + to + "').";
}

TEST(PathwayReferences, StationsFurtherApartThanATransfer) {
  Feed feed;
  auto& stops = feed.records.stops;
  // One degree of latitude is about 111.2 km: P2 lies 450 m north of P1, P3 150 m.
  stops.push_back(stop("S1", "", 1u));
  stops.push_back(stop("S2", "", 1u));
  stops.push_back(stop("S3", "", 1u));
  stops.push_back(stop("P1", "S1", 0u, 0.0, 0.0));
  // The parent is " S1 " with spaces; W9 expects it to match S1 after trimming, so no finding.
  stops.push_back(stop("P1b", " S1 ", 0u, 0.0, 0.0));
  stops.push_back(stop("P2", "S2", 0u, 0.00405, 0.0));
  stops.push_back(stop("P3", "S3", 0u, 0.00135, 0.0));
  // location_type 2, so pathways starting at E1 are not checked.
  stops.push_back(stop("E1", "S1", 2u, 0.0, 0.0));
  // X has no parent, so W7 yields no station pair and no finding.
  stops.push_back(stop("X", "", 0u, 0.0, 0.0));
  auto& p = feed.records.pathways;
  p.push_back(pathway("W1", "P1", "P2"));         // 450 m: reported
  p.push_back(pathway("W2", "P1", "P3"));         // 150 m: fine
  p.push_back(pathway("W3", "P1", "P2", 250.0));  // the length decides: fine
  p.push_back(pathway("W4", "P1", "P3", 301.0));  // the length decides: reported
  p.push_back(pathway("W5", "P1", "P2", -5.0));   // unusable length: 450 m decides
  p.push_back(pathway("W6", "E1", "P2"));         // from an entrance: passed over
  p.push_back(pathway("W7", "X", "P2"));          // X has no station
  // Both ends are stations themselves; with no coordinates to measure, W8 is still expected as a
  // finding, from S1 to S2.
  p.push_back(pathway("W8", "S1", "S2"));         // stations without coordinates
  p.push_back(pathway("W9", "P1", "P1b"));        // one station (parent trimmed)
  // A pathway without an id is not among the expected findings.
  p.push_back(pathway("", "P1", "P2"));           // no pathway_id
  for (std::size_t i = 0; i < p.size(); ++i) p[i].line = i + 2;

  const auto k4 = feed.run();
  // Every expected finding starts from station S1, since P1 and S1 are the only sources used.
  const auto expect = [](const std::string& id, std::uint64_t line, const std::string& to) {
    return Row{"PTH_014",
               EntityType::Pathway,
               id,
               "pathways.txt",
               line,
               "from_stop_id|to_stop_id",
               "from_station=S1, to_station=" + to,
               "must be within the same station",
               pth_014_message(id, "S1", to)};
  };
  // Four findings in row order: W1 and W5 by distance, W4 by its 301 length, W8 between the
  // stations; W2, W3, W6, W7, W9 and the unnamed row are absent.
  EXPECT_EQ(of(k4.notices, {"PTH_014"}),
            (std::vector<Row>{expect("W1", 2, "S2"), expect("W4", 5, "S3"), expect("W5", 6, "S2"),
                              expect("W8", 9, "S2")}));
  // The first PTH_014 is W1, whose details map must hold exactly from_station S1 and to_station
  // S2.
  const auto first = std::find_if(k4.notices.begin(), k4.notices.end(),
                                  [](const Notice& n) { return n.rule_id == "PTH_014"; });
  ASSERT_NE(first, k4.notices.end());
  ASSERT_TRUE(first->details.has_value());
  EXPECT_EQ(*first->details,
            (gtfs_core::notice::Details{{"from_station", "S1"}, {"to_station", "S2"}}));
}

TEST(PathwayReferences, DeadEndNodesAndElevatorsWithoutLevel) {
  Feed feed;
  auto& stops = feed.records.stops;
  stops.push_back(stop("G1", "", 3u));  // one neighbour over three pathways
  stops.push_back(stop("G2", "", 3u));  // two neighbours
  stops.push_back(stop("G3", "", 3u));  // no pathway
  stops.push_back(stop("G4", "", 3u));  // only a pathway to itself
  stops.push_back(stop("A", "", 0u));
  stops.push_back(stop("B", "", 0u));
  // Only B gets a level, so E3 does not report B.
  stops.back().level_id = "L1";
  stops.push_back(stop("C", "", 0u));
  for (std::size_t i = 0; i < stops.size(); ++i) stops[i].line = i + 2;
  auto& p = feed.records.pathways;
  // The pathway without an id still counts toward G1's links.
  p.push_back(pathway("", "G1", "A"));
  p.push_back(pathway("W2", "A", "G1"));
  p.push_back(pathway("W3", "G1", "A"));
  p.push_back(pathway("W4", "G2", "A"));
  p.push_back(pathway("W5", "B", "G2"));
  // A pathway from G4 to itself; G4 is not expected in the findings.
  p.push_back(pathway("W6", "G4", "G4"));
  // Elevators: A and C lack a level, B has one, GHOST is no stop.
  p.push_back(pathway("E1", "A", "C", std::nullopt, 5u));
  p.push_back(pathway("E2", "C", "A", std::nullopt, 5u));
  // GHOST is not in stops.txt, so its LVL_006 finding carries no line.
  p.push_back(pathway("E3", "B", "GHOST", std::nullopt, 5u));

  const auto k4 = feed.run();
  const std::string elevator = "' bir asansör pathway'ine bağlı ancak level_id tanımlı değil.";
  // G1 has three pathways but only A as a neighbour, so observed is "1". G2 has two neighbours,
  // and G3 and G4 give no PTH_019. A and C each appear once although both E1 and E2 touch them.
  EXPECT_EQ(of(k4.notices, {"PTH_019", "LVL_006"}),
            (std::vector<Row>{
                {"PTH_019", EntityType::Stop, "G1", "stops.txt", 2, "stop_id", "1", "≥2",
                 "stop_id 'G1' (generic node, location_type=3) yalnızca 1 pathway'e bağlı — "
                 "geçiş ağında çıkmaz."},
                {"LVL_006", EntityType::Stop, "A", "stops.txt", 6, "level_id", nullopt, "dolu",
                 "stop_id 'A" + elevator},
                {"LVL_006", EntityType::Stop, "C", "stops.txt", 8, "level_id", nullopt, "dolu",
                 "stop_id 'C" + elevator},
                {"LVL_006", EntityType::Stop, "GHOST", "stops.txt", nullopt, "level_id", nullopt,
                 "dolu", "stop_id 'GHOST" + elevator},
            }));
}

// Endpoints are interned in blocks of rows and merged: the neighbours of a
// node count alike wherever its pathways lie, and a platform named only in a
// later block is still known to be on the pathway network.
TEST(PathwayReferences, EndpointsAcrossBlocksOfRows) {
  // 40000 rows place the early and late overrides far apart in the table.
  constexpr std::size_t kRows = 40000;
  Feed feed;
  auto& stops = feed.records.stops;
  stops.push_back(stop("G1", "ST", 3u));  // A early, B late: two neighbours
  stops.push_back(stop("G2", "ST", 3u));  // A early and late: one neighbour
  stops.push_back(stop("G3", "ST", 3u));  // B late only: one neighbour
  stops.push_back(stop("A", "ST", 3u));
  stops.push_back(stop("B", "ST", 3u));
  stops.push_back(stop("P", "", 0u));  // a platform without station, named late
  for (std::size_t i = 0; i < stops.size(); ++i) stops[i].line = i + 2;
  auto& p = feed.records.pathways;
  // Filler pathways between Q and R ids that are not stops.
  for (std::size_t row = 0; row < kRows; ++row) {
    const std::string n = std::to_string(row);
    p.push_back(pathway("W" + n, "Q" + n, "R" + n));
  }
  // Rows 5 and 6 and the last four rows are overwritten with pathways between the real nodes.
  p[5] = pathway("X1", "G1", "A");
  p[6] = pathway("X2", "G2", "A");
  p[kRows - 4] = pathway("X3", "G1", "B");
  p[kRows - 3] = pathway("X4", "A", "G2");
  // G1 ends with neighbours A and B, while G2 reaches only A (through X2 and X4) and G3 only B. A
  // and B themselves get two and three neighbours.
  p[kRows - 2] = pathway("X5", "B", "G3");
  p[kRows - 1] = pathway("X6", "B", "P");

  std::vector<std::pair<std::string, std::string>> got;
  // Runs the checks once and keeps only rule code and entity id, with a missing id read as an
  // empty string.
  for (const auto& n : feed.run().notices)
    if (n.rule_id == "PTH_019" || n.rule_id == "STP_032")
      got.emplace_back(n.rule_id, n.entity_id.value_or(""));
  // STP_032 for P is emitted before both PTH_019 findings.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"STP_032", "P"}, {"PTH_019", "G2"}, {"PTH_019", "G3"}}));
}

TEST(BookingRuleReferences, UndeclaredRulesOncePerColumnAndUndeclaredServices) {
  Feed feed;
  // Trip T1 with four stop_times rows, numbered from the given start line.
  feed.stop_times("T1", {"", "", "", ""}, 2);
  feed.flex(2, StopTimeFlex{.pickup_booking_rule_id = "B9"});
  feed.flex(3, StopTimeFlex{.pickup_booking_rule_id = "B9", .drop_off_booking_rule_id = "B9"});
  // B1 is declared and the drop-off column is empty, so this row gives no finding.
  feed.flex(4, StopTimeFlex{.pickup_booking_rule_id = "B1", .drop_off_booking_rule_id = ""});
  // HOL is declared only through calendar_dates row counts, WK only through calendar.
  feed.records.calendar_dates.rows_per_service["HOL"] = 1;
  feed.records.calendar.push_back({.service_id = "WK"});
  auto& rules = feed.records.booking_rules;
  rules.push_back(
      {.booking_rule_id = "B1", .booking_type = 2, .prior_notice_service_id = "NOSVC", .line = 2});
  // B2 names the same undeclared service with booking_type 1 and is not expected to be reported.
  rules.push_back(
      {.booking_rule_id = "B2", .booking_type = 1, .prior_notice_service_id = "NOSVC", .line = 3});
  // B3 names HOL, which calendar_dates declares, so no finding.
  rules.push_back({.booking_rule_id = "B3", .prior_notice_service_id = "HOL", .line = 4});
  // A rule without id is still reported for NOSVC, with no entity id.
  rules.push_back({.booking_rule_id = "", .prior_notice_service_id = "NOSVC", .line = 5});

  const std::string undeclared = "' rezervasyon kuralı booking_rules.txt'te tanımlı değil.";
  const std::string no_service =
      "service_id 'NOSVC' calendar veya calendar_dates'te tanımlı değil.";
  const auto k4 = feed.run();
  // B9 is reported once per column: pickup at the first row, drop-off at the next, and the
  // repeated pickup B9 on that row not again.
  EXPECT_EQ(of(k4.notices, {"BKR_017", "BKR_018", "BKR_015"}),
            (std::vector<Row>{
                {"BKR_017", EntityType::Row, "B9", "stop_times.txt", 2, "pickup_booking_rule_id",
                 "B9", nullopt, "'B9" + undeclared},
                {"BKR_018", EntityType::Row, "B9", "stop_times.txt", 3, "drop_off_booking_rule_id",
                 "B9", nullopt, "'B9" + undeclared},
                {"BKR_015", EntityType::Row, "B1", "booking_rules.txt", 2,
                 "prior_notice_service_id", "NOSVC", nullopt, no_service},
                {"BKR_015", EntityType::Row, nullopt, "booking_rules.txt", 5,
                 "prior_notice_service_id", "NOSVC", nullopt, no_service},
            }));

  // An unreadable calendar file leaves no service known to be undeclared.
  feed.unavailable = {"calendar.txt"};
  // Same records, second run: with calendar.txt unreadable, no BKR_015 is raised.
  EXPECT_TRUE(of(feed.run().notices, {"BKR_015"}).empty());
}

}  // namespace
