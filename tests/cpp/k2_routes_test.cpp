// routes.txt: records, the row findings and the route-name duplicates
// (RTS_019, RTS_026, RTS_027).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/routes.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::routes::validate_routes;
using k2_small_file_support::messages;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;
using Cells = std::map<std::string, std::string>;

namespace {

// Fourteen columns, every one that route_row fills; jp_office_id is not among them, so the record
// leaves it empty.
const Strings kHeader = {"route_id",         "agency_id",         "route_short_name",
                         "route_long_name",  "route_desc",        "route_type",
                         "route_url",        "route_color",       "route_text_color",
                         "route_sort_order", "continuous_pickup", "continuous_drop_off",
                         "network_id",       "cemv_support"};

// A row of kHeader: route R1 of type 3 named "10", with the given cells replaced.
Strings route_row(const Cells& changes) {
  // Baseline route R1 of type 3 with short name "10"; every other column is empty, which alone
  // raises no finding.
  Cells cells = {{"route_id", "R1"}, {"route_short_name", "10"}, {"route_type", "3"}};
  for (const auto& [column, value] : changes) cells[column] = value;
  Strings row;
  for (const auto& column : kHeader) row.push_back(cells.count(column) ? cells[column] : "");
  return row;
}

// Routes with id, short name, long name, type, agency.
gtfs_pipeline::k1_parse::RawFile named_routes(const std::vector<Strings>& routes) {
  // Each entry holds route_id, short name, long name, route_type and agency_id in that order; at()
  // throws if an entry has fewer than five values.
  std::vector<Strings> rows;
  for (const auto& r : routes) {
    rows.push_back(route_row({{"route_id", r.at(0)},
                              {"route_short_name", r.at(1)},
                              {"route_long_name", r.at(2)},
                              {"route_type", r.at(3)},
                              {"agency_id", r.at(4)}}));
  }
  return raw_file_from_cells("routes.txt", kHeader, rows);
}

// Concatenates text the given number of times; used to build long names whose limits count
// characters, not bytes.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

// Each case is one routes row built from the baseline with the listed cells changed.
TEST(K2Routes, RowFindings) {
  struct Case {
    Cells cells;
    Strings rules;
    Strings observed;
    Strings messages;
  };
  const std::string twelve = "ABCDEFGHIJKL";
  // Worked cases: twelve characters pass with a long name but give RTS_021 without one; thirteen
  // give RTS_010 either way; six two-byte letters count as six characters and pass. A short name
  // of " " alone is RTS_003. 715 is an extended type (RTS_030), while 8, 1800 and -1 are RTS_004.
  // A URL without a scheme is RTS_005. White on white has contrast 1.00; lowercase hex is
  // accepted. "Merkez Hattı" and "MERKEZ hattı" count as a duplicate description, whereas
  // "Kadıköy" and "KADIKÖY " do not; when the description equals both names, RTS_023 names both
  // fields.
  const Case cases[] = {
      {{{"route_short_name", twelve}, {"route_long_name", "Long"}}, {}, {}, {}},
      {{{"route_short_name", twelve}},
       {"RTS_021"},
       {"12"},
       {"'R1' hattının route_short_name değeri 12 karakter; Google Transit 6 karakteri tavsiye "
        "ediyor."}},
      {{{"route_short_name", twelve + "M"}, {"route_long_name", "Long"}},
       {"RTS_010"},
       {"13"},
       {"'R1' hattının route_short_name değeri 13 karakter; kısa isimler 12 karakteri "
        "aşmamalıdır."}},
      {{{"route_short_name", twelve + "M"}},
       {"RTS_010"},
       {"13"},
       {"'R1' hattının route_short_name değeri 13 karakter; kısa isimler 12 karakteri "
        "aşmamalıdır."}},
      // Six letters of two bytes each are six characters.
      {{{"route_short_name", "ÇĞİÖŞÜ"}}, {}, {}, {}},
      {{{"route_short_name", ""}, {"route_long_name", repeat("ş", 101)}},
       {"RTS_011"},
       {"101"},
       {"'R1' hattının route_long_name değeri 101 karakter; 100 karakteri aşıyor."}},
      {{{"route_short_name", " "}}, {"RTS_003"}, {}, {}},
      {{{"route_type", "715"}},
       {"RTS_030"},
       {"715"},
       {"route_type 715 çekirdek GTFS enum'unda yok; genişletilmiş (HVT) hat tipi."}},
      {{{"route_type", "8"}},
       {"RTS_004"},
       {"8"},
       {"route_type 8 geçerli bir GTFS hat tipi değil."}},
      {{{"route_type", "1800"}},
       {"RTS_004"},
       {"1800"},
       {"route_type 1800 geçerli bir GTFS hat tipi değil."}},
      {{{"route_type", "-1"}},
       {"RTS_004"},
       {"-1"},
       {"'route_type' için u32 bekleniyor, alınan: -1"}},
      {{{"route_type", " "}}, {"RTS_004"}, {""}, {"route_type zorunludur."}},
      {{{"route_url", "www.example.com"}},
       {"RTS_005"},
       {"www.example.com"},
       {"route_url geçerli bir URL değil."}},
      {{{"route_color", "FFFFFF"}, {"route_text_color", "FFFFFF"}},
       {"RTS_008"},
       {"1.00"},
       {"route_text_color ile route_color arasındaki kontrast oranı düşük (1.00)."}},
      {{{"route_color", "000000"}, {"route_text_color", "ffffff"}}, {}, {}, {}},
      // 3.03 passes; 2.995 is below the limit although it shows as 3.00.
      {{{"route_color", "949494"}, {"route_text_color", "FFFFFF"}}, {}, {}, {}},
      {{{"route_color", "959595"}, {"route_text_color", "FFFFFF"}},
       {"RTS_008"},
       {"3.00"},
       {"route_text_color ile route_color arasındaki kontrast oranı düşük (3.00)."}},
      {{{"route_color", "#FF0000"}, {"route_text_color", "FFFFFF"}},
       {"RTS_006"},
       {"#FF0000"},
       {"route_color 6 karakterli hex renk kodu olmalıdır."}},
      {{{"route_color", "FFFFFF"}, {"route_text_color", "FFFFF"}},
       {"RTS_007"},
       {"FFFFF"},
       {"route_text_color 6 karakterli hex renk kodu olmalıdır."}},
      {{{"continuous_pickup", "5"}, {"continuous_drop_off", "x"}},
       {"RTS_013", "RTS_018"},
       {"5", "x"},
       {"continuous_pickup alanı 0, 1, 2 veya 3 olmalıdır.",
        "'continuous_drop_off' için u32 bekleniyor, alınan: x"}},
      {{{"route_sort_order", "-1"}},
       {"RTS_029"},
       {"-1"},
       {"'route_sort_order' için u32 bekleniyor, alınan: -1"}},
      {{{"route_long_name", "Kadıköy"}, {"route_desc", "KADIKÖY "}}, {}, {}, {}},
      {{{"route_long_name", "Merkez Hattı"}, {"route_desc", "MERKEZ hattı"}},
       {"RTS_023"},
       {"MERKEZ hattı"},
       {"'R1' hattının route_desc değeri route_long_name ile aynı: 'MERKEZ hattı'."}},
      {{{"route_long_name", "10"}, {"route_desc", "10"}},
       {"RTS_023"},
       {"10"},
       {"'R1' hattının route_desc değeri route_long_name, route_short_name ile aynı: '10'."}},
      {{{"cemv_support", "3"}}, {"RTS_024"}, {"3"}, {"cemv_support 0, 1 veya 2 olmalıdır."}},
      {{{"cemv_support", "yes"}},
       {"RTS_024"},
       {"yes"},
       {"'cemv_support' için u32 bekleniyor, alınan: yes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cells));
    const auto result =
        validate_routes(raw_file_from_cells("routes.txt", kHeader, {route_row(c.cells)}));
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    Strings observed;
    // RTS_003 carries no observed value or message worth comparing, so it is left out of both
    // lists and a case only names its rule id.
    for (const auto& n : result.notices)
      if (n.rule_id != "RTS_003") observed.push_back(n.observed_value.value_or("<none>"));
    EXPECT_EQ(observed, c.observed);
    Strings texts;
    for (const auto& n : result.notices)
      if (n.rule_id != "RTS_003") texts.push_back(n.message);
    EXPECT_EQ(texts, c.messages);
  }
}

TEST(K2Routes, RecordsKeepValuesTheRulesReject) {
  // A single row with every column set to a value that is padded, malformed or out of range.
  const auto result = validate_routes(raw_file_from_cells("routes.txt", kHeader,
                                                          {route_row({{"route_id", " R1 "},
                                                                      {"agency_id", " A1"},
                                                                      {"route_short_name", " 10 "},
                                                                      {"route_long_name", "  "},
                                                                      {"route_desc", " Ring "},
                                                                      {"route_type", "1800"},
                                                                      {"route_url", "bad url"},
                                                                      {"route_color", "#FF0000"},
                                                                      {"route_text_color", "fff"},
                                                                      {"route_sort_order", "+4"},
                                                                      {"continuous_pickup", "5"},
                                                                      {"continuous_drop_off", "x"},
                                                                      {"network_id", " N1 "},
                                                                      {"cemv_support", "7"}})}));
  const auto& r = result.records.at(0);
  // Identifiers (route_id, agency_id, network_id) stay as read, while names and description are
  // trimmed and a blank long name becomes nullopt.
  EXPECT_EQ(r.route_id, " R1 ");
  EXPECT_EQ(r.agency_id, " A1");
  EXPECT_EQ(r.route_short_name, "10");
  EXPECT_EQ(r.route_long_name, std::nullopt);
  EXPECT_EQ(r.route_desc, "Ring");
  // Values the rules reject but that parse are kept: type 1800, the bad URL, both colours,
  // continuous_pickup 5 and cemv_support 7; "+4" parses to 4, while "x" leaves continuous_drop_off
  // empty.
  EXPECT_EQ(r.route_type, 1800u);
  EXPECT_EQ(r.route_url, "bad url");
  EXPECT_EQ(r.route_color, "#FF0000");
  EXPECT_EQ(r.route_text_color, "fff");
  EXPECT_EQ(r.route_sort_order, 4u);
  EXPECT_EQ(r.continuous_pickup, 5u);
  EXPECT_EQ(r.continuous_drop_off, std::nullopt);
  EXPECT_EQ(r.network_id, " N1 ");
  EXPECT_EQ(r.jp_office_id, std::nullopt);
  EXPECT_EQ(r.cemv_support, 7u);
  EXPECT_EQ(r.line, 2u);
  // The padded route_id names every finding of its row.
  for (const auto& n : result.notices) EXPECT_EQ(n.entity_id, " R1 ");

  // Unparsable numbers are not kept.
  const auto bad = validate_routes(raw_file_from_cells(
      "routes.txt", kHeader,
      {route_row({{"route_type", "bus"}, {"route_sort_order", "-1"}, {"cemv_support", "x"}})}));
  // Values that fail to parse leave the field empty: "bus", "-1" for an unsigned sort order, and
  // "x".
  EXPECT_EQ(bad.records.at(0).route_type, std::nullopt);
  EXPECT_EQ(bad.records.at(0).route_sort_order, std::nullopt);
  EXPECT_EQ(bad.records.at(0).cemv_support, std::nullopt);
}

TEST(K2Routes, NoticeFields) {
  const auto file = raw_file_with_lines(
      "routes.txt", kHeader,
      {route_row({{"route_id", ""}, {"route_short_name", ""}, {"route_type", " 3"}}),
       route_row({{"route_long_name", "Ring"}, {"route_desc", "RING"}}),
       route_row({{"route_id", "R3"}, {"route_short_name", "11"}, {"continuous_pickup", "4"}})},
      {2, 5, 9});
  const auto result = validate_routes(file);
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"RTS_031", "RTS_003", "RTS_004", "RTS_023", "RTS_013"}));
  for (const auto& n : result.notices) {
    EXPECT_EQ(n.entity_type, EntityType::Route);
    EXPECT_EQ(n.file, "routes.txt");
  }

