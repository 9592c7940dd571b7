// translations.txt: table and field lookups, the row checks TRN_001 ... TRN_017,
// the records, and the ja-Hrkt reading-language signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k1_parse/archive/gtfs_files.hpp"
#include "pipeline/k2/small_files/translatable_fields_generated.hpp"
#include "pipeline/k2/small_files/translations.hpp"

using gtfs_config::GtfsJpProfile;
using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::translatable_fields_generated::translatable_fields;
using gtfs_pipeline::k2::translatable_fields_generated::translation_tables;
using gtfs_pipeline::k2::translations::has_reading_language_translation;
using gtfs_pipeline::k2::translations::is_known_translation_table;
using gtfs_pipeline::k2::translations::spec_field_is_translatable;
using gtfs_pipeline::k2::translations::table_has_field;
using gtfs_pipeline::k2::translations::validate_translations;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// The seven columns appear in the same order as Row's fields and the cells that file_of writes.
const Strings kHeader = {"table_name", "field_name",    "language",   "translation",
                         "record_id",  "record_sub_id", "field_value"};

// One row of kHeader.
struct Row {
  // The language and translation defaults are valid, so a case only has to set the cells it tests.
  // record_id, record_sub_id and field_value default to empty.
  std::string table, field, language = "en", translation = "T", record_id = {}, sub_id = {},
                            value = {};
};

// Builds a translations.txt file from rows. Each row always contributes seven cells in kHeader
// order, even when a different header is passed.
gtfs_pipeline::k1_parse::RawFile file_of(const std::vector<Row>& rows,
                                         const Strings& header = kHeader) {
  std::vector<Strings> cells;
  for (const auto& r : rows) {
    cells.push_back({r.table, r.field, r.language, r.translation, r.record_id, r.sub_id, r.value});
  }
  return raw_file_from_cells("translations.txt", header, cells);
}

// Validates one row, outside GTFS-JP and with the Auto profile unless the caller sets them, and
// returns the rule ids in emission order.
Strings codes_of(const Row& row, bool is_gtfs_jp = false,
                 GtfsJpProfile profile = GtfsJpProfile::Auto) {
  return rule_ids(validate_translations(file_of({row}), is_gtfs_jp, profile).notices);
}

}  // namespace

// The lookups rely on sorted, duplicate-free tables and on fields sorted by (table, field) pair.
// The asserts stop the test before the lookups run if that order is broken. Exactly 43 entries are
// marked translatable.
TEST(K2TranslationTables, BinarySearchFindsEveryEntry) {
  const auto tables = translation_tables();
  const auto fields = translatable_fields();
  ASSERT_TRUE(std::ranges::is_sorted(tables));
  ASSERT_TRUE(std::ranges::adjacent_find(tables) == tables.end());
  // Projecting to a pair makes is_sorted compare table first and field second, the same key order
  // the lookups use.
  const auto key = [](const auto& f) { return std::pair(f.table, f.field); };
  ASSERT_TRUE(std::ranges::is_sorted(fields, {}, key));
  EXPECT_EQ(std::ranges::count_if(fields, [](const auto& f) { return f.translatable; }), 43);
  for (const auto& f : fields) {
    EXPECT_TRUE(is_known_translation_table(f.table)) << f.table;
    EXPECT_EQ(spec_field_is_translatable(f.table, f.field), f.translatable) << f.field;
  }
  for (const auto table : tables) EXPECT_TRUE(is_known_translation_table(table));
}

