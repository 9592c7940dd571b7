// Comparable http and https addresses: what makes two addresses the same.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "pipeline/k6_analytics/route_trip_quality/normalized_web_url.hpp"

namespace {

using gtfs_pipeline::k6_analytics::display_text;
using gtfs_pipeline::k6_analytics::normalize_web_url;

TEST(NormalizedWebUrl, SameAndDifferentAddresses) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Scheme and host compare without case, the default ports 80 and 443 drop, and an empty path
  // equals "/". A non-default port, a trailing slash, an empty query or fragment, and any case
  // change in path, query or user info keep two addresses apart.
  const Case cases[] = {
      {"HTTP://Example.COM:80/", "http://example.com", true},
      {"https://example.com:443/a", "https://example.com/a", true},
      {"http://example.com:8080/", "http://example.com/", false},
      {"http://example.com/a/", "http://example.com/a", false},
      {"http://example.com/?", "http://example.com/", false},
      {"http://example.com/#", "http://example.com/", false},
      {"http://example.com/A", "http://example.com/a", false},
      {"http://example.com/?Q", "http://example.com/?q", false},
      {"http://User@example.com/", "http://user@example.com/", false},
  };
  for (const auto& c : cases) {
    const auto a = normalize_web_url(c.a);
    const auto b = normalize_web_url(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(*a == *b, c.same) << c.a << " " << c.b;
  }
}

// Relative paths, bare hosts, other schemes, empty text and an address with no host all give no
// value.
TEST(NormalizedWebUrl, OnlyAbsoluteWebAddresses) {
  for (const char* text : {"/relative/path", "example.com", "ftp://example.com/",
                           "mailto:a@example.com", "", "http://"})
    EXPECT_FALSE(normalize_web_url(text)) << text;
}

// Comparison goes field by field. The scheme decides before the host, and an absent query or port
// sorts before an empty query or any port.
TEST(NormalizedWebUrl, OrderedFieldByFieldAbsentFirst) {
  EXPECT_LT(*normalize_web_url("http://b.example/"), *normalize_web_url("https://a.example/"));
  EXPECT_LT(*normalize_web_url("http://a.example/x"), *normalize_web_url("http://a.example/x?"));
  EXPECT_LT(*normalize_web_url("http://a.example/"), *normalize_web_url("http://a.example:1/"));
}

// Display text lowercases scheme and host, keeps user info and a non-default port, drops the
// default port, and writes the empty path as "/". User info whose user part is empty is left out
// together with its password.
TEST(NormalizedWebUrl, DisplayText) {
  EXPECT_EQ(display_text(*normalize_web_url("HTTPS://U:P@Example.com:8443/a?b#c")),
            "https://U:P@example.com:8443/a?b#c");
  EXPECT_EQ(display_text(*normalize_web_url("http://:secret@example.com")), "http://example.com/");
  EXPECT_EQ(display_text(*normalize_web_url("http://[::1]:80/")), "http://[::1]/");
}

}  // namespace
