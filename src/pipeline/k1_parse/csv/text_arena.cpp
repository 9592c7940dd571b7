/*
 * Copies texts into blocks of 64 KiB, or of the text's size when it is larger. When the last block
 * lacks room, a new block starts and the old block's tail stays unused, so returned views never
 * move.
 */
#include "pipeline/k1_parse/csv/text_arena.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace gtfs_pipeline::k1_parse {

std::string_view TextArena::append(std::string_view text) {
  if (text.empty()) return {};
  if (blocks_.empty() || capacity_ - used_ < text.size()) {
    capacity_ = std::max(kBlockSize, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
    used_ = 0;
  }
  char* dst = blocks_.back().get() + used_;
  std::memcpy(dst, text.data(), text.size());
  used_ += text.size();
  return {dst, text.size()};
}

void TextArena::absorb(TextArena&& other) {
  if (other.blocks_.empty()) return;
  blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
  // The absorbed last block becomes this arena's last block, so later appends continue filling it.
  used_ = other.used_;
  capacity_ = other.capacity_;
  other.blocks_.clear();
  other.used_ = 0;
  other.capacity_ = 0;
}

}  // namespace gtfs_pipeline::k1_parse