TEST(K2TranslationTables, Lookups) {
  // Table names match only exactly. Case differences, the ".txt" file name, an empty string and
  // agency_jp are all unknown.
  EXPECT_FALSE(is_known_translation_table("Stops"));
  EXPECT_FALSE(is_known_translation_table("stops.txt"));
  EXPECT_FALSE(is_known_translation_table(""));
  EXPECT_FALSE(is_known_translation_table("agency_jp"));

  // The result has three states: true for a translatable column, false for a column that is not
  // translatable, and nullopt when the table lacks the column or the table is unknown.
  EXPECT_EQ(spec_field_is_translatable("stops", "stop_name"), true);
  EXPECT_EQ(spec_field_is_translatable("stops", "stop_lat"), false);
  EXPECT_EQ(spec_field_is_translatable("stops", "route_id"), std::nullopt);
  EXPECT_EQ(spec_field_is_translatable("trips", "jp_trip_desc"), std::nullopt);
  EXPECT_EQ(spec_field_is_translatable("zzz", "a"), std::nullopt);

  // table_has_field also accepts GTFS-JP columns such as jp_trip_desc_symbol, although
  // spec_field_is_translatable gives nullopt for jp_trip_desc. Field names are case-sensitive.
  EXPECT_TRUE(table_has_field("stop_times", "stop_headsign"));
  EXPECT_TRUE(table_has_field("stop_times", "trip_id"));
  EXPECT_TRUE(table_has_field("trips", "jp_trip_desc_symbol"));
  EXPECT_TRUE(table_has_field("routes", "jp_parent_route_id"));
  EXPECT_FALSE(table_has_field("routes", "jp_pattern_id"));
  EXPECT_FALSE(table_has_field("stops", "jp_office_id"));
  EXPECT_FALSE(table_has_field("stops", "Stop_name"));

  // The columns of stop_times that translations accept are exactly those the
  // archive stage knows for stop_times.txt.
  const auto columns = gtfs_pipeline::k1_parse::known_columns("stop_times.txt");
  // Every archive column must be accepted, and the counts must be equal. Together these checks
  // require the two column lists to cover the same names.
  for (const auto column : columns) EXPECT_TRUE(table_has_field("stop_times", column)) << column;
  EXPECT_EQ(std::ranges::count(translatable_fields(), std::string_view("stop_times"),
                               [](const auto& f) { return f.table; }),
            std::ssize(columns));
}

