// Settings merge: each error text exactly, the precedence of the checks, and
// the values that accepted members leave in the record.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "config/merge_delta.hpp"

namespace {

using gtfs_config::GtfsJpProfile;
using gtfs_config::merge_delta;
using gtfs_config::ValidatorConfig;

// Returns the merge's error text, or "<accepted>" when merge_delta yields a record, so both
// outcomes compare as plain strings. The base is the default record in every call.
std::string error_of(std::string_view json) {
  const auto r = merge_delta(ValidatorConfig{}, json);
  if (const auto* e = std::get_if<std::string>(&r)) return *e;
  return "<accepted>";
}

// When the merge fails, records a test failure with the JSON and the error but still returns a
// default record, so the calling test can go on checking fields.
ValidatorConfig merged(std::string_view json) {
  auto r = merge_delta(ValidatorConfig{}, json);
  if (const auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << json << " -> " << *e;
  return std::holds_alternative<ValidatorConfig>(r) ? std::get<ValidatorConfig>(std::move(r))
                                                    : ValidatorConfig{};
}

// Pairs an input text with the exact message expected for it.
struct ErrorCase {
  std::string_view json;
  std::string_view message;
};

// Parse errors carry a line and column, and an empty text ends at column 0. Text after the closing
// brace, a trailing comma, a bad literal, a number beyond double range and a leading byte order
// mark are all syntax errors. The top level must be an object.
TEST(SettingsMerge, ErrorTexts) {
  // Unknown keys are listed once each in byte order, so "Zeta" precedes "alpha", and a fixed limit
  // such as max_file_rows counts as unknown. A badly typed value is echoed as JSON with object
  // keys sorted and repeated keys collapsed to the last. u32 fields refuse fractions, negatives
  // (-0 shows as -0.0), booleans and integers past 2^64, which are read as floats. An integer that
  // fits in 64 bits but not in 32 gets its own overflow message. gtfs_jp_profile takes a lowercase
  // string or a one-key object.
  const ErrorCase cases[] = {
      // Syntax and shape of the text.
      {"", "JSON parse hatası: EOF while parsing a value at line 1 column 0"},
      {" \n ", "JSON parse hatası: EOF while parsing a value at line 2 column 1"},
      {"[1]", "JSON parse hatası: invalid type: sequence, expected a map at line 1 column 0"},
      {"\"x\"", "JSON parse hatası: invalid type: string \"x\", expected a map at line 1 column 3"},
      {"{} x", "JSON parse hatası: trailing characters at line 1 column 4"},
      {"{\"a\":1,}", "JSON parse hatası: trailing comma at line 1 column 8"},
      {"{\"a\":tru}", "JSON parse hatası: expected ident at line 1 column 9"},
      {"{\"max_speed_bus_kmh\":1e400}",
       "JSON parse hatası: number out of range at line 1 column 26"},
      {"\xEF\xBB\xBF{}", "JSON parse hatası: expected value at line 1 column 1"},
      // Unknown members: byte order, each name once; fixed limits are not keys.
      {"{\"max_file_rows\":5}", "Bilinmeyen config anahtarları: max_file_rows"},
      {"{\"alpha\":1,\"Zeta\":2,\"alpha\":3}", "Bilinmeyen config anahtarları: Zeta, alpha"},
      // Types of the single members.
      {"{\"stop_name_best_practices\":null}",
       "'stop_name_best_practices' için bool bekleniyor, alınan: null"},
      {"{\"stop_name_best_practices\":{\"b\":1,\"a\":[1.5,\"\\u0007\"],\"b\":2}}",
       "'stop_name_best_practices' için bool bekleniyor, alınan: "
       "{\"a\":[1.5,\"\\u0007\"],\"b\":2}"},
      {"{\"source_url\":5}", "'source_url' için string veya null bekleniyor, alınan: 5"},
      {"{\"source_url\":[\"a\"]}",
       "'source_url' için string veya null bekleniyor, alınan: [\"a\"]"},
      {"{\"gtfs_jp_profile\":\"V3\"}",
       "'gtfs_jp_profile' parse hatası (auto, v3 veya v4 bekleniyor): unknown variant `V3`, "
       "expected "
       "one of `auto`, `v3`, `v4`"},
      {"{\"gtfs_jp_profile\":{}}",
       "'gtfs_jp_profile' parse hatası (auto, v3 veya v4 bekleniyor): invalid value: map, expected "
       "map "
       "with a single key"},
      {"{\"gtfs_jp_profile\":3}",
       "'gtfs_jp_profile' parse hatası (auto, v3 veya v4 bekleniyor): invalid type: integer `3`, "
       "expected string or map"},
      // Numeric members: float fields take any number, u32 fields only whole non-negative integers.
      {"{\"max_speed_bus_kmh\":\"120\"}",
       "'max_speed_bus_kmh' için f64 bekleniyor, alınan: \"120\""},
      {"{\"headway_outlier_sigma\":null}",
       "'headway_outlier_sigma' için f64 bekleniyor, alınan: null"},
      {"{\"min_transfer_time_sec\":180.0}",
       "'min_transfer_time_sec' için u32 bekleniyor, alınan: 180.0"},
      {"{\"min_transfer_time_sec\":-1}", "'min_transfer_time_sec' için u32 bekleniyor, alınan: -1"},
      {"{\"min_transfer_time_sec\":-0}",
       "'min_transfer_time_sec' için u32 bekleniyor, alınan: -0.0"},
      {"{\"min_transfer_time_sec\":1e100}",
       "'min_transfer_time_sec' için u32 bekleniyor, alınan: 1e100"},
      {"{\"min_transfer_time_sec\":true}",
       "'min_transfer_time_sec' için u32 bekleniyor, alınan: true"},
      {"{\"min_transfer_time_sec\":18446744073709551616}",
       "'min_transfer_time_sec' için u32 bekleniyor, alınan: 1.8446744073709552e19"},
      {"{\"min_transfer_time_sec\":4294967296}",
       "'min_transfer_time_sec' değeri u32 sınırını aşıyor: 4294967296"},
      {"{\"max_calendar_future_years\":18446744073709551615}",
       "'max_calendar_future_years' değeri u32 sınırını aşıyor: 18446744073709551615"},
      // Lists.
      {"{\"rural_route_ids\":\"R1\"}",
       "'rural_route_ids' parse hatası: invalid type: string \"R1\", expected a sequence"},
      {"{\"rural_route_ids\":[\"R1\",2]}",
       "'rural_route_ids' parse hatası: invalid type: integer `2`, expected a string"},
      {"{\"calendar_override_rules\":{}}",
       "'calendar_override_rules' parse hatası: invalid type: map, expected a sequence"},
      {"{\"calendar_override_rules\":[{\"route_id\":\"R\"}]}",
       "'calendar_override_rules' parse hatası: missing field `base_service_ids`"},
      {"{\"calendar_override_rules\":[[\"R\",[\"a\"],[\"b\"],20240101]]}",
       "'calendar_override_rules' parse hatası: invalid length 4, expected struct "
       "CalendarOverrideRule with 5 elements"},
      {"{\"disabled_rule_ids\":5}",
       "'disabled_rule_ids' parse hatası: invalid type: integer `5`, expected a sequence"},
      {"{\"disabled_rule_ids_gtfs_jp\":[null]}",
       "'disabled_rule_ids_gtfs_jp' parse hatası: invalid type: null, expected a string"},
      {"{\"disabled_rule_ids\":[\"ARC_001\",\"  \"]}", "disabled_rule_ids[1] boş olamaz"},
      {"{\"disabled_rule_ids_gtfs_jp\":[\"\\u3000\",\"\"]}",
       "disabled_rule_ids_gtfs_jp[0] boş olamaz"},
      // Checks of the calendar override rules, each at its 0-based position.
      {R"({"calendar_override_rules":[["",["a"],["b"],20240101,20240101]]})",
       "calendar_override_rules[0]: route_id boş olamaz"},
      {R"({"calendar_override_rules":[["R",[],["b"],20240101,20240101]]})",
       "calendar_override_rules[0]: base_service_ids boş olamaz"},
      {R"({"calendar_override_rules":[["R",["a"],[],20240101,20240101]]})",
       "calendar_override_rules[0]: override_service_ids boş olamaz"},
      {R"({"calendar_override_rules":[["R",["a"],["b"],20240101,20240101],["R",["a"],["b"],20240230,20240301]]})",
       "calendar_override_rules[1]: start_date '20240230' geçerli takvim tarihi değil (YYYYMMDD, "
       "2000-2099)"},
      {R"({"calendar_override_rules":[["R",["a"],["b"],20240101,21000101]]})",
       "calendar_override_rules[0]: end_date '21000101' geçerli takvim tarihi değil (YYYYMMDD, "
       "2000-2099)"},
      {R"({"calendar_override_rules":[["R",["a"],["b"],20240302,20240301]]})",
       "calendar_override_rules[0]: start_date (20240302) > end_date (20240301)"},
      // An empty route_id is reported before empty service lists and bad dates.
      {R"({"calendar_override_rules":[["",[],[],0,0]]})",
       "calendar_override_rules[0]: route_id boş olamaz"},
      // Ranges: u32 in decimal, floats in their shortest form without exponent.
      {"{\"max_speed_bus_kmh\":250}", "'max_speed_bus_kmh' aralık dışı: 250 (beklenen 60-200)"},
      {"{\"max_speed_bus_kmh\":59.5}", "'max_speed_bus_kmh' aralık dışı: 59.5 (beklenen 60-200)"},
      {"{\"max_speed_bus_kmh\":-0.0}", "'max_speed_bus_kmh' aralık dışı: -0 (beklenen 60-200)"},
      {"{\"stop_too_close_m\":0.5}", "'stop_too_close_m' aralık dışı: 0.5 (beklenen 1-20)"},
      {"{\"duration_outlier_sigma\":6.000001}",
       "'duration_outlier_sigma' aralık dışı: 6.000001 (beklenen 1-6)"},
      {"{\"min_transfer_time_sec\":1801}",
       "'min_transfer_time_sec' aralık dışı: 1801 (beklenen 30-1800)"},
      {"{\"service_day_start_hour\":7}", "'service_day_start_hour' aralık dışı: 7 (beklenen 0-6)"},
      {"{\"max_trips_per_route\":49}", "'max_trips_per_route' aralık dışı: 49 (beklenen 50-20000)"},
      {"{\"max_speed_rail_kmh\":1e20}",
       "'max_speed_rail_kmh' aralık dışı: 100000000000000000000 (beklenen 100-400)"},
  };
  // Override rules parse from a five-element array of route_id, base ids, override ids, start_date
  // and end_date; the object form names a missing field. Their checks report the 0-based index,
  // and an empty route_id is reported first. An ideographic space alone counts as an empty
  // disabled id. Range messages print floats in shortest form with no exponent, so -0.0 shows as
  // -0 and 1e20 is written in full.
  for (const ErrorCase& c : cases) EXPECT_EQ(error_of(c.json), c.message) << c.json;
}

// Unknown keys are reported before anything else. Type checks then run in a fixed member order:
// stop_name_best_practices, source_url, gtfs_jp_profile, the numeric fields, rural_route_ids,
// calendar_override_rules with its own checks, disabled_rule_ids, and disabled_rule_ids_gtfs_jp.
// Range checks run only after all of these pass, and the order of members in the JSON text never
// matters.
TEST(SettingsMerge, FirstFaultWinsInTheFixedOrder) {
  const ErrorCase cases[] = {
      // An unknown member beats every type error.
      {R"({"max_speed_bus_kmh":"x","bogus":1})", "Bilinmeyen config anahtarları: bogus"},
      // Members are applied in their fixed order, not in text order.
      {R"({"source_url":1,"stop_name_best_practices":1})",
       "'stop_name_best_practices' için bool bekleniyor, alınan: 1"},
      {R"({"gtfs_jp_profile":1,"source_url":1})",
       "'source_url' için string veya null bekleniyor, alınan: 1"},
      {R"({"max_speed_bus_kmh":"x","gtfs_jp_profile":1})",
       "'gtfs_jp_profile' parse hatası (auto, v3 veya v4 bekleniyor): invalid type: integer `1`, "
       "expected string or map"},
      {R"({"max_calendar_future_years":"x","duration_outlier_sigma":"x","min_transfer_time_sec":"x"})",
       "'min_transfer_time_sec' için u32 bekleniyor, alınan: \"x\""},
      {R"({"rural_route_ids":1,"max_calendar_future_years":-1})",
       "'max_calendar_future_years' için u32 bekleniyor, alınan: -1"},
      {R"({"calendar_override_rules":1,"rural_route_ids":1})",
       "'rural_route_ids' parse hatası: invalid type: integer `1`, expected a sequence"},
      {R"({"disabled_rule_ids":1,"calendar_override_rules":[["",["a"],["b"],1,1]]})",
       "calendar_override_rules[0]: route_id boş olamaz"},
      {R"({"disabled_rule_ids_gtfs_jp":1,"disabled_rule_ids":[""]})",
       "disabled_rule_ids[0] boş olamaz"},
      // Any type error comes before every range check.
      {R"({"max_speed_bus_kmh":500,"max_calendar_future_years":1.5})",
       "'max_calendar_future_years' için u32 bekleniyor, alınan: 1.5"},
      {R"({"max_speed_bus_kmh":500,"calendar_override_rules":[["R",["a"],["b"],20240102,20240101]]})",
       "calendar_override_rules[0]: start_date (20240102) > end_date (20240101)"},
      // Ranges in declaration order.
      {R"({"max_calendar_future_years":99,"min_transfer_time_sec":1,"max_speed_metro_kmh":1})",
       "'max_speed_metro_kmh' aralık dışı: 1 (beklenen 80-250)"},
  };
  // Among the numeric fields, min_transfer_time_sec is type-checked before duration_outlier_sigma
  // and max_calendar_future_years. Ranges follow declaration order, so max_speed_metro_kmh = 1 is
  // reported ahead of the two other out-of-range values.
  for (const ErrorCase& c : cases) EXPECT_EQ(error_of(c.json), c.message) << c.json;
}

TEST(SettingsMerge, AcceptedMembersSetTheRecord) {
  EXPECT_EQ(merged("{}"), ValidatorConfig{});
  // Whitespace around an empty object, including CR and tab, still yields the default record.
  EXPECT_EQ(merged(" \r\n\t{ } \n"), ValidatorConfig{});

  // min_transfer_time_sec 30 and service_day_start_hour 0 sit on the lower bounds of their ranges
  // and are accepted.
  const ValidatorConfig c = merged(R"({
      "max_speed_bus_kmh": 200, "max_speed_tram_kmh": 40, "headway_outlier_sigma": 1.25,
      "min_transfer_time_sec": 30, "service_day_start_hour": 0,
      "stop_name_best_practices": true,
      "source_url": "  https://example.org/feed.zip\u00a0",
      "gtfs_jp_profile": {"v4": null},
      "rural_route_ids": ["b", "", "b", " a "],
      "calendar_override_rules": [{"route_id": " R ", "base_service_ids": ["a", "a"],
          "override_service_ids": [""], "start_date": 20240229, "end_date": 20240229}],
      "disabled_rule_ids": ["  STP_033 ", "ARC_001", "STP_033", "\u3000ARC_001"],
      "disabled_rule_ids_gtfs_jp": ["b", "B", "a"]
  })");
  EXPECT_EQ(c.max_speed_bus_kmh, 200.0);
  EXPECT_EQ(c.max_speed_tram_kmh, 40.0);
  EXPECT_EQ(c.headway_outlier_sigma, 1.25);
  EXPECT_EQ(c.min_transfer_time_sec, 30u);
  EXPECT_EQ(c.service_day_start_hour, 0u);
  EXPECT_TRUE(c.stop_name_best_practices);
  // source_url is trimmed at both ends, including the no-break space U+00A0.
  EXPECT_EQ(c.source_url, "https://example.org/feed.zip");
  // The one-key object {"v4": null} selects V4.
  EXPECT_EQ(c.gtfs_jp_profile, GtfsJpProfile::V4);
  // rural_route_ids is stored as given: empty items, duplicates and surrounding spaces all remain.
  EXPECT_EQ(c.rural_route_ids, (std::vector<std::string>{"b", "", "b", " a "}));
  ASSERT_EQ(c.calendar_override_rules.size(), 1u);
  // Rule fields are kept verbatim as well. An empty string inside override_service_ids passes,
  // since only an empty list is refused.
  EXPECT_EQ(c.calendar_override_rules[0].route_id, " R ");
  EXPECT_EQ(c.calendar_override_rules[0].base_service_ids, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(c.calendar_override_rules[0].override_service_ids, (std::vector<std::string>{""}));
  // Disabled ids are trimmed (U+3000 included), deduplicated and sorted, so four entries leave
  // two.
  EXPECT_EQ(c.disabled_rule_ids, (std::vector<std::string>{"ARC_001", "STP_033"}));
  // Sorting is by bytes and case-sensitive: "B" comes before "a" and "b", and "b" and "B" stay
  // distinct.
  EXPECT_EQ(c.disabled_rule_ids_gtfs_jp, (std::vector<std::string>{"B", "a", "b"}));
  // Untouched fields keep the base values.
  EXPECT_EQ(c.max_speed_rail_kmh, 300.0);
  // max_file_rows cannot appear in the text, so it keeps the base value.
  EXPECT_EQ(c.max_file_rows, 1000000u);
}

// A blank or null source_url clears a URL already set in the base rather than keeping it.
TEST(SettingsMerge, SourceUrlBlankOrNullLeavesItAbsent) {
  ValidatorConfig base;
  base.source_url = "https://example.org/a.zip";
  // Whitespace-only counts as blank because trimming leaves an empty string.
  for (const std::string_view json : {R"({"source_url":"  \t "})", R"({"source_url":null})"}) {
    const auto r = merge_delta(base, json);
    ASSERT_TRUE(std::holds_alternative<ValidatorConfig>(r)) << json;
    EXPECT_FALSE(std::get<ValidatorConfig>(r).source_url.has_value()) << json;
  }
}

TEST(SettingsMerge, RepeatedMemberKeepsOnlyTheLastValue) {
  // The earlier, badly typed value is discarded without a message.
  EXPECT_EQ(merged(R"({"max_speed_bus_kmh":"x","max_speed_bus_kmh":100})").max_speed_bus_kmh,
            100.0);
  // Duplicate keys are allowed and only the last occurrence is type-checked, so the order of the
  // two values decides between success and failure.
  EXPECT_EQ(error_of(R"({"max_speed_bus_kmh":100,"max_speed_bus_kmh":"x"})"),
            "'max_speed_bus_kmh' için f64 bekleniyor, alınan: \"x\"");
}

// Both ends of each range are accepted: 60 and 200 for bus speed, 2880 for
// max_headway_warning_min_rail and 6 for service_day_start_hour.
TEST(SettingsMerge, BoundsAreInclusive) {
  EXPECT_EQ(merged(R"({"max_speed_bus_kmh":60})").max_speed_bus_kmh, 60.0);
  EXPECT_EQ(merged(R"({"max_speed_bus_kmh":200.0})").max_speed_bus_kmh, 200.0);
  EXPECT_EQ(merged(R"({"max_headway_warning_min_rail":2880})").max_headway_warning_min_rail, 2880u);
  EXPECT_EQ(merged(R"({"service_day_start_hour":6})").service_day_start_hour, 6u);
}

// The result is built without touching base: comparing with before shows base unchanged after both
// a successful and a failed merge.
TEST(SettingsMerge, BaseRecordIsCopiedNotChanged) {
  ValidatorConfig base;
  base.rural_route_ids = {"R9"};
  base.max_speed_ferry_kmh = 90;
  const ValidatorConfig before = base;
  const auto r = merge_delta(base, R"({"max_speed_ferry_kmh":100,"rural_route_ids":["R1"]})");
  ASSERT_TRUE(std::holds_alternative<ValidatorConfig>(r));
  // A list in the text replaces the base list entirely, so R9 is gone rather than joined with R1.
  EXPECT_EQ(std::get<ValidatorConfig>(r).rural_route_ids, (std::vector<std::string>{"R1"}));
  EXPECT_EQ(std::get<ValidatorConfig>(r).max_speed_ferry_kmh, 100.0);
  EXPECT_EQ(base, before);
  // Members absent from the text keep the base values.
  EXPECT_EQ(std::get<ValidatorConfig>(merge_delta(base, "{}")), base);
  // A failed merge leaves the base as it was too.
  EXPECT_TRUE(std::holds_alternative<std::string>(merge_delta(base, R"({"rural_route_ids":[1]})")));
  EXPECT_EQ(base, before);
}

// The text gives every settable key its default value, with the string form "auto" for the profile
// and null for the URL. It leaves out max_shape_points, max_stops_per_trip, max_total_stop_times
// and max_file_rows, and the result must equal the default record.
TEST(SettingsMerge, EveryKeyGivenItsDefaultRoundTrips) {
  const ValidatorConfig c = merged(R"({
      "max_speed_bus_kmh": 120, "max_speed_tram_kmh": 100, "max_speed_metro_kmh": 150,
      "max_speed_rail_kmh": 300, "max_speed_ferry_kmh": 80, "max_speed_cablecar_kmh": 30,
      "min_transfer_time_sec": 180, "max_transfer_distance_m": 500, "max_shape_jump_km": 10,
      "max_shape_jump_km_rail": 30, "stop_too_close_m": 5, "stop_far_from_shape_m": 100,
      "stop_far_from_shape_m_rail": 200, "stop_far_from_parent_m": 150,
      "feed_expiry_warning_days": 30, "feed_info_expiry_warning_days": 7, "service_gap_days": 7,
      "big_gap_days": 14, "upcoming_service_days": 7, "max_trip_duration_hours": 24,
      "max_trip_duration_hours_rail": 48, "min_trip_duration_sec": 60,
      "max_headway_warning_min": 240, "max_headway_warning_min_rail": 720,
      "service_day_window_hours_rail": 48, "bunching_threshold_min": 2,
      "rail_stop_distance_km": 500, "max_trips_per_route": 500,
      "duration_outlier_sigma": 3.5, "headway_outlier_sigma": 2.5,
      "service_day_start_hour": 3, "max_calendar_future_years": 3,
      "source_url": null, "stop_name_best_practices": false, "rural_route_ids": [],
      "calendar_override_rules": [], "gtfs_jp_profile": "auto",
      "disabled_rule_ids": [], "disabled_rule_ids_gtfs_jp": []
  })");
  EXPECT_EQ(c, ValidatorConfig{});
}

}  // namespace
