// RTS_020, RTS_022: route URLs that repeat the agency URL, long names that repeat the short name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "pipeline/common/timing.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/route_trip_quality/route_trip_context.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

// A short name shorter than this is not searched for inside a different long name; for example,
// "5" in "Hat 5" is not reported. A long name equal to the short name is still reported.
constexpr std::size_t kMinShortNameChars = 2;
// A UTF-8 continuation byte has the form 10xxxxxx. Masking with 0xC0 and comparing with 0x80
// detects it.
constexpr unsigned char kUtf8ContinuationMask = 0xC0;
constexpr unsigned char kUtf8ContinuationBits = 0x80;

bool filled(const std::optional<std::string>& value) { return value && !value->empty(); }

// RTS_020: agency URLs are keyed by agency_id, with the empty key for an agency without one, and a
// later agency with the same key wins. If the route's agency is not found and the feed has exactly
// one agency, that agency's URL is used, even when it is empty.
void route_urls_of_agency(const RouteTripContext& ctx, JobNotices& notices,
                          std::uint32_t& counter) {
  const auto& records = ctx.input.records;
  absl::flat_hash_map<std::string_view, std::string_view> agency_urls;
  for (const auto& agency : records.agency)
    if (!agency.agency_url.empty())
      agency_urls.insert_or_assign(
          agency.agency_id ? std::string_view(*agency.agency_id) : std::string_view(),
          agency.agency_url);
  for (const auto& route : records.routes) {
    if (route.route_id.empty() || !filled(route.route_url)) continue;
    std::optional<std::string_view> agency_url;
    const auto it =
        route.agency_id ? agency_urls.find(std::string_view(*route.agency_id)) : agency_urls.end();
    if (it != agency_urls.end())
      agency_url = it->second;
    else if (records.agency.size() == 1)
      agency_url = records.agency.front().agency_url;
    if (!agency_url || *route.route_url != *agency_url) continue;
    notices.push_back(k6_notice(
        counter,
        {.code = "RTS_020",
         .entity_type = EntityType::Route,
         .entity_id = route.route_id,
         .scope_key = route.route_id,
         .file = "routes.txt",
         .line = route.line,
         .field = "route_url",
         .observed = *route.route_url,
         .message = fmt::format("'{}' hattının route_url değeri acente URL'siyle aynı: '{}'.",
                                ctx.route_label(route.route_id), *route.route_url),
         .remediation = "route_url'yi bu hata özgü bir sayfaya yönlendirin ya da boş bırakın."}));
  }
}

// The lower-cased short name stands in the lower-cased long name as a whole
// word: no alphanumeric character right before or after it.
bool contains_as_word(std::string_view long_name, std::string_view short_name) {
  // After a match that touches letters or digits, the search resumes one character past the match
  // start, so overlapping occurrences are also tried. Example: long "12 a 2", short "2". The match
  // at 1 follows "1", so it is joined. The next match, at 5, follows a space and ends the text, so
  // the result is true.
  for (std::size_t pos = long_name.find(short_name); pos != std::string_view::npos;) {
    bool joined = false;
    if (pos > 0) {
      // Step back to the start of the character before the match.
      std::size_t start = pos - 1;
      // Stops at index 0, so a long name that begins with continuation bytes still decodes from
      // its first byte.
      while (start > 0 && (static_cast<unsigned char>(long_name[start]) & kUtf8ContinuationMask) ==
                              kUtf8ContinuationBits)
        --start;
      std::size_t len = 0;
      joined = gtfs_platform::is_alphanumeric(gtfs_platform::decode_utf8(long_name, start, len));
    }
    const std::size_t after = pos + short_name.size();
    // A match that ends the text has nothing after it to join, so only the character before it is
    // tested.
    if (!joined && after < long_name.size()) {
      std::size_t len = 0;
      joined = gtfs_platform::is_alphanumeric(gtfs_platform::decode_utf8(long_name, after, len));
    }
    if (!joined) return true;
    std::size_t len = 0;
    // Advances by the length that decode_utf8 reports for the character at the match, rather than
    // by one byte.
    gtfs_platform::decode_utf8(long_name, pos, len);
    pos = long_name.find(short_name, pos + len);
  }
  return false;
}

// RTS_022: names that are equal after full lower-casing are always reported. Otherwise the short
// name needs at least two characters (counted by char_count on the original text) and must appear
// as a word. Example: "M1" in "M1 Kadıköy" is followed by a space, so it is reported.
void long_names_repeating_short(const RouteTripContext& ctx, JobNotices& notices,
                                std::uint32_t& counter) {
  for (const auto& route : ctx.input.records.routes) {
    if (route.route_id.empty() || !filled(route.route_short_name) || !filled(route.route_long_name))
      continue;
    const std::string short_lower = gtfs_platform::to_lower_full(*route.route_short_name);
    const std::string long_lower = gtfs_platform::to_lower_full(*route.route_long_name);
    if (short_lower != long_lower) {
      if (gtfs_platform::char_count(*route.route_short_name) < kMinShortNameChars) continue;
      if (!contains_as_word(long_lower, short_lower)) continue;
    }
    notices.push_back(k6_notice(
        counter,
        {.code = "RTS_022",
         .entity_type = EntityType::Route,
         .entity_id = route.route_id,
         .scope_key = route.route_id,
         .file = "routes.txt",
         .line = route.line,
         .field = "route_long_name",
         .observed = *route.route_long_name,
         .message = fmt::format("'{}' hattının uzun adı '{}', kısa adı '{}' zaten içeriyor.",
                                route.route_id, *route.route_long_name, *route.route_short_name),
         .remediation = "route_long_name'i kısa adı tekrar etmeyecek şekilde düzenleyin."}));
  }
}

}  // namespace

// Each check has its own timer: the first one's scope closes before the second starts. RTS_020
// notices come before RTS_022.
void check_route_urls_and_names(const RouteTripContext& ctx, JobNotices& notices,
                                std::uint32_t& counter) {
  {
    const auto timer = timing::Timer::start("K6::rtq::rts_020");
    route_urls_of_agency(ctx, notices, counter);
  }
  const auto timer = timing::Timer::start("K6::rtq::rts_022");
  long_names_repeating_short(ctx, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
