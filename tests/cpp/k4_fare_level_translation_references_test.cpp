/*
 * Tests K4's fare attribute, level and translation reference checks, including how whitespace
 * roots move padded values out of notices and into counts. run_with_roots calls
 * check_cross_references directly so a test can pass roots. It first builds the K3 entity graph
 * from the records, then hands over its entity map and the file availability. The translation
 * tests cover several cases: stop_times sub-id matching, repeats judged against the first row of
 * each key, folding of feed-language rows, and which tables translation_record_exists covers.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "k4_support.hpp"
#include "kept_text.hpp"
#include "pipeline/k4_cross_ref/translation_records.hpp"

using namespace k4_support;

namespace {

using gtfs_pipeline::k2::translations::TranslationRecord;
using gtfs_pipeline::k4_cross_ref::RecordLookup;

// Turns the matching notices into Rows with row_of, in notice order.
std::vector<Row> of(const std::vector<Notice>& notices,
                    std::initializer_list<std::string_view> codes) {
  std::vector<Row> out;
  for (const auto& n : notices)
    for (const auto code : codes)
      if (n.rule_id == code) out.push_back(row_of(n));
  return out;
}

gtfs_pipeline::k4_cross_ref::K4Result run_with_roots(const Feed& feed,
                                                     const gtfs_pipeline::WhitespaceRoots& roots) {
  const QuietTimers quiet;
  auto k3 = gtfs_pipeline::k3_entity_graph::build(feed.records);
  const gtfs_pipeline::recovery::FileAvailability availability{feed.unavailable, nullptr};
  // The entity map from the K3 graph is what K4 receives for record lookups, together with the
  // unavailable files and the roots.
  return gtfs_pipeline::k4_cross_ref::check_cross_references({.records = feed.records,
                                                              .entity_map = k3.entity_map,
                                                              .availability = availability,
                                                              .whitespace_roots = roots});
}

TEST(FareAttributeReferences, PaddedAgencyIsCountedOnlyInAWhitespaceRoot) {
  Feed feed;
  feed.records.agency.push_back({.agency_id = "A1"});
  // " A1" matches the declared A1 only once trimmed, which makes it a whitespace candidate.
  feed.records.fare_attributes.push_back({.fare_id = "F1", .agency_id = " A1", .line = 2});
  const std::string message = "' A1' işletici kodu agency.txt'te tanımlı değil.";

  // With fare_attributes.txt as a root, the padded reference is counted under its file and rule
  // and not reported.
  const auto rooted = run_with_roots(feed, {"fare_attributes.txt"});
  EXPECT_TRUE(of(rooted.notices, {"FAR_008"}).empty());
  EXPECT_EQ(rooted.whitespace.counts.at("fare_attributes.txt").at("FAR_008"), 1u);

  // Without roots the notice is emitted, flagged whitespace_candidate, and nothing is counted.
  const auto plain = feed.run();
  EXPECT_EQ(of(plain.notices, {"FAR_008"}),
            (std::vector<Row>{{"FAR_008", EntityType::Fare, "F1", "fare_attributes.txt", 2,
                               "agency_id", " A1", nullopt, message}}));
  for (const auto& n : plain.notices)
    if (n.rule_id == "FAR_008") {
      EXPECT_TRUE(n.whitespace_candidate);
    }
  EXPECT_TRUE(plain.whitespace.counts.empty());

  // No agency at all: reported, padded or not, root or not.
  Feed bare;
  // With no agency declared, the value cannot match even after trimming, so the root does not
  // divert it.
  bare.records.fare_attributes = feed.records.fare_attributes;
  EXPECT_EQ(of(run_with_roots(bare, {"fare_attributes.txt"}).notices, {"FAR_008"}).size(), 1u);
}

TEST(FareAttributeReferences, MissingAgencyIdsAreCountedOnceForOneAgency) {
  Feed feed;
  feed.records.agency.push_back({.agency_id = "A1"});
  auto& fares = feed.records.fare_attributes;
  fares.push_back({.fare_id = "F1", .agency_id = "A9", .line = 2});
  // F2, F3 and F4 omit agency_id and produce one feed-level FIN_013 counting 3; F1's undeclared A9
  // gets FAR_008.
  fares.push_back({.fare_id = "F2", .line = 3});
  fares.push_back({.fare_id = "F3", .line = 4});
  fares.push_back({.fare_id = "F4", .line = 5});
  EXPECT_EQ(of(feed.run().notices, {"FAR_008", "FIN_013"}),
            (std::vector<Row>{
                {"FAR_008", EntityType::Fare, "F1", "fare_attributes.txt", 2, "agency_id", "A9",
                 nullopt, "'A9' işletici kodu agency.txt'te tanımlı değil."},
                {"FIN_013", EntityType::Feed, nullopt, "fare_attributes.txt", nullopt, "agency_id",
                 "3 missing records", "dolu",
                 "3 ücret tarifesinde agency_id eksik; tek kuruluşta önerilir."},
            }));
  // With two agencies declared, FIN_013 is no longer expected.
  feed.records.agency.push_back({.agency_id = "A2"});
  EXPECT_TRUE(of(feed.run().notices, {"FIN_013"}).empty());
}

TEST(LevelReferences, LevelsNoStopNames) {
  Feed feed;
  feed.records.stops.push_back({.stop_id = "S1", .level_id = "L1"});
  feed.records.stops.push_back({.stop_id = "S2"});
  feed.records.levels.push_back({.level_id = "L1", .line = 2});
  feed.records.levels.push_back({.level_id = "L2", .line = 3});
  feed.records.levels.push_back({.level_id = "", .line = 4});
  feed.records.pathways.push_back({.pathway_id = "W1", .from_stop_id = "L2", .to_stop_id = "S1"});
  EXPECT_EQ(
      of(feed.run().notices, {"LVL_004"}),
      (std::vector<Row>{{"LVL_004", EntityType::Level, "L2", "levels.txt", 3, "level_id", "L2",
                         nullopt, "level_id 'L2' hiçbir durak tarafından referans edilmiyor."}}));
}

TranslationRecord translation(std::string table, std::string field, std::string language,
                              std::string text, std::optional<std::string> record_id,
                              std::optional<std::string> sub_id = std::nullopt,
                              std::optional<std::string> value = std::nullopt) {
  // Passes each text argument through kept_text; record_sub_id and field_value stay absent unless
  // given.
  return {.table_name = test_support::kept_text(std::move(table)),
          .field_name = test_support::kept_text(std::move(field)),
          .language = test_support::kept_text(std::move(language)),
          .translation = test_support::kept_text(std::move(text)),
          .record_id = test_support::kept_text(std::move(record_id)),
          .record_sub_id = test_support::kept_text(std::move(sub_id)),
          .field_value = test_support::kept_text(std::move(value))};
}

TEST(TranslationReferences, StopTimesRowsBySequence) {
  // Trip T1 has the stop_sequences 1, 2 and 5.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"5", false},  {"+5", false}, {"005", false},       {"3", true},          {"-1", true},
      {"5.0", true}, {"abc", true}, {"4294967295", true}, {"99999999999", true}};
  // Each sub-id is tried in a fresh feed. 5, +5 and 005 all name the row with sequence 5; every
  // other case, including 3 and 4294967295, names no row and is reported.
  for (const auto& [sub_id, reported] : cases) {
    Feed feed;
    feed.stop_times("T1", {"A", "B", "C"}, 2);
    // Setting the third row's sequence to 5 gives T1 the sequences the comment above names.
    feed.records.stop_times_index.rows[2].stop_sequence = 5;
    feed.records.translations.push_back(
        translation("stop_times", "stop_headsign", "tr", "x", "T1", sub_id));
    // A trip without stop_times rows is never judged.
    feed.records.translations.push_back(
        translation("stop_times", "stop_headsign", "tr", "x", "T9", sub_id));
    EXPECT_EQ(of(feed.run().notices, {"TRN_010"}).size(), reported ? 1u : 0u) << sub_id;
  }
}

TEST(TranslationReferences, RecordsLanguageAndRepeatedKeys) {
  Feed feed;
  feed.records.feed_info.push_back({.feed_lang = "tr"});
  feed.records.stops.push_back({.stop_id = "S1"});
  auto& t = feed.records.translations;
  t.push_back(translation("stops", "stop_name", "en", "x", "S1"));    // 2
  t.push_back(translation("stops", "stop_name", "en", "y", "S1"));    // 3: differs
  t.push_back(translation("stops", "stop_name", "en", "y", "S1"));    // 4: differs from x
  t.push_back(translation("stops", "stop_name", "en", "z", "GONE"));  // 5: no such stop
  t.push_back(translation("shapes", "shape_id", "en", "z", "GONE"));  // 6: not covered
  t.push_back(translation("feed_info", "feed_publisher_name", "en", "p", std::nullopt));  // 7
  t.push_back(translation("feed_info", "feed_publisher_name", "en", "p", std::nullopt));  // 8
  t.push_back(translation("routes", "route_long_name", "en", "r", std::nullopt));  // 9: no key
  t.push_back(translation("routes", "route_long_name", "en", "r", std::nullopt));  // 10
  t.push_back(translation("stops", "stop_name", "TR", "a", "S1"));  // 11: letter case counts
  t.push_back(translation("stops", "stop_name", "tr", "a", "S1"));  // 12: feed language
  // Keys that differ only in the record sub-id or the field value are different.
  t.push_back(translation("stops", "stop_desc", "en", "d", "S1", "1"));                // 13
  t.push_back(translation("stops", "stop_desc", "en", "d", "S1", "2"));                // 14
  t.push_back(translation("routes", "route_desc", "en", "v", std::nullopt, "", "A"));  // 15
  t.push_back(translation("routes", "route_desc", "en", "v", std::nullopt, "", "B"));  // 16
  // Lines start at 2, matching the numbers in the comments above.
  for (std::size_t i = 0; i < t.size(); ++i) t[i].line = i + 2;

  const auto k4 = feed.run();
  const std::string fields = "table_name|field_name|language|record_id|record_sub_id|field_value";
  const std::string differs =
      "table_name='stops', field_name='stop_name', language='en' kombinasyonu farklı çeviri "
      "değerleriyle tekrarlanıyor; hangisinin geçerli olduğu belirsiz.";
  EXPECT_EQ(
      of(k4.notices, {"TRN_004", "TRN_005", "TRN_006", "TRN_007"}),
      (std::vector<Row>{
          {"TRN_006", EntityType::Translation, nullopt, "translations.txt", 3, fields,
           "stops/stop_name/en", nullopt, differs},
          {"TRN_006", EntityType::Translation, nullopt, "translations.txt", 4, fields,
           "stops/stop_name/en", nullopt, differs},
          {"TRN_004", EntityType::Translation, "GONE", "translations.txt", 5, "record_id", "GONE",
           nullopt, "record_id 'GONE' table_name='stops' tablosunda bulunamadı."},
          {"TRN_005", EntityType::Translation, nullopt, "translations.txt", 8, fields,
           "feed_info/feed_publisher_name/en", nullopt,
           "table_name='feed_info', field_name='feed_publisher_name', language='en' için "
           "aynı çeviri değeri ('p') birden çok satırda tekrarlanıyor."},
          {"TRN_007", EntityType::Translation, "S1", "translations.txt", 12, "language", "tr",
           "≠ tr", "Çeviri dili 'tr' feed_lang 'tr' ile aynı — orijinal dilde çeviri gereksiz."},
      }));
  const auto id_of = [](const std::vector<Notice>& notices, std::string_view code) {
    for (const auto& n : notices)
      if (n.rule_id == code) return n.id;
    return std::string();
  };
  // The single pending notice keeps the number it took at its row, the fifth.
  EXPECT_EQ(id_of(k4.notices, "TRN_007"), "k4/TRN_007#5");

  // Three rows in the feed language fold into one feed-level notice; the
  // numbers the folded rows took are not reused.
  t.push_back(translation("stops", "stop_desc", "tr", "b", "S1"));
  // Row 12 and these two rows make three in the feed language. They took #5, #6 and #7, and the
  // folded notice gets #8.
  t.push_back(translation("stops", "tts_stop_name", "tr", "c", "S1"));
  const auto folded = feed.run();
  EXPECT_EQ(of(folded.notices, {"TRN_007"}),
            (std::vector<Row>{{"TRN_007", EntityType::Feed, nullopt, "translations.txt", nullopt,
                               "language", "3", "≠ tr",
                               "Feed genelinde 3 çeviri satırı feed_lang ('tr') ile aynı dilde — "
                               "orijinal dilde çeviri gereksiz."}}));
  EXPECT_EQ(id_of(folded.notices, "TRN_007"), "k4/TRN_007#8");
}

// Enough rows for several blocks and key shards: repeats are found against
// the first row of their key wherever the two rows lie, and the one row in
// the feed language keeps its number but comes after the other rows' notices.
TEST(TranslationReferences, RepeatsAcrossBlocksAndShards) {
  constexpr std::size_t kRows = 40000;
  constexpr std::size_t kKeys = 25000;  // rows from 25000 on repeat an earlier key
  constexpr std::size_t kFeedLanguageRow = 100;
  Feed feed;
  feed.records.feed_info.push_back({.feed_lang = "tr"});
  auto& t = feed.records.translations;
  for (std::size_t row = 0; row < kRows; ++row) {
    // Every seventh row has no key; "shapes" records are never looked up.
    const std::string language = row == kFeedLanguageRow ? "tr" : row % 7 == 3 ? "" : "en";
    // From row 25000 on, each row repeats key R(row-25000). Every third such row changes the text,
    // which gives TRN_006 instead of TRN_005.
    const std::string text = row >= kKeys && row % 3 == 0 ? "other" : "same";
    t.push_back(
        translation("shapes", "shape_id", language, text, "R" + std::to_string(row % kKeys)));
    t.back().line = row + 2;
  }
  std::vector<std::pair<std::string, std::uint64_t>> expected;
  std::map<std::string, std::size_t> first;
  std::string feed_language_id;
  // Rebuilds the expectation with the first row of each language/record_id pair as the reference.
  // Row 25001 repeats row 1 with the same text (TRN_005), and row 25002 has other text (TRN_006).
  // Row 25003 is the first of its key, because row 3 has no language.
  for (std::size_t row = 0; row < kRows; ++row) {
    // Row 100 comes before any repeat, so its notice is numbered #1 although it is emitted last.
    if (row == kFeedLanguageRow)
      feed_language_id = "k4/TRN_007#" + std::to_string(expected.size() + 1);
    if (t[row].language.empty()) continue;
    const auto [it, inserted] =
        first.try_emplace(std::string(t[row].language) + "/" + std::string(*t[row].record_id), row);
    if (!inserted)
      expected.emplace_back(t[it->second].translation == t[row].translation ? "TRN_005" : "TRN_006",
                            row + 2);
  }
  // The single feed-language notice comes after every other translation notice.
  expected.emplace_back("TRN_007", kFeedLanguageRow + 2);

  const auto k4 = feed.run();
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& n : k4.notices)
    if (n.rule_id.starts_with("TRN_")) got.emplace_back(n.rule_id, n.line.value_or(0));
  EXPECT_EQ(got, expected);
  ASSERT_FALSE(k4.notices.empty());
  EXPECT_EQ(k4.notices.back().id, feed_language_id);
}

// Missing records named over many blocks of rows are listed once each, sorted.
TEST(TranslationReferences, MissingRecordsListedOnceInOrder) {
  Feed feed;
  feed.records.stops.push_back({.stop_id = "S1"});
  const std::vector<std::string> ids = {"Z9", "S1", "A1", "M5"};
  // Z9, A1 and M5 are each named 10000 times; only S1 exists.
  for (std::size_t row = 0; row < 40000; ++row)
    feed.records.translations.push_back(
        translation("stops", "stop_name", "en", "x", ids[row % ids.size()]));
  const auto k4 = feed.run();
  const auto it = std::find_if(k4.notices.begin(), k4.notices.end(),
                               [](const Notice& n) { return n.rule_id == "XFL_014"; });
  ASSERT_NE(it, k4.notices.end());
  // Each missing record appears once as table:id, sorted.
  EXPECT_EQ(it->observed_value, "stops:A1, stops:M5, stops:Z9");
}

TEST(TranslationReferences, WhichTablesAreCovered) {
  Feed feed;
  feed.records.location_groups.push_back({.location_group_id = ""});
  feed.records.areas.push_back({.area_id = "AR1"});
  const auto k3 = gtfs_pipeline::k3_entity_graph::build(feed.records);
  // The extra ids are computed from the records and passed to each lookup alongside the entity
  // map.
  const auto extra = gtfs_pipeline::k4_cross_ref::translation_extra_record_ids(feed.records);
  const auto lookup = [&](std::string_view table, std::string_view id) {
    return gtfs_pipeline::k4_cross_ref::translation_record_exists(k3.entity_map, extra, table, id);
  };
  EXPECT_EQ(lookup("stops", "S1"), RecordLookup::Missing);
  EXPECT_EQ(lookup("calendar_dates", "WK"), RecordLookup::Missing);
  EXPECT_EQ(lookup("attributions", "AT1"), RecordLookup::Missing);       // covered, even empty
  EXPECT_EQ(lookup("location_groups", "G1"), RecordLookup::NotCovered);  // no ids
  // With AR1 declared, areas is covered: Found for AR1, Missing for AR2.
  EXPECT_EQ(lookup("areas", "AR1"), RecordLookup::Found);
  EXPECT_EQ(lookup("areas", "AR2"), RecordLookup::Missing);
  // stop_times and feed_info are not covered, whatever the id.
  EXPECT_EQ(lookup("stop_times", "T1"), RecordLookup::NotCovered);
  EXPECT_EQ(lookup("feed_info", "x"), RecordLookup::NotCovered);
}

}  // namespace
