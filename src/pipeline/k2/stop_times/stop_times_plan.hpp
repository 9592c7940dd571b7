#pragma once
// Cutting the stop_times body into chunks for the parallel parse: record
// bounds found with the dialect of the record reader (line breaks inside
// quoted values start no record), borders moved past runs of one trip, and
// each chunk's first record number as a single pass would give it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"

namespace gtfs_pipeline::k2::stop_times {

// Data after the header from which the body is cut into several chunks.
inline constexpr std::uint64_t kParallelMinBytes = 4'194'304;  // 4 MiB

// One record starting at `start` (below the body's size): where the next
// record starts, and whether this one is blank (a single empty field).
struct RecordBounds {
  std::size_t next = 0;
  bool blank = false;
};
RecordBounds scan_record(std::string_view body, std::size_t start);

// A record's raw field at `column`: its text (without the line break) split
// at every comma, unquoted and untrimmed; none when the record is too short.
std::optional<std::string_view> raw_field(std::string_view record, std::size_t column);

// Where the data records begin: after the first non-blank record (the
// header), whatever line break ends it; the body's size when there is none.
std::size_t find_data_start(std::string_view body);

struct PlanInput {
  std::string_view body;
  std::size_t data_start = 0;
  std::optional<std::size_t> trip_id_column;  // no chunk without it
  std::size_t workers = 1;
};

// The chunks in file order: none without a trip_id column or data; one for
// a small body or a single worker; otherwise about `workers` chunks of equal
// record counts whose borders never split a run of records with the same
// raw trip_id field.
std::vector<ChunkSpan> plan_chunks(const PlanInput& in);

}  // namespace gtfs_pipeline::k2::stop_times
