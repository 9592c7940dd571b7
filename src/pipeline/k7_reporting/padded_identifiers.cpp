/*
 * Names the file whose whitespace-padded identifier explains a join finding.
 * JoinIndex::from_records gathers the identifiers declared and referenced by trips, routes,
 * calendars, stop times, shapes and active service dates, and builds trimmed images of several of
 * these sets. declaration_file mostly tests whether a lookup of an identifier as written fails
 * while the trimmed lookup succeeds, then picks the declaring or the referencing file by which
 * side is padded. JoinWhitespace sits in front: it scans the records once for padding and builds
 * the index only on the first notice that padding could explain, then reuses it.
 */
#include "pipeline/k7_reporting/padded_identifiers.hpp"

#include <algorithm>

#include "platform/unicode.hpp"

namespace gtfs_pipeline::k7_reporting {
namespace {

using gtfs_platform::has_outer_white_space;
using gtfs_platform::trim_white_space;

constexpr std::string_view kTrips = "trips.txt";
constexpr std::string_view kRoutes = "routes.txt";
constexpr std::string_view kStops = "stops.txt";
constexpr std::string_view kStopTimes = "stop_times.txt";
constexpr std::string_view kCalendar = "calendar.txt";
constexpr std::string_view kCalendarDates = "calendar_dates.txt";
constexpr std::string_view kShapes = "shapes.txt";

// Day 0 of a service-date set, 2000-01-01, is a Saturday: with Monday as 0,
// its weekday is 5.
constexpr std::uint32_t kWeekdayOfDayZero = 5;
constexpr std::uint32_t kDaysPerWeek = 7;
// With Monday as 0, values 5 and 6 are the weekend.
constexpr std::uint32_t kFirstWeekendDay = 5;  // Saturday, Monday being 0

// Distinct raw ids that trim to the same text collapse into one entry: {" a", "a "} gives {"a"}.
template <typename Set>
Set trimmed_image(const Set& raw) {
  Set out;
  out.reserve(raw.size());
  for (const auto id : raw) out.insert(trim_white_space(id));
  return out;
}

template <typename Ids>
bool any_padded(const Ids& ids) {
  for (const auto& id : ids)
    if (has_outer_white_space(id)) return true;
  return false;
}

// True when an identifier that JoinIndex holds is padded. Without one, a set
// as written and its trimmed image are equal, and only a finding whose own
// identifier is padded can be explained.
bool padded_join_identifiers(const k2::EntityRecords& records,
                             const k5_derived::ServiceDates& active_dates) {
  const auto& intern = records.trip_intern;
  for (const auto& trip : records.trips)
    if (has_outer_white_space(trip.trip_id)) return true;
  for (const auto& route : records.routes)
    if (has_outer_white_space(route.route_id)) return true;
  for (const auto& service : records.calendar)
    if (has_outer_white_space(service.service_id)) return true;
  for (const auto& [id, n] : records.calendar_dates.rows_per_service)
    if (has_outer_white_space(id)) return true;
  for (const auto& [id, dates] : active_dates)
    if (has_outer_white_space(id)) return true;
  for (const auto& row : records.stop_times)
    if (has_outer_white_space(row.stop_id) || has_outer_white_space(row.trip_id)) return true;
  // The intern pools and the stop_times index sets are read by JoinIndex too, so padding there
  // must count as well as padding in the row fields.
  return any_padded(intern.route_id_pool) || any_padded(intern.service_id_pool) ||
         any_padded(intern.shape_id_pool) || any_padded(records.stop_times_index.stop_id_set) ||
         any_padded(records.stop_times_index.trip_id_set);
}

bool has_weekend_date(const k5_derived::ServiceDateSet& dates) {
  for (const auto date : dates) {
    // Dates for which service_day_of yields no day are skipped.
    const auto day = k5_derived::service_day_of(date);
    // Day 0 gives (0+5)%7 = 5, Saturday; day 1 gives 6, Sunday; day 2 gives 0, Monday, which is
    // not a weekend day.
    if (day && (*day + kWeekdayOfDayZero) % kDaysPerWeek >= kFirstWeekendDay) return true;
  }
  return false;
}

}  // namespace

bool is_join_rule(std::string_view code) {
  for (const auto rule : kJoinRules)
    if (rule == code) return true;
  return false;
}

// Relies on trip_intern_, which only from_records sets.
std::string_view JoinIndex::service_of(const k2::trips::TripRecord& trip) const {
  return k2::trips::pooled(trip_intern_->service_id_pool, trip.service_id_idx);
}

JoinIndex JoinIndex::from_records(const k2::EntityRecords& records,
                                  const k5_derived::ServiceDates& active_dates) {
  JoinIndex map;
  const auto& intern = records.trip_intern;
  map.trip_intern_ = &intern;
  for (const auto& trip : records.trips) {
    // With duplicate trip ids, the last record wins.
    map.trips_by_id_.insert_or_assign(trip.trip_id, &trip);
    map.route_trips_[k2::trips::pooled(intern.route_id_pool, trip.route_id_idx)].push_back(&trip);
    map.trip_service_ids_.insert(map.service_of(trip));
    // Shape index 0 stands for no shape, and indices past the pool are ignored, so such trips join
    // no shape set.
    if (trip.shape_id_idx != 0 && trip.shape_id_idx < intern.shape_id_pool.size()) {
      const std::string_view shape = intern.shape_id_pool[trip.shape_id_idx];
      map.trip_shape_ids_.insert(shape);
      map.shape_trips_[shape].push_back(trip.trip_id);
    }
  }

  for (const auto& route : records.routes) map.route_ids_.insert(route.route_id);
  for (const auto& route : records.routes) {
    const bool named = (route.route_short_name && !route.route_short_name->empty()) ||
                       (route.route_long_name && !route.route_long_name->empty());
    // Routes whose ids trim to the same text share one flag, which is true if any of them has a
    // non-empty short or long name.
    auto& flag = map.trimmed_route_named_[trim_white_space(route.route_id)];
    flag = flag || named;
  }

  IdSet calendar_ids;
  for (const auto& service : records.calendar) calendar_ids.insert(service.service_id);
  // service_ids_ becomes the union of both calendar files; calendar_ids stays separate to tell
  // which file declared an id.
  map.service_ids_ = calendar_ids;
  for (const auto& [id, n] : records.calendar_dates.rows_per_service) map.service_ids_.insert(id);

  for (const auto& [id, dates] : active_dates) {
    if (dates.empty()) continue;
    map.active_service_ids_.insert(id);
    if (has_weekend_date(dates)) map.weekend_service_ids_.insert(id);
  }

  // A fixed visiting order: the file kept for a trimmed service id padded in
  // both calendar files must not depend on hashing.
  std::vector<std::string_view> services;
  for (const auto& service : records.calendar) services.push_back(service.service_id);
  const std::size_t from_calendar_dates = services.size();
  for (const auto& [id, n] : records.calendar_dates.rows_per_service)
    if (!calendar_ids.contains(id)) services.push_back(id);
  // Only the calendar_dates-only ids are sorted; calendar ids keep their file order.
  std::sort(services.begin() + static_cast<std::ptrdiff_t>(from_calendar_dates), services.end());
  for (const auto id : services) {
    const std::string_view file = calendar_ids.contains(id) ? kCalendar : kCalendarDates;
    auto [it, fresh] =
        map.trimmed_services_.try_emplace(trim_white_space(id), TrimmedService{false, file});
    // The trimmed service counts as active if any raw variant is active.
    it->second.active = it->second.active || map.active_service_ids_.contains(id);
    if (has_outer_white_space(id)) it->second.file = file;
  }

  const auto& index = records.stop_times_index;
  for (const auto& id : index.stop_id_set) map.stop_time_stop_ids_.insert(id);
  for (const auto& id : index.trip_id_set) map.stop_time_trip_ids_.insert(id);
  // Row ids are added on top of the index sets, so each set is the union of both sources.
  for (const auto& row : records.stop_times) {
    map.stop_time_stop_ids_.insert(row.stop_id);
    map.stop_time_trip_ids_.insert(row.trip_id);
  }

  // Built last, after every raw set is complete.
  map.trimmed_trip_service_ids_ = trimmed_image(map.trip_service_ids_);
  map.trimmed_stop_time_stop_ids_ = trimmed_image(map.stop_time_stop_ids_);
  map.trimmed_trip_shape_ids_ = trimmed_image(map.trip_shape_ids_);
  map.trimmed_stop_time_trip_ids_ = trimmed_image(map.stop_time_trip_ids_);
  map.trimmed_weekend_service_ids_ = trimmed_image(map.weekend_service_ids_);
  return map;
}

template <typename Needs>
std::optional<std::string_view> JoinIndex::route_service_repair(std::string_view route_id,
                                                                Needs needs_repair) const {
  // Walks the route's trips in insertion order and answers for the first trip whose service needs
  // repair; later trips are not consulted.
  const auto trips = route_trips_.find(route_id);
  if (trips == route_trips_.end()) return std::nullopt;
  for (const auto* trip : trips->second) {
    const std::string_view s = service_of(*trip);
    if (!needs_repair(s)) continue;
    const auto entry = trimmed_services_.find(trim_white_space(s));
    if (entry == trimmed_services_.end()) return std::nullopt;
    // A padded reference that no calendar file declares as written was padded in trips.txt.
    if (has_outer_white_space(s) && !service_ids_.contains(s)) return kTrips;
    return entry->second.file;
  }
  return std::nullopt;
}

std::optional<std::string_view> JoinIndex::declaration_file(const gtfs_core::Notice& notice) const {
  // Only notices that carry an entity id and a join rule code reach the rule branches below.
  if (!notice.entity_id || !is_join_rule(notice.rule_id)) return std::nullopt;
  const std::string_view id = *notice.entity_id;
  const std::string_view rule = notice.rule_id;
  const bool padded = has_outer_white_space(id);
  const std::string_view trimmed = trim_white_space(id);

  // Here the id is a trip; the finding is explained when its route reference is undeclared as
  // written but trims to a route that has a name. A padded reference points at trips.txt,
  // otherwise at routes.txt.
  if (rule == "TRP_011") {
    const auto trip = trips_by_id_.find(id);
    if (trip == trips_by_id_.end()) return std::nullopt;
    const std::string_view r =
        k2::trips::pooled(trip_intern_->route_id_pool, trip->second->route_id_idx);
    if (route_ids_.contains(r)) return std::nullopt;
    const auto named = trimmed_route_named_.find(trim_white_space(r));
    if (named == trimmed_route_named_.end() || !named->second) return std::nullopt;
    return has_outer_white_space(r) ? kTrips : kRoutes;
  }
  if (rule == "TRP_003" || rule == "TRP_026") {
    const auto trip = trips_by_id_.find(id);
    if (trip == trips_by_id_.end()) return std::nullopt;
    const std::string_view s = service_of(*trip->second);
    const auto entry = trimmed_services_.find(trim_white_space(s));
    if (entry == trimmed_services_.end()) return std::nullopt;
    // TRP_003 holds when the trip's service id is undeclared as written; TRP_026 holds when the
    // trimmed service is active but the id as written is not.
    const bool holds = rule == "TRP_003" ? !service_ids_.contains(s)
                                         : entry->second.active && !active_service_ids_.contains(s);
    if (!holds) return std::nullopt;
    return has_outer_white_space(s) ? kTrips : entry->second.file;
  }
  // Here the id is the service itself: inactive as written but active once trimmed.
  if (rule == "OPR_011") {
    if (active_service_ids_.contains(id)) return std::nullopt;
    const auto entry = trimmed_services_.find(trimmed);
    if (entry == trimmed_services_.end() || !entry->second.active) return std::nullopt;
    if (padded && !service_ids_.contains(id)) return kTrips;
    return entry->second.file;
  }
  // Here the id is a declared service that no trip references as written but some trip references
  // trimmed; if the declared id is unpadded, the padding is on the trips side.
  if (rule == "CAL_011") {
    if (trip_service_ids_.contains(id) || !trimmed_trip_service_ids_.contains(trimmed))
      return std::nullopt;
    if (!padded) return kTrips;
    return notice.file && *notice.file == kCalendarDates ? kCalendarDates : kCalendar;
  }
  // This and the next two branches share one shape: a padded finding id blames the file that
  // declared it, an unpadded one blames the referencing file.
  if (rule == "STP_020") {
    if (stop_time_stop_ids_.contains(id) || !trimmed_stop_time_stop_ids_.contains(trimmed))
      return std::nullopt;
    return padded ? kStops : kStopTimes;
  }
  if (rule == "XFL_002") {
    if (stop_time_trip_ids_.contains(id) || !trimmed_stop_time_trip_ids_.contains(trimmed))
      return std::nullopt;
    return padded ? kTrips : kStopTimes;
  }
  if (rule == "SHP_018") {
    if (trip_shape_ids_.contains(id) || !trimmed_trip_shape_ids_.contains(trimmed))
      return std::nullopt;
    return padded ? kShapes : kTrips;
  }
  // Every trip on the shape must miss stop_times as written yet match trimmed; one trip failing
  // this, or the shape having no trips, gives nothing.
  if (rule == "SHP_019") {
    const auto trips = shape_trips_.find(id);
    if (trips == shape_trips_.end() || trips->second.empty()) return std::nullopt;
    bool any_padded = false;
    for (const auto t : trips->second) {
      if (stop_time_trip_ids_.contains(t) ||
          !trimmed_stop_time_trip_ids_.contains(trim_white_space(t)))
        return std::nullopt;
      any_padded = any_padded || has_outer_white_space(t);
    }
    return any_padded ? kTrips : kStopTimes;
  }
  // Answers for the first trip of the route that misses stop_times as written but matches once
  // trimmed.
  if (rule == "XFL_012") {
    const auto trips = route_trips_.find(id);
    if (trips == route_trips_.end()) return std::nullopt;
    for (const auto* trip : trips->second) {
      const std::string_view t = trip->trip_id;
      if (!stop_time_trip_ids_.contains(t) &&
          trimmed_stop_time_trip_ids_.contains(trim_white_space(t)))
        return has_outer_white_space(t) ? kTrips : kStopTimes;
    }
    return std::nullopt;
  }
  if (rule == "RTS_016")
    return route_service_repair(id, [&](std::string_view s) {
      // A service needs repair when it is inactive as written while its trimmed service is active.
      if (active_service_ids_.contains(s)) return false;
      const auto entry = trimmed_services_.find(trim_white_space(s));
      return entry != trimmed_services_.end() && entry->second.active;
    });
  // OPR_004
  return route_service_repair(id, [&](std::string_view s) {
    // Only OPR_004 reaches here, since every other join rule has its own branch above. A service
    // needs repair when it has no weekend date as written but its trimmed form does.
    return !weekend_service_ids_.contains(s) &&
           trimmed_weekend_service_ids_.contains(trim_white_space(s));
  });
}

JoinWhitespace JoinWhitespace::from_records(const k2::EntityRecords& records,
                                            const k5_derived::ServiceDates& active_dates) {
  JoinWhitespace map(records, active_dates);
  // The padding scan runs once, so later calls only test the notice's own id.
  map.padded_records_ = padded_join_identifiers(records, active_dates);
  return map;
}

std::optional<std::string_view> JoinWhitespace::declaration_file(
    const gtfs_core::Notice& notice) const {
  if (!notice.entity_id || !is_join_rule(notice.rule_id)) return std::nullopt;
  // With no padded record identifier and an unpadded finding id, the trimmed and raw sets agree,
  // so the index is never built.
  if (!padded_records_ && !has_outer_white_space(*notice.entity_id)) return std::nullopt;
  // The index is built on the first call that passes the filters and reused by every later call.
  if (!index_)
    index_ = std::make_unique<JoinIndex>(JoinIndex::from_records(*records_, *active_dates_));
  return index_->declaration_file(notice);
}

}  // namespace gtfs_pipeline::k7_reporting
