#pragma once
// The notice list written by the worker pool as the elements of the result's
// notice array, a block of consecutive notices per job, each notice
// translated in place just before it is written and freed once written, so
// that the notices' texts and the result's text are never held in full at
// once. The jobs run while the caller writes the rest of the result.
#include <atomic>
#include <cstddef>
#include <vector>

#include "core/i18n/translator.hpp"
#include "core/notice.hpp"
#include "core/text_chunks.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_core::notice_blocks {

// The notice array's elements as written: per block of notices, its chunks.
struct Written {
  std::vector<text_chunks::Chunks> blocks;  // in list order
  std::atomic<std::size_t> bytes = 0;       // written so far
};

// Hands `jobs` one job per block of notices, which writes the block's
// notices as array elements into its entry of `written` and frees each
// notice's texts once written; with a translator, each notice's title,
// message and remediation are rewritten first. The list must stay until the
// jobs are done; its emptied notices are then the caller's to free.
void submit_writes(std::vector<Notice>& notices, const i18n::Translator* translator,
                   const gtfs_platform::worker_pool::JobSink& jobs, Written& written);

}  // namespace gtfs_core::notice_blocks
