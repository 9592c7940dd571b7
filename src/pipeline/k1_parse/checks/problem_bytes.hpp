#pragma once
// A quick look for the bytes the character checks of a record seek.
#include <span>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

// False when no cell holds a C0 control (TAB, LF and CR among them), DEL or a
// lead byte of U+E000..U+FFFF, so the character checks can find nothing;
// true when one does.
bool may_hold_problem_bytes(std::span<const std::string_view> cells);

}  // namespace gtfs_pipeline::k1_parse
