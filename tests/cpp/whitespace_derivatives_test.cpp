// Join findings explained by padded identifiers, and the removal of findings
// that only follow from padding in a file with a DQ_016 finding.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "lasting_text.hpp"
#include "pipeline/k7_reporting/padded_identifiers.hpp"
#include "pipeline/k7_reporting/suppress_whitespace_derivatives.hpp"

namespace {

using gtfs_core::Notice;
using gtfs_pipeline::k5_derived::ServiceDates;
using gtfs_pipeline::k7_reporting::JoinWhitespace;
using k4_support::Feed;

// Builds a minimal finding; fields that are not passed keep their defaults, so entity and file
// stay absent unless given.
Notice notice(std::string rule, std::optional<std::string> entity = std::nullopt,
              std::optional<std::string> file = std::nullopt) {
  Notice n;
  n.rule_id = lasting_text(rule);
  n.entity_id = std::move(entity);
  n.file = std::move(file);
  return n;
}

// Builds the join map from the feed's records and the service dates, then returns the file the map
// names for the finding, or nullopt when the map does not explain it.
std::optional<std::string> answer(const Feed& f, const Notice& n, const ServiceDates& dates = {}) {
  const auto map = JoinWhitespace::from_records(f.records, dates);
  const auto file = map.declaration_file(n);
  return file ? std::optional<std::string>(*file) : std::nullopt;
}

// A route gets only an id and an optional long name; the TRP_011 case below depends on whether the
// route has a name.
void route(Feed& f, const std::string& id, std::optional<std::string> long_name = std::nullopt) {
  f.records.routes.push_back({.route_id = id, .route_long_name = long_name});
}

// For the stop rule STP_020 and the trip rule XFL_002, the answer is the file in which the
// identifier is written padded: " S1" points to stops.txt, "S2" is padded only as "S2 " in
// stop_times, " T2" is padded in trips.txt, and "T3 " is padded in stop_times.
TEST(JoinWhitespace, StopsAndTripsOfStopTimes) {
  Feed f;
  f.stop_times("T1", {"S1", "S2 "}, 2);
  f.trip("T1", "R");
  f.trip(" T2", "R");
  f.stop_times("T2", {"S1"}, 10);
  f.stop_times("T3 ", {"S1"}, 20);
  struct Case {
    Notice n;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {notice("STP_020", " S1"), "stops.txt"},      // padded declaration
      {notice("STP_020", "S2"), "stop_times.txt"},  // padded reference
      {notice("STP_020", "S1"), std::nullopt},      // served as written
      {notice("STP_020", "S9"), std::nullopt},     {notice("XFL_002", " T2"), "trips.txt"},
      {notice("XFL_002", "T3"), "stop_times.txt"}, {notice("XFL_002", "T1"), std::nullopt},
      {notice("DQ_016", " S1"), std::nullopt},  // not a join rule
      {notice("STP_020"), std::nullopt},        // no entity
  };
  // Identifiers that match as written, unknown identifiers, non-join rules and findings without an
  // entity all give nullopt.
  for (const auto& c : cases)
    EXPECT_EQ(answer(f, c.n), c.expected) << c.n.rule_id << " " << c.n.entity_id.value_or("-");
}

// T1 refers to "R1 " and R1 has a long name, so TRP_011 is blamed on trips.txt; SH1's trips T3 and
// " T4" are each padded in stop_times or trips, while SH2's only trip T5 has stop times as
// written.
TEST(JoinWhitespace, RoutesShapesAndTheirTrips) {
  Feed f;
  route(f, "R1", "Merkez");
  route(f, "R2");
  route(f, "R3", "Sahil");
  f.trip("T1", "R1 ");
  f.trip("T2", " R2");
  f.trip("T3", "R3", "", "SH1");
  f.trip(" T4", "R3", "", "SH1");
  f.trip("T5", "R3", "", "SH2");
  f.trip("T6", "R3", "", " SH3");
  f.trip("T7", "R3", "", "SH4");
  f.stop_times("T3 ", {"S"}, 2);
  f.stop_times("T4", {"S"}, 5);
  f.stop_times("T5", {"S"}, 8);
  EXPECT_EQ(answer(f, notice("TRP_011", "T1")), "trips.txt");
  EXPECT_EQ(answer(f, notice("TRP_011", "T2")), std::nullopt);   // R2 has no name
  EXPECT_EQ(answer(f, notice("SHP_019", "SH1")), "trips.txt");   // all its trips padded somewhere
  EXPECT_EQ(answer(f, notice("SHP_019", "SH2")), std::nullopt);  // its trip has stop times
  EXPECT_EQ(answer(f, notice("SHP_019", "SH9")), std::nullopt);  // no trips
  // R3's trips T3 and " T4" are padded in different files; the answer follows T3.
  EXPECT_EQ(answer(f, notice("XFL_012", "R3")), "stop_times.txt");  // T3 is met first
  // T6 writes " SH3", so a finding on "SH3" points to trips.txt; a finding on " SH4", whose trip
  // writes "SH4", points to shapes.txt; and " SH3" matches T6's reference exactly.
  EXPECT_EQ(answer(f, notice("SHP_018", "SH3")), "trips.txt");
  EXPECT_EQ(answer(f, notice("SHP_018", " SH4")), "shapes.txt");
  EXPECT_EQ(answer(f, notice("SHP_018", " SH3")), std::nullopt);
}

// "WK " is padded in calendar, " SA" in calendar_dates, and "HOL" is written as the trips write
// it; so T1 answers calendar.txt, T2 calendar_dates.txt, and T3 nothing.
TEST(JoinWhitespace, ServicesThroughBothCalendarFilesAndTheActiveDates) {
  Feed f;
  f.records.calendar.push_back({.service_id = "WK "});
  f.records.calendar_dates.rows_per_service[" SA"] = 1;
  f.records.calendar_dates.rows_per_service["HOL"] = 1;
  route(f, "R1");
  f.trip("T1", "R1", "WK");
  f.trip("T2", "R1", "SA");
  f.trip("T3", "R1", "HOL");
  ServiceDates dates;
  dates["WK "].insert(20250602);  // a Monday
  dates[" SA"].insert(20250607);  // a Saturday
  EXPECT_EQ(answer(f, notice("TRP_003", "T1"), dates), "calendar.txt");
  EXPECT_EQ(answer(f, notice("TRP_003", "T2"), dates), "calendar_dates.txt");
  EXPECT_EQ(answer(f, notice("TRP_003", "T3"), dates), std::nullopt);
  EXPECT_EQ(answer(f, notice("TRP_026", "T1"), dates), "calendar.txt");
  EXPECT_EQ(answer(f, notice("OPR_011", "WK"), dates), "calendar.txt");
  EXPECT_EQ(answer(f, notice("OPR_011", " WK"), dates), "trips.txt");
  // For CAL_011 the finding's own file is returned when it has one; without a file the answer is
  // calendar.txt.
  EXPECT_EQ(answer(f, notice("CAL_011", " SA", "calendar_dates.txt"), dates), "calendar_dates.txt");
  EXPECT_EQ(answer(f, notice("CAL_011", " SA", "calendar.txt"), dates), "calendar.txt");
  EXPECT_EQ(answer(f, notice("CAL_011", " SA"), dates), "calendar.txt");
  EXPECT_EQ(answer(f, notice("RTS_016", "R1"), dates), "calendar.txt");
  // Only " SA" runs on a weekend; T2 references it as "SA".
  EXPECT_EQ(answer(f, notice("OPR_004", "R1"), dates), "calendar_dates.txt");
  // Once " SA" has no dates, only the weekday entry of "WK " is left, so nothing of R1 runs on a
  // weekend and OPR_004 is no longer explained.
  dates.erase(" SA");
  EXPECT_EQ(answer(f, notice("OPR_004", "R1"), dates), std::nullopt);
}

// Records without a padded identifier: only a finding's own padded identifier
// can be explained.
TEST(JoinWhitespace, PaddedFindingIdentifierOverCleanRecords) {
  // No record here is padded, so each answer rests on whether the finding's own identifier is
  // padded and matches a record once trimmed.
  Feed f;
  f.records.calendar.push_back({.service_id = "WK"});
  route(f, "R1");
  f.trip("T1", "R1", "WK");
  f.stop_times("T1", {"S1"}, 2);
  EXPECT_EQ(answer(f, notice("STP_020", " S1")), "stops.txt");
  EXPECT_EQ(answer(f, notice("XFL_002", "T1 ")), "trips.txt");
  EXPECT_EQ(answer(f, notice("CAL_011", " WK")), "calendar.txt");
  // S9 matches no record even when trimmed, and "T1" is written exactly as the records write it.
  EXPECT_EQ(answer(f, notice("STP_020", "S9")), std::nullopt);
  EXPECT_EQ(answer(f, notice("XFL_002", "T1")), std::nullopt);
}

// --- suppression -----------------------------------------------------------

using gtfs_pipeline::k7_reporting::suppress_whitespace_derivatives;
using gtfs_pipeline::whitespace_suppression::WhitespaceSuppressions;

// Builds a column finding with file, field and observed value but no entity; the observed value is
// what suppression compares with the identifiers in the records.
Notice column_notice(std::string rule, std::string file, std::string field, std::string observed) {
  Notice n = notice(std::move(rule), std::nullopt, std::move(file));
  n.field = std::move(field);
  n.observed_value = std::move(observed);
  return n;
}

// DQ_016 is the padding finding; only one that carries a file makes that file a root under which
// derived findings can be dropped.
Notice padding(std::string file) { return notice("DQ_016", std::nullopt, std::move(file)); }

// Builds the join map and an AgencyResolver from the same records, runs suppression over the
// findings, and returns only the findings that are kept.
std::vector<Notice> suppress(const Feed& f, std::vector<Notice> notices,
                             WhitespaceSuppressions counts = {}, const ServiceDates& dates = {}) {
  const auto joins = JoinWhitespace::from_records(f.records, dates);
  const gtfs_pipeline::agency_attribution::AgencyResolver resolver(f.records);
  return suppress_whitespace_derivatives({.notices = std::move(notices),
                                          .suppressions = std::move(counts),
                                          .records = f.records,
                                          .joins = joins,
                                          .resolver = resolver})
      .notices;
}

// Flattens findings into "rule@file" strings, with "-" for no file, so one comparison checks both
// the order and the content of what was kept.
std::vector<std::string> rules(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.push_back(std::string(n.rule_id) + "@" + n.file.value_or("-"));
  return out;
}

// Stops S1 and "S2 " declared; trips T1; fare F1 only in fare_rules.
Feed declared_feed() {
  Feed f;
  f.records.stops.push_back({.stop_id = "S1"});
  f.records.stops.push_back({.stop_id = "S2 "});
  f.trip("T1", "R1");
  // The stop times refer to the trip as "T1 ", so "T1" is padded somewhere even though trips.txt
  // writes it plainly.
  f.stop_times("T1 ", {"S1"}, 2);
  f.records.fare_rules.push_back({.fare_id = "F1"});
  return f;
}

// transfers.txt is the only root. Dropped: TRF_002, whose " S1" trims to a declared stop; TRF_003,
// whose "S2" is declared as "S2 "; the derived LVL_002 in transfers.txt; the STM_014 tagged with
// transfers.txt; and XFL_002 on "T1". A blank value, a column outside the checked sets, another
// file, a different join file, and a fare id declared only in fare_rules are kept.
TEST(SuppressWhitespaceDerivatives, EachTestDropsOnlyUnderAPaddingRoot) {
  const Feed f = declared_feed();
  Notice candidate = column_notice("TRF_002", "transfers.txt", "from_stop_id|stop_id", "x| S1");
  candidate.whitespace_candidate = true;
  Notice derived = column_notice("LVL_002", "transfers.txt", "level_index", "1 ");
  derived.whitespace_derived = true;
  Notice derived_elsewhere = derived;
  derived_elsewhere.file = "levels.txt";
  Notice tagged = notice("STM_014", "R :1:A", "stop_times.txt");
  tagged.details = gtfs_core::notice::Details{{"whitespace_join_file", "transfers.txt"}};
  Notice tagged_off_root = tagged;
  (*tagged_off_root.details)["whitespace_join_file"] = "trips.txt";

  const auto kept = suppress(
      f,
      {padding("transfers.txt"), candidate,
       column_notice("TRF_003", "transfers.txt", "trip_id|stop_id", "T1|S2"),  // padded declaration
       column_notice("TRF_004", "transfers.txt", "stop_id", "S1"),  // declared as written
       column_notice("TRF_005", "transfers.txt", "stop_id", "  "),  // blank value
       column_notice("TRF_006", "transfers.txt", "parent_station",
                     "S2"),                                     // column outside the sets
       column_notice("TRF_007", "other.txt", "stop_id", "S2"),  // its file is no root
       derived, derived_elsewhere, tagged, tagged_off_root,
       column_notice("FRL_001", "transfers.txt", "fare_id", "F1"),
       column_notice("XFL_002", "transfers.txt", "trip_id", "T1")});
  EXPECT_EQ(rules(kept),
            (std::vector<std::string>{"DQ_016@transfers.txt", "TRF_004@transfers.txt",
                                      "TRF_005@transfers.txt", "TRF_006@transfers.txt",
                                      "TRF_007@other.txt", "LVL_002@levels.txt",
                                      "STM_014@stop_times.txt", "FRL_001@transfers.txt"}));
  // The root carries how many findings were dropped and their rule names sorted by name, not in
  // input order.
  EXPECT_EQ(kept[0].details->at("suppressed_derivative_count"), "5");
  EXPECT_EQ(kept[0].details->at("suppressed_derivative_rules"),
            "LVL_002, STM_014, TRF_002, TRF_003, XFL_002");
}

TEST(SuppressWhitespaceDerivatives, ShapeIdsOfThePointsAloneAndTripIdsCount) {
  // " SH1" and "SH2" have points but no trip; index 7 lies beyond the pool.
  Feed f;
  f.trip("T1", "R1");
  f.trip(" T2 ", "R1");
  // Entry 0 of the pool is empty; point rows name pool entries by shape_index, so rows 0 to 2 give
  // " SH1" and "SH2", and row 3's index 7 gives nothing.
  f.records.shape_ids = {"", " SH1", "SH2"};
  f.records.shapes.resize(4);
  f.records.shapes[0].shape_index = 1;
  f.records.shapes[1].shape_index = 2;
  f.records.shapes[2].shape_index = 2;
  f.records.shapes[3].shape_index = 7;
  Notice candidate = column_notice("TRP_002", "trips.txt", "shape_id", " SH2");
  candidate.whitespace_candidate = true;
  Notice trip_candidate = column_notice("TRP_005", "trips.txt", "trip_id", " T1");
  trip_candidate.whitespace_candidate = true;
  const auto kept =
      suppress(f, {padding("trips.txt"), column_notice("TRP_001", "trips.txt", "shape_id", "SH1"),
                   candidate, column_notice("TRP_003", "trips.txt", "shape_id", "SH3"),
                   column_notice("TRP_004", "trips.txt", "trip_id", "T2"), trip_candidate,
                   column_notice("TRP_006", "trips.txt", "trip_id", "T3")});
  // Dropped are SH1 and " SH2", which match point shape ids once trimmed, and "T2" and " T1",
  // which match trips once trimmed; SH3 and T3 match nothing and stay.
  EXPECT_EQ(rules(kept), (std::vector<std::string>{"DQ_016@trips.txt", "TRP_003@trips.txt",
                                                   "TRP_006@trips.txt"}));
}

// Validator counts are booked per file: fare_attributes.txt gets 2 + 1 = 3 under two rules, while
// the four stops.txt counts reach no root because stops.txt has no padding finding here.
TEST(SuppressWhitespaceDerivatives, CountsOfTheValidatorsReachTheirRootsOnly) {
  const Feed f = declared_feed();
  WhitespaceSuppressions counts;
  counts.record_n("fare_attributes.txt", "FAR_002", 2);
  counts.record_n("fare_attributes.txt", "FAR_008", 1);
  counts.record_n("stops.txt", "STP_001", 4);
  Notice earlier = padding("fare_attributes.txt");
  earlier.details =
      gtfs_core::notice::Details{{"suppressed_derivative_count", "99"}, {"rows", "2"}};
  const auto kept = suppress(f, {earlier, padding("fare_attributes.txt"), padding("routes.txt")},
                             std::move(counts));
  ASSERT_EQ(kept.size(), 3u);
  for (int i : {0, 1}) {
    // Both padding findings for the same file get the same figures; the earlier count of "99" is
    // replaced, not added to.
    EXPECT_EQ(kept[i].details->at("suppressed_derivative_count"), "3");
    EXPECT_EQ(kept[i].details->at("suppressed_derivative_rules"), "FAR_002, FAR_008");
  }
  // Details that suppression does not set, such as "rows", survive; the routes.txt root receives
  // nothing and gets no details.
  EXPECT_EQ(kept[0].details->at("rows"), "2");
  EXPECT_FALSE(kept[2].details.has_value());
}

TEST(SuppressWhitespaceDerivatives, WithoutAFiledPaddingFindingNothingChanges) {
  const Feed f = declared_feed();
  Notice derived = column_notice("LVL_002", "levels.txt", "stop_id", "S2");
  derived.whitespace_derived = true;
  Notice unfiled = padding("x");
  unfiled.file.reset();
  // A padding finding without a file is no root, so the derived LVL_002 stays and the padding
  // finding gains no details.
  const auto kept = suppress(f, {derived, unfiled});
  EXPECT_EQ(rules(kept), (std::vector<std::string>{"LVL_002@levels.txt", "DQ_016@-"}));
  EXPECT_FALSE(kept[1].details.has_value());
}

TEST(SuppressWhitespaceDerivatives, JoinFindingsBookUnderTheDeclaringFile) {
  Feed f;
  f.records.stops.push_back({.stop_id = " S1"});
  f.records.stops.push_back({.stop_id = " S2"});
  f.stop_times("T1", {"S1", "S2"}, 2);
  f.trip(" T1", "R");
  const auto kept = suppress(f, {notice("STP_020", " S1", "stops.txt"), padding("stops.txt"),
                                 notice("STP_020", " S2", "stops.txt"),
                                 notice("XFL_002", " T1", "trips.txt"), padding("routes.txt")});
  // XFL_002 answers trips.txt, which has no padding finding: kept.
  EXPECT_EQ(rules(kept), (std::vector<std::string>{"DQ_016@stops.txt", "XFL_002@trips.txt",
                                                   "DQ_016@routes.txt"}));
  // Both STP_020 findings answer stops.txt, which has a padding finding, so they count as 2 under
  // a single rule name.
  EXPECT_EQ(kept[0].details->at("suppressed_derivative_count"), "2");
  EXPECT_EQ(kept[0].details->at("suppressed_derivative_rules"), "STP_020");
}

}  // namespace
