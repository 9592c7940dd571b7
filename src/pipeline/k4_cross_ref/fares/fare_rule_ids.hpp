#pragma once
// fare_rules.txt as small integers: each row's fare and selector texts interned
// once, so the fare checks compare and hash ids instead of texts.
#include <cstdint>
#include <vector>

#include "pipeline/k2/small_files/fare_rules.hpp"
#include "pipeline/k4_cross_ref/text_ids.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// A selector a rule leaves empty.
constexpr std::uint32_t kAnyText = kNoTextId;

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