  // A row without route_id: no entity identifier on any of its findings.
  const auto& missing_id = result.notices[0];
  // The suffix #1 is the notice's 1-based position in the result.
  EXPECT_EQ(missing_id.id, "k2/RTS_031#1");
  EXPECT_EQ(missing_id.entity_id, std::nullopt);
  EXPECT_EQ(missing_id.line, 2u);
  EXPECT_EQ(missing_id.field, "route_id");
  EXPECT_EQ(missing_id.observed_value, "");
  EXPECT_EQ(missing_id.expected_value, std::nullopt);
  EXPECT_EQ(missing_id.message, "route_id zorunludur.");
  const auto& no_names = result.notices[1];
  EXPECT_EQ(no_names.entity_id, std::nullopt);
  // RTS_003 covers both name columns, joined with "|", and has no observed value.
  EXPECT_EQ(no_names.field, "route_short_name|route_long_name");
  EXPECT_EQ(no_names.observed_value, std::nullopt);
  EXPECT_EQ(no_names.remediation, "route_short_name veya route_long_name alanını doldurun.");
  const auto& padded_type = result.notices[2];
  EXPECT_EQ(padded_type.entity_id, std::nullopt);
  EXPECT_EQ(padded_type.observed_value, "3");
  EXPECT_EQ(padded_type.message, "'route_type' için u32 bekleniyor, alınan:  3");
  EXPECT_EQ(padded_type.remediation, "Geçerli bir sayısal route_type girin.");
  EXPECT_TRUE(padded_type.whitespace_derived);

