#pragma once
// Puts a notice list into a given order, dropping the notices the order
// leaves out.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::notice_order {

// Returns slots[order[0]], slots[order[1]], ... in the slots' own buffer, moved
// a block per job. `order` holds distinct slot numbers below slots.size(); slots it
// leaves out are destroyed.
std::vector<gtfs_core::Notice> apply_order(std::vector<gtfs_core::Notice> slots,
                                           std::vector<std::uint32_t> order);

}  // namespace gtfs_pipeline::notice_order
