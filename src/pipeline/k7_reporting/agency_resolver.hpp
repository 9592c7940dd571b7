#pragma once
// Ties one finding to the agency of agency.txt it concerns, or names why it
// cannot; shared by aggregation, the agency breakdown and the notice positions.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/agency.hpp"
#include "core/notice.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k7_reporting/work_parts.hpp"
#include "platform/unicode.hpp"
#include "rules/registry.hpp"

namespace gtfs_pipeline::agency_attribution {

using gtfs_core::agency::AgencyAttribution;
using gtfs_core::agency::Resolution;
using gtfs_core::agency::SharedKind;
using gtfs_core::agency::UnattributedReason;

// One agency (index in agency.txt order, how its id matched) or a reason why
// there is none.
struct AgencyOutcome {
  std::optional<std::pair<std::uint32_t, Resolution>> agency;
  UnattributedReason reason = UnattributedReason::UnknownAgency;
};

// A lookup by identifier: found (with how it matched), not found, or
// ambiguous (the trimmed identifier belongs to several identifiers).
template <typename T>
struct Lookup {
  enum class Kind : std::uint8_t { Found, NotFound, Ambiguous };
  Kind kind = Kind::NotFound;
  T value{};
  Resolution resolution = Resolution::Exact;
};

// Identifier as written -> value; on the first miss, the identifiers that
// trimming changes are indexed by their trimmed form (most feeds have none,
// so that index is small). A trimmed lookup finds an identifier that trims
// to the same text: as written when it is trimmed already, else through that
// index; two or more such identifiers make it ambiguous.
// The identifiers may be split into shards by hash, so that a large index is
// filled by several threads at once. Keys view texts of the records, which
// must outlive the index, or texts the index holds itself.
template <typename T>
class IdIndex {
 public:
  using Map = absl::flat_hash_map<std::string_view, T>;

  // Keeps the first value of a repeated key.
  void insert(std::string_view key, T value) { shard(key).try_emplace(key, std::move(value)); }
  // The value of a key, default made when the key is new, and whether it is.
  std::pair<T&, bool> emplace(std::string_view key) {
    const auto [it, fresh] = shard(key).try_emplace(key);
    return {it->second, fresh};
  }
  void reserve(std::size_t keys) {
    for (auto& map : shards_) map.reserve(keys / shards_.size() + 1);
  }
  // Splits the empty index into `count` shards, which threads may then fill
  // side by side, each shard_map(s) with the keys that shard_of gives s.
  void split(std::size_t count) { shards_ = std::vector<Map>(std::max<std::size_t>(count, 1)); }
  Map& shard_map(std::size_t s) { return shards_[s]; }
  std::size_t shard_count() const { return shards_.size(); }
  // Splits the empty index into `count` shards and gives the shard of each
  // key, worked out in `count` parts side by side.
  std::vector<std::uint32_t> split_over(std::span<const std::string_view> keys,
                                        std::size_t count) {
    split(count);
    return k7_reporting::text_shards(keys, shards_.size());
  }
  std::size_t shard_of(std::string_view key) const {
    return k7_reporting::text_shard(key, shards_.size());
  }
  // A block of `bytes` the index owns, for key texts copied out of the
  // records: lookups then compare keys in dense memory. It stays in place
  // when the index is moved.
  std::span<char> hold_texts(std::size_t bytes) {
    texts_ = std::make_unique_for_overwrite<char[]>(bytes);
    return {texts_.get(), bytes};
  }
  // The value of a key as written, or nullptr.
  const T* find(std::string_view key) const {
    const auto& map = shards_[shard_of(key)];
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Indexes the trimmed forms now rather than on the first miss, so that
  // lookups from several threads only read.
  void build_trimmed() const { padded(); }
  // The same from `changed`, which holds every key that trimming changes (a
  // builder that sees each key anyway spares the walk over all of them).
  void build_trimmed(std::span<const std::string_view> changed) const {
    if (padded_) return;
    padded_ = std::make_unique<absl::flat_hash_map<std::string_view, std::optional<T>>>();
    for (const auto key : changed)
      if (const T* value = find(key)) add_padded(key, *value);
  }

  Lookup<T> get(std::string_view id) const {
    if (const T* value = find(id)) return {Lookup<T>::Kind::Found, *value, Resolution::Exact};
    const std::string_view key = gtfs_platform::trim_white_space(id);
    // An identifier equal to its trimmed form: `id` itself missed when unchanged.
    const T* plain = key == id ? nullptr : find(key);
    const auto& padded = this->padded();
    const auto other = padded.find(key);
    if (plain != nullptr) {
      if (other != padded.end()) return {Lookup<T>::Kind::Ambiguous, T{}, Resolution::Exact};
      return {Lookup<T>::Kind::Found, *plain, Resolution::Trimmed};
    }
    if (other == padded.end()) return {};
    if (!other->second) return {Lookup<T>::Kind::Ambiguous, T{}, Resolution::Exact};
    return {Lookup<T>::Kind::Found, *other->second, Resolution::Trimmed};
  }

 private:
  Map& shard(std::string_view key) { return shards_[shard_of(key)]; }
  // Trimmed form -> value, for identifiers that trimming changes; nothing
  // when several of them trim to it.
  const absl::flat_hash_map<std::string_view, std::optional<T>>& padded() const {
    if (!padded_) {
      padded_ = std::make_unique<absl::flat_hash_map<std::string_view, std::optional<T>>>();
      for (const auto& map : shards_)
        for (const auto& [key, value] : map) add_padded(key, value);
    }
    return *padded_;
  }
  void add_padded(std::string_view key, const T& value) const {
    const std::string_view trimmed = gtfs_platform::trim_white_space(key);
    if (trimmed.size() == key.size()) return;
    const auto [it, fresh] = padded_->try_emplace(trimmed, value);
    if (!fresh) it->second.reset();
  }

  std::unique_ptr<char[]> texts_;  // before the shards, whose keys may view it
  std::vector<Map> shards_ = std::vector<Map>(1);
  mutable std::unique_ptr<absl::flat_hash_map<std::string_view, std::optional<T>>> padded_;
};

// Who uses a stop, shape or service: one agency, a set of agencies (index into
// SharedIndex::sets), or no trip of a known agency.
struct Owner {
  enum class Tag : std::uint8_t { Single = 0, Shared = 1, Unused = 2 };
  Tag tag = Tag::Unused;
  std::uint32_t value = 0;
};

// The agencies behind the stops, shapes or services of one kind.
struct SharedIndex {
  // Ascending agency lists of two or more members, sorted and distinct, so
  // every index built over the same records numbers them alike.
  std::vector<std::vector<std::uint32_t>> sets;
  IdIndex<Owner> owners;
};

class AgencyResolver {
 public:
  explicit AgencyResolver(const k2::EntityRecords& records);
  AgencyResolver(const AgencyResolver&) = delete;
  AgencyResolver& operator=(const AgencyResolver&) = delete;

