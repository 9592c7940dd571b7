#pragma once
// Per-file tally of values padded with white space (DQ_016).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

struct PaddedValueSummary {
  std::string observed_value;  // "{rows} rows"
  std::string message;
  std::string field_list;  // affected columns, ascending, joined with ", "
};

struct PaddedValueTally {
  std::optional<std::uint64_t> first_line;
  std::uint64_t rows = 0;  // records with at least one padded value
  std::set<std::string> fields;
  std::map<std::string, std::string> samples;  // column -> first padded value, untrimmed
  std::uint64_t last_record = 0;

  // Tallies the padded cells of one record; cells at or beyond header_count
  // are ignored.
  void observe(std::uint64_t record, std::span<const std::string_view> cells,
               std::span<const std::string> header_names, std::size_t header_count);
  // Adds the tally of records that come after every record seen so far.
  void merge_later(const PaddedValueTally& later);
  // Nothing when no record was padded.
  std::optional<PaddedValueSummary> summary(std::string_view file) const;
  // The details of the DQ_016 notice.
  std::map<std::string, std::string> evidence_details() const;
};

}  // namespace gtfs_pipeline::k1_parse
