// The agencies behind each stop, shape and service, through the trips that use them.
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"
#include "pipeline/k7_reporting/work_parts.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::agency_attribution {
namespace {

using k7_reporting::part_count;
using k7_reporting::part_range;

// Ascending and distinct; an entity is used by few agencies, so a sorted
// vector beats a tree, and most by one or two, held without a heap block.
using AgencySet = absl::InlinedVector<std::uint32_t, 2>;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Ancestors reached through parent_station: a boarding area's agencies reach
// its station through its platform.
constexpr int kParentStationPasses = 2;

// Stop time rows, stops and trips one part of the work side by side takes at least.
constexpr std::size_t kRowsPerPart = 1 << 16;
constexpr std::size_t kStopsPerPart = 1 << 14;
constexpr std::size_t kTripsPerPart = 1 << 13;
// Room a shard of the stops' owner keys is given beyond its even share, as a
// fraction of it (1/8): hashing spreads the keys about evenly.
constexpr std::size_t kShardSlack = 8;

void add(AgencySet& set, std::uint32_t agency) {
  const auto it = std::lower_bound(set.begin(), set.end(), agency);
  if (it == set.end() || *it != agency) set.insert(it, agency);
}

void add_all(AgencySet& to, const AgencySet& from) {
  if (&to == &from) return;
  for (const auto agency : from) add(to, agency);
}

bool set_less(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// The agency set of every text that gathers agencies, by slot. Identifiers
// that get an owner hold their slot in the owners' index (as the owner's
// value until `finish`); any other text holds one in a map of its own.
class Slots {
 public:
  explicit Slots(IdIndex<Owner>& owners) : owners_(owners) {}

  // The slot of a text; a non-empty text becomes an owner key.
  std::uint32_t owned(std::string_view id) {
    if (id.empty()) return other(id);
    const auto [owner, fresh] = owners_.emplace(id);
    if (fresh) {
      owner.value = next();
      if (gtfs_platform::has_outer_white_space(id)) padded_keys_.push_back(id);
    }
    return owner.value;
  }
  // Every stop record's identifier as an owner key, called before any other
  // slot is made. The keys' shards are filled side by side; a key's slot is
  // the position of its first record. Gives each record's slot.
  std::vector<std::uint32_t> own_stops(const std::vector<k2::stops::StopRecord>& stops) {
    sets_.resize(stops.size());
    const std::size_t count = part_count(stops.size(), kStopsPerPart);
    const std::vector<std::string_view> ids = held_ids(stops, count);
    const std::vector<std::uint32_t> shard = owners_.split_over(ids, count);
    std::vector<std::uint32_t> slot_of_record(stops.size(), kNone);
    std::vector<std::vector<std::string_view>> padded(count);
    gtfs_platform::worker_pool::for_each_index(count, [&](std::size_t s) {
      auto& map = owners_.shard_map(s);
      map.reserve(stops.size() / count + stops.size() / count / kShardSlack);
      for (std::uint32_t i = 0; i < stops.size(); ++i) {
        if (shard[i] != s) continue;
        const std::string_view id = ids[i];
        if (id.empty()) continue;
        const auto [it, fresh] = map.try_emplace(id, Owner{Owner::Tag::Unused, i});
        slot_of_record[i] = it->second.value;
        if (fresh && gtfs_platform::has_outer_white_space(id)) padded[s].push_back(id);
      }
    });
    for (const auto& keys : padded)
      padded_keys_.insert(padded_keys_.end(), keys.begin(), keys.end());
    const std::uint32_t empty = other(std::string_view());
    for (auto& slot : slot_of_record)
      if (slot == kNone) slot = empty;
    return slot_of_record;
  }
  // The slot of a text; an owner key keeps its own, any other text gets one
  // without becoming an owner key.
  std::uint32_t other(std::string_view text) {
    if (const auto found = owned_slot(text)) return *found;
    const auto [it, fresh] = others_.try_emplace(text, 0);
    if (fresh) it->second = next();
    return it->second;
  }
  // Reads only: the slot of an owner key.
  std::optional<std::uint32_t> owned_slot(std::string_view id) const {
    if (id.empty()) return std::nullopt;
    const Owner* const owner = owners_.find(id);
    if (owner == nullptr) return std::nullopt;
    return owner->value;
  }
  AgencySet& operator[](std::uint32_t slot) { return sets_[slot]; }

  // Numbers the sets of two or more agencies, gives every owner key its
  // owner and indexes the keys' trimmed forms. A text no trip reached is
  // Unused, or the one agency's.
  std::vector<std::vector<std::uint32_t>> finish(bool one_agency) {
    std::vector<std::vector<std::uint32_t>> sets;
    for (const auto& set : sets_)
      if (set.size() >= 2) sets.emplace_back(set.begin(), set.end());
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    // The shards hold distinct keys: each is finished apart, side by side.
    gtfs_platform::worker_pool::for_each_index(owners_.shard_count(), [&](std::size_t s) {
      for (auto& [key, owner] : owners_.shard_map(s)) {
        const AgencySet& set = sets_[owner.value];
        if (set.size() == 1) {
          owner = {Owner::Tag::Single, set.front()};
        } else if (set.size() >= 2) {
          const auto pos = std::lower_bound(sets.begin(), sets.end(), set,
                                            [](const std::vector<std::uint32_t>& a,
                                               const AgencySet& b) { return set_less(a, b); });
          owner = {Owner::Tag::Shared, static_cast<std::uint32_t>(pos - sets.begin())};
        } else {
          owner = {one_agency ? Owner::Tag::Single : Owner::Tag::Unused, 0};
        }
      }
    });
    owners_.build_trimmed(padded_keys_);
    return sets;
  }

 private:
  std::uint32_t next() {
    sets_.emplace_back();
    return static_cast<std::uint32_t>(sets_.size() - 1);
  }

  // The stops' identifiers copied into one block the owners' index holds, in
  // `count` parts side by side; gives each record's identifier in the block.
  std::vector<std::string_view> held_ids(const std::vector<k2::stops::StopRecord>& stops,
                                         std::size_t count) {
    std::vector<std::size_t> offset(count + 1, 0);
    gtfs_platform::worker_pool::for_each_index(count, [&](std::size_t part) {
      const auto [begin, end] = part_range(stops.size(), count, part);
      for (std::size_t i = begin; i < end; ++i) offset[part + 1] += stops[i].stop_id.size();
    });
    for (std::size_t part = 0; part < count; ++part) offset[part + 1] += offset[part];
    const std::span<char> block = owners_.hold_texts(offset[count]);
    std::vector<std::string_view> ids(stops.size());
    gtfs_platform::worker_pool::for_each_index(count, [&](std::size_t part) {
      const auto [begin, end] = part_range(stops.size(), count, part);
      std::size_t at = offset[part];
      for (std::size_t i = begin; i < end; ++i) {
        const std::string& id = stops[i].stop_id;
        std::copy(id.begin(), id.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
        ids[i] = std::string_view(block.data() + at, id.size());
        at += id.size();
      }
    });
    return ids;
  }

  IdIndex<Owner>& owners_;
  absl::flat_hash_map<std::string_view, std::uint32_t> others_;
  std::vector<AgencySet> sets_;
  std::vector<std::string_view> padded_keys_;  // owner keys that trimming changes
};

// The agency set of each text of a trips' pool, its slot made when a trip of
// an agency first uses it: only then does the text become an owner key. An
// index beyond the pool reads as the empty text.
class PoolSlots {
 public:
  PoolSlots(Slots& slots, const k2::trips::StringPool& pool)
      : slots_(slots), pool_(pool), slot_(pool.size() + 1, kNone) {}
  AgencySet& operator[](std::uint32_t idx) {
    auto& slot = slot_[std::min<std::size_t>(idx, pool_.size())];
    if (slot == kNone) slot = slots_.owned(k2::trips::pooled(pool_, idx));
    return slots_[slot];
  }

 private:
  Slots& slots_;
  const k2::trips::StringPool& pool_;
  std::vector<std::uint32_t> slot_;
};

// The rows of one trip and the agency of that trip.
struct TripRows {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::uint32_t agency = 0;
};

// What one part of the trips gives every interned stop: up to two agencies
// in place, the rest as (stop, agency) pairs; location groups by text.
struct StopAgencies {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> more;
  std::vector<std::pair<std::string_view, std::uint32_t>> groups;

  void add(std::uint32_t stop, std::uint32_t agency) {
    if (first[stop] == agency || second[stop] == agency) return;
    if (first[stop] == kNone) {
      first[stop] = agency;
    } else if (second[stop] == kNone) {
      second[stop] = agency;
    } else {
      more.emplace_back(stop, agency);
    }
  }
};

// The rows of every trip id that stop_times holds and some trip of a known
// agency has; of trips sharing an id, the last one with an agency speaks.
std::vector<TripRows> trip_rows(const k2::EntityRecords& records,
                                const AgencyResolver::TripAgencies& trip_agencies) {
  const auto& index = records.stop_times_index;
  const auto& all = records.trips;
  // Each trip's rows and agency, looked up in parts side by side; a trip
  // without either keeps an empty range.
  std::vector<TripRows> found(all.size());
  const std::size_t parts = part_count(all.size(), kTripsPerPart);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    const auto [begin, end] = part_range(all.size(), parts, part);
    for (std::size_t t = begin; t < end; ++t) {
      const auto agency = trip_agencies.of(all[t]);
      if (!agency) continue;
      const auto range = index.trip_ranges.find(all[t].trip_id);
      if (range == index.trip_ranges.end()) continue;
      found[t] = {range->second.first,
                  static_cast<std::uint32_t>(
                      std::min<std::size_t>(range->second.second, index.rows.size())),
                  *agency};
    }
  });
  std::vector<bool> taken(index.rows.size(), false);
  std::vector<TripRows> trips;
  trips.reserve(all.size());
  for (auto trip = found.rbegin(); trip != found.rend(); ++trip) {
    if (trip->first >= trip->end || taken[trip->first]) continue;
    taken[trip->first] = true;
    trips.push_back(*trip);
  }
  return trips;
}

// Every interned stop's agencies from the rows of the trips, in parts side by side.
std::vector<StopAgencies> stop_agencies(const k2::stop_times::StopTimesIndex& index,
                                        std::span<const TripRows> trips) {
  std::size_t rows = 0;
  for (const auto& trip : trips) rows += trip.end - trip.first;
  const std::size_t parts = part_count(rows, kRowsPerPart);
  std::vector<StopAgencies> out(parts);
  gtfs_platform::worker_pool::for_each_index(parts, [&](std::size_t part) {
    auto& mine = out[part];
    mine.first.assign(index.stop_intern.size(), kNone);
    mine.second.assign(index.stop_intern.size(), kNone);
    const auto [begin, end] = part_range(trips.size(), parts, part);
    for (std::size_t t = begin; t < end; ++t) {
      const auto& trip = trips[t];
      for (std::uint32_t i = trip.first; i < trip.end; ++i) {
        const auto& row = index.rows[i];
        if (row.stop_idx < index.stop_intern.size()) mine.add(row.stop_idx, trip.agency);
        if (index.flex.empty()) continue;
        if (const auto flex = index.flex.find(row.row);
            flex != index.flex.end() && flex->second && flex->second->location_group_id)
          mine.groups.emplace_back(*flex->second->location_group_id, trip.agency);
      }
    }
  });
  return out;
}

// Stops: the agencies of the trips that call at them, of the location groups
// they belong to, and of their children through parent_station.
void gather_stops(Slots& slots, const k2::EntityRecords& records,
                  const AgencyResolver::TripAgencies& trip_agencies) {
  const auto& stops = records.stops;
  const auto& index = records.stop_times_index;

  // The owner keys (and each record's slot) beside the stop times' rows and
  // the stops' parent_station cells.
  std::vector<std::uint32_t> record_slot;
  std::vector<StopAgencies> parts;
  std::vector<std::optional<std::string_view>> parents(stops.size());
  const std::function<void()> jobs[] = {
      [&] { record_slot = slots.own_stops(stops); },
      [&] { parts = stop_agencies(index, trip_rows(records, trip_agencies)); },
      [&] {
        if (stops.empty()) return;
        // Looked up once in the rows of stops.txt, not by name in every row.
        const auto column = stops.front().row_map.column_slot("parent_station");
        const std::size_t count = part_count(stops.size(), kStopsPerPart);
        gtfs_platform::worker_pool::for_each_index(count, [&](std::size_t part) {
          const auto [begin, end] = part_range(stops.size(), count, part);
          for (std::size_t i = begin; i < end; ++i)
            parents[i] = k2::common::lexical_cell(stops[i].row_map.cell(column));
        });
      },
  };
  gtfs_platform::worker_pool::run_all(jobs);
  // The empty text is no owner key, though a record may have it as its identifier.
  const std::uint32_t empty_slot = slots.other(std::string_view());

  // Interned stops that an owner key names take their agencies in place,
  // each into a slot of its own; the others are left for after.
  std::vector<std::uint32_t> stop_slot(index.stop_intern.size(), kNone);
  // Per stop record, its parent's slot when parent_station names a stop.
  std::vector<std::uint32_t> parent_slot(stops.size(), kNone);
  const std::size_t stop_parts =
      part_count(std::max(stop_slot.size(), stops.size()), kStopsPerPart);
  gtfs_platform::worker_pool::for_each_index(stop_parts, [&](std::size_t part) {
    const auto [begin, end] = part_range(stop_slot.size(), stop_parts, part);
    for (std::size_t s = begin; s < end; ++s) {
      const auto slot = slots.owned_slot(index.stop_intern[s]);
      if (!slot) continue;
      stop_slot[s] = *slot;
      for (const auto& mine : parts) {
        if (mine.first[s] != kNone) add(slots[*slot], mine.first[s]);
        if (mine.second[s] != kNone) add(slots[*slot], mine.second[s]);
      }
    }
    const auto [first_stop, end_stop] = part_range(stops.size(), stop_parts, part);
    for (std::size_t i = first_stop; i < end_stop; ++i) {
      const auto& parent = parents[i];
      if (!parent) continue;
      if (parent->empty()) {
        // A stop only when some record has the empty identifier, known below.
        parent_slot[i] = empty_slot;
      } else if (const auto slot = slots.owned_slot(*parent)) {
        parent_slot[i] = *slot;
      }
    }
  });
  const bool empty_id_held = std::any_of(stops.begin(), stops.end(),
                                         [](const auto& stop) { return stop.stop_id.empty(); });

  // Rare texts: stops of no stop record, a third agency and beyond, groups.
  for (std::size_t s = 0; s < stop_slot.size(); ++s) {
    if (stop_slot[s] != kNone || index.stop_intern[s].empty()) continue;
    for (const auto& mine : parts)
      for (const auto agency : {mine.first[s], mine.second[s]})
        if (agency != kNone) {
          if (stop_slot[s] == kNone) stop_slot[s] = slots.other(index.stop_intern[s]);
          add(slots[stop_slot[s]], agency);
        }
  }
  for (const auto& mine : parts) {
    for (const auto& [stop, agency] : mine.more)
      if (stop_slot[stop] != kNone) add(slots[stop_slot[stop]], agency);
    for (const auto& [group, agency] : mine.groups) add(slots[slots.other(group)], agency);
  }
  for (const auto& member : records.location_group_stops)
    if (const auto group = slots.other(member.location_group_id); !slots[group].empty()) {
      const AgencySet from = slots[group];
      add_all(slots[slots.other(member.stop_id)], from);
    }

  // (stop, parent) in stops.txt order, for stops whose parent is a stop.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> children;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (parent_slot[i] == kNone || (parent_slot[i] == empty_slot && !empty_id_held)) continue;
    children.emplace_back(record_slot[i], parent_slot[i]);
  }
  for (int pass = 0; pass < kParentStationPasses; ++pass)
    for (const auto& [stop, parent] : children) add_all(slots[parent], slots[stop]);
}

}  // namespace

