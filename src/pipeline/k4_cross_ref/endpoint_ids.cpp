#include "pipeline/k4_cross_ref/endpoint_ids.hpp"

#include <algorithm>

#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Rows one job of the worker pool interns the ends of.
constexpr std::size_t kRowsPerJob = 16384;

}  // namespace

EndpointIds intern_endpoints(
    std::size_t count,
    absl::FunctionRef<std::pair<std::string_view, std::string_view>(std::size_t)> ends_of) {
  const std::size_t jobs = (count + kRowsPerJob - 1) / kRowsPerJob;
  // Each block numbers its own texts; the blocks' ids are merged in block
  // order, which numbers them as one pass over the rows would.
  std::vector<TextIds> parts(jobs);
  EndpointIds out;
  out.rows.resize(count);
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    ColumnIds from(parts[job]);
    ColumnIds to(parts[job]);
    const std::size_t end = std::min(count, (job + 1) * kRowsPerJob);
    for (std::size_t row = job * kRowsPerJob; row < end; ++row) {
      const auto [from_text, to_text] = ends_of(row);
      out.rows[row] = {from.id(from_text), to.id(to_text)};
    }
  });
  std::vector<std::vector<std::uint32_t>> merged(jobs);
  for (std::size_t job = 0; job < jobs; ++job) merged[job] = merge_text_ids(out.ids, parts[job]);
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(count, (job + 1) * kRowsPerJob);
    for (std::size_t row = job * kRowsPerJob; row < end; ++row)
      out.rows[row] = {merged[job][out.rows[row].from], merged[job][out.rows[row].to]};
  });
  return out;
}

}  // namespace gtfs_pipeline::k4_cross_ref
