#pragma once
// Summary of the feed's agencies and publisher.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gtfs_core::feed_summary {

struct AgencySummary {
  std::optional<std::string> agency_id;
  std::string agency_name;
  std::optional<std::string> agency_url;
  std::optional<std::string> agency_timezone;
  std::optional<std::string> agency_lang;
  std::optional<std::string> agency_phone;
  std::optional<std::string> agency_email;
  std::optional<std::string> agency_fare_url;
};

struct FeedInfoSummary {
  std::optional<std::string> feed_publisher_name;
  std::optional<std::string> feed_publisher_url;
  std::optional<std::string> feed_lang;
  std::optional<std::string> feed_version;
  std::optional<std::string> feed_contact_email;
  std::optional<std::string> feed_contact_url;
};

struct FeedSummary {
  std::uint32_t agency_count = 0;
  std::vector<AgencySummary> agencies;
  std::optional<FeedInfoSummary> feed_info;
};

// The text with White_Space trimmed at both ends, or nothing when nothing remains.
std::optional<std::string> clean(std::string_view text);

}  // namespace gtfs_core::feed_summary
