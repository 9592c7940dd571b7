#pragma once
// The identifiers each file declares, as written and trimmed, looked up by
// the column name a finding names.
#include <array>
#include <memory>
#include <string_view>

#include <absl/container/flat_hash_set.h>

#include "pipeline/k2/frame/entity_records.hpp"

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
  explicit IdSets(const k2::EntityRecords& records) : records_(records) {}

  // The identifiers as written, or nullptr when no set serves the column.
  const Set* declared(std::string_view column) const;
  // The trimmed forms of the identifiers of the set that trimming changes,
  // or nullptr: a trimmed text that is not declared as written is the
  // trimmed form of some identifier exactly when it is in this set.
  const Set* padded_trimmed(std::string_view column) const;

 private:
  const Set& declared_slot(std::size_t slot) const;

  const k2::EntityRecords& records_;
  mutable std::array<std::unique_ptr<Set>, kSetCount> declared_;
  mutable std::array<std::unique_ptr<Set>, kSetCount> padded_trimmed_;
};

}  // namespace gtfs_pipeline::k7_reporting
