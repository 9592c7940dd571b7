#pragma once
// Per-file tally of values that carry HTML markup (ARC_032).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

struct HtmlMarkupSummary {
  std::string observed_value;  // the first markup found
  std::string message;
  std::string field_list;  // affected columns, ascending, joined with ", "
};

struct HtmlMarkupTally {
  std::optional<std::uint64_t> first_line;
  std::optional<std::string> first_sample;
  std::uint64_t rows = 0;  // records with markup
  std::set<std::string> fields;
  std::uint64_t last_record = 0;

  // Scans the cells of one record below header_count, except tts_stop_name.
  void observe(std::uint64_t record, std::span<const std::string_view> cells,
               std::span<const std::string> header_names, std::size_t header_count);
  // Adds the tally of records that come after every record seen so far.
  void merge_later(const HtmlMarkupTally& later);
  // Nothing when no record held markup.
  std::optional<HtmlMarkupSummary> summary(std::string_view file) const;
};

// The first markup in a value (a known element's tag, a comment opener or a
// character reference), as written; nothing when there is none.
std::optional<std::string_view> find_html_markup(std::string_view value);

}  // namespace gtfs_pipeline::k1_parse
