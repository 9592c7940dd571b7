/*
 * Builds the feed summary from the parsed agency and feed_info records. Each agency up to the
 * first 100, and the first feed_info row, are mapped field by field into summary types, with text
 * passed through clean. The agency count still covers every agency, saturated at the largest
 * uint32.
 */
#include "pipeline/driver/feed_summary_build.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/unicode.hpp"

namespace gtfs_pipeline::feed_summary_build {
namespace {

using gtfs_core::feed_summary::AgencySummary;
using gtfs_core::feed_summary::clean;
using gtfs_core::feed_summary::FeedInfoSummary;
using gtfs_core::feed_summary::FeedSummary;

// Agencies listed in the summary; agency_count still gives the total.
constexpr std::size_t kMaxSummaryAgencies = 100;

std::optional<std::string> clean_optional(const std::optional<std::string>& s) {
  // An absent field stays absent, and a present one is cleaned.
  return s ? clean(*s) : std::nullopt;
}

AgencySummary summarise(const k2::agency::AgencyRecord& a) {
  AgencySummary s;
  s.agency_id = clean_optional(a.agency_id);
  // agency_name alone is only trimmed of white space rather than passed through clean, and it is
  // kept even when empty.
  s.agency_name = std::string(gtfs_platform::trim_white_space(a.agency_name));
  s.agency_url = clean(a.agency_url);
  s.agency_timezone = clean(a.agency_timezone);
  s.agency_lang = clean_optional(a.agency_lang);
  s.agency_phone = clean_optional(a.agency_phone);
  s.agency_email = clean_optional(a.agency_email);
  s.agency_fare_url = clean_optional(a.agency_fare_url);
  return s;
}

FeedInfoSummary summarise(const k2::feed_info::FeedInfoRecord& f) {
  FeedInfoSummary s;
  s.feed_publisher_name = clean(f.feed_publisher_name);
  s.feed_publisher_url = clean(f.feed_publisher_url);
  s.feed_lang = clean(f.feed_lang);
  s.feed_version = clean_optional(f.feed_version);
  s.feed_contact_email = clean_optional(f.feed_contact_email);
  s.feed_contact_url = clean_optional(f.feed_contact_url);
  return s;
}

}  // namespace

FeedSummary build_feed_summary(std::span<const k2::agency::AgencyRecord> agencies,
                               std::span<const k2::feed_info::FeedInfoRecord> feed_info) {
  FeedSummary summary;
  summary.agency_count = static_cast<std::uint32_t>(
      std::min<std::size_t>(agencies.size(), std::numeric_limits<std::uint32_t>::max()));
  // Agencies keep file order. With 250 agencies, agency_count is 250 and the first 100 are listed.
  const std::size_t listed = std::min(agencies.size(), kMaxSummaryAgencies);
  summary.agencies.reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) summary.agencies.push_back(summarise(agencies[i]));
  // Later feed_info rows are ignored. With none, feed_info keeps its default.
  if (!feed_info.empty()) summary.feed_info = summarise(feed_info.front());
  return summary;
}

}  // namespace gtfs_pipeline::feed_summary_build
