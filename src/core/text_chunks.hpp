#pragma once
// A text held as chunks in order, each measured when it is added, then placed
// side by side at the character offsets their lengths give, each chunk freed
// once placed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/result_text.hpp"

namespace gtfs_core::text_chunks {

struct Chunk {
  std::string text;
  result_text::TextShape shape;
};
using Chunks = std::vector<Chunk>;

// Appends a copy of `part` as a chunk, measured.
void add(Chunks& chunks, std::string_view part);
// Appends `part` itself as a chunk, measured.
void add_owned(Chunks& chunks, std::string&& part);

// The shape of all the chunks joined.
result_text::TextShape total(const Chunks& chunks);

// Places a part of the text at a character offset, at most `room` characters;
// gives the characters placed, or nothing when the part does not fit. Called
// from several threads at once, for ranges that do not overlap.
using Place = absl::FunctionRef<std::optional<std::size_t>(std::size_t offset, std::size_t room,
                                                           std::string_view part)>;

// Places every chunk at the sum of the lengths before it, on the worker pool,
// and frees it (the chunks are left empty). False when a chunk did not take
// exactly its measured length.
bool place_and_free(Chunks& chunks, Place place);

}  // namespace gtfs_core::text_chunks
