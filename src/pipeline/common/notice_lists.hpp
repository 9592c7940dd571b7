#pragma once
// Lists of notices joined into one, in order: the stages' lists, and the
// parts of a stage.
#include <span>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::notice_lists {

// The lists' notices in order, each moved once, side by side in blocks; the
// lists are left empty. The longest list with room for all is kept as the
// buffer (a stage that made a million findings may leave room to spare), so
// that its notices are not copied into a second buffer of the same size
// while the first is still held; without one, a new list is built.
std::vector<gtfs_core::Notice> join(std::span<std::vector<gtfs_core::Notice>* const> lists);

// Reserves room for `count` notices and an eighth more, so that the short
// lists joined to a long one later fit in its buffer. Room never written
// costs no memory.
void reserve_with_spare(std::vector<gtfs_core::Notice>& list, std::size_t count);

}  // namespace gtfs_pipeline::notice_lists
