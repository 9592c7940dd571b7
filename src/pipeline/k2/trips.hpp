#pragma once
// trips.txt records: compact rows whose text columns live in string pools.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gtfs_pipeline::k2::trips {

// Element 0 of every pool is the empty text.
using StringPool = std::vector<std::string>;

struct TripRecord {
  std::string trip_id;  // as read, untrimmed
  std::uint64_t line = 0;
  std::uint32_t route_id_idx = 0;
  std::uint32_t service_id_idx = 0;
  std::uint32_t shape_id_idx = 0;
  std::uint32_t trip_headsign_idx = 0;
  std::uint32_t trip_short_name_idx = 0;
  std::uint32_t block_id_idx = 0;
  std::uint32_t jp_office_id_idx = 0;
  std::uint32_t jp_pattern_id_idx = 0;
  std::optional<std::uint32_t> direction_id;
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
};

// The pooled text at idx; an index outside the pool reads as the empty text.
inline std::string_view pooled(const StringPool& pool, std::uint32_t idx) {
  return idx < pool.size() ? std::string_view(pool[idx]) : std::string_view();
}

}  // namespace gtfs_pipeline::k2::trips
