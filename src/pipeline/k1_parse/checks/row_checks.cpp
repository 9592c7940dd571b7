/*
 * Runs the per-record checks of a GTFS file and builds their Turkish messages: a cell count
 * against the header's, a repeat of the header, the first control or private-use code point, and
 * the first TAB, LF or CR. The two character checks first ask may_hold_problem_bytes whether a
 * record can hold such a byte at all. Only then do they walk the bytes, passing printable ASCII
 * with one comparison and decoding only sequences led by 0xEE or 0xEF.
 */
#include "pipeline/k1_parse/checks/row_checks.hpp"

#include <fmt/format.h>

#include "pipeline/k1_parse/checks/problem_bytes.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::EntityType;

// U+0009..U+000D lie outside these ranges, so TAB, LF and CR are left to the ARC_030 check.
bool is_arc021_range(char32_t c) {
  // None of these ranges holds an alphabetic, numeric or white-space
  // character, so the range alone decides.
  return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F || (c >= 0xE000 && c <= 0xF8FF) ||
         (c >= 0xFFF0 && c <= 0xFFFF);
}

// Lead bytes of the only multi-byte sequences that can fall in those ranges
// (U+E000..U+FFFF).
constexpr unsigned char kLeadEE = 0xEE;
constexpr unsigned char kLeadEF = 0xEF;
// Printable ASCII (space to tilde) is never in those ranges nor a TAB, LF or
// CR: the one range test the common byte needs.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDel = 0x7F;

// Subtracting 0x20 in unsigned char wraps the bytes below space to 0xE0 and up, so one comparison
// keeps 0x20..0x7E: 0x1F gives 0xFF and 0x7F gives 0x5F, both failing.
bool is_printable_ascii(unsigned char b) {
  return static_cast<unsigned char>(b - kFirstPrintable) < kDel - kFirstPrintable;
}

// The first TAB, LF or CR of a cell, or nothing.
std::optional<char> tab_or_line_break(Cell cell) {
  for (const char c : cell) {
    if (is_printable_ascii(static_cast<unsigned char>(c))) continue;
    if (c == '\t' || c == '\n' || c == '\r') return c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Arc012Finding> arc012_check(std::string_view file, std::uint64_t line,
                                          std::size_t row_length, std::size_t header_length) {
  if (row_length == header_length) return std::nullopt;
  Arc012Finding f;
  f.observed_value = fmt::format("{} columns (expected {})", row_length, header_length);
  // short_row lets the caller report this case at Info severity.
  if (row_length < header_length) {
    f.short_row = true;
    f.message = fmt::format(
        "'{}' {}. satırda sondaki {} isteğe bağlı alan atlanmış ({} sütun, başlık: {}).", file,
        line, header_length - row_length, row_length, header_length);
    f.remediation = "CSV'de sondaki boş alanlar atlanabilir; zorunlu alanlar boş bırakılmamalıdır.";
  } else {
    f.message = fmt::format(
        "'{}' {}. satırda fazla alan: {} (beklenen {}) — kaçmamış virgül veya format hatası.", file,
        line, row_length, header_length);
    f.remediation =
        "Her satırın başlık sayısı kadar virgülle ayrılmış değer içerdiğinden emin olun.";
  }
  return f;
}

bool arc034_is_header_repeat(Record cells, const std::vector<std::string>& header_names) {
  // An empty record is never a repeat, even of an empty header; cells are trimmed, header names
  // compared as given.
  if (cells.empty() || cells.size() != header_names.size()) return false;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (gtfs_platform::trim_white_space(cells[i]) != header_names[i]) return false;
  return true;
}

std::optional<char32_t> arc021_bad_char(Record cells) {
  if (!may_hold_problem_bytes(cells)) return std::nullopt;
  for (const Cell cell : cells) {
    for (std::size_t i = 0; i < cell.size(); ++i) {
      const auto b = static_cast<unsigned char>(cell[i]);
      // Bytes under 0x80 are decided by the range alone; other lead and continuation bytes are
      // passed one at a time.
      if (is_printable_ascii(b)) continue;
      if (b < 0x80) {
        if (is_arc021_range(b)) return static_cast<char32_t>(b);
        continue;
      }
      if (b != kLeadEE && b != kLeadEF) continue;
      std::size_t len = 0;
      // len above one means a multi-byte sequence, and i then skips its continuation bytes: for EF
      // BB BF, U+FEFF, len is 3, the code point is outside the ranges and the loop moves past all
      // three.
      const char32_t c = gtfs_platform::decode_utf8(cell, i, len);
      if (len > 1 && is_arc021_range(c)) return c;
      i += len - 1;
    }
  }
  return std::nullopt;
}

std::string code_point_label(char32_t c) {
  return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
}

std::string arc021_message(std::string_view file, char32_t c) {
  return fmt::format("'{}' dosyasında yazdırılamaz veya sorunlu karakter içeren değer var ({}).",
                     file, code_point_label(c));
}

std::optional<char> arc030_bad_whitespace(Record cells) {
  if (!may_hold_problem_bytes(cells)) return std::nullopt;
  for (const Cell cell : cells)
    if (const auto c = tab_or_line_break(cell)) return c;
  return std::nullopt;
}

std::string arc030_message(std::string_view file, char c) {
  // Any byte other than TAB or LF is labelled CR; arc030_bad_whitespace yields only these three.
  const std::string_view label = c == '\t'   ? "sekme (TAB)"
                                 : c == '\n' ? "satır sonu (LF)"
                                             : "satır başı (CR)";
  return fmt::format("'{}' dosyasında bir alan değeri {} karakteri içeriyor ({}).", file, label,
                     code_point_label(static_cast<unsigned char>(c)));
}

}  // namespace gtfs_pipeline::k1_parse
