#pragma once
// Interned texts of stop_times: each distinct text once, numbered by first
// appearance, so that rows hold 32-bit positions instead of strings.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

namespace gtfs_pipeline::k2::stop_times {

class InternPool {
 public:
  InternPool() = default;
  InternPool(InternPool&&) noexcept = default;
  InternPool& operator=(InternPool&&) noexcept = default;
  // The lookup views the stored texts, so a copy would view the original's.
  InternPool(const InternPool&) = delete;
  InternPool& operator=(const InternPool&) = delete;

  // The text's position, appending it when it is new.
  std::uint32_t intern(std::string_view text);
  // The same, taking the text's storage instead of a copy when it is new.
  std::uint32_t intern(std::string&& text);
  // Room for `texts` distinct texts in all without rehashing.
  void reserve(std::size_t texts) { positions_.reserve(texts); }
  std::optional<std::uint32_t> find(std::string_view text) const;
  std::size_t size() const { return texts_.size(); }
  // The text at position i; throws gtfs_core::InternalError when out of range.
  const std::string& at(std::uint32_t i) const;
  // The texts in order; the pool is left empty.
  std::vector<std::string> take_texts();

 private:
  // The position of `key`, appending `text` (equal to it) when it is new.
  template <class Text>
  std::uint32_t add(std::string_view key, Text&& text);

  std::deque<std::string> texts_;  // stable addresses for the views below
  absl::flat_hash_map<std::string_view, std::uint32_t> positions_;
};

}  // namespace gtfs_pipeline::k2::stop_times