// Codes are listed in emission order. An unknown table suppresses the field-name checks:
// "stops.txt" with stop_lat gives no TRN_011. Whitespace-only record_id and field_value count as
// absent. For routes, a sub id of " NONE " passes here because this helper runs outside GTFS-JP.
TEST(K2Translations, RowChecks) {
  struct Case {
    const char* what;
    Row row;
    Strings codes;
  };
  const Case cases[] = {
      {"valid by record_id", {"stops", "stop_name", "en", "T", "S1"}, {}},
      {"valid by field_value", {"stops", "stop_name", "en", "T", "", "", "Central"}, {}},
      {"capitalised table", {"Stops", "stop_name", "en", "T"}, {"TRN_001"}},
      {"file name as table",
       {"stops.txt", "stop_lat", "en", "T", "S1", "2", "v"},
       {"TRN_001", "TRN_009", "TRN_014"}},
      {"empty table", {"", "stop_name", "en", "T", "S1"}, {"TRN_001"}},
      {"field of no column", {"stops", "route_id", "en", "T", "S1"}, {"TRN_002"}},
      {"column not translatable", {"stops", "stop_lat", "en", "T", "S1"}, {"TRN_011"}},
      {"GTFS-JP column", {"trips", "jp_trip_desc", "en", "T", "T1"}, {}},
      {"bad language", {"stops", "stop_name", "en_US", "T", "S1"}, {"TRN_003"}},
      {"empty language", {"stops", "stop_name", "", "T", "S1"}, {"TRN_003"}},
      {"blank translation", {"stops", "stop_name", "en", "  ", "S1"}, {"TRN_008"}},
      {"no record", {"stops", "stop_name", "en", "T", " ", "", " "}, {"TRN_015"}},
      {"record_id and field_value", {"stops", "stop_name", "en", "T", "S1", "", "v"}, {"TRN_009"}},
      {"feed_info needs no record", {"feed_info", "feed_publisher_name", "en", "T"}, {}},
      {"feed_info with field_value",
       {"feed_info", "feed_publisher_name", "en", "T", "", "", "v"},
       {"TRN_013"}},
      {"feed_info with record_sub_id",
       {"feed_info", "feed_version", "en", "T", "", "1"},
       {"TRN_013", "TRN_014"}},
      {"stop_times without sub id", {"stop_times", "stop_headsign", "en", "T", "T1"}, {"TRN_017"}},
      {"stop_times with sub id", {"stop_times", "stop_headsign", "en", "T", "T1", "3"}, {}},
      {"sub id outside stop_times",
       {"routes", "route_long_name", "en", "T", "R1", "2"},
       {"TRN_014"}},
      {"sub id none", {"routes", "route_long_name", "en", "T", "R1", " NONE "}, {}},
      {"all at once",
       {"stops", "stop_lat", "x_y", "", "S1", "1", "v"},
       {"TRN_003", "TRN_008", "TRN_009", "TRN_011", "TRN_014"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codes_of(c.row), c.codes);
  }
}

// " NONE " is rejected as a sub id only when both is_gtfs_jp is true and the profile is V4. Either
// condition alone accepts it.
TEST(K2Translations, NoneAsSubIdIsStrictOnlyForGtfsJpV4) {
  const Row row{"routes", "route_long_name", "en", "T", "R1", " NONE "};
  EXPECT_EQ(codes_of(row, true, GtfsJpProfile::V4), Strings{"TRN_014"});
  EXPECT_EQ(codes_of(row, true, GtfsJpProfile::V3), Strings{});
  EXPECT_EQ(codes_of(row, false, GtfsJpProfile::V4), Strings{});
}

TEST(K2Translations, NoticeContents) {
  // Record numbers 3, 5 and 9: K1 dropped records in between.
  const auto file = raw_file_with_lines("translations.txt", kHeader,
                                        {{"Stops", "stop_name", "en_US", "", " S1 ", "2", " v "},
                                         {"stop_times", "stop_sequence", "en", "T", " T1 ", "", ""},
                                         {"feed_info", "feed_version", "en", "T", "", " x ", ""}},
                                        {3, 5, 9});
  const auto result = validate_translations(file, false, GtfsJpProfile::Auto);
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"TRN_001", "TRN_003", "TRN_008", "TRN_009", "TRN_014", "TRN_011", "TRN_017",
                     "TRN_013", "TRN_014"}));
  struct Expected {
    std::uint64_t line;
    std::optional<std::string> entity_id, scope_key, field, observed, expected;
    std::string message, remediation;
  };
  // Only the record_sub_id notices carry entity_id, and it is the untrimmed record_id. scope_key
  // holds the trimmed id. Findings about several columns join the column names with '|'. For the
  // sub id, observed_value keeps the padding, as with " x ".
  const Expected expected[] = {
      {3, std::nullopt, std::nullopt, "table_name", "Stops", std::nullopt,
       "table_name desteklenen bir GTFS tablosu değil.",
       "table_name için geçerli bir GTFS tablo adı kullanın."},
      {3, std::nullopt, std::nullopt, "language", "en_US", std::nullopt,
       "language geçerli bir BCP 47 etiketi değil.",
       "Geçerli bir IETF BCP 47 dil etiketi kullanın."},
      {3, std::nullopt, std::nullopt, "translation", "", std::nullopt,
       "translation değeri boş; çeviri içeriği sağlanmamış.",
       "translation alanına çevrilmiş metni girin."},
      {3, std::nullopt, "S1", "record_id|field_value", std::nullopt, std::nullopt,
       "record_id ve field_value aynı anda kullanılamaz.",
       "record_id veya field_value alanlarından yalnızca birini kullanın."},
      {3, " S1 ", "S1", "record_sub_id", "2", std::nullopt,
       "record_sub_id yalnızca stop_times çevirileri için kullanılabilir.",
       "table_name=stop_times olmadıkça record_sub_id alanını boş bırakın."},
      {5, std::nullopt, std::nullopt, "field_name", "stop_sequence", std::nullopt,
       "field_name çevrilebilir bir metin/url/e-posta/telefon alanına benzemiyor.",
       "Yalnızca metin, URL, e-posta veya telefon içeriği için tasarlanmış alanları çevirin."},
      {5, " T1 ", "T1", "record_sub_id", std::nullopt, "stop_sequence",
       "stop_times çevirisinde record_id verilmiş ama record_sub_id eksik — çeviri hangi satıra "
       "ait olduğunu söylemiyor.",
       "record_sub_id alanına ilgili stop_sequence değerini girin."},
      {9, std::nullopt, std::nullopt, "record_id|record_sub_id|field_value", std::nullopt,
       std::nullopt, "feed_info çevirileri record_id, record_sub_id veya field_value kullanamaz.",
       "feed_info satırları için record_id, record_sub_id ve field_value alanlarını boş "
       "bırakın."},
      {9, std::nullopt, std::nullopt, "record_sub_id", " x ", std::nullopt,
       "record_sub_id yalnızca stop_times çevirileri için kullanılabilir.",
       "table_name=stop_times olmadıkça record_sub_id alanını boş bırakın."},
  };
  // Every notice is a row finding. None is whitespace_derived, although several cells are padded.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto& n = result.notices[i];
    const auto& e = expected[i];
    EXPECT_EQ(n.entity_type, EntityType::Row);
    EXPECT_EQ(n.file, "translations.txt");
    EXPECT_EQ(n.line, e.line);
    EXPECT_EQ(n.entity_id, e.entity_id);
    EXPECT_EQ(n.scope_key, e.scope_key);
    EXPECT_EQ(n.field, e.field);
    EXPECT_EQ(n.observed_value, e.observed);
    EXPECT_EQ(n.expected_value, e.expected);
    EXPECT_EQ(n.message, e.message);
    EXPECT_EQ(n.remediation, e.remediation);
    EXPECT_FALSE(n.whitespace_derived);
  }
  // One counter for the file, from 1.
  EXPECT_EQ(result.notices.front().id, "k2/TRN_001#1");
  // There are nine notices, so the last id is #9. Its line is also 9, so on its own this check
  // cannot tell the counter apart from the line.
  EXPECT_EQ(result.notices.back().id, "k2/TRN_014#9");
}

