#pragma once
// The identifiers each file declares, as written and trimmed, looked up by
// the column name a finding names.
#include <array>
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

  static IdSets declared(const k2::EntityRecords& records);
  // Every set as the image of the same set of `declared` under trimming.
  static IdSets trimmed(const IdSets& declared);

  // The set a column selects, or nullptr.
  const Set* get(std::string_view column) const;

 private:
  std::array<Set, kSetCount> sets_;
};

}  // namespace gtfs_pipeline::k7_reporting