  const auto& desc = result.notices[3];
  EXPECT_EQ(desc.id, "k2/RTS_023#4");
  EXPECT_EQ(desc.entity_id, "R1");
  EXPECT_EQ(desc.line, 5u);
  ASSERT_TRUE(desc.details.has_value());
  // details names the field the description duplicated.
  EXPECT_EQ(*desc.details, (gtfs_core::notice::Details{{"matched_field", "route_long_name"}}));

  const auto& pickup = result.notices[4];
  EXPECT_EQ(pickup.entity_id, "R3");
  EXPECT_EQ(pickup.line, 9u);
  EXPECT_EQ(pickup.field, "continuous_pickup");
  EXPECT_EQ(pickup.expected_value, "0-3");
  EXPECT_EQ(pickup.remediation, "Alanı geçerli bir GTFS sürekli servis değerine ayarlayın (0-3).");
}

TEST(K2Routes, MissingColumnsAndHeaderOnly) {
  EXPECT_TRUE(validate_routes(raw_file_from_cells("routes.txt", kHeader, {})).records.empty());
  const auto result =
      validate_routes(raw_file_from_cells("routes.txt", {"route_short_name"}, {{"1"}}));
  // Unlike frequencies and levels, missing route_id and route_type columns are reported as missing
  // values.
  EXPECT_EQ(rule_ids(result.notices), (Strings{"RTS_031", "RTS_004"}));
  EXPECT_EQ(messages(result.notices)[1], "route_type zorunludur.");
  // With no route_id column the record's route_id is an empty string.
  EXPECT_EQ(result.records.at(0).route_id, "");
}

