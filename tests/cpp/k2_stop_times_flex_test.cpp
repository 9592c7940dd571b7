/*
 * Checks the flexible-service part of stop_times validation by building one-record CSV bodies over
 * the full flex header set, running validate from the shared test support, and comparing the rule
 * ids, notice texts and stored side records it returns. row_of fills in the trip, sequence,
 * pickup/drop-off type 2 and a pickup booking rule, so each case names only the cells it changes.
 * window gives a base with both window ends and a location, and with overlays extra cells onto
 * such a base. Table cases run under SCOPED_TRACE so that a failing case names itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "k2_stop_times_support.hpp"

using namespace st_test;

namespace {

// This column order sets both the header line and the cell order that row_of writes, so a cell
// only reaches validate if its name is listed here.
const std::vector<std::string> kFlex = {"trip_id",
                                        "stop_id",
                                        "arrival_time",
                                        "departure_time",
                                        "stop_sequence",
                                        "pickup_type",
                                        "drop_off_type",
                                        "continuous_pickup",
                                        "continuous_drop_off",
                                        "start_pickup_drop_off_window",
                                        "end_pickup_drop_off_window",
                                        "location_id",
                                        "location_group_id",
                                        "pickup_booking_rule_id",
                                        "drop_off_booking_rule_id"};

// One record of `headers` with the named cells filled; trip T, sequence 1
// and a booking rule unless given.
std::string row_of(const std::vector<std::string>& headers,
                   std::map<std::string, std::string> cells) {
  // try_emplace keeps any cell the caller gave, even an empty one, so a case can blank pickup_type
  // or the booking rule by naming it with "". The defaults of type 2 and rule B make a windowed
  // row clean.
  cells.try_emplace("trip_id", "T");
  cells.try_emplace("stop_sequence", "1");
  cells.try_emplace("pickup_type", "2");
  cells.try_emplace("drop_off_type", "2");
  cells.try_emplace("pickup_booking_rule_id", "B");
  std::string out;
  // A header the map lacks yields an empty cell, and keys that are not headers are dropped; e.g.
  // headers {trip_id, stop_id} with only the defaults give "T,\n".
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (i > 0) out += ',';
    if (const auto it = cells.find(headers[i]); it != cells.end()) out += it->second;
  }
  return out + "\n";
}

// The row gets location Z and no stop_id, so it is flexible by location rather than by stop.
std::map<std::string, std::string> window(std::string start, std::string end) {
  return {{"start_pickup_drop_off_window", std::move(start)},
          {"end_pickup_drop_off_window", std::move(end)},
          {"location_id", "Z"}};
}

std::map<std::string, std::string> with(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& more) {
  // Later cells win: insert_or_assign replaces a key already in base, where insert would keep the
  // old value.
  for (const auto& [k, v] : more) base.insert_or_assign(k, v);
  return base;
}

}  // namespace

// The expected lists fix the order of emission, not a sort by rule number: in the
// unparsable-window case STM_058 comes first and STM_039 last, and a lone departure gives STM_034
// before STM_037.
TEST(StopTimesFlex, WhichRulesEachRowGives) {
  const auto w = window("08:00:00", "09:00:00");
  const struct {
    const char* name;
    std::map<std::string, std::string> cells;
    std::vector<std::string> rules;
  } cases[] = {
      {"a clean flexible row", w, {}},
      {"times beside a window",
       with(w, {{"arrival_time", "08:00:00"}, {"departure_time", "08:00:00"}}),
       {"STM_037"}},
      {"only a departure beside a window",
       with(w, {{"departure_time", "08:00:00"}}),
       {"STM_034", "STM_037"}},
      {"an unparsable arrival is no time",
       with(w, {{"arrival_time", "x"}}),
       {"STM_003", "STM_034"}},
      {"empty pickup_type implies 0", with(w, {{"pickup_type", ""}}), {"STM_051"}},
      {"pickup_type 3", with(w, {{"pickup_type", "3"}}), {"STM_051"}},
      {"drop_off_type 3 is allowed", with(w, {{"drop_off_type", "3"}}), {}},
      {"drop_off_type 0", with(w, {{"drop_off_type", "0"}}), {"STM_052"}},
      {"continuous 1 and empty", with(w, {{"continuous_pickup", "1"}}), {}},
      {"continuous 0 and 2",
       with(w, {{"continuous_pickup", "0"}, {"continuous_drop_off", "2"}}),
       {"STM_054", "STM_055"}},
      {"continuous 7 is only the enum finding", with(w, {{"continuous_pickup", "7"}}), {"STM_018"}},
      {"start after end", window("10:00:00", "09:00:00"), {"STM_038"}},
      {"equal windows", window("09:00:00", "09:00:00"), {"STM_038"}},
      {"unparsable window still counts as given",
       with(window("25:00", ""),
            {{"arrival_time", "1:00:00"}, {"departure_time", "1:00:00"}, {"pickup_type", ""}}),
       {"STM_058", "STM_037", "STM_051", "STM_039"}},
      {"location without windows", {{"location_id", "Z"}}, {"STM_039"}},
      {"window without booking rules", with(w, {{"pickup_booking_rule_id", ""}}), {"STM_040"}},
      {"stop and location group",
       with(w, {{"stop_id", "S"}, {"location_group_id", "G"}}),
       {"STM_041"}},
      {"no window: pickup 0 is fine", {{"stop_id", "S"}, {"pickup_type", "0"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is validated as its own single-record file, so no state carries from one case to
    // the next.
    const auto result = validate(header_file(kFlex), row_of(kFlex, c.cells));
    // On failure the whole notices JSON is printed, not just the ids.
    EXPECT_EQ(rule_ids(result.notices), c.rules) << notices_json(result.notices);
  }
}

// One row trips five flex rules at once; the ASSERT on the id list guards the fixed indexes n[0]
// to n[4] read below.
TEST(StopTimesFlex, NoticeTexts) {
  const auto result = validate(
      header_file(kFlex),
      row_of(kFlex, with(window("10:00:00", "09:00:00"), {{"stop_id", "S"},
                                                          {"location_group_id", "G"},
                                                          {"pickup_type", ""},
                                                          {"arrival_time", "1:00:00"},
                                                          {"departure_time", "1:00:00"},
                                                          {"pickup_booking_rule_id", ""}})));
  ASSERT_EQ(rule_ids(result.notices),
            (std::vector<std::string>{"STM_037", "STM_051", "STM_038", "STM_040", "STM_041"}));
  const auto& n = result.notices;
  EXPECT_EQ(n[0].observed_value, "1:00:00");
  EXPECT_EQ(n[0].expected_value, "(boş)");
  EXPECT_EQ(n[1].observed_value, "(boş → örtük 0)");
  EXPECT_EQ(n[1].expected_value, "1 or 2");
  EXPECT_EQ(n[1].message,
            "trip_id 'T' Flex penceresi tanımlı iken pickup_type=0 yasaktır. Alan boş "
            "bırakılmış; spec boş değeri 0 sayar.");
  EXPECT_EQ(n[2].field, "start_pickup_drop_off_window");
  EXPECT_EQ(n[2].observed_value, "10:00:00 >= 09:00:00");
  // The window-order notice puts its comparison in observed_value alone and carries no expected
  // value.
  EXPECT_EQ(n[2].expected_value, std::nullopt);
  EXPECT_EQ(n[3].field, "pickup_booking_rule_id");
  // The field joins all three columns with pipes, and observed_value is the location Z rather than
  // the stop S.
  EXPECT_EQ(n[4].field, "stop_id|location_id|location_group_id");
  EXPECT_EQ(n[4].observed_value, "Z");
  EXPECT_EQ(n[4].message, "trip_id 'T' stop_id ve location_id/group_id aynı anda tanımlı olamaz.");
}

TEST(StopTimesFlex, OnlyALocationColumnEnablesTheBlock) {
  const std::vector<std::string> headers = {"trip_id", "stop_id", "stop_sequence", "location_id"};
  // Here location_id is the only flex column, and the row T,,1,Z has an empty stop and no window,
  // so the missing window is reported.
  const auto result = validate(header_file(headers), "T,,1,Z\n");
  const Notice& n = only(result.notices, "STM_039");
  EXPECT_EQ(n.field, "start_pickup_drop_off_window");
  EXPECT_EQ(n.message,
            "trip_id 'T' location_id/group_id tanımlı ama start_pickup_drop_off_window eksik.");
  // Without any flexible-service column nothing of the block runs.
  const auto plain = validate(header_file({"trip_id", "stop_id", "stop_sequence"}), "T,S,1\n");
  EXPECT_TRUE(plain.notices.empty());
  // With no flex column, the flex side index stays empty as well as the notices.
  EXPECT_TRUE(plain.index.flex.empty());
}

TEST(StopTimesFlex, SideRecordsOfStoredRows) {
  const std::string body =
      row_of(kFlex, with(window("08:00:00", "25:00"), {{"pickup_type", "4"}})) +  // row 2
      row_of(kFlex, {{"stop_id", "S"},
                     {"pickup_type", "1"},
                     {"pickup_booking_rule_id", ""}}) +                         // row 3: none
      row_of(kFlex, with(window("08:00:00", "09:00:00"), {{"trip_id", ""}})) +  // row 4: unstored
      row_of(kFlex, {{"stop_id", "S"},
                     {"start_pickup_drop_off_window", "x"},
                     {"pickup_booking_rule_id", ""}});  // row 5: none
  const auto result = validate(header_file(kFlex), body);
  const auto& flex = result.index.flex;
  // The size check makes flex.at(2) the only entry, and at throws if row 2 is absent.
  ASSERT_EQ(flex.size(), 1u);
  const st::StopTimeFlex& f = *flex.at(2);
  EXPECT_EQ(f.start_pickup_drop_off_window, (gtfs_pipeline::k2::common::GtfsTime{8, 0, 0}));
  // End "25:00" does not parse, so it is stored as nullopt while the start keeps 8:00:00.
  EXPECT_EQ(f.end_pickup_drop_off_window, std::nullopt);
  // pickup_type 4 is stored as read, even though it is out of range.
  EXPECT_EQ(f.pickup_type, 4u);
  EXPECT_EQ(f.drop_off_type, 2u);
  EXPECT_EQ(f.location_id, "Z");
  EXPECT_EQ(f.location_group_id, std::nullopt);
  EXPECT_EQ(f.pickup_booking_rule_id, "B");
  EXPECT_EQ(f.drop_off_booking_rule_id, std::nullopt);
  // Row 3 gets no flex record, yet its pickup_type 1 is still recorded in no_service as the
  // no-pickup bit.
  EXPECT_EQ(result.index.no_service.at(3), st::kNoPickup);
}
