#pragma once
// A text held as pieces in order, each measured when it is added, then placed
// side by side at the character offsets their lengths give, each piece freed
// once placed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/result_text.hpp"

namespace gtfs_core::text_pieces {

struct Piece {
  std::string text;
  result_text::TextShape shape;
};
using Pieces = std::vector<Piece>;

// Appends a copy of `part` as a piece, measured.
void add(Pieces& pieces, std::string_view part);

// The shape of all the pieces joined.
result_text::TextShape total(const Pieces& pieces);

// Places a part of the text at a character offset, at most `room` characters;
// gives the characters placed, or nothing when the part does not fit. Called
// from several threads at once, for ranges that do not overlap.
using Place = absl::FunctionRef<std::optional<std::size_t>(std::size_t offset, std::size_t room,
                                                           std::string_view part)>;

// Places every piece at the sum of the lengths before it, on the worker pool,
// and frees it (the pieces are left empty). False when a piece did not take
// exactly its measured length.
bool place_and_free(Pieces& pieces, Place place);

}  // namespace gtfs_core::text_pieces
