/*
 * Tests the URL parser against a tab-separated table of results produced by Node's WHATWG URL
 * parser, and with hand-written cases for IDNA per UTS 46, empty versus absent query and fragment,
 * ill-formed UTF-8 and very long inputs. Each table row is split on tabs, each field is unescaped,
 * and the parsed URL's parts are compared column by column. The last tests cover looks_like_url
 * and url_escaping_ok, which reject some texts the parser would accept, such as a path with a
 * space.
 */
#include "platform/url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pipeline/k2/parsers/field_parsers_url.hpp"

namespace {

using gtfs_platform::parse_url;
using gtfs_platform::url_href;

// Undoes the field escaping of url_cases.tsv: \\ \t \n \r \xHH.
std::string unescape_field(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash as the last character has nothing to escape, so it is kept literally.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    // Moves past the backslash; any escape not listed below, such as \\, falls to the last branch
    // and yields the escaped character itself.
    const char e = s[++i];
    if (e == 't')
      out += '\t';
    else if (e == 'n')
      out += '\n';
    else if (e == 'r')
      out += '\r';
    else if (e == 'x' && i + 2 < s.size()) {
      // Reads the two hex digits after the 'x' and skips them, e.g. "\x41" gives 'A'; with fewer
      // than two characters left, the 'x' is kept as is.
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += e;
  }
  return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // When no tab remains, tab is npos and tab - start wraps to a huge count, so substr takes the
    // rest of the line; an empty line still yields one empty field.
    fields.push_back(unescape_field(line.substr(start, tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The order of the table's columns; ColumnCount is the number of fields each data row must have.
enum Column {
  Input,
  Outcome,
  Href,
  Protocol,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  ColumnCount
};

// Every input of the table parses (or fails) as Node's WHATWG URL parser does.
TEST(UrlParser, MatchesWhatwgOracleTable) {
  std::ifstream file(std::string(TRAMWISE_TEST_DATA) + "/url/url_cases.tsv");
  ASSERT_TRUE(file) << "missing url_cases.tsv";
  std::string line;
  bool header_seen = false;
  int rows = 0;
  while (std::getline(file, line)) {
    // Blank lines and '#' comments are skipped anywhere, and the first other line is taken as the
    // header.
    if (line.empty() || line[0] == '#') continue;
    if (!header_seen) {
      header_seen = true;
      continue;
    }
    const auto f = split_tabs(line);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(ColumnCount)) << line;
    ++rows;
    // Traces by the raw, still escaped first field so a failing row can be found in the file.
    SCOPED_TRACE("input: " + line.substr(0, line.find('\t')));
    const auto url = parse_url(f[Input]);
    // Only the outcome "ok" means the input must parse; any other outcome means parse_url must
    // fail.
    EXPECT_EQ(url.has_value(), f[Outcome] == "ok");
    if (!url || f[Outcome] != "ok") continue;
    EXPECT_EQ(url_href(*url), f[Href]);
    EXPECT_EQ(url->scheme + ":", f[Protocol]);
    EXPECT_EQ(url->username, f[Username]);
    EXPECT_EQ(url->password, f[Password]);
    // An absent host or port compares as an empty string, which is how the table writes them.
    EXPECT_EQ(url->host.value_or(""), f[Hostname]);
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", f[Port]);
    EXPECT_EQ(url->path, f[Pathname]);
    // Like browsers, search and hash show an empty query or fragment as "".
    EXPECT_EQ(url->query && !url->query->empty() ? "?" + *url->query : "", f[Search]);
    EXPECT_EQ(url->fragment && !url->fragment->empty() ? "#" + *url->fragment : "", f[Hash]);
  }
  // Keeps an empty or truncated table from passing with no rows checked.
  EXPECT_GT(rows, 100);
}

// Hosts on which Node's IDNA differs from UTS 46 (left out of the table).
TEST(UrlParser, IdnaFollowsUts46WhereNodeDiffers) {
  EXPECT_FALSE(parse_url("http://1.\u0645\u062B\u0627\u0644/"));  // Bidi rule: label "1"
  EXPECT_FALSE(parse_url("http://xn--zz-.com/"));                 // punycode of an ASCII-only label
  // With "a" in place of "1" the host passes, and its Arabic label is encoded as the punycode
  // label shown.
  const auto arabic = parse_url("http://a.\u0645\u062B\u0627\u0644/");
  ASSERT_TRUE(arabic);
  EXPECT_EQ(arabic->host, "a.xn--mgbh0fb");
}

TEST(UrlParser, EmptyQueryAndFragmentArePresentButEmpty) {
  const auto bare = parse_url("http://example.com/");
  const auto marks = parse_url("http://example.com/?#");
  ASSERT_TRUE(bare && marks);
  // Without "?" or "#" both parts are absent, while "?#" makes them present and empty; the table's
  // Search and Hash columns cannot tell these two apart.
  EXPECT_FALSE(bare->query || bare->fragment);
  EXPECT_EQ(marks->query, "");
  EXPECT_EQ(marks->fragment, "");
}

TEST(UrlParser, InvalidUtf8ReadsAsReplacementCharacter) {
  const auto in_path = parse_url(
      "http://example.com/a\xFF"
      "b?\xC3#\xE2\x82");
  ASSERT_TRUE(in_path);
  // The expectations are percent-encoded U+FFFD (%EF%BF%BD): one for the lone \xFF, one for the
  // truncated \xC3, and two for the fragment's \xE2\x82.
  EXPECT_EQ(in_path->path, "/a%EF%BF%BDb");
  EXPECT_EQ(in_path->query, "%EF%BF%BD");
  EXPECT_EQ(in_path->fragment, "%EF%BF%BD%EF%BF%BD");
  // A host must be a valid domain: U+FFFD is not.
  EXPECT_FALSE(parse_url("http://exa\xFFmple.com/"));
}

TEST(UrlParser, LongHostileInputsParseInOnePass) {
  // 100000 dots make empty labels, so the host is refused.
  const std::string many_dots = "http://" + std::string(100000, '.') + "1/";
  EXPECT_FALSE(parse_url(many_dots));
  const std::string many_ats = "http://" + std::string(100000, '@') + "example.com/";
  const auto ats = parse_url(many_ats);
  ASSERT_TRUE(ats);
  EXPECT_EQ(ats->host, "example.com");
  // The last '@' ends the userinfo, so the other 99999 '@' signs form the username, each
  // percent-encoded as the three bytes "%40": 3 × 99999.
  EXPECT_EQ(ats->username.size(), 3u * (100000 - 1));
  // Leading zeros of the port are dropped, leaving 8080.
  const auto long_port = parse_url("http://example.com:" + std::string(100000, '0') + "8080/");
  ASSERT_TRUE(long_port);
  EXPECT_EQ(long_port->port, 8080);
}

TEST(LooksLikeUrl, AcceptsOnlyCleanHttpUrls) {
  using gtfs_pipeline::k2::common::looks_like_url;
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/a?b=c#d", true},
      {"https://bücher.ch/straße", true},
      {"http://[::1]:8080/", true},
      {"http://a", true},
      {"http:/", false},                  // shorter than 7 bytes
      {"ftp://example.com/", false},      // not http or https
      {"https:example.com", false},       // no "//" after the scheme
      {"http://exa mple.com/", false},    // space
      {"http://example.com/a b", false},  // space, although the parser would encode it
      {" http://example.com/", false},    // untrimmed
      {"http://example.com/a|b", false},  // "|"
      {"http://example.com/a^b", false},  // "^"
      {"http://example.com/%4", false},   // "%" without two hex digits
      {"http://example.com/%zz", false},
      {"http://example.com/%41%4a", true},
      {"http://example.com/\xC2\x85", false},  // U+0085 is a C1 control
      {"http://http/", false},                 // host is the bare scheme word
      {"http://HTTPS:8080/", false},
      {"http://https.example/", true},
      {"http://exa%2Fmple.com/", false},  // the parser refuses the host
      {"http://256.1.1.1/", false},
      {"http://user:pw@example.com/", true},
  };
  // The expected value is whether the whole text passes; each comment in the table gives the
  // reason a case fails.
  for (const auto& c : cases) {
    EXPECT_EQ(looks_like_url(c.text), c.expected) << c.text;
  }
}

// A '%' must be followed by two hex digits; ASCII controls, DEL, quote, angle brackets, backslash,
// backtick, braces and C1 controls such as U+009F fail, while other non-ASCII text passes.
TEST(LooksLikeUrl, EscapingCheckRejectsControlsAndUnsafeCharacters) {
  using gtfs_pipeline::k2::common::url_escaping_ok;
  EXPECT_TRUE(url_escaping_ok("a%20b~ü/é"));
  EXPECT_TRUE(url_escaping_ok(""));
  for (const char* bad : {"a\tb", "a\x7f", "a\"b", "<", ">", "\\", "`", "{", "}", "a%2", "%"}) {
    EXPECT_FALSE(url_escaping_ok(bad)) << bad;
  }
  // The length is given explicitly so the NUL byte is part of the input rather than ending it.
  EXPECT_FALSE(url_escaping_ok(std::string("a\0b", 3)));
  EXPECT_FALSE(url_escaping_ok("\xC2\x9F"));  // U+009F
  EXPECT_TRUE(url_escaping_ok("\xC2\xA0"));   // U+00A0 is allowed here
}

}  // namespace
