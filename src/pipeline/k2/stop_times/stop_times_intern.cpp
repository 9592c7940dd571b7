#include "pipeline/k2/stop_times/stop_times_intern.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/internal_error.hpp"

namespace gtfs_pipeline::k2::stop_times {

std::uint32_t InternPool::intern(std::string_view text) {
  if (const auto it = positions_.find(text); it != positions_.end()) return it->second;
  if (texts_.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("stop_times: more distinct texts than 32-bit positions");
  const auto position = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text);
  positions_.emplace(std::string_view(texts_.back()), position);
  return position;
}

std::uint32_t InternPool::intern(std::string&& text) {
  if (const auto it = positions_.find(std::string_view(text)); it != positions_.end())
    return it->second;
  if (texts_.size() >= std::numeric_limits<std::uint32_t>::max())
    throw gtfs_core::InternalError("stop_times: more distinct texts than 32-bit positions");
  const auto position = static_cast<std::uint32_t>(texts_.size());
  texts_.push_back(std::move(text));
  positions_.emplace(std::string_view(texts_.back()), position);
  return position;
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
  positions_.clear();
  std::vector<std::string> out;
  out.reserve(texts_.size());
  for (auto& t : texts_) out.push_back(std::move(t));
  texts_.clear();
  return out;
}

}  // namespace gtfs_pipeline::k2::stop_times
