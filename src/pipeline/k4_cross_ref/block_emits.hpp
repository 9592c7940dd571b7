#pragma once
// Rows checked block by block on the worker pool, their findings made into
// notices numbered and ordered as if the rows had been checked in turn.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Runs find_in(first, last, found) over consecutive blocks of the rows
// [0, count) on the worker pool, each block into a list of its own, and
// appends their notices to `notices` block after block, numbered from
// `counter` as one notice(counter, ...) after another would be. A finding
// without a code takes its number but makes no notice: a finding that is
// folded away later. find_in must only read shared state.
void emit_by_blocks(
    std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter, std::size_t count,
    absl::FunctionRef<void(std::size_t, std::size_t, std::vector<notice_factory::Finding>&)>
        find_in);

}  // namespace gtfs_pipeline::k4_cross_ref
