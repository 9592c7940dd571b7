/*
 * Builds GTFS-JP entity records in code and runs the GTFS-JP cross-reference checks on them.
 * run_jp marks a copy of the records as GTFS-JP with the chosen profile and derives the identifier
 * tables from that copy. It then hands records, tables and file availability to check_gtfs_jp and
 * returns the notices collected. The row builders either append a record with a line number or
 * return one for the caller to place. clean_jp_feed combines them into a small feed: one agency,
 * feed_info, one stop with a reading translation, and a JPY fare.
 */
#pragma once
// Runs the GTFS-JP checks on records built in code.
#include "k4_records_support.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_checks.hpp"

namespace k4_records_support {

using Profile = gtfs_config::GtfsJpProfile;

// Options for run_jp: present points at a set of files seen and stays null by default, and
// unavailable names files treated as unreadable.
struct JpRun {
  const gtfs_pipeline::recovery::FileNameSet* present = nullptr;
  std::vector<std::string> unavailable{};
};

// Treats the feed as GTFS-JP unless is_gtfs_jp is already set.
inline Notices run_jp(k2::EntityRecords records, Profile profile, const JpRun& run = {}) {
  // Whatever the flag held before, it is true afterwards; records is a by-value copy, so the
  // caller's records are untouched.
  if (!records.is_gtfs_jp) records.is_gtfs_jp = true;
  records.gtfs_jp_profile = profile;
  // The identifier tables are built after the flags are set, from the same copy the checks read.
  const auto map = entity_map_for(records);
  gtfs_pipeline::recovery::FileAvailability availability;
  availability.unavailable = run.unavailable;
  availability.present = run.present;
  Notices out;
  // A fresh counter per call, passed by reference into the checks.
  std::uint32_t counter = 0;
  gtfs_pipeline::k4_cross_ref::check_gtfs_jp({records, map, availability}, out, counter);
  return out;
}

inline k2::agency::AgencyRecord& agency(k2::EntityRecords& r, Opt id, std::string name = "Agency",
                                        std::string timezone = "Asia/Tokyo", Opt lang = "ja") {
  k2::agency::AgencyRecord a;
  a.agency_id = std::move(id);
  a.agency_name = std::move(name);
  a.agency_timezone = std::move(timezone);
  a.agency_lang = std::move(lang);
  a.line = r.agency.size() + 2;
  r.agency.push_back(std::move(a));
  return r.agency.back();
}

// Returns the row without appending it, so the caller chooses where it goes and which line it
// claims.
inline k2::agency_jp::AgencyJpRecord agency_jp_row(Opt id, std::uint64_t line) {
  k2::agency_jp::AgencyJpRecord a;
  a.agency_id = std::move(id);
  a.line = line;
  return a;
}

inline k2::routes_jp::RouteJpRecord routes_jp_row(std::string id, std::uint64_t line,
                                                  Opt date = {}) {
  k2::routes_jp::RouteJpRecord r;
  r.route_id = std::move(id);
  r.route_update_date = std::move(date);
  r.line = line;
  return r;
}

inline k2::pattern_jp::PatternJpRecord pattern_row(std::string id, std::uint64_t line,
                                                   Opt date = {}) {
  k2::pattern_jp::PatternJpRecord p;
  p.jp_pattern_id = std::move(id);
  p.route_update_date = std::move(date);
  p.line = line;
  return p;
}

// A feed that every profile accepts without a finding.
inline k2::EntityRecords clean_jp_feed() {
  k2::EntityRecords r;
  // Name, Asia/Tokyo timezone and ja language come from the agency defaults.
  agency(r, "1234567890123");
  k2::feed_info::FeedInfoRecord f;
  f.feed_lang = "ja";
  f.feed_version = "1";
  f.feed_start_date = gtfs_pipeline::k2::common::ServiceDate{2024, 1, 1};
  f.feed_end_date = gtfs_pipeline::k2::common::ServiceDate{2024, 12, 31};
  f.line = 2;
  r.feed_info.push_back(f);
  stop(r, "S1", "", "0");
  // Gives stop S1 a ja-Hrkt stop_name translation keyed by its stop_id.
  r.translations.push_back(translation("stops", "stop_name", "ja-Hrkt", "とうきょう", "S1"));
  k2::fare_attributes::FareAttributeRecord fare;
  fare.fare_id = "F1";
  fare.price = 200;
  fare.currency_type = "JPY";
  fare.payment_method = 0;
  fare.line = 2;
  r.fare_attributes.push_back(fare);
  return r;
}

}  // namespace k4_records_support