  const k2::EntityRecords& records() const { return records_; }
  // agency_id of every agency row in file order (empty for a row without one).
  const std::vector<std::string_view>& agency_ids() const { return agency_ids_; }

  AgencyAttribution attribute_member(const gtfs_core::Notice& notice) const;
  // The same with the notice's rule already looked up (nullptr: not
  // registered), for passes that meet one rule in runs.
  AgencyAttribution attribute_member(const gtfs_core::Notice& notice,
                                     const gtfs_rules::registry::RuleMeta* rule) const;
  AgencyAttribution attribute_scoped(gtfs_core::EntityType entity_type, std::string_view column,
                                     std::optional<std::string_view> id) const;
  AgencyOutcome route(std::string_view route_id) const;
  // The agency of a trip through its route, answered once per route id of
  // the trips' pool instead of once per trip.
  class TripAgencies {
   public:
    explicit TripAgencies(const AgencyResolver& resolver);
    std::optional<std::uint32_t> of(const k2::trips::TripRecord& trip) const {
      return trip.route_id_idx < by_route_.size() ? by_route_[trip.route_id_idx] : outside_;
    }

   private:
    std::vector<std::optional<std::uint32_t>> by_route_;  // by route_id_pool index
    std::optional<std::uint32_t> outside_;                // an index beyond the pool
  };
  // trip_id -> route_id (empty when the trip has none); built on first call.
  const IdIndex<std::string_view>& trips() const;
  // Built on first call for the kind, then kept.
  const SharedIndex& shared(SharedKind kind) const;
  // Builds the shared indexes of every kind not built yet (with their
  // trimmed forms), side by side on the pool.
  void build_shared_indexes() const;
  // The same, and every other index a lookup may use (the trips, the trimmed
  // forms): lookups from several threads then only read.
  void build_indexes() const;
  // The agencies of a shared attribution's set; empty beyond the list.
  std::vector<std::uint32_t> shared_agencies(SharedKind kind, std::uint32_t set_index) const;
  // The same set viewed in place.
  std::span<const std::uint32_t> shared_agency_view(SharedKind kind, std::uint32_t set_index) const;

 private:
  AgencyOutcome outcome_of(std::optional<std::string_view> agency_id,
                           UnattributedReason without_agency) const;
  SharedIndex build_shared(SharedKind kind) const;
  void build_side_by_side(bool every_lookup) const;

  std::vector<std::string_view> agency_ids_;
  const k2::EntityRecords& records_;
  IdIndex<std::uint32_t> agencies_;
  IdIndex<AgencyOutcome> routes_;
  IdIndex<AgencyOutcome> fares_;
  mutable std::unique_ptr<IdIndex<std::string_view>> trips_;
  mutable std::unique_ptr<SharedIndex> shared_[3];
};

}  // namespace gtfs_pipeline::agency_attribution
