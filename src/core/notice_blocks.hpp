#pragma once
// The notice list cut into blocks that the worker pool writes as the
// elements of the result's notice array: first measured, each notice
// translated in place on the way, then written at the place measured for it
// and freed, so that the notices and the text are never held in full at once.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/i18n/translator.hpp"
#include "core/notice.hpp"
#include "core/result_text.hpp"

namespace gtfs_core::notice_blocks {

using Blocks = std::vector<std::vector<Notice>>;

// The list moved into blocks (the list is left empty), in list order.
Blocks take_in_blocks(std::vector<Notice>& notices);

// Per block, the shape of its text; with a translator, each notice's title,
// message and remediation are rewritten first.
std::vector<result_text::TextShape> measure(Blocks& blocks, const i18n::Translator* translator);

// Places a part of the text at a character offset, at most `room` characters;
// gives the characters placed, or nothing when the part does not fit. Called
// from several threads at once, for ranges that do not overlap.
using Place = absl::FunctionRef<std::optional<std::size_t>(std::size_t offset, std::size_t room,
                                                           std::string_view part)>;

// Writes every block at `offset` plus the lengths of the blocks before it,
// freeing each block once written (the blocks are left empty). False when a
// block's text did not take exactly its measured length.
bool write_and_free(Blocks& blocks, std::span<const result_text::TextShape> shapes,
                    std::size_t offset, Place place);

}  // namespace gtfs_core::notice_blocks
