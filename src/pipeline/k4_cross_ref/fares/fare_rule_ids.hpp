#pragma once
// fare_rules.txt as small integers: each row's fare and selector texts interned
// once, so the fare checks compare and hash ids instead of texts.
#include <cstdint>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/small_files/fare_rules.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// A selector a rule leaves empty.
constexpr std::uint32_t kAnyText = 0xFFFFFFFFu;

// Texts as small integers in one id space: two texts are equal exactly when
// their ids are. The texts are views and must outlive the interner.
class TextIds {
 public:
  std::uint32_t id(std::string_view text) {
    const auto [it, fresh] = ids_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (fresh) texts_.push_back(text);
    return it->second;
  }
  // The id of a text already interned, else kAnyText.
  std::uint32_t find(std::string_view text) const {
    const auto it = ids_.find(text);
    return it == ids_.end() ? kAnyText : it->second;
  }
  std::string_view text(std::uint32_t id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  absl::flat_hash_map<std::string_view, std::uint32_t, k2::common::TextHash, k2::common::TextEq>
      ids_;
  std::vector<std::string_view> texts_;
};

// A fare rule's ids; kAnyText for an absent selector. The fare id is interned
// even when empty.
struct FareRuleRow {
  std::uint32_t fare = kAnyText;
  std::uint32_t route = kAnyText;
  std::uint32_t origin = kAnyText;
  std::uint32_t destination = kAnyText;
  std::uint32_t contains = kAnyText;
};

struct FareRuleIds {
  TextIds texts;                  // fare, route and zone texts of the rules (and any added later)
  std::vector<FareRuleRow> rows;  // one per fare_rules record, in file order
};

// Interns every record's cells; the records must outlive the result.
FareRuleIds intern_fare_rules(const std::vector<k2::fare_rules::FareRuleRecord>& rules);

}  // namespace gtfs_pipeline::k4_cross_ref
