#pragma once
// The stages' notice lists joined into one, in stage order.
#include <span>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::stage_notices_join {

// The stages' notices in stage order, each moved once; the stages are left
// empty. The largest list is kept as the buffer when it has room for the
// others (a stage that made a million findings leaves room to spare), so
// that its notices are not copied into a second buffer of the same size
// while the first is still held.
std::vector<gtfs_core::Notice> join_stage_notices(
    std::span<std::vector<gtfs_core::Notice>* const> stages);

}  // namespace gtfs_pipeline::stage_notices_join
