/*
 * Tests the header check for one GTFS file. check_header takes a file key, the header record, a
 * notice list and a shared counter; it returns the trimmed column names and appends notices. The
 * helpers run it on fresh state and reduce each notice to its rule, field and observed text, so
 * the cases fix which rules fire, in what order and how notice numbers advance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/k1_parse/archive/gtfs_files.hpp"
#include "pipeline/k1_parse/checks/header_check.hpp"
#include "platform/quoted_form.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using gtfs_core::Notice;

struct Checked {
  std::vector<std::string> names;
  std::vector<Notice> notices;
};

Checked check(std::string_view key, const std::vector<std::string_view>& cells) {
  Checked c;
  // A fresh counter on each call makes every case's notice numbers start from 1.
  std::uint32_t counter = 0;
  c.names = check_header(key, Record(cells), c.notices, counter);
  return c;
}

// "CODE field=observed" per notice, in order.
std::vector<std::string> summary(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  // An absent field or observed value prints as "-". So "ARC_019 -=(boş)" has no field, while
  // "ARC_017 =" has an empty field and an empty observed value.
  for (const auto& n : notices)
    out.push_back(std::string(n.rule_id) + " " + n.field.value_or("-") + "=" +
                  n.observed_value.value_or("-"));
  return out;
}

// Only the trailing space leaves the returned name. The notice keeps the raw text as its field and
// shows it through the quoted form, so the space stays visible in the observed value.
TEST(K1HeaderCheck, PaddedNameIsTrimmedAndQuotedInTheFinding) {
  const Checked c = check("stops.txt", {"stop_id ", "stop_name"});
  EXPECT_EQ(c.names, (std::vector<std::string>{"stop_id", "stop_name"}));
  ASSERT_EQ(c.notices.size(), 1u);
  const Notice& n = c.notices[0];
  EXPECT_EQ(n.rule_id, "ARC_014");
  EXPECT_EQ(n.id, "k1/ARC_014#1");
  EXPECT_EQ(n.entity_type, gtfs_core::EntityType::File);
  EXPECT_EQ(n.entity_id, "stops.txt");
  EXPECT_EQ(n.file, "stops.txt");
  EXPECT_EQ(n.line, 1u);
  EXPECT_EQ(n.field, "stop_id ");
  EXPECT_EQ(n.observed_value, "\"stop_id \"");
  EXPECT_EQ(n.message, "'stops.txt' başlığında 'stop_id ' sütununda gereksiz boşluk var.");
  EXPECT_EQ(n.remediation, "CSV başlıklarındaki baştaki/sondaki boşlukları kaldırın.");
}

// A repeated column text gives one finding per rule, but every occurrence
// still takes its number, so the notices after it keep their identifiers.
TEST(K1HeaderCheck, RepeatedCellsBuildOneFindingAndKeepTheNumbering) {
  // The expected ids show how the numbers are used: the three padded cells take 1 to 3, the two
  // repeats of x take 4 and 5, the three unknown x columns take 6 to 8, and the missing required
  // column takes 9, which is where the counter ends.
  std::vector<std::string_view> cells = {"route_id"};
  for (int i = 0; i < 3; ++i) cells.push_back(" x");
  std::vector<Notice> notices;
  std::uint32_t counter = 0;
  check_header("routes.txt", Record(cells), notices, counter);
  std::vector<std::string> ids;
  for (const auto& n : notices) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"k1/ARC_014#1", "k1/ARC_015#4", "k1/ARC_017#6",
                                           "k1/ARC_025#9"}));
  EXPECT_EQ(counter, 9u);
}

TEST(K1HeaderCheck, FindingsComeInStepOrder) {
  struct Case {
    std::string key;
    std::vector<std::string_view> cells;
    std::vector<std::string> expected;
  };
  // Each expected list follows rule order 014, 019, 015, 017, 025, whatever order the cells come
  // in. A no-break space trims to an empty name. Names compare case-sensitively, so Stop_Id is
  // unknown and stop_id is missing. A stop_times header with location_id needs no stop_id.
  const std::vector<Case> cases = {
      {"stops.txt",
       {"stop_id", "\xC2\xA0"},
       {"ARC_014 \xC2\xA0=\"\\u{a0}\"", "ARC_019 -=(boş)", "ARC_017 ="}},
      {"stops.txt", {"stop_id", "", "", ""}, {"ARC_019 -=(boş)", "ARC_015 =", "ARC_017 ="}},
      {"stops.txt", {"stop_id", "stop_id", "jp_stop_note"}, {"ARC_015 stop_id=stop_id"}},
      {"stops.txt", {"Stop_Id"}, {"ARC_017 Stop_Id=Stop_Id", "ARC_025 stop_id="}},
      // A second byte-order mark is not white space and hides the name.
      {"stops.txt",
       {"\xEF\xBB\xBFstop_id"},
       {"ARC_017 \xEF\xBB\xBFstop_id=\xEF\xBB\xBFstop_id", "ARC_025 stop_id="}},
      {"stop_times.txt", {"trip_id", "stop_sequence", "location_id"}, {}},
      {"stop_times.txt",
       {"trip_id", "arrival_time"},
       {"ARC_025 stop_sequence=", "ARC_025 stop_id="}},
      {"agency_jp.txt", {"anything"}, {"ARC_017 anything=anything"}},
      {"agency_jp.txt", {"agency_id"}, {}},
      {"calendar_dates.txt", {"service_id", "date"}, {"ARC_025 exception_type="}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(summary(check(c.key, c.cells).notices), c.expected) << c.key;
}

TEST(K1HeaderCheck, ColumnTables) {
  // These sums fix the size of the column tables, so adding or removing any entry must also update
  // them.
  EXPECT_EQ(gtfs_file_names().size(), 35u);
  std::size_t known = 0, required = 0, with_required = 0;
  for (const auto name : gtfs_file_names()) {
    known += known_columns(name).size();
    required += required_fields(name).size();
    with_required += required_fields(name).empty() ? 0 : 1;
  }
  EXPECT_EQ(known, 244u);
  EXPECT_EQ(required, 79u);
  EXPECT_EQ(with_required, 31u);
  // File names match exactly, and an unlisted file has no columns in either table.
  EXPECT_TRUE(known_columns("Stops.txt").empty());
  EXPECT_TRUE(required_fields("extra.txt").empty());
  EXPECT_EQ(known_columns("stops.txt").back(), "tts_stop_name");
}

TEST(K1QuotedForm, EscapesInvisibleAndAmbiguousCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b", "\"a b\""},
      {"q\"\\", "\"q\\\"\\\\\""},
      {std::string("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
      {"\xC2\xA0x", "\"\\u{a0}x\""},      // no-break space (Zs)
      {"\xE2\x80\x8B", "\"\\u{200b}\""},  // zero width space (Cf)
      {"\xE3\x80\x80", "\"\\u{3000}\""},  // ideographic space
      {"e\xCC\x81", "\"e\\u{301}\""},     // combining acute (Grapheme_Extend)
      {"\x07", "\"\\u{7}\""},
      {"\xEF\xBB\xBF", "\"\\u{feff}\""},
      {"ü漢字", "\"ü漢字\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(gtfs_platform::quoted_form(in), out);
}

}  // namespace
