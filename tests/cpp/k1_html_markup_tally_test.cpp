/*
 * Tests the HTML markup check. find_html_markup returns the first entity or tag in one value, or
 * nothing. HtmlMarkupTally.observe applies it to a record's cells within the header width and
 * keeps the count of affected records, the first line and sample, and a set of column names;
 * summary turns these into one finding for a file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pipeline/k1_parse/checks/html_markup_tally.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;

TEST(K1HtmlMarkupTally, FindsMarkupInValues) {
  // A named entity counts only if its name stops at a semicolon, a non-letter or the end of the
  // value. A numeric entity needs digits and a semicolon. A tag needs a recognised name and a
  // closing bracket. Rejected candidates are skipped and the scan goes on.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Gare &amp; Bus", "&amp;"},
      {"AT&T", std::nullopt},
      {"&copy 2024", "&copy"},
      {"&copy", "&copy"},
      {"&amplifier", std::nullopt},
      {"&#169;", "&#169;"},
      {"&#xA9;", "&#xA9;"},
      {"&#XA9;", "&#XA9;"},
      {"&#;", std::nullopt},
      {"&#x;", std::nullopt},
      {"&#12a;", std::nullopt},
      {"&hellip;", "&hellip;"},
      {"&CounterClockwiseContourIntegral;", std::nullopt},  // longer than 8 characters
      {"a & b; c", std::nullopt},
      {"<b>Express</b>", "<b>"},
      {"<B CLASS=x>", "<B CLASS=x>"},
      {"<br/>", "<br/>"},
      {"</p>", "</p>"},
      {"< b>", std::nullopt},
      {"<3 >", std::nullopt},
      {"<foo>", std::nullopt},
      {"x <b", std::nullopt},
      {"<p y", std::nullopt},
      {"<a <b>", "<b>"},
      {"x < y &amp;", "&amp;"},
      {"a & <br>", "<br>"},
      {"<!-- note", "<!--"},
      {"<br\xC2\xA0/>", "<br\xC2\xA0/>"},  // no-break space is white space
      {"5 < 6 > 4", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const auto found = find_html_markup(value);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, expected) << value;
  }
}

TEST(K1HtmlMarkupTally, CountsRecordsAndColumns) {
  const std::vector<std::string> header = {"stop_name", "tts_stop_name", "stop_desc"};
  HtmlMarkupTally acc;
  const std::vector<std::string_view> r4 = {"<b>a</b>", "<i>", "&amp;"};
  const std::vector<std::string_view> r6 = {"plain", "<i>x</i>", "plain"};
  const std::vector<std::string_view> r9 = {"x", "y", "z", "<b>beyond header</b>"};
  const std::vector<std::string_view> r11 = {"&lt;", "", ""};
  // Row 9's fourth cell lies past the header width and is never looked at. Row 6's only markup
  // sits in tts_stop_name, which is not counted, so only rows 4 and 11 count.
  acc.observe(4, r4, header, header.size());
  acc.observe(6, r6, header, header.size());
  acc.observe(9, r9, header, header.size());
  acc.observe(11, r11, header, header.size());
  EXPECT_EQ(acc.rows, 2u);
  EXPECT_EQ(acc.first_line, 4u);
  EXPECT_EQ(acc.fields, (std::set<std::string>{"stop_desc", "stop_name"}));
  // The summary uses the first sample and joins the columns in sorted order.
  const auto s = acc.summary("stops.txt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->observed_value, "<b>");
  EXPECT_EQ(s->field_list, "stop_desc, stop_name");
  EXPECT_FALSE(HtmlMarkupTally{}.summary("stops.txt"));
}

TEST(K1HtmlMarkupTally, RecordsThatLieInOneLine) {
  const std::vector<std::string> header = {"stop_name", "stop_desc"};
  const std::string_view text = "plain,x &amp; y\nplain,a<b\n";
  const std::vector<std::string_view> r2 = {text.substr(0, 5), text.substr(6, 9)};
  const std::vector<std::string_view> r3 = {text.substr(16, 5), text.substr(22, 3)};
  HtmlMarkupTally acc;
  acc.observe(2, r2, header, header.size());
  acc.observe(3, r3, header, header.size());
  EXPECT_EQ(acc.rows, 1u);
  EXPECT_EQ(acc.first_sample, "&amp;");
  EXPECT_EQ(acc.fields, (std::set<std::string>{"stop_desc"}));
}

}  // namespace
