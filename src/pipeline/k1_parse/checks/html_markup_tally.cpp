/*
 * Finds HTML markup in field values and tallies it per file for ARC_032. find_html_markup scans a
 * value from its first '&' or '<', asks reference_at or tag_at whether markup starts there, and
 * returns the first match as written. HtmlMarkupTally::observe applies it to each record's cells
 * and counts the records that match, merge_later folds in the tally of later records, and summary
 * builds the notice text.
 */
#include "pipeline/k1_parse/checks/html_markup_tally.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "pipeline/k1_parse/checks/html_tables.hpp"
#include "pipeline/k1_parse/checks/problem_bytes.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

constexpr char kLt = '<';
constexpr char kGt = '>';
constexpr char kAmp = '&';
constexpr char kSemi = ';';
constexpr char kSlash = '/';
constexpr std::string_view kCommentOpener = "<!--";
constexpr std::string_view kUnscannedColumn = "tts_stop_name";
// Longer texts between & and ; are never taken as a reference.
constexpr std::size_t kMaxReferenceBytes = 8;

using gtfs_platform::is_ascii_alnum;
using gtfs_platform::is_ascii_alpha;
using gtfs_platform::is_ascii_digit;
using gtfs_platform::is_ascii_hex_digit;

// binary_search finds a name only when the table is sorted ascending.
bool in_table(std::span<const std::string_view> table, std::string_view name) {
  return std::binary_search(table.begin(), table.end(), name);
}

std::size_t alnum_run_end(std::string_view s, std::size_t p) {
  while (p < s.size() && is_ascii_alnum(s[p])) ++p;
  return p;
}

bool all_of(std::string_view s, bool (*pred)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

// "#" digits, or "#x" / "#X" hex digits.
bool is_numeric_reference(std::string_view n) {
  if (n.size() < 2 || n[0] != '#') return false;
  if (n[1] == 'x' || n[1] == 'X') return all_of(n.substr(2), is_ascii_hex_digit);
  return all_of(n.substr(1), is_ascii_digit);
}

// A run of letters and digits not followed by ';' may be a legacy reference written without one;
// otherwise the text up to the next ';' must be a named or numeric reference. For "&#x41;" the run
// is empty because '#' is not alphanumeric, n is "#x41", and all six bytes are returned.
std::optional<std::string_view> reference_at(std::string_view s, std::size_t amp) {
  const std::size_t run_end = alnum_run_end(s, amp + 1);
  const std::string_view run = s.substr(amp + 1, run_end - amp - 1);
  const bool followed_by_semi = run_end < s.size() && s[run_end] == kSemi;
  if (!run.empty() && !followed_by_semi && in_table(html_legacy_references(), run))
    return s.substr(amp, run_end - amp);
  const std::size_t semi = s.find(kSemi, amp + 1);
  if (semi == std::string_view::npos) return std::nullopt;
  const std::string_view n = s.substr(amp + 1, semi - amp - 1);
  // An empty name ("&;") or one longer than kMaxReferenceBytes gives nothing, so a ';' far after
  // the '&' never closes it.
  if (n.empty() || n.size() > kMaxReferenceBytes) return std::nullopt;
  if (in_table(html_named_references(), n) || is_numeric_reference(n))
    return s.substr(amp, semi + 1 - amp);
  return std::nullopt;
}

bool white_space_at(std::string_view s, std::size_t p) {
  std::size_t len = 0;
  return gtfs_platform::is_white_space(gtfs_platform::decode_utf8(s, p, len));
}

// For "<BR/>" the name "br" ends at '/', is lowercased and looked up, and the text through the
// next '>' is returned. A name that is empty, runs to the end of the value, or is followed by
// another character gives nothing.
std::optional<std::string_view> tag_at(std::string_view s, std::size_t lt) {
  if (s.substr(lt).starts_with(kCommentOpener)) return s.substr(lt, kCommentOpener.size());
  std::size_t start = lt + 1;
  if (start < s.size() && s[start] == kSlash) ++start;
  const std::size_t end = alnum_run_end(s, start);
  if (end == start || end >= s.size()) return std::nullopt;
  // white_space_at decodes one UTF-8 character, so non-ASCII white space also ends a name.
  if (s[end] != kGt && s[end] != kSlash && !white_space_at(s, end)) return std::nullopt;
  std::string name(s.substr(start, end - start));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!in_table(html_element_names(), name)) return std::nullopt;
  const std::size_t gt = s.find(kGt, end);
  if (gt == std::string_view::npos) return std::nullopt;
  // In "<b <i>" a '<' comes before the '>', so no tag starts at the first '<'; the scan then finds
  // "<i>" on its own turn.
  if (s.substr(end, gt - end).find(kLt) != std::string_view::npos) return std::nullopt;
  return s.substr(lt, gt + 1 - lt);
}

// The position of the first '&' or '<', or npos.
std::size_t first_markup_start(std::string_view text) {
  // npos is the largest size_t, so the result is npos only when neither character occurs.
  return std::min(text.find(kAmp), text.find(kLt));
}

}  // namespace

std::optional<std::string_view> find_html_markup(std::string_view value) {
  // Markup starts at a '&' or a '<'; most values hold neither.
  for (std::size_t i = first_markup_start(value); i < value.size(); ++i) {
    std::optional<std::string_view> found;
    if (value[i] == kAmp)
      found = reference_at(value, i);
    else if (value[i] == kLt)
      found = tag_at(value, i);
    if (found) return found;
  }
  return std::nullopt;
}

void HtmlMarkupTally::observe(std::uint64_t record, std::span<const std::string_view> cells,
                              std::span<const std::string> header_names, std::size_t header_count) {
  // A record read from one line is looked at whole first (a comma starts no
  // markup).
  if (const auto text = joined_text(cells);
      text && first_markup_start(*text) == std::string_view::npos)
    return;
  const std::size_t n = std::min({cells.size(), header_count, header_names.size()});
  for (std::size_t c = 0; c < n; ++c) {
    // Empty cells cannot hold markup, and tts_stop_name is never scanned.
    if (cells[c].empty() || header_names[c] == kUnscannedColumn) continue;
    const auto sample = find_html_markup(cells[c]);
    if (!sample) continue;
    // A record counts once however many of its cells match; only the first matching record sets
    // first_line.
    if (rows == 0 || last_record != record) {
      last_record = record;
      ++rows;
      if (!first_line) first_line = record;
    }
    fields.insert(header_names[c]);
    if (!first_sample) first_sample = std::string(*sample);
  }
}

// Sums rows and unions fields; first_line and first_sample stay from this tally when set, so the
// earliest record's values win, and last_record moves to the later tally's.
void HtmlMarkupTally::merge_later(const HtmlMarkupTally& later) {
  if (later.rows == 0) return;
  if (!first_line) first_line = later.first_line;
  if (!first_sample) first_sample = later.first_sample;
  rows += later.rows;
  fields.insert(later.fields.begin(), later.fields.end());
  last_record = later.last_record;
}

std::optional<HtmlMarkupSummary> HtmlMarkupTally::summary(std::string_view file) const {
  if (rows == 0) return std::nullopt;
  HtmlMarkupSummary out;
  out.field_list = fmt::format("{}", fmt::join(fields, ", "));
  out.observed_value = first_sample.value_or(std::string());
  out.message =
      fmt::format("'{}' dosyasında {} satırda HTML işareti var (ör. '{}'); etkilenen sütunlar: {}.",
                  file, rows, out.observed_value, out.field_list);
  return out;
}

}  // namespace gtfs_pipeline::k1_parse
