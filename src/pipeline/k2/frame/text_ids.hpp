#pragma once
// Texts as small integers, so that a check over a large table hashes each
// cell once and compares ids afterwards.
#include <cstdint>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k2/frame/row_map.hpp"

namespace gtfs_pipeline::k2::common {

// No text: what TextIds::find answers for a text never interned.
constexpr std::uint32_t kNoTextId = 0xFFFFFFFFu;

// Texts in one id space, numbered in first-seen order: two texts are equal
// exactly when their ids are. The texts are views and must outlive the
// interner.
class TextIds {
 public:
  std::uint32_t id(std::string_view text) {
    const auto [it, fresh] = ids_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (fresh) texts_.push_back(text);
    return it->second;
  }
  // The id of a text already interned, else kNoTextId.
  std::uint32_t find(std::string_view text) const {
    const auto it = ids_.find(text);
    return it == ids_.end() ? kNoTextId : it->second;
  }
  std::string_view text(std::uint32_t id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  absl::flat_hash_map<std::string_view, std::uint32_t, TextHash, TextEq> ids_;
  std::vector<std::string_view> texts_;
};

// Interns the cells of one column row after row; a cell equal to the previous
// row's reuses its id, as sorted tables repeat a value over long runs.
class ColumnIds {
 public:
  explicit ColumnIds(TextIds& texts) : texts_(texts) {}
  std::uint32_t id(std::string_view text) {
    if (last_id_ == kNoTextId || text != last_text_) {
      last_id_ = texts_.id(text);
      last_text_ = text;
    }
    return last_id_;
  }

 private:
  TextIds& texts_;
  std::string_view last_text_;
  std::uint32_t last_id_ = kNoTextId;
};

// Adds the texts of `part` to `into` in the part's id order and returns the
// id in `into` of each id of the part. Parts of a table interned on their own
// and merged in table order number the texts as one pass over the table would.
inline std::vector<std::uint32_t> merge_text_ids(TextIds& into, const TextIds& part) {
  std::vector<std::uint32_t> merged(part.size());
  for (std::uint32_t id = 0; id < merged.size(); ++id) merged[id] = into.id(part.text(id));
  return merged;
}

}  // namespace gtfs_pipeline::k2::common