// Records keep every row, including invalid and short ones. Table, field, language, translation
// and field_value are trimmed. record_id and record_sub_id keep their padding. Any cell that is
// empty after trimming becomes nullopt. row_map holds the raw cell.
TEST(K2Translations, RecordsKeepEveryRow) {
  const auto file =
      raw_file_with_lines("translations.txt", kHeader,
                          {{" stops ", " stop_name ", " fr ", " Gare ", " S1 ", "", " Central "},
                           {"Stops", "x", "??", "", "  ", " 2 ", "   "},
                           {"stops"}},  // short row: the missing cells read as empty
                          {2, 4, 6});
  const auto result = validate_translations(file, false, GtfsJpProfile::Auto);
  ASSERT_EQ(result.records.size(), 3u);
  const auto& a = result.records[0];
  EXPECT_EQ(a.table_name, "stops");
  EXPECT_EQ(a.field_name, "stop_name");
  EXPECT_EQ(a.language, "fr");
  EXPECT_EQ(a.translation, "Gare");
  EXPECT_EQ(a.record_id, " S1 ");
  EXPECT_EQ(a.record_sub_id, std::nullopt);
  EXPECT_EQ(a.field_value, "Central");
  EXPECT_EQ(a.line, 2u);
  EXPECT_EQ(a.row_map.at("record_id"), " S1 ");
  const auto& b = result.records[1];
  EXPECT_EQ(b.record_id, std::nullopt);
  EXPECT_EQ(b.record_sub_id, " 2 ");
  EXPECT_EQ(b.field_value, std::nullopt);
  EXPECT_EQ(b.line, 4u);
  const auto& c = result.records[2];
  EXPECT_EQ(c.field_name, "");
  EXPECT_EQ(c.record_id, std::nullopt);
  EXPECT_EQ(c.line, 6u);
}

TEST(K2Translations, MissingColumnsSkipTheirChecks) {
  // No table_name, language or translation column: the table is unknown but
  // not reported, and neither are the language and the translation.
  const auto file = raw_file_from_cells("translations.txt", {"field_name", "record_id"},
                                        {{"stop_name", ""}, {"x", "R1"}});
  // The records are still built, and the missing table_name reads as an empty string.
  const auto result = validate_translations(file, false, GtfsJpProfile::Auto);
  EXPECT_TRUE(result.notices.empty());
  EXPECT_EQ(result.records.size(), 2u);
  EXPECT_EQ(result.records[1].table_name, "");

  // A known table without a field_name column: no TRN_002, no TRN_011.
  const auto no_field =
      raw_file_from_cells("translations.txt", {"table_name", "record_id"}, {{"stops", "S1"}});
  // Without a field_name column, a known table raises no field checks and no other finding either.
  EXPECT_TRUE(validate_translations(no_field, false, GtfsJpProfile::Auto).notices.empty());

  // A file with only a header gives no records, no notices and no reading-language signal.
  const auto header_only = raw_file_from_cells("translations.txt", kHeader, {});
  const auto empty = validate_translations(header_only, false, GtfsJpProfile::Auto);
  EXPECT_TRUE(empty.records.empty());
  EXPECT_TRUE(empty.notices.empty());
  EXPECT_FALSE(has_reading_language_translation(header_only));
}

TEST(K2Translations, ReadingLanguageSignal) {
  struct Case {
    Strings header;
    std::vector<Strings> rows;
    bool signal;
  };
  const Case cases[] = {
      {{"language"}, {{"en"}, {"ja-HRKT "}}, true},
      {{"language"}, {{"\u3000ja-hrkt"}}, true},
      {{"language"}, {{"ja"}, {"ja-Hrkt-JP"}, {"jaHrkt"}}, false},
      {{"lang"}, {{"ja-Hrkt"}}, false},
      // The first column named "language" is scanned; short rows are skipped.
      {{"x", "language", "language"}, {{"a"}, {"a", "ja-Hrkt", "en"}}, true},
      {{"x", "language", "language"}, {{"a", "en", "ja-Hrkt"}}, false},
  };
  for (const auto& c : cases) {
    // The last cell of the last row identifies each case. No two cases end in the same value.
    SCOPED_TRACE(c.rows.back().back());
    EXPECT_EQ(
        has_reading_language_translation(raw_file_from_cells("translations.txt", c.header, c.rows)),
        c.signal);
  }
}