// A group sharing both names, route_type and agency gives one RTS_019, placed on the first
// member's row and naming it; the observed value joins the two names with " — " and details list
// all members.
TEST(K2RouteNames, SameNamesTypeAndAgency) {
  const auto result = validate_routes(
      named_routes({{"R1", "10", "Kadıköy", "3", "A"}, {"R2", "10", "Kadıköy", "3", "A"}}));
  ASSERT_EQ(rule_ids(result.notices), (Strings{"RTS_019"}));
  const auto& n = result.notices[0];
  EXPECT_EQ(n.id, "k2/RTS_019#1");
  EXPECT_EQ(n.entity_type, EntityType::Route);
  EXPECT_EQ(n.entity_id, "R1");
  EXPECT_EQ(n.scope_key, "R1");
  EXPECT_EQ(n.line, 2u);
  EXPECT_EQ(n.field, "route_long_name");
  EXPECT_EQ(n.observed_value, "10 — Kadıköy");
  EXPECT_EQ(n.expected_value, std::nullopt);
  EXPECT_EQ(n.message, "'10 — Kadıköy' adı birden fazla hatta kullanılıyor: R1, R2.");
  EXPECT_EQ(n.details, (gtfs_core::notice::Details{{"conflicting_routes", "R1, R2"}}));

  // Another route type, or another agency, is another service.
  EXPECT_TRUE(validate_routes(named_routes({{"R1", "10", "Kadıköy", "3", "A"},
                                            {"R2", "10", "Kadıköy", "0", "A"}}))
                  .notices.empty());
  // Changing only the agency also keeps the two routes apart.
  EXPECT_TRUE(validate_routes(named_routes({{"R1", "10", "Kadıköy", "3", "A"},
                                            {"R2", "10", "Kadıköy", "3", "B"}}))
                  .notices.empty());
  // Names compare trimmed and without letter case; the agency only trimmed.
  EXPECT_EQ(rule_ids(validate_routes(named_routes({{"R1", "10", "KADIKÖY", "3", "A"},
                                                   {"R2", " 10", "kadiköy", "3", " A "}}))
                         .notices),
            Strings{"RTS_019"});
}