SharedIndex AgencyResolver::build_shared(SharedKind kind) const {
  const auto& records = records_;
  const auto& intern = records.trip_intern;
  const TripAgencies trip_agencies(*this);
  const bool one_agency = agency_ids_.size() == 1;

  SharedIndex index;
  Slots slots(index.owners);
  if (kind == SharedKind::Stop) {
    // With one agency every stop is its own whatever uses it, so the stop
    // times need not be read.
    if (one_agency) {
      slots.own_stops(records.stops);
    } else {
      gather_stops(slots, records, trip_agencies);
    }
  } else if (kind == SharedKind::Shape) {
    for (std::size_t i = 1; i < records.shape_ids.size(); ++i) slots.owned(records.shape_ids[i]);
    PoolSlots shapes(slots, intern.shape_id_pool);
    for (const auto& trip : records.trips) {
      if (trip.shape_id_idx == 0 || trip.shape_id_idx >= intern.shape_id_pool.size()) continue;
      if (const auto agency = trip_agencies.of(trip)) add(shapes[trip.shape_id_idx], *agency);
    }
  } else {
    for (const auto& service : records.calendar) slots.owned(service.service_id);
    for (const auto& [service_id, dates] : records.calendar_dates.added_dates)
      slots.owned(service_id);
    for (const auto& [service_id, dates] : records.calendar_dates.removed_dates)
      slots.owned(service_id);
    PoolSlots services(slots, intern.service_id_pool);
    for (const auto& trip : records.trips)
      if (const auto agency = trip_agencies.of(trip)) add(services[trip.service_id_idx], *agency);
  }
  index.sets = slots.finish(one_agency);
  return index;
}

}  // namespace gtfs_pipeline::agency_attribution
