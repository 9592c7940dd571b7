#pragma once
// Quick looks over all the bytes of a record's cells at once.
#include <optional>
#include <span>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

// The one text the cells lie in when each follows the one before directly or
// after a single comma (as tokenized from one line); nothing otherwise. The
// text holds the cells and those commas only.
std::optional<std::string_view> joined_text(std::span<const std::string_view> cells);

// False when no cell holds a C0 control (TAB, LF and CR among them), DEL or a
// lead byte of U+E000..U+FFFF, so the character checks can find nothing;
// true when one does.
bool may_hold_problem_bytes(std::span<const std::string_view> cells);

}  // namespace gtfs_pipeline::k1_parse
