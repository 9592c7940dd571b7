/*
 * Tallies, per GTFS file, the values with white space at either end, for DQ_016. observe counts
 * each record with padded cells once and keeps the first padded value of each column; merge_later
 * folds in the tally of records read later, and summary and evidence_details turn the totals into
 * the notice, also naming columns whose padding hides a number and identity columns.
 */
#include "pipeline/k1_parse/checks/padded_value_tally.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/ascii.hpp"
#include "platform/quoted_form.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

// Column names ending in this, and parent_station, are listed as identity fields in
// evidence_details.
constexpr std::string_view kIdentitySuffix = "_id";
constexpr std::string_view kParentStation = "parent_station";
constexpr std::string_view kCrossFileAnalysis =
    "unreliable — lookups keyed on these values cannot match across files";

using gtfs_platform::ascii_iequals;
using gtfs_platform::is_ascii_digit;

// The syntax a 64-bit float reader accepts: optional sign, then digits with
// an optional point and exponent, or inf / infinity / nan in any case. No
// white space.
bool is_float_syntax(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view rest = s.substr(i);
  // The special words are taken only whole after the sign: "-Inf" passes, "infx" does not.
  if (ascii_iequals(rest, "inf") || ascii_iequals(rest, "infinity") || ascii_iequals(rest, "nan"))
    return true;
  std::size_t digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) {
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) {
      ++i;
      ++digits;
    }
  }
  // At least one digit overall: "1." and ".5" pass, "." and "e5" do not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) {
      ++i;
      ++exp_digits;
    }
    if (exp_digits == 0) return false;
  }
  // Anything left over, such as the trailing space in "1.5 ", fails the whole text.
  return i == s.size();
}

// The first cell at or after `from`, below n, with white space at either
// end; n when there is none. Most records have none, so this loop is kept
// apart from the bookkeeping.
std::size_t next_padded(std::span<const std::string_view> cells, std::size_t from,
                        std::size_t n) {
  while (from < n && !gtfs_platform::has_outer_white_space(cells[from])) ++from;
  return from;
}

}  // namespace

void PaddedValueTally::observe(std::uint64_t record, std::span<const std::string_view> cells,
                               std::span<const std::string> header_names,
                               std::size_t header_count) {
  const std::size_t n = std::min({cells.size(), header_count, header_names.size()});
  for (std::size_t c = next_padded(cells, 0, n); c < n; c = next_padded(cells, c + 1, n)) {
    const std::string_view cell = cells[c];
    // A record counts once however many of its cells are padded; only the first padded record sets
    // first_line.
    if (rows == 0 || last_record != record) {
      last_record = record;
      ++rows;
      if (!first_line) first_line = record;
    }
    const std::string& name = header_names[c];
    fields.insert(name);
    // try_emplace keeps the first padded value seen for a column and ignores later ones.
    samples.try_emplace(name, cell);
  }
}

// Sums rows and unions fields; first_line and each column's sample stay from this tally when it
// has them, so the earliest record's values win.
void PaddedValueTally::merge_later(const PaddedValueTally& later) {
  if (later.rows == 0) return;
  if (!first_line) first_line = later.first_line;
  rows += later.rows;
  fields.insert(later.fields.begin(), later.fields.end());
  for (const auto& [name, value] : later.samples) samples.try_emplace(name, value);
  last_record = later.last_record;
}

std::optional<PaddedValueSummary> PaddedValueTally::summary(std::string_view file) const {
  if (rows == 0) return std::nullopt;
  PaddedValueSummary out;
  out.field_list = fmt::format("{}", fmt::join(fields, ", "));
  out.observed_value = fmt::format("{} rows", rows);
  out.message =
      fmt::format("'{}' dosyasında {} satırda baştaki/sondaki boşluk var; etkilenen sütunlar: {}.",
                  file, rows, out.field_list);
  return out;
}

// Builds raw_samples as "column=quoted value" pairs joined with "; " in ascending column order,
// then affected_rows, then the two optional lists below.
std::map<std::string, std::string> PaddedValueTally::evidence_details() const {
  std::map<std::string, std::string> details;
  std::string raw;
  std::string typed;
  for (const auto& [name, value] : samples) {
    if (!raw.empty()) raw += "; ";
    raw += name;
    raw += '=';
    raw += gtfs_platform::quoted_form(value);
    // A column is typed when its sample reads as a number only once trimmed: " 12.5" fails
    // is_float_syntax but "12.5" passes.
    if (!is_float_syntax(value) && is_float_syntax(gtfs_platform::trim_white_space(value))) {
      if (!typed.empty()) typed += ", ";
      typed += name;
    }
  }
  details.emplace("raw_samples", std::move(raw));
  details.emplace("affected_rows", std::to_string(rows));
  if (!typed.empty()) details.emplace("typed_whitespace_fields", std::move(typed));
  std::string identity;
  for (const auto& name : fields) {
    const std::string_view trimmed = gtfs_platform::trim_white_space(name);
    // Names are trimmed only for this test and listed as written; any match also adds the
    // cross_file_analysis text.
    if (!trimmed.ends_with(kIdentitySuffix) && trimmed != kParentStation) continue;
    if (!identity.empty()) identity += ", ";
    identity += name;
  }
  if (!identity.empty()) {
    details.emplace("identity_whitespace_fields", std::move(identity));
    details.emplace("cross_file_analysis", std::string(kCrossFileAnalysis));
  }
  return details;
}

}  // namespace gtfs_pipeline::k1_parse
