#include "pipeline/k1_parse/csv/text_arena.hpp"

#include <algorithm>
#include <cstring>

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

}  // namespace gtfs_pipeline::k1_parse
