#pragma once
// feed_info.txt records.
#include <cstdint>
#include <optional>
#include <string>

namespace gtfs_pipeline::k2::feed_info {

struct FeedInfoRecord {
  std::string feed_publisher_name;  // trimmed; empty when missing or blank
  std::string feed_publisher_url;   // as read when not blank, else empty
  std::string feed_lang;            // as read when not blank, else empty
  std::optional<std::string> feed_version;  // trimmed
  std::optional<std::string> feed_contact_email;
  std::optional<std::string> feed_contact_url;
  std::uint64_t line = 0;
};

}  // namespace gtfs_pipeline::k2::feed_info
