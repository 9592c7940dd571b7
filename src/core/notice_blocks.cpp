#include "core/notice_blocks.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/notice_json.hpp"
#include "platform/json_writer.hpp"
#include "platform/memory_release.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_core::notice_blocks {
namespace {

using gtfs_platform::JsonWriter;

// Notices per block: enough blocks for the pool to share out evenly (a few
// per processor, so that a short list is not written by one job), few
// enough that each is worth a job.
constexpr std::size_t kMaxBlockNotices = 1 << 13;
constexpr std::size_t kMinBlockNotices = 1 << 6;
constexpr std::size_t kBlocksPerProcessor = 4;
// Text a block's writer buffers before keeping it as a chunk, and the room
// reserved for it (a value that crosses it grows the buffer); a short block
// reserves its notices' likely size instead.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kChunkRoom = kChunkBytes + (64 << 10);
constexpr std::size_t kLikelyNoticeBytes = 1 << 10;

// Text written between two hand-backs of freed notice memory.
constexpr std::size_t kReleaseEveryBytes = 64 << 20;

// Notices per block for a list of `count`.
std::size_t block_notices(std::size_t count) {
  const std::size_t blocks =
      gtfs_platform::worker_pool::available_processors() * kBlocksPerProcessor;
  return std::clamp((count + blocks - 1) / blocks, kMinBlockNotices, kMaxBlockNotices);
}

// Writes the notices as array elements (a comma first unless the block is
// the list's first) into chunks, freeing each notice's texts once written;
// with a translation, each notice is translated just before it is written.
// Gives the bytes written.
std::size_t write_block(std::span<Notice> block, bool first, i18n::NoticeTranslation* translation,
                        text_chunks::Chunks& chunks) {
  std::string buffer;
  buffer.reserve(std::min(kChunkRoom, block.size() * kLikelyNoticeBytes));
  const JsonWriter::Sink sink = [&](std::string_view part) { text_chunks::add(chunks, part); };
  JsonWriter w(buffer);
  w.hand_parts_to(sink, kChunkBytes);
  if (!first) buffer += ',';
  for (auto& n : block) {
    if (translation != nullptr) translation->translate(n);
    notice::write_notice(w, n);
    // Destroyed and made anew: assigning an empty notice would keep the
    // heap room of its texts, to be freed one by one after every block.
    std::destroy_at(&n);
    std::construct_at(&n);
  }
  // The last part keeps the buffer itself rather than a copy of it.
  const std::size_t bytes = w.written();
  if (!buffer.empty()) text_chunks::add_owned(chunks, std::move(buffer));
  return bytes;
}

}  // namespace

// The notices are written where they lie, a block per job.
void submit_writes(std::vector<Notice>& notices, const i18n::Translator* translator,
                   const gtfs_platform::worker_pool::JobSink& jobs, Written& written) {
  const std::size_t per_block = block_notices(notices.size());
  const std::size_t block_count = (notices.size() + per_block - 1) / per_block;
  written.blocks.resize(block_count);
  for (std::size_t b = 0; b < block_count; ++b)
    jobs.submit([&notices, translator, &written, b, per_block] {
      std::optional<i18n::NoticeTranslation> translation;
      if (translator != nullptr) translation.emplace(*translator);
      const std::size_t from = b * per_block;
      const std::span<Notice> block(notices.data() + from,
                                    std::min(per_block, notices.size() - from));
      const std::size_t bytes =
          write_block(block, b == 0, translation ? &*translation : nullptr, written.blocks[b]);
      // The freed texts are scattered over the heap: hand their pages back
      // now and then, as the text grows by as much.
      const std::size_t before = written.bytes.fetch_add(bytes);
      if (before / kReleaseEveryBytes != (before + bytes) / kReleaseEveryBytes)
        gtfs_platform::release_free_memory();
    });
}

}  // namespace gtfs_core::notice_blocks
