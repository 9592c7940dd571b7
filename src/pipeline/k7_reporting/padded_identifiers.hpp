#pragma once
// Declared identifiers and references across trips, routes, calendars, stops,
// shapes and stop times with their trimmed twins: names the file whose padded
// identifier made a join finding fail.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k5_derived/derived_data.hpp"

namespace gtfs_pipeline::k7_reporting {

// The rule codes of join findings that a padded identifier can explain.
inline constexpr std::string_view kJoinRules[] = {"TRP_011", "TRP_026", "TRP_003", "OPR_011",
                                                  "CAL_011", "STP_020", "SHP_018", "SHP_019",
                                                  "XFL_002", "XFL_012", "RTS_016", "OPR_004"};

bool is_join_rule(std::string_view code);

// Every identifier set the join findings are tested against, built in full.
// Views texts of the records; must not outlive them.
class JoinIndex {
 public:
  static JoinIndex from_records(const k2::EntityRecords& records,
                                const k5_derived::ServiceDates& active_dates);

  std::optional<std::string_view> declaration_file(const gtfs_core::Notice& notice) const;

 private:
  using IdSet = absl::flat_hash_set<std::string_view>;
  struct TrimmedService {
    bool active = false;
    std::string_view file;
  };
  template <typename Needs>
  std::optional<std::string_view> route_service_repair(std::string_view route_id,
                                                       Needs needs_repair) const;
  std::string_view service_of(const k2::trips::TripRecord& trip) const;

  const k2::trips::TripInternTable* trip_intern_ = nullptr;
  absl::flat_hash_map<std::string_view, const k2::trips::TripRecord*> trips_by_id_;
  IdSet route_ids_;
  absl::flat_hash_map<std::string_view, bool> trimmed_route_named_;
  IdSet service_ids_;
  absl::flat_hash_map<std::string_view, TrimmedService> trimmed_services_;
  IdSet active_service_ids_;
  IdSet trip_service_ids_;
  IdSet trimmed_trip_service_ids_;
  IdSet stop_time_stop_ids_;
  IdSet trimmed_stop_time_stop_ids_;
  IdSet trip_shape_ids_;
  IdSet trimmed_trip_shape_ids_;
  absl::flat_hash_map<std::string_view, std::vector<std::string_view>> shape_trips_;
  IdSet stop_time_trip_ids_;
  IdSet trimmed_stop_time_trip_ids_;
  absl::flat_hash_map<std::string_view, std::vector<const k2::trips::TripRecord*>> route_trips_;
  IdSet weekend_service_ids_;
  IdSet trimmed_weekend_service_ids_;
};

// Names the file whose padded identifier explains a join finding. Padding
// explains one only when an identifier of the records, or the finding's own
// identifier, is padded: the index is built on the first finding that can be
// explained. Keeps references to the records and the dates; must not outlive them.
class JoinWhitespace {
 public:
  static JoinWhitespace from_records(const k2::EntityRecords& records,
                                     const k5_derived::ServiceDates& active_dates);

  // The file that declared the padded identifier behind a join finding, or
  // nothing when padding does not explain it.
  std::optional<std::string_view> declaration_file(const gtfs_core::Notice& notice) const;

 private:
  JoinWhitespace(const k2::EntityRecords& records, const k5_derived::ServiceDates& active_dates)
      : records_(&records), active_dates_(&active_dates) {}

  const k2::EntityRecords* records_;
  const k5_derived::ServiceDates* active_dates_;
  bool padded_records_ = false;
  mutable std::unique_ptr<JoinIndex> index_;
};

}  // namespace gtfs_pipeline::k7_reporting
