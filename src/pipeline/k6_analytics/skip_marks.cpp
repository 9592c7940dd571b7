#include "pipeline/k6_analytics/skip_marks.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "pipeline/k6_analytics/k6_notice.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// Files whose absence skips the duplicate-key check of that file.
constexpr std::array<std::string_view, 13> kDuplicateKeyFiles = {"stops.txt",
                                                                 "routes.txt",
                                                                 "trips.txt",
                                                                 "attributions.txt",
                                                                 "route_networks.txt",
                                                                 "fare_leg_rules.txt",
                                                                 "fare_leg_join_rules.txt",
                                                                 "fare_transfer_rules.txt",
                                                                 "location_groups.txt",
                                                                 "location_group_stops.txt",
                                                                 "stop_areas.txt",
                                                                 "fare_rules.txt",
                                                                 "calendar_dates.txt"};
constexpr std::array<std::string_view, 5> kDatedFeedInfoChecks = {"FIN_010", "FIN_016", "FIN_017",
                                                                  "FIN_018", "FIN_019"};
// Files whose unusable entry skips the archive check of that file.
constexpr std::array<std::string_view, 2> kUnreadableFiles = {"shapes.txt", "feed_info.txt"};

}  // namespace

void mark_skipped_single_checks(const SkipMarkInput& input, std::vector<std::string>& skipped) {
  const auto& files = input.availability;
  const auto missing = [&](std::string_view file) { return !files.present_and_available(file); };
  const auto mark = [&](std::string_view label) { mark_skipped_check(skipped, label); };

  if (input.stop_name_best_practices && missing("stops.txt")) {
    mark("K6::STP_040");
    mark("K6::STP_041");
  }
  if (missing("trips.txt")) {
    for (const auto label : {"K6::DQ_005", "K6::DQ_006", "K6::DQ_013", "K6::DQ_009"}) mark(label);
  } else {
    if (missing("calendar.txt") && missing("calendar_dates.txt")) mark("K6::DQ_005");
    if (missing("stop_times.txt")) mark("K6::DQ_009");
  }
  if (missing("stops.txt"))
    for (const auto label : {"K6::DQ_011", "K6::DQ_017", "K6::DQ_022"}) mark(label);
  if (missing("agency.txt") || missing("routes.txt")) {
    mark("K6::DQ_012");
    mark("K6::RTS_025");
  }
  if (missing("routes.txt")) {
    mark("K6::DQ_003");
    mark("K6::DQ_004");
  }
  if (missing("feed_info.txt")) {
    if (input.today != 0)
      for (const auto code : kDatedFeedInfoChecks) mark(fmt::format("K6::{}", code));
    mark("K6::FIN_020");
    mark("K6::CAL_020");
  }
  for (const auto file : kDuplicateKeyFiles)
    if (missing(file)) mark(fmt::format("K6::DQ_021::{}", file));
  for (const auto file : kUnreadableFiles)
    if (files.in_present_set(file) && files.is_unavailable(file))
      mark(fmt::format("K6::ARC_020::{}", file));
}

}  // namespace gtfs_pipeline::k6_analytics
