#pragma once
// The notice list cut into blocks that the worker pool writes as the
// elements of the result's notice array, each notice translated in place just
// before it is written and each block freed once written, so that the notices
// and their text are never held in full at once.
#include <vector>

#include "core/i18n/translator.hpp"
#include "core/notice.hpp"
#include "core/text_chunks.hpp"

namespace gtfs_core::notice_blocks {

using Blocks = std::vector<std::vector<Notice>>;

// The list moved into blocks (the list is left empty), in list order.
Blocks take_in_blocks(std::vector<Notice>& notices);

// Writes every block as array elements, appending their text to `chunks` in
// list order; with a translator, each notice's title, message and remediation
// are rewritten first. The blocks are left empty.
void write_and_free(Blocks& blocks, const i18n::Translator* translator,
                    text_chunks::Chunks& chunks);

}  // namespace gtfs_core::notice_blocks
