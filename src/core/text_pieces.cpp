/*
 * Holds a text as copied, measured pieces. place_and_free starts each piece at the prefix sum of
 * the lengths before it and places the pieces concurrently on the worker pool. It frees each piece
 * once placed and releases memory each time the placed bytes cross a 64 MiB multiple.
 */
#include "core/text_pieces.hpp"

#include <atomic>

#include "platform/memory_release.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_core::text_pieces {
namespace {

// Text placed between two hand-backs of freed piece memory.
constexpr std::size_t kReleaseEveryBytes = 64 << 20;

}  // namespace

void add(Pieces& pieces, std::string_view part) {
  Piece& piece = pieces.emplace_back();
  piece.text.assign(part);
  result_text::measure(piece.text, piece.shape);
}

result_text::TextShape total(const Pieces& pieces) {
  result_text::TextShape shape;
  for (const auto& p : pieces) result_text::add(shape, p.shape);
  return shape;
}

bool place_and_free(Pieces& pieces, Place place) {
  std::vector<std::size_t> starts(pieces.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    starts[i] = offset;
    offset += pieces[i].shape.length;
  }
  // Atomic because several workers may clear it at once; any piece whose placed count differs from
  // its measured length makes the result false.
  std::atomic<bool> whole = true;
  std::atomic<std::size_t> placed_bytes = 0;
  gtfs_platform::worker_pool::for_each_index(pieces.size(), [&](std::size_t i) {
    Piece& piece = pieces[i];
    const std::size_t length = piece.shape.length;
    const auto placed = place(starts[i], length, piece.text);
    if (!placed || *placed != length) whole = false;
    const std::size_t bytes = piece.text.size();
    // Swapping with an empty string frees the capacity, which clear() would keep.
    std::string().swap(piece.text);
    const std::size_t before = placed_bytes.fetch_add(bytes);
    if (before / kReleaseEveryBytes != (before + bytes) / kReleaseEveryBytes)
      gtfs_platform::release_free_memory();
  });
  return whole;
}

}  // namespace gtfs_core::text_pieces
