#pragma once
// Stable sort of records by a composite key of unsigned fields.
#include <cstdint>
#include <vector>

namespace gtfs_pipeline::dedup {

// Positions 0..n-1 ordered by the fields, the first field the most
// significant; records with equal fields keep their order. Every field holds
// one value per record. A wide field of few distinct values is replaced
// by their ranks; the fields are packed into as few bits as the spread of
// their values needs and sorted a byte at a time, skipping bytes that are
// equal in every record.
std::vector<std::uint32_t> sorted_positions(std::vector<std::vector<std::uint64_t>> fields);

}  // namespace gtfs_pipeline::dedup
