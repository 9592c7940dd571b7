// STP_034, STP_035: stop URLs that are, once normalised, an agency's or a route's URL.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/route_trip_quality/normalized_web_url.hpp"
#include "pipeline/k6_analytics/route_trip_quality/route_trip_context.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using UrlGroups = std::map<NormalizedWebUrl, std::vector<std::size_t>>;

// At most this many stop_ids are listed in the details, and the rest are only counted.
constexpr std::size_t kRepresentativeStops = 5;

// Emits one notice per distinct normalised URL, in the std::map order of NormalizedWebUrl, which
// compares field by field. The stable sort by stop_id keeps file order among equal ids. The first
// stop after sorting becomes the entity.
void report_shared_stop_urls(const k2::EntityRecords& records, std::string_view code,
                             const UrlGroups& groups, std::string_view kind, std::uint32_t& counter,
                             JobNotices& notices) {
  for (const auto& [url, members] : groups) {
    std::vector<std::size_t> stops = members;
    std::stable_sort(stops.begin(), stops.end(), [&](std::size_t a, std::size_t b) {
      return records.stops[a].stop_id < records.stops[b].stop_id;
    });
    const auto& first = records.stops[stops.front()];
    const std::size_t n = stops.size();
    std::string ids;
    // Example: with 7 stops, 5 ids are joined with commas and additional_stop_count is 2.
    for (std::size_t i = 0; i < std::min(n, kRepresentativeStops); ++i) {
      if (i > 0) ids += ',';
      ids += records.stops[stops[i]].stop_id;
    }
    // Only stops with a non-empty stop_url enter the groups. This raw text can differ from other
    // members' text in case or in a default port.
    const std::string& stop_url = *first.stop_url;
    auto notice = k6_notice(
        counter,
        {.code = code,
         .entity_type = EntityType::Stop,
         .entity_id = first.stop_id,
         .scope_key = first.stop_id,
         .file = "stops.txt",
         .line = first.line,
         .field = "stop_url",
         .observed = stop_url,
         .message = fmt::format(
             "'{}' durağının stop_url değeri bir {} URL'siyle aynı; {} durak aynı URL'yi "
             "kullanıyor: '{}'.",
             first.stop_id, kind, n, stop_url),
         .remediation = "stop_url'yi bu durağa özgü bir sayfaya yönlendirin ya da boş bırakın."});
    notice.details.emplace();
    notice.details->emplace("normalized_url", display_text(url));
    notice.details->emplace("stop_count", std::to_string(n));
    notice.details->emplace("representative_stop_ids", std::move(ids));
    if (n > kRepresentativeStops)
      notice.details->emplace("additional_stop_count", std::to_string(n - kRepresentativeStops));
    notices.push_back(std::move(notice));
  }
}

}  // namespace

void check_shared_stop_urls(const k2::EntityRecords& records, JobNotices& notices,
                            std::uint32_t& counter) {
  std::set<NormalizedWebUrl> agency_urls;
  for (const auto& agency : records.agency)
    if (auto url = normalize_web_url(agency.agency_url)) agency_urls.insert(std::move(*url));
  std::set<NormalizedWebUrl> route_urls;
  for (const auto& route : records.routes)
    if (route.route_url)
      if (auto url = normalize_web_url(*route.route_url)) route_urls.insert(std::move(*url));
  UrlGroups agency_groups;
  UrlGroups route_groups;
  for (std::size_t i = 0; i < records.stops.size(); ++i) {
    const auto& stop = records.stops[i];
    if (!stop.stop_url || stop.stop_url->empty()) continue;
    const auto url = normalize_web_url(*stop.stop_url);
    if (!url) continue;
    if (agency_urls.contains(*url)) agency_groups[*url].push_back(i);
    if (route_urls.contains(*url)) route_groups[*url].push_back(i);
  }
  report_shared_stop_urls(records, "STP_034", agency_groups, "acente", counter, notices);
  report_shared_stop_urls(records, "STP_035", route_groups, "hat", counter, notices);
}

}  // namespace gtfs_pipeline::k6_analytics
