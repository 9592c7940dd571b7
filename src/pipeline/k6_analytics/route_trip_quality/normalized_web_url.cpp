// Comparable form of http and https addresses, for grouping stop URLs.
#include "pipeline/k6_analytics/route_trip_quality/normalized_web_url.hpp"

#include <fmt/format.h>

#include "platform/ascii.hpp"
#include "platform/url.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

// Lower-cases one byte at a time with the ASCII helper, so bytes outside ASCII pass through
// unchanged. The argument is taken by value so that moved-in text is reused.
std::string ascii_lowered(std::string text) {
  for (auto& c : text) c = gtfs_platform::ascii_lower(c);
  return text;
}

}  // namespace

std::optional<NormalizedWebUrl> normalize_web_url(std::string_view text) {
  auto parsed = gtfs_platform::parse_url(text);
  // A failed parse or a URL without a host gives no value.
  if (!parsed || !parsed->host) return std::nullopt;
  NormalizedWebUrl url;
  url.scheme = ascii_lowered(std::move(parsed->scheme));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  url.username = std::move(parsed->username);
  // The parser keeps "no password" as the empty text.
  if (!parsed->password.empty()) url.password = std::move(parsed->password);
  url.host = ascii_lowered(std::move(*parsed->host));
  url.port = parsed->port;
  if ((url.scheme == "http" && url.port == kHttpPort) ||
      (url.scheme == "https" && url.port == kHttpsPort))
    url.port.reset();
  // Stores the root path empty so that "/" and an empty path compare equal. display_text prints
  // "/" for both.
  url.path = parsed->path == "/" ? std::string() : std::move(parsed->path);
  url.query = std::move(parsed->query);
  url.fragment = std::move(parsed->fragment);
  return url;
}

std::string display_text(const NormalizedWebUrl& url) {
  std::string user_info;
  if (!url.username.empty())
    user_info =
        fmt::format("{}{}@", url.username, url.password ? ":" + *url.password : std::string());
  return fmt::format("{}://{}{}{}{}{}{}", url.scheme, user_info, url.host,
                     url.port ? fmt::format(":{}", *url.port) : std::string(),
                     url.path.empty() ? "/" : url.path,
                     url.query ? "?" + *url.query : std::string(),
                     url.fragment ? "#" + *url.fragment : std::string());
}

}  // namespace gtfs_pipeline::k6_analytics
