#pragma once
// The notice list written by the worker pool as the elements of the result's
// notice array, a block of consecutive notices per job, each notice
// translated in place just before it is written and freed once written, so
// that the notices' texts and the result's text are never held in full at
// once.
#include <vector>

#include "core/i18n/translator.hpp"
#include "core/notice.hpp"
#include "core/text_chunks.hpp"

namespace gtfs_core::notice_blocks {

// Writes every notice as an array element, appending the text to `chunks`
// in list order; with a translator, each notice's title, message and
// remediation are rewritten first. The list is left empty, its room freed.
void write_and_free(std::vector<Notice>& notices, const i18n::Translator* translator,
                    text_chunks::Chunks& chunks);

}  // namespace gtfs_core::notice_blocks
