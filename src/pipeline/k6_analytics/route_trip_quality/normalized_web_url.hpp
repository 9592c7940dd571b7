#pragma once
// http and https addresses in a comparable form.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gtfs_pipeline::k6_analytics {

// Ordered field by field; an absent optional sorts before a present one.
struct NormalizedWebUrl {
  std::string scheme;    // "http" or "https"
  std::string username;  // empty when none
  std::optional<std::string> password;
  std::string host;                     // ASCII lower case; IPv6 keeps its brackets
  std::optional<std::uint16_t> port;    // absent for the scheme's default
  std::string path;                     // "/" alone is stored empty
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  friend auto operator<=>(const NormalizedWebUrl&, const NormalizedWebUrl&) = default;
  friend bool operator==(const NormalizedWebUrl&, const NormalizedWebUrl&) = default;
};

// Absent unless the text is an absolute http or https URL with a host.
std::optional<NormalizedWebUrl> normalize_web_url(std::string_view text);

// scheme://[user[:password]@]host[:port]path[?query][#fragment], "/" for an empty path.
std::string display_text(const NormalizedWebUrl& url);

}  // namespace gtfs_pipeline::k6_analytics
