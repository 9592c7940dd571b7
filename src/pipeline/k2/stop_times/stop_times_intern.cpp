/*
 * Maps each distinct text to a 32-bit position in order of first appearance. The texts live in a
 * deque, so the string_view keys of the hash map keep pointing at them as more are appended. Both
 * intern overloads go through add, which does a single lookup and stores a text only when it is
 * absent. take_texts hands the texts out in position order and leaves the pool empty.
 */
#include "pipeline/k2/stop_times/stop_times_intern.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/internal_error.hpp"

namespace gtfs_pipeline::k2::stop_times {

template <class Text>
std::uint32_t InternPool::add(std::string_view key, Text&& text) {
  // At this count a text already present still gets its position, but a new one throws.
  if (texts_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    if (const auto it = positions_.find(key); it != positions_.end()) return it->second;
    throw gtfs_core::InternalError("stop_times: more distinct texts than 32-bit positions");
  }
  // One lookup: a new text is stored and its entry made in the slot found.
  const auto it = positions_.lazy_emplace(key, [&](const auto& make_entry) {
    texts_.emplace_back(std::forward<Text>(text));
    // The entry's key views the deque's own copy, not the caller's text, so the key outlives the
    // argument.
    make_entry(std::string_view(texts_.back()), static_cast<std::uint32_t>(texts_.size() - 1));
  });
  return it->second;
}

std::uint32_t InternPool::intern(std::string_view text) { return add(text, text); }

std::uint32_t InternPool::intern(std::string&& text) {
  const std::string_view key(text);  // not read once the text has moved
  return add(key, std::move(text));
}

std::optional<std::uint32_t> InternPool::find(std::string_view text) const {
  const auto it = positions_.find(text);
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

const std::string& InternPool::at(std::uint32_t i) const {
  if (i >= texts_.size())
    throw gtfs_core::InternalError(fmt::format("stop_times: pool position {} out of range", i));
  return texts_[i];
}

std::vector<std::string> InternPool::take_texts() {
  // The map is cleared first because its keys view the strings that are about to be moved out.
  positions_.clear();
  std::vector<std::string> out;
  out.reserve(texts_.size());
  for (auto& t : texts_) out.push_back(std::move(t));
  texts_.clear();
  return out;
}

}  // namespace gtfs_pipeline::k2::stop_times
