#pragma once
// The two stop columns of a table (from and to) interned in one id space, so
// that a check looks each distinct stop up once instead of once per row.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/functional/function_ref.h>

#include "pipeline/k4_cross_ref/text_ids.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// The interned ends of one row.
struct EndIds {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

struct EndpointIds {
  TextIds ids;               // numbered as one pass over the rows, from before to
  std::vector<EndIds> rows;  // per row, in file order
};

// Interns ends_of(row) = (from, to) of every row in [0, count), in blocks on
// the worker pool; ends_of is called from several threads at once and its
// texts must outlive the result.
EndpointIds intern_endpoints(
    std::size_t count,
    absl::FunctionRef<std::pair<std::string_view, std::string_view>(std::size_t)> ends_of);

}  // namespace gtfs_pipeline::k4_cross_ref
