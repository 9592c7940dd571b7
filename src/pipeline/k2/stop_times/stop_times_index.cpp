/*
 * Gives StopTimesIndex a copy whose string_view keys point into the copy's own trip and stop pools
 * rather than into the source's pools. The copy constructor copies every owned member and builds a
 * content-to-view table for each copied pool. It then rebuilds each keyed map and set through that
 * table and swaps the trip views in unsorted_seq the same way. Keys that neither pool holds keep
 * the source's view. Copy assignment builds such a copy and move-assigns it.
 */
#include "pipeline/k2/stop_times/stop_times_index.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

// A copied index's own view of each text of a pool, by content.
using OwnTexts = absl::flat_hash_map<std::string_view, std::string_view>;

OwnTexts own_texts(const std::vector<std::string>& pool) {
  OwnTexts own;
  own.reserve(pool.size());
  // Each entry maps a text's content to a view of this pool's own string; a repeated text keeps
  // its first view.
  for (const std::string& text : pool) own.emplace(text, text);
  return own;
}

std::string_view own_key(const OwnTexts& own, std::string_view key) {
  const auto it = own.find(key);
  // A key that the pool does not hold is returned unchanged, so it still views its original text.
  return it == own.end() ? key : it->second;
}

template <class Map>
Map rekeyed_map(const Map& from, const OwnTexts& own) {
  Map to;
  to.reserve(from.size());
  // Values are copied as they are; only the keys are swapped for views into the copy's pools.
  for (const auto& [key, value] : from) to.emplace(own_key(own, key), value);
  return to;
}

template <class Set>
Set rekeyed_set(const Set& from, const OwnTexts& own) {
  Set to;
  to.reserve(from.size());
  for (const auto& key : from) to.insert(own_key(own, key));
  return to;
}

}  // namespace

// Every member is copied; the keyed ones view the copy's own pools.
StopTimesIndex::StopTimesIndex(const StopTimesIndex& other)
    : rows(other.rows),
      trip_intern(other.trip_intern),
      unsorted_seq(other.unsorted_seq),
      stop_intern(other.stop_intern),
      headsigns(other.headsigns),
      flex(other.flex),
      no_service(other.no_service),
      record_count(other.record_count),
      shifted_trips(other.shifted_trips),
      has_stop_headsign(other.has_stop_headsign) {
  const OwnTexts trips = own_texts(trip_intern);
  const OwnTexts stops = own_texts(stop_intern);
  trip_ranges = rekeyed_map(other.trip_ranges, trips);
  trip_id_set = rekeyed_set(other.trip_id_set, trips);
  stop_id_set = rekeyed_set(other.stop_id_set, stops);
  trip_stop_set = rekeyed_map(other.trip_stop_set, trips);
  continuous = rekeyed_set(other.continuous, trips);
  trip_first_line = rekeyed_map(other.trip_first_line, trips);
  stop_first_line = rekeyed_map(other.stop_first_line, stops);
  stop_index = rekeyed_map(other.stop_index, stops);
  // Order findings hold trip views too, so they are pointed at the copy's trip pool like the map
  // keys.
  for (auto& unsorted : unsorted_seq) std::get<0>(unsorted) = own_key(trips, std::get<0>(unsorted));
}

StopTimesIndex& StopTimesIndex::operator=(const StopTimesIndex& other) {
  // Self-assignment is skipped; otherwise a full copy is built and then moved in, so the keys view
  // this object's pools.
  if (this != &other) *this = StopTimesIndex(other);
  return *this;
}

}  // namespace gtfs_pipeline::k2::stop_times
