#pragma once
// Puts a notice list into a given order in place, dropping the notices the
// order leaves out.
#include <cstdint>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::notice_order {

// Returns slots[order[0]], slots[order[1]], ... built in the slots' own buffer.
// `order` holds distinct slot numbers below slots.size(); slots it leaves out
// are destroyed. Each notice is moved at most once along its cycle.
std::vector<gtfs_core::Notice> apply_order(std::vector<gtfs_core::Notice> slots,
                                           std::vector<std::uint32_t> order);

}  // namespace gtfs_pipeline::notice_order
