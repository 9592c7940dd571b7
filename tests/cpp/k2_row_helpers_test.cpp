/*
 * Exercises the k2 row helpers. build_row_map turns a header and one record's cells into a RowMap,
 * which the trimmed and lexical getters read. make_k2_notice and make_k2_notice_at turn a Finding
 * into a numbered Notice, and the other helpers build specific notices or derive values from a
 * row. All notice builders share a caller-owned uint32_t counter: each notice built bumps it, and
 * the new value becomes the "#n" suffix after "k2/<code>" in the id. The optional row map passed
 * with a finding drives both the notice's scope key and its whitespace_derived mark.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/internal_error.hpp"
#include "pipeline/k2/frame/common.hpp"

using gtfs_core::EntityType;
using gtfs_core::Notice;
using namespace gtfs_pipeline::k2::common;

namespace {

// Takes the header by value so each test can pass braced lists, and hands both straight to
// build_row_map.
RowMap row_of(std::vector<std::string> header, std::vector<std::string_view> cells) {
  return build_row_map(header, cells);
}

// A type failure on `field` whose observed value is the raw cell.
Notice type_failure(std::string_view code, const RowMap& row, std::string field,
                    std::optional<std::string> observed,
                    std::string message = "'x' için u32 bekleniyor, alınan: y") {
  // A fresh counter per call means every notice from this helper is numbered #1; callers only
  // inspect whitespace_derived.
  std::uint32_t counter = 0;
  return make_k2_notice(counter,
                        {.code = code,
                         .entity_type = EntityType::Row,
                         .file = "f.txt",
                         .line = 2,
                         .field = std::move(field),
                         .observed = std::move(observed),
                         .message = std::move(message),
                         .remediation = "r"},
                        &row);
}

}  // namespace

// Entries follow the header, not the cells. Three names with one cell give three entries, and
// missing cells become empty strings. Values are stored untrimmed, and cells past the header's
// length are dropped.
TEST(K2RowMap, BuildsOneEntryPerHeaderCell) {
  const RowMap short_row = row_of({"a", "b", "c"}, {" 1 "});
  EXPECT_EQ(short_row.size(), 3u);
  EXPECT_EQ(short_row.at("a"), " 1 ");  // untrimmed
  EXPECT_EQ(short_row.at("c"), "");
  // A present but empty cell trims to an empty view rather than nullopt, while the lexical read
  // treats blank as absent.
  EXPECT_EQ(get_trimmed_field(short_row, "c"), std::string_view(""));
  EXPECT_EQ(get_lexical_field(short_row, "c"), std::nullopt);

  // Two "a" headers over three cells: "second" overwrites "first" under the shared key, and
  // "extra" has no name, leaving one entry.
  const RowMap repeated = row_of({"a", "a"}, {"first", "second", "extra"});
  EXPECT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated.at("a"), "second");

  // An empty header yields an empty map whatever the cells hold.
  EXPECT_TRUE(row_of({}, {"x"}).empty());
}

TEST(K2RowMap, TrimmedAndLexicalReads) {
  // The blank cell mixes space, tab and U+3000; trimming it to "" shows the trim also removes that
  // Unicode space.
  const RowMap row = row_of({"id", "blank"}, {"  abc ", " \t\u3000"});
  EXPECT_EQ(get_trimmed_field(row, "id"), std::string_view("abc"));
  // The lexical read returns the raw, padded cell, but only when something remains after trimming.
  EXPECT_EQ(get_lexical_field(row, "id"), std::string_view("  abc "));
  EXPECT_EQ(get_trimmed_field(row, "blank"), std::string_view(""));
  EXPECT_EQ(get_lexical_field(row, "blank"), std::nullopt);
  // Both reads return nullopt for a column the header lacks, which keeps absent distinct from
  // blank in the trimmed read.
  EXPECT_EQ(get_trimmed_field(row, "missing"), std::nullopt);
  EXPECT_EQ(get_lexical_field(row, "missing"), std::nullopt);
}

TEST(K2Notice, FillsTheFactoryFieldsAndNumbersPerCounter) {
  std::uint32_t counter = 0;
  const RowMap row = row_of({"stop_id"}, {" S1 "});
  const Notice first = make_k2_notice(counter,
                                      {.code = "STP_003",
                                       .entity_type = EntityType::Stop,
                                       .entity_id = " S1 ",
                                       .scope_key = "replaced",
                                       .file = "stops.txt",
                                       .line = 7,
                                       .field = "stop_id",
                                       .observed = "obs",
                                       .expected = "exp",
                                       .message = "mesaj",
                                       .remediation = "çözüm"},
                                      &row);
  // No row pointer is passed here; the call still numbers the notice, taking #2 from the shared
  // counter.
  const Notice second = make_k2_notice(counter, {.code = "STP_003",
                                                 .entity_type = EntityType::Stop,
                                                 .file = "stops.txt",
                                                 .message = "m",
                                                 .remediation = "r"});
  // Both calls share one counter starting at 0, so it ends at 2 and the ids carry #1 and #2.
  EXPECT_EQ(counter, 2u);
  EXPECT_EQ(first.id, "k2/STP_003#1");
  EXPECT_EQ(second.id, "k2/STP_003#2");
  EXPECT_EQ(first.rule_id, "STP_003");
  EXPECT_EQ(first.entity_type, EntityType::Stop);
  EXPECT_EQ(first.entity_id, " S1 ");
  EXPECT_EQ(first.scope_key, "S1");  // attribution column, trimmed, in place of the given key
  EXPECT_EQ(first.file, "stops.txt");
  EXPECT_EQ(first.line, 7u);
  EXPECT_EQ(first.field, "stop_id");
  EXPECT_EQ(first.observed_value, "obs");
  EXPECT_EQ(first.expected_value, "exp");
  EXPECT_EQ(first.message, "mesaj");
  EXPECT_EQ(first.remediation, "çözüm");
  // Both marks stay false although the cell is padded; the whitespace tests below show the mark
  // also depends on the message and on the observed value matching the cell.
  EXPECT_FALSE(first.whitespace_derived);
  EXPECT_FALSE(first.whitespace_candidate);
  EXPECT_EQ(second.scope_key, std::nullopt);  // no row map: the (absent) entity_id
}

// For TRF_004 the scope key joins the trimmed from_stop_id and to_stop_id with "|", so " A ","B"
// gives "A|B". If either cell is blank or missing, or no row map is given, it falls back to
// entity_id. A code with no attribution columns gives nullopt even when entity_id is "e".
TEST(K2Notice, ScopeKeyFromTheAttributionColumns) {
  struct Case {
    const char* code;
    std::vector<std::string_view> cells;  // from_stop_id, to_stop_id
    std::optional<std::string> entity_id;
    bool with_row;
    std::optional<std::string> scope_key;
  };
  const std::vector<Case> cases = {
      {"TRF_004", {" A ", "B"}, "e", true, "A|B"},
      {"TRF_004", {"A", "  "}, "e", true, "e"},  // one column blank
      {"TRF_004", {"A", "  "}, std::nullopt, true, std::nullopt},
      {"TRF_004", {"A"}, "e", true, "e"},                // short row: blank
      {"TRF_004", {"A", "B"}, "e", false, "e"},          // no row map
      {"STP_004", {"A", "B"}, "e", true, std::nullopt},  // rule without a column
  };
  for (const auto& c : cases) {
    // Several cases share a code, so the cell count is added to tell them apart in failure output.
    SCOPED_TRACE(testing::Message() << c.code << " " << c.cells.size());
    // A one-cell row leaves to_stop_id as an empty string, which counts as blank.
    const RowMap row = row_of({"from_stop_id", "to_stop_id"}, c.cells);
    std::uint32_t counter = 0;
    const Notice n = make_k2_notice(counter,
                                    {.code = c.code,
                                     .entity_type = EntityType::Row,
                                     .entity_id = c.entity_id,
                                     .file = "transfers.txt",
                                     .line = 2,
                                     .message = "m",
                                     .remediation = "r"},
                                    c.with_row ? &row : nullptr);
    // Each case uses a fresh counter, so only the scope key varies between cases.
    EXPECT_EQ(n.scope_key, c.scope_key);
  }
}

// make_k2_notice_at takes a place (entity type, id, file, line and row pointer) plus a finding.
// The place's values override the finding's, and its row pointer serves both the scope key and the
// whitespace mark.
TEST(K2Notice, ThePlaceNamesEntityFileAndLineAndLendsItsRowMap) {
  const RowMap row =
      row_of({"from_stop_id", "to_stop_id", "min_transfer_time"}, {" A ", "B", " 90 "});
  std::uint32_t counter = 0;
  const Notice n =
      make_k2_notice_at(counter,
                        {.entity_type = EntityType::Row,
                         .entity_id = "e",
                         .file = "transfers.txt",
                         .line = 4,
                         .row = &row},
                        {.code = "TRF_004",
                         .entity_type = EntityType::Stop,  // the place's entity, file and line win
                         .entity_id = "other",
                         .file = "other.txt",
                         .line = 99,
                         .field = "min_transfer_time",
                         .observed = " 90 ",
                         .message = "'min_transfer_time' için u32 bekleniyor, alınan:  90 ",
                         .remediation = "r"});
  // The counter is shared with the bare call below, which therefore gets #2.
  EXPECT_EQ(n.id, "k2/TRF_004#1");
  EXPECT_EQ(n.entity_type, EntityType::Row);
  EXPECT_EQ(n.entity_id, "e");
  EXPECT_EQ(n.file, "transfers.txt");
  EXPECT_EQ(n.line, 4u);
  EXPECT_EQ(n.scope_key, "A|B");      // from the place's row map
  EXPECT_TRUE(n.whitespace_derived);  // " 90 " passes once trimmed

  // Neither this place nor its finding sets an entity id or line, so both come out nullopt.
  // Without a row map the mark stays false even though the observed value is padded.
  const Notice bare =
      make_k2_notice_at(counter, {.entity_type = EntityType::File, .file = "transfers.txt"},
                        {.code = "TRF_004",
                         .field = "min_transfer_time",
                         .observed = " 90 ",
                         .message = "geçersiz."});
  EXPECT_EQ(bare.id, "k2/TRF_004#2");
  EXPECT_EQ(bare.entity_id, std::nullopt);
  EXPECT_EQ(bare.line, std::nullopt);
  EXPECT_EQ(bare.scope_key, std::nullopt);  // no row map: the absent entity id
  EXPECT_FALSE(bare.whitespace_derived);
}

TEST(K2Notice, UnregisteredCodeThrowsBeforeNumbering) {
  // Starting at 4 shows the counter is untouched when the call throws, so the code is validated
  // before any numbering.
  std::uint32_t counter = 4;
  try {
    make_k2_notice(counter, {.code = "XYZ_999", .entity_type = EntityType::Row, .file = "f.txt"});
    // Reached only if make_k2_notice returns normally instead of throwing InternalError.
    FAIL() << "no exception";
  } catch (const gtfs_core::InternalError& e) {
    // The exception text ends with the offending code.
    EXPECT_STREQ(e.what(), "K2: bilinmeyen rule_id XYZ_999");
  }
  EXPECT_EQ(counter, 4u);
}

// Padded observed text with an accepted message sets the mark. Observed "41.5" also qualifies, so
// it may equal the trimmed cell as well as the raw one. A message the mark does not accept clears
// it, and so does observed "x", which matches neither form.
TEST(K2Notice, WhitespaceMarkNeedsAPhraseARowAndAField) {
  const RowMap row = row_of({"stop_lat"}, {" 41.5 "});
  EXPECT_TRUE(
      type_failure("STP_004", row, "stop_lat", " 41.5 ", "stop_lat geçersiz.").whitespace_derived);
  EXPECT_TRUE(type_failure("STP_004", row, "stop_lat", "41.5", "x sayı olarak okunamıyor")
                  .whitespace_derived);
  EXPECT_FALSE(
      type_failure("STP_004", row, "stop_lat", " 41.5 ", "enlem eksik").whitespace_derived);
  EXPECT_FALSE(
      type_failure("STP_004", row, "stop_lat", "x", "stop_lat geçersiz.").whitespace_derived);

  std::uint32_t counter = 0;
  // A row map is required: with the same finding but no row pointer the mark stays false.
  const Notice no_row = make_k2_notice(counter, {.code = "STP_004",
                                                 .entity_type = EntityType::Stop,
                                                 .file = "stops.txt",
                                                 .line = 2,
                                                 .field = "stop_lat",
                                                 .observed = " 41.5 ",
                                                 .message = "stop_lat geçersiz.",
                                                 .remediation = "r"});
  EXPECT_FALSE(no_row.whitespace_derived);
  // A field is required too: with the row given but no field, there is no cell to compare.
  const Notice no_field = make_k2_notice(counter,
                                         {.code = "STP_004",
                                          .entity_type = EntityType::Stop,
                                          .file = "stops.txt",
                                          .line = 2,
                                          .observed = " 41.5 ",
                                          .message = "stop_lat geçersiz.",
                                          .remediation = "r"},
                                         &row);
  EXPECT_FALSE(no_field.whitespace_derived);
}

// The trimmed cell must parse under the column's type. Latitude 41.5 passes and 95 fails, nan is
// rejected, longitude -180 is allowed and 180.5 is not. Leap day 20240229 is valid but 20230229 is
// not. Price -0 passes and -1 fails, min_width needs a value above 0, and enum columns accept only
// their listed codes. traversal_time "+1" passes and 0 fails; stair_count -3 passes, while 0 and a
// bare "-" fail.
TEST(K2Notice, WhitespaceOnlyParserFailureByColumnType) {
  struct Case {
    const char* code;
    const char* column;
    const char* padded;  // the raw cell; the observed value equals it
    bool expected;
  };
  const std::vector<Case> cases = {
      {"STP_004", "stop_lat", " 41.5 ", true},
      {"STP_004", "stop_lat", " 95 ", false},
      {"STP_004", "stop_lat", " nan ", false},
      {"STP_004", "shape_pt_lon", " -180 ", true},
      {"STP_004", "stop_lon", " 180.5 ", false},
      {"STP_004", "start_date", " 20240229 ", true},
      {"STP_004", "start_date", " 20230229 ", false},
      {"STP_004", "price", " -0 ", true},
      {"STP_004", "price", " -1 ", false},
      {"STP_004", "min_width", " 0 ", false},
      {"STP_004", "min_width", " 0.1 ", true},
      {"STP_004", "monday", " 1 ", true},
      {"STP_004", "monday", " 2 ", false},
      {"STP_004", "wheelchair_boarding", " 2 ", true},
      {"STP_004", "location_type", " 4 ", true},
      {"STP_004", "location_type", " 5 ", false},
      {"STP_004", "transfer_type", " 5 ", true},
      {"STP_004", "pathway_mode", " 0 ", false},
      {"STP_004", "pathway_mode", " 7 ", true},
      {"STP_004", "route_type", " 12 ", true},
      {"STP_004", "route_type", " 8 ", false},
      {"STP_004", "traversal_time", " 0 ", false},
      {"STP_004", "traversal_time", " +1 ", true},
      {"STP_004", "stair_count", " -3 ", true},
      {"STP_004", "stair_count", " 0 ", false},
      {"STP_004", "stair_count", " - ", false},
      {"STP_004", "stop_name", " Ana Cadde ", true},   // no type: passes
      {"RTS_004", "stop_name", " Ana Cadde ", false},  // route_type check under RTS_004
      {"RTS_004", "stop_name", " 3 ", true},
      {"STP_004", "stop_name", "   ", false},    // blank once trimmed
      {"STP_004", "stop_name", "plain", false},  // nothing to trim
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.column << " '" << c.padded << "'");
    const RowMap row = row_of({c.column}, {c.padded});
    // The observed value is the raw cell itself, so only the column-type check and the trimming
    // decide the result.
    EXPECT_EQ(whitespace_only_parser_failure(c.code, row, c.column, std::string(c.padded)),
              c.expected);
  }
}

// The column argument may list several "|"-separated names, tried left to right. A missing name or
// a cell with nothing to trim is skipped, and the first column whose trimmed cell parses
// qualifies.
TEST(K2Notice, WhitespaceOnlyParserFailureTriesColumnsInOrder) {
  const RowMap row = row_of({"record_id", "field_value", "price"}, {"R1", " x ", " 5 "});
  // record_id has nothing to trim; field_value qualifies with its trimmed text.
  EXPECT_TRUE(whitespace_only_parser_failure("TRN_001", row, "record_id|field_value", "x"));
  // price qualifies, but only with a matching observed value.
  EXPECT_TRUE(whitespace_only_parser_failure("FAR_002", row, "missing|price", " 5 "));
  // Observed "6" matches neither the raw " 5 " nor its trimmed "5", so price does not qualify.
  EXPECT_FALSE(whitespace_only_parser_failure("FAR_002", row, "missing|price", "6"));
  // Without an observed value there is nothing to match the cell against, so the check fails.
  EXPECT_FALSE(whitespace_only_parser_failure("FAR_002", row, "price", std::nullopt));
  // An empty row map has no cells to trim, so no column can qualify.
  EXPECT_FALSE(whitespace_only_parser_failure("FAR_002", RowMap(), "price", " 5 "));
}

// require_nonempty appends a notice only when the column exists and is blank after trimming; a
// missing column or the filled "X" adds nothing. The notice takes its line, field, message and
// remediation from the finding, with observed "" and a fixed expected value.
TEST(K2Notice, RequireNonemptyOnlyForAPresentBlankCell) {
  const RowMap row = row_of({"area_id", "area_name"}, {"   ", "X"});
  std::vector<Notice> notices;
  std::uint32_t counter = 0;
  // Builds an ARS_002 finding where only the column, line, message and remediation vary between
  // the three calls.
  const auto area = [](std::string column, std::uint64_t line, std::string message,
                       std::string_view remediation) {
    return Finding{.code = "ARS_002",
                   .entity_type = EntityType::Row,
                   .entity_id = "id",
                   .file = "areas.txt",
                   .line = line,
                   .field = std::move(column),
                   .message = std::move(message),
                   .remediation = remediation};
  };
  require_nonempty(row, area("missing", 2, "m", "r"), notices, counter);
  require_nonempty(row, area("area_name", 2, "m", "r"), notices, counter);
  // Neither skipped call consumed a number, so the blank area_id below is numbered #1.
  EXPECT_TRUE(notices.empty());
  require_nonempty(row, area("area_id", 5, "boş", "doldurun"), notices, counter);
  ASSERT_EQ(notices.size(), 1u);
  const Notice& n = notices[0];
  EXPECT_EQ(n.id, "k2/ARS_002#1");
  EXPECT_EQ(n.entity_type, EntityType::Row);
  EXPECT_EQ(n.entity_id, "id");
  EXPECT_EQ(n.file, "areas.txt");
  EXPECT_EQ(n.line, 5u);
  EXPECT_EQ(n.field, "area_id");
  EXPECT_EQ(n.observed_value, "");
  EXPECT_EQ(n.expected_value, "(dolu)");
  EXPECT_EQ(n.message, "boş");
  EXPECT_EQ(n.remediation, "doldurun");
}

// arc033_summary returns nullopt and leaves the counter alone when the accumulator's count is 0,
// as in a default-constructed one.
TEST(K2Notice, Arc033SummaryOfTheStreamedReader) {
  std::uint32_t counter = 0;
  gtfs_pipeline::k1_parse::Rfc4180Acc acc;
  EXPECT_EQ(arc033_summary(acc, "trips.txt", counter), std::nullopt);
  EXPECT_EQ(counter, 0u);

  // Only count and first_line are set, so the example slot in the message stays empty.
  acc.count = 3;
  acc.first_line = 17;
  const auto n = arc033_summary(acc, "trips.txt", counter);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->id, "k2/ARC_033#1");
  EXPECT_EQ(n->entity_type, EntityType::File);
  EXPECT_EQ(n->entity_id, "trips.txt");
  EXPECT_EQ(n->file, "trips.txt");
  EXPECT_EQ(n->line, 17u);
  EXPECT_EQ(n->field, std::nullopt);
  EXPECT_EQ(n->observed_value, "3 rows · tırnaksız alan tırnak işareti içeriyor");
  EXPECT_EQ(n->expected_value, std::nullopt);
  EXPECT_EQ(n->message,
            "'trips.txt' RFC 4180'e uymuyor: tırnaksız alan tırnak işareti içeriyor (3 satırda; "
            "ilk örnek: '').");
  EXPECT_EQ(n->remediation,
            "Tırnak veya virgül içeren alan değerlerini tırnak içine alın; değerin içindeki her "
            "tırnağı ikiye katlayarak kaçırın (\"12\"\" Street\").");
}

TEST(K2Notice, Arc013UnclosedStream) {
  // Starting at 2, the notice takes #3. It has no line number, and its observed text, message and
  // remediation are fixed apart from the embedded file name.
  std::uint32_t counter = 2;
  const Notice n = arc013_unclosed_stream("shapes.txt", counter);
  EXPECT_EQ(n.id, "k2/ARC_013#3");
  EXPECT_EQ(n.entity_type, EntityType::File);
  EXPECT_EQ(n.entity_id, "shapes.txt");
  EXPECT_EQ(n.file, "shapes.txt");
  EXPECT_EQ(n.line, std::nullopt);
  EXPECT_EQ(n.observed_value, "Kapanmamış tırnak işareti (unclosed quote)");
  EXPECT_EQ(n.message,
            "'shapes.txt' CSV tokenization hatası: Kapanmamış tırnak işareti (unclosed quote) — "
            "kaydın kalanı okunamadı.");
  EXPECT_EQ(n.remediation,
            "CSV formatını kontrol edin; tırnak işaretlerinin doğru kapandığından emin olun.");
}

// whitespace_trimmed_service_date returns a date only for a padded cell whose trimmed text is a
// valid YYYYMMDD date, so " 20240105 " gives 2024-01-05. An unpadded cell, an impossible day such
// as 0230, a blank cell or a missing column each give nullopt.
TEST(K2RowMap, WhitespaceTrimmedServiceDate) {
  const RowMap row =
      row_of({"padded", "plain", "bad", "blank"}, {" 20240105 ", "20240105", " 20240230 ", "  "});
  const auto padded = whitespace_trimmed_service_date(row, "padded");
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(*padded, (ServiceDate{2024, 1, 5}));
  EXPECT_EQ(whitespace_trimmed_service_date(row, "plain"), std::nullopt);
  EXPECT_EQ(whitespace_trimmed_service_date(row, "bad"), std::nullopt);
  EXPECT_EQ(whitespace_trimmed_service_date(row, "blank"), std::nullopt);
  EXPECT_EQ(whitespace_trimmed_service_date(row, "missing"), std::nullopt);
}
