/*
 * Holds a text as measured chunks and places them in parallel. add and add_owned measure each
 * chunk as it is appended, and total sums their shapes. place_and_free starts each chunk at the
 * sum of the lengths before it and places the chunks on the worker pool. It frees each chunk once
 * placed and calls release_free_memory each time the placed bytes cross a 64 MiB multiple.
 */
#include "core/text_chunks.hpp"

#include <atomic>
#include <utility>

#include "platform/memory_release.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_core::text_chunks {
namespace {

// Text placed between two hand-backs of freed chunk memory.
constexpr std::size_t kReleaseEveryBytes = 64 << 20;

}  // namespace

void add(Chunks& chunks, std::string_view part) { add_owned(chunks, std::string(part)); }

void add_owned(Chunks& chunks, std::string&& part) {
  Chunk& chunk = chunks.emplace_back();
  chunk.text = std::move(part);
  result_text::measure(chunk.text, chunk.shape);
}

result_text::TextShape total(const Chunks& chunks) {
  result_text::TextShape shape;
  for (const auto& p : chunks) result_text::add(shape, p.shape);
  return shape;
}

bool place_and_free(Chunks& chunks, Place place) {
  std::vector<std::size_t> starts(chunks.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    starts[i] = offset;
    offset += chunks[i].shape.length;
  }
  std::atomic<bool> whole = true;
  std::atomic<std::size_t> placed_bytes = 0;
  gtfs_platform::worker_pool::for_each_index(chunks.size(), [&](std::size_t i) {
    Chunk& chunk = chunks[i];
    const std::size_t length = chunk.shape.length;
    const auto placed = place(starts[i], length, chunk.text);
    if (!placed || *placed != length) whole = false;
    const std::size_t bytes = chunk.text.size();
    // Swapping with an empty string drops the buffer, which clear() would keep.
    std::string().swap(chunk.text);
    const std::size_t before = placed_bytes.fetch_add(bytes);
    // fetch_add gives the total before this chunk; 60 MiB plus 8 MiB crosses 64 MiB and triggers
    // one release.
    if (before / kReleaseEveryBytes != (before + bytes) / kReleaseEveryBytes)
      gtfs_platform::release_free_memory();
  });
  return whole;
}

}  // namespace gtfs_core::text_chunks
