#pragma once
// The identifiers each file declares, as written and trimmed, looked up by
// the column name a finding names.
#include <array>
#include <memory>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k7_reporting/agency_resolver.hpp"

namespace gtfs_pipeline::k7_reporting {

// Columns that reach the trip ids of stop_times and the fare ids of
// fare_attributes.txt alone; the leading NUL keeps them apart from any
// column a finding can name.
inline constexpr std::string_view kStopTimesTripIdColumn{"\0stop_times::trip_id", 20};
inline constexpr std::string_view kFareAttributesFareIdColumn{"\0fare_attributes::fare_id", 25};

class IdSets {
 public:
  using Set = absl::flat_hash_set<std::string_view>;
  static constexpr std::size_t kSetCount = 15;

  // Views texts of the records, which must outlive it. A set is built on the
  // first lookup of a column that selects it: a finding names few columns.
  // The stop identifiers are those the resolver's stop owners hold (every
  // non-empty one) and the trip identifiers those of its trips' index: the
  // agency breakdown uses the same indexes, built once.
  IdSets(const k2::EntityRecords& records, const agency_attribution::AgencyResolver& resolver)
      : records_(records), resolver_(resolver) {}

  // Whether the column's identifiers hold the non-empty `id` as written;
  // false when no set serves the column.
  bool declares(std::string_view column, std::string_view id) const;
  // Whether the trimmed, non-empty `trimmed`, which the column does not
  // declare as written, is the trimmed form of some identifier of it.
  bool trims_to(std::string_view column, std::string_view trimmed) const;

 private:
  const Set& declared_slot(std::size_t slot) const;
  const Set& padded_trimmed_slot(std::size_t slot) const;
  const agency_attribution::IdIndex<agency_attribution::Owner>& stop_owners() const;

  const k2::EntityRecords& records_;
  const agency_attribution::AgencyResolver& resolver_;
  mutable std::array<std::unique_ptr<Set>, kSetCount> declared_;
  mutable std::array<std::unique_ptr<Set>, kSetCount> padded_trimmed_;
};

}  // namespace gtfs_pipeline::k7_reporting
