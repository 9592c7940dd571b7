/*
 * Turns a run's outcome into ordered text chunks. The worker pool writes the notice array while
 * the calling thread writes everything else, and the notice chunks are then spliced in where the
 * array belongs.
 */
#include "core/result_chunks.hpp"

#include <cstddef>
#include <iterator>
#include <vector>

#include "core/notice_blocks.hpp"
#include "core/result_json.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_core::result {

// The text after the notices is written on the calling thread while the
// pool writes the notices; their chunks go in between once all are written.
text_chunks::Chunks outcome_chunks(ValidateResult& outcome, const i18n::Translator* translator) {
  text_chunks::Chunks chunks;
  notice_blocks::Written notices_written;
  std::vector<Notice>* written_list = nullptr;
  // The index in chunks where the notice array's elements go; it is recorded when the notice
  // callback runs.
  std::size_t notices_at = 0;
  gtfs_platform::worker_pool::run_producer([&](const gtfs_platform::worker_pool::JobSink& jobs) {
    write_validate_result_parts(
        outcome,
        [&](std::vector<Notice>& notices) {
          notices_at = chunks.size();
          written_list = &notices;
          notice_blocks::submit_writes(notices, translator, jobs, notices_written);
        },
        [&](std::string_view part) { text_chunks::add(chunks, part); });
  });
  // Without a notice callback there is nothing to splice in.
  if (written_list == nullptr) return chunks;
  text_chunks::Chunks joined;
  const auto rest = chunks.begin() + static_cast<std::ptrdiff_t>(notices_at);
  joined.insert(joined.end(), std::make_move_iterator(chunks.begin()),
                std::make_move_iterator(rest));
  // Blocks are spliced in list order, with each block's chunks kept in their own order.
  for (auto& block : notices_written.blocks)
    joined.insert(joined.end(), std::make_move_iterator(block.begin()),
                  std::make_move_iterator(block.end()));
  joined.insert(joined.end(), std::make_move_iterator(rest), std::make_move_iterator(chunks.end()));
  return joined;
}

}  // namespace gtfs_core::result
