#pragma once
// fare_rules.txt records. Every fare_rules rule is checked by the
// cross-reference stage; the per-file stage only reads the rows.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k2/frame/text_ids.hpp"

namespace gtfs_pipeline::k2::fare_rules {

// The cells view the file's text, which FareRuleTexts::source keeps alive.
struct FareRuleRecord {
  std::string_view fare_id;  // as read; empty when the column is missing or the cell empty
  // The selector tuple: each cell as read, absent when missing or blank.
  std::optional<std::string_view> route_id;
  std::optional<std::string_view> origin_id;
  std::optional<std::string_view> destination_id;
  std::optional<std::string_view> contains_id;
  std::uint64_t line = 0;
};

// A selector a rule leaves empty.
constexpr std::uint32_t kAnyText = common::kNoTextId;

// A record's texts as ids of FareRuleTexts::texts, one id space for every
// column; kAnyText for an absent selector. The fare id is interned even when
// empty.
struct FareRuleIds {
  std::uint32_t fare = kAnyText;
  std::uint32_t route = kAnyText;
  std::uint32_t origin = kAnyText;
  std::uint32_t destination = kAnyText;
  std::uint32_t contains = kAnyText;
};

struct FareRuleTexts {
  std::shared_ptr<const void> source;  // owner of the text the records and `texts` view
  common::TextIds texts;               // numbered in file order, columns left to right
  std::vector<FareRuleIds> rows;       // one per record, in file order
};

struct FareRules {
  std::vector<FareRuleRecord> records;  // one per data row, in file order
  FareRuleTexts texts;
};

// Reads every data row; reports nothing.
FareRules validate_fare_rules(const k1_parse::RawFile& file);

// The ids of the records' texts, interned in parts on the worker pool; the
// texts must outlive the result unless `source` owns them.
FareRuleTexts intern_fare_rule_texts(const std::vector<FareRuleRecord>& records,
                                     std::shared_ptr<const void> source = nullptr);

}  // namespace gtfs_pipeline::k2::fare_rules
