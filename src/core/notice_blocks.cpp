#include "core/notice_blocks.hpp"

#include <atomic>
#include <iterator>
#include <optional>
#include <string>

#include "core/notice_json.hpp"
#include "platform/json_writer.hpp"
#include "platform/memory_release.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_core::notice_blocks {
namespace {

using gtfs_platform::JsonWriter;

// Notices per block: enough blocks for the pool to share out evenly, few
// enough that each is worth a job.
constexpr std::size_t kBlockNotices = 1 << 13;
// Text a block's writer buffers before keeping it as a chunk, and the room
// reserved for it (a value that crosses it grows the buffer).
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kChunkRoom = kChunkBytes + (64 << 10);
// Text written between two hand-backs of freed notice memory.
constexpr std::size_t kReleaseEveryBytes = 64 << 20;

// Writes the block as array elements (a comma first unless it is the first
// block) into chunks; with a translation, each notice is translated just
// before it is written. Gives the bytes written.
std::size_t write_block(std::vector<Notice>& block, bool first,
                        i18n::NoticeTranslation* translation, text_chunks::Chunks& chunks) {
  std::string buffer;
  buffer.reserve(kChunkRoom);
  const JsonWriter::Sink sink = [&](std::string_view part) { text_chunks::add(chunks, part); };
  JsonWriter w(buffer);
  w.hand_parts_to(sink, kChunkBytes);
  if (!first) buffer += ',';
  for (auto& n : block) {
    if (translation != nullptr) translation->translate(n);
    notice::write_notice(w, n);
  }
  w.flush();
  return w.written();
}

}  // namespace

// Blocks are taken from the list's end so that the room of each block taken
// is handed back at once, instead of the whole list's buffer staying until
// the last block is moved.
Blocks take_in_blocks(std::vector<Notice>& notices) {
  Blocks blocks((notices.size() + kBlockNotices - 1) / kBlockNotices);
  for (std::size_t b = blocks.size(); b-- > 0;) {
    const auto from = notices.begin() + static_cast<std::ptrdiff_t>(b * kBlockNotices);
    blocks[b].assign(std::make_move_iterator(from), std::make_move_iterator(notices.end()));
    notices.erase(from, notices.end());
    gtfs_platform::release_unused_capacity(notices);
  }
  std::vector<Notice>().swap(notices);
  return blocks;
}

void write_and_free(Blocks& blocks, const i18n::Translator* translator,
                    text_chunks::Chunks& chunks) {
  std::vector<text_chunks::Chunks> written(blocks.size());
  std::atomic<std::size_t> written_bytes = 0;
  gtfs_platform::worker_pool::for_each_index(blocks.size(), [&](std::size_t b) {
    std::optional<i18n::NoticeTranslation> translation;
    if (translator != nullptr) translation.emplace(*translator);
    const std::size_t bytes =
        write_block(blocks[b], b == 0, translation ? &*translation : nullptr, written[b]);
    std::vector<Notice>().swap(blocks[b]);
    // The freed texts are scattered over the heap: hand their pages back now
    // and then, as the text grows by as much.
    const std::size_t before = written_bytes.fetch_add(bytes);
    if (before / kReleaseEveryBytes != (before + bytes) / kReleaseEveryBytes)
      gtfs_platform::release_free_memory();
  });
  for (auto& block : written)
    for (auto& chunk : block) chunks.push_back(std::move(chunk));
}

}  // namespace gtfs_core::notice_blocks
