#pragma once
// trips.txt records: compact rows whose text columns live in string pools, and
// the streamed validator that reads them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/notice.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::trips {

// Element 0 of every filled pool is the empty text.
using StringPool = std::vector<std::string>;

struct TripRecord {
  std::string trip_id;  // as read, untrimmed
  std::uint64_t line = 0;
  std::uint32_t route_id_idx = 0;         // untrimmed value
  std::uint32_t service_id_idx = 0;       // untrimmed value
  std::uint32_t shape_id_idx = 0;         // trimmed value
  std::uint32_t trip_headsign_idx = 0;    // trimmed value
  std::uint32_t trip_short_name_idx = 0;  // trimmed value
  std::uint32_t block_id_idx = 0;         // trimmed value
  std::uint32_t jp_office_id_idx = 0;     // trimmed value
  std::uint32_t jp_pattern_id_idx = 0;    // trimmed value
  std::optional<std::uint32_t> direction_id;
  std::optional<std::uint32_t> wheelchair_accessible;
  std::optional<std::uint32_t> bikes_allowed;
  std::optional<std::uint32_t> cars_allowed;
  std::optional<double> safe_duration_factor;
  std::optional<double> safe_duration_offset;
};

struct TripInternTable {
  StringPool route_id_pool;
  StringPool service_id_pool;
  StringPool shape_id_pool;
  StringPool trip_headsign_pool;
  StringPool trip_short_name_pool;
  StringPool block_id_pool;
  StringPool jp_office_id_pool;
  StringPool jp_pattern_id_pool;
  // trip_id (untrimmed) -> jp_trip_desc (untrimmed), rows with a non-empty cell.
  absl::flat_hash_map<std::string, std::string> jp_trip_desc_by_trip;
  bool has_trip_headsign = false;
  bool has_trip_short_name = false;
  bool has_jp_trip_desc = false;
};

// The pooled text at idx; an index outside the pool reads as the empty text.
inline std::string_view pooled(const StringPool& pool, std::uint32_t idx) {
  return idx < pool.size() ? std::string_view(pool[idx]) : std::string_view();
}

struct TripsResult {
  std::vector<TripRecord> records;
  TripInternTable intern;
  std::vector<gtfs_core::Notice> notices;
  // The entry could not be read to its end (reported as ARC_009).
  bool unavailable = false;
};

// Value -> index in its pool, while the file is read.
using PoolLookup =
    absl::flat_hash_map<std::string, std::uint32_t, common::TextHash, common::TextEq>;

// Index of `text` in `pool`: 0 for the empty text (the pool is not touched),
// else the index it already has, else the pool's length before appending it.
std::uint32_t intern_idx(std::string_view text, StringPool& pool, PoolLookup& lookup);

// Reads trips.txt again from the archive, record by record. byte_budget, when
// given, caps the bytes taken from the entry; nullptr reads the whole entry.
// `stop`, when set, ends the read as a failed one.
TripsResult validate_trips(const k1_parse::RawFile& file, std::span<const std::uint8_t> feed,
                           std::uint64_t* byte_budget, const streamed::StopFlag* stop = nullptr);

}  // namespace gtfs_pipeline::k2::trips
