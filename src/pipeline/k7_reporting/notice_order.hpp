#pragma once
// Puts a notice list into a given order, dropping the notices the order
// leaves out.
#include <cstdint>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/notice.hpp"

namespace gtfs_pipeline::notice_order {

// Returns slots[order[0]], slots[order[1]], ... in the slots' own buffer, moved
// a block per job. `order` holds distinct slot numbers below slots.size(); slots it
// leaves out are destroyed.
std::vector<gtfs_core::Notice> apply_order(std::vector<gtfs_core::Notice> slots,
                                           std::vector<std::uint32_t> order);

// The positions of the notices `keep` holds for, ascending; the notices are
// read a block per job, so `keep` must be safe to call from several threads.
std::vector<std::uint32_t> positions_where(const std::vector<gtfs_core::Notice>& list,
                                           absl::FunctionRef<bool(const gtfs_core::Notice&)> keep);

}  // namespace gtfs_pipeline::notice_order
