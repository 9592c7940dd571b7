#include "core/notice_blocks.hpp"

#include <atomic>
#include <iterator>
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
// Text a block's writer buffers before handing it on, and the room reserved
// for it (a value that crosses it grows the buffer).
constexpr std::size_t kPartBytes = 64 << 10;
constexpr std::size_t kPartRoom = kPartBytes + (16 << 10);
// Text written between two hand-backs of freed notice memory.
constexpr std::size_t kReleaseEveryBytes = 64 << 20;

// Writes the block as array elements (a comma first unless it is the first
// block), handing the text to `sink` a part at a time; with a translation,
// each notice is translated just before it is written.
void write_block(std::vector<Notice>& block, bool first, i18n::NoticeTranslation* translation,
                 const JsonWriter::Sink& sink) {
  std::string buffer;
  buffer.reserve(kPartRoom);
  JsonWriter w(buffer);
  w.hand_parts_to(sink, kPartBytes);
  if (!first) buffer += ',';
  for (auto& n : block) {
    if (translation != nullptr) translation->translate(n);
    notice::write_notice(w, n);
  }
  w.flush();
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

std::vector<result_text::TextShape> measure(Blocks& blocks, const i18n::Translator* translator) {
  std::vector<result_text::TextShape> shapes(blocks.size());
  gtfs_platform::worker_pool::for_each_index(blocks.size(), [&](std::size_t b) {
    std::optional<i18n::NoticeTranslation> translation;
    if (translator != nullptr) translation.emplace(*translator);
    const JsonWriter::Sink sink = [&](std::string_view part) {
      result_text::measure(part, shapes[b]);
    };
    write_block(blocks[b], b == 0, translation ? &*translation : nullptr, sink);
  });
  return shapes;
}

bool write_and_free(Blocks& blocks, std::span<const result_text::TextShape> shapes,
                    std::size_t offset, Place place) {
  std::vector<std::size_t> starts(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    starts[b] = offset;
    offset += shapes[b].length;
  }
  std::atomic<bool> whole = true;
  std::atomic<std::size_t> written = 0;
  gtfs_platform::worker_pool::for_each_index(blocks.size(), [&](std::size_t b) {
    const std::size_t end = starts[b] + shapes[b].length;
    std::size_t at = starts[b];
    std::size_t bytes = 0;
    const JsonWriter::Sink sink = [&](std::string_view part) {
      bytes += part.size();
      const auto placed = place(at, end - at, part);
      if (placed)
        at += *placed;
      else
        whole = false;
    };
    write_block(blocks[b], b == 0, nullptr, sink);
    if (at != end) whole = false;
    std::vector<Notice>().swap(blocks[b]);
    // The freed texts are scattered over the heap: hand their pages back now
    // and then, as the text grows by as much.
    const std::size_t before = written.fetch_add(bytes);
    if (before / kReleaseEveryBytes != (before + bytes) / kReleaseEveryBytes)
      gtfs_platform::release_free_memory();
  });
  return whole;
}

}  // namespace gtfs_core::notice_blocks