// Each case compares two routes built by named_routes; every expected notice carries an observed
// value, which the loop dereferences.
TEST(K2RouteNames, SharedShortOrLongName) {
  struct Case {
    std::vector<Strings> routes;
    Strings rules;
    Strings observed;
  };
  // Route type plays no part in RTS_026 or RTS_027: a shared short name with different long names
  // is RTS_026 even across types. Two empty long names do not count as different, so the third
  // case is clean. "M1" and "m1" group together, and the observed name is R1's "M1". A shared long
  // name with different short names is RTS_027 with the long name observed.
  const Case cases[] = {
      {{{"R1", "10", "A", "3", ""}, {"R2", "10", "B", "3", ""}}, {"RTS_026"}, {"10"}},
      {{{"R1", "10", "A", "3", ""}, {"R2", "10", "", "0", ""}}, {"RTS_026"}, {"10"}},
      {{{"R1", "10", "", "3", ""}, {"R2", "10", "", "0", ""}}, {}, {}},
      {{{"R1", "M1", "A", "3", ""}, {"R2", "m1", "B", "3", ""}}, {"RTS_026"}, {"M1"}},
      {{{"R1", "1", "Ring", "3", ""}, {"R2", "2", "Ring", "3", ""}}, {"RTS_027"}, {"Ring"}},
      // Both names shared: the pair of names is one group, nothing differs.
      {{{"R1", "1", "Ring", "3", ""}, {"R2", "1", "Ring", "0", ""}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.routes));
    const auto result = validate_routes(named_routes(c.routes));
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    Strings observed;
    for (const auto& n : result.notices) observed.push_back(*n.observed_value);
    EXPECT_EQ(observed, c.observed);
  }
}

// Nine routes chosen so that group order can be told from file order.
TEST(K2RouteNames, OrderAndNumbering) {
  // File order differs from the byte order of the lower-cased names.
  const auto result = validate_routes(named_routes({
      {"R1", "b", "x", "3", ""},
      {"R2", "a", "y", "3", ""},
      {"R3", "B", "z", "3", ""},
      {"R4", "a", "x", "3", ""},
      {"R5", "Ç", "v", "3", ""},
      {"R6", "ç", "w", "3", ""},
      {"R7", "9", "Hat 300 uzun adı", "3", ""},
      {"R8", "9", "Hat 300 uzun adı", "3", ""},
      {"R9", "", "", "3", ""},
  }));
  // R9 has no name: RTS_003 comes first, then every RTS_019, RTS_026, RTS_027.
  EXPECT_EQ(rule_ids(result.notices),
            (Strings{"RTS_003", "RTS_019", "RTS_026", "RTS_026", "RTS_026", "RTS_027"}));
  Strings entities;
  Strings members;
  for (const auto& n : result.notices) {
    if (n.rule_id == "RTS_003") continue;
    entities.push_back(*n.entity_id);
    members.push_back(n.details->at("conflicting_routes"));
  }
  // Each group is named by its first member in file order. The RTS_026 groups come out as "a",
  // "b", "ç" by the byte order of the lowercased names, while file order would put "b" (R1) first;
  // "Ç" and "ç" fall into one group. R1 and R4 share long name "x" with different short names,
  // giving the final RTS_027.
  EXPECT_EQ(entities, (Strings{"R7", "R2", "R1", "R5", "R1"}));
  EXPECT_EQ(members, (Strings{"R7, R8", "R2, R4", "R1, R3", "R5, R6", "R1, R4"}));
  // Numbering counts every notice, including RTS_003, so the sixth and last notice is #6.
  EXPECT_EQ(result.notices.back().id, "k2/RTS_027#6");
  EXPECT_EQ(result.notices.back().observed_value, "x");
}

TEST(K2RouteNames, ShownNameComesFromTheFirstRecordOfTheRouteId) {
  // R1 repeats: the group of "10" starts at the second R1 row, whose names
  // are shown from the first R1 row.
  const auto result = validate_routes(named_routes(
      {{"R1", "Ana", "", "3", ""}, {"R1", "10", "A", "3", ""}, {"R2", "10", "B", "3", ""}}));
  // Only the later R1 row and R2 share "10" with different long names, so there is exactly one
  // RTS_026.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"RTS_026"}));
  // The line is the first group row's own line, 3, while the shown name "Ana" is looked up by
  // route_id from the first R1 record.
  EXPECT_EQ(result.notices[0].line, 3u);
  EXPECT_EQ(result.notices[0].observed_value, "Ana");
  EXPECT_EQ(result.notices[0].message,
            "'Ana' kısa hat adı, farklı uzun adlı şu hatlar tarafından paylaşılıyor: R1, R2.");
}
