#include "pipeline/k1_parse/checks/row_checks.hpp"

#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"
#include "pipeline/k1_parse/checks/html_markup_tally.hpp"
#include "pipeline/k1_parse/checks/padded_value_tally.hpp"
#include "pipeline/k1_parse/checks/problem_bytes.hpp"
#include "pipeline/k1_parse/k1_notice.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::EntityType;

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

bool is_empty_after_trim(Record cells) {
  for (const Cell c : cells)
    if (!gtfs_platform::trim_white_space(c).empty()) return false;
  return true;
}

}  // namespace

std::optional<Arc012Finding> arc012_check(std::string_view file, std::uint64_t line,
                                          std::size_t row_length, std::size_t header_length) {
  if (row_length == header_length) return std::nullopt;
  Arc012Finding f;
  f.observed_value = fmt::format("{} columns (expected {})", row_length, header_length);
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
      if (is_printable_ascii(b)) continue;
      if (b < 0x80) {
        if (is_arc021_range(b)) return static_cast<char32_t>(b);
        continue;
      }
      if (b != kLeadEE && b != kLeadEF) continue;
      std::size_t len = 0;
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
  const std::string_view label = c == '\t'   ? "sekme (TAB)"
                                 : c == '\n' ? "satır sonu (LF)"
                                             : "satır başı (CR)";
  return fmt::format("'{}' dosyasında bir alan değeri {} karakteri içeriyor ({}).", file, label,
                     code_point_label(static_cast<unsigned char>(c)));
}

RecordTable check_rows(const RowCheckInput& in, RecordTable records,
                       std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter) {
  auto add = [&](Finding f) -> gtfs_core::Notice& {
    notices.push_back(make_file_notice(counter, in.key, std::move(f)));
    return notices.back();
  };

  const auto& header = in.header_names;
  std::vector<bool> keep(records.size(), false);  // the header (record 0) is not kept
  std::size_t kept = 0;
  bool arc021_reported = false;
  bool arc030_reported = false;
  bool arc034_reported = false;
  // The file's first ARC_012 of a long and of a short row; the later ones of
  // each kind are folded into it (the aggregation makes one per kind anyway).
  std::optional<std::size_t> arc012_first[2];
  PaddedValueTally padding;
  HtmlMarkupTally markup;

  for (std::size_t i = 1; i < records.size(); ++i) {
    const Record cells = records[i];
    const std::uint64_t line = records.line(i);
    // Cells past the table's limit are one overflow text: counted, and read
    // by the blank and character checks like the others.
    const CellOverflow* overflow = records.overflow(i);
    const Cell overflow_cell = overflow != nullptr ? Cell(overflow->joined) : Cell();
    const Record extra = overflow != nullptr ? Record(&overflow_cell, 1) : Record();
    if (auto f = arc012_check(in.key, line, records.cell_count(i), header.size())) {
      auto& first = arc012_first[f->short_row ? 1 : 0];
      if (first) {
        ++counter;
        notice_factory::fold_into(notices[*first], line);
      } else {
        auto& n = add({.code = "ARC_012",
                       .line = line,
                       .observed = std::move(f->observed_value),
                       .message = std::move(f->message),
                       .remediation = f->remediation});
        if (f->short_row) n.severity = gtfs_core::Severity::Info;
        first = notices.size() - 1;
      }
    }
    if (is_empty_after_trim(cells) && (overflow == nullptr || overflow->all_blank)) {
      add({.code = "ARC_018",
           .line = line,
           .message = fmt::format("'{}' {}. satırı tamamen boş.", in.key, line),
           .remediation = "Boş satırları kaldırın."});
      continue;
    }
    if (arc034_is_header_repeat(cells, header)) {
      // Dedup keeps one ARC_034 per file, the first: later repeats only take
      // their number, so a file of repeated headers builds one notice.
      if (arc034_reported) {
        ++counter;
        continue;
      }
      arc034_reported = true;
      add({.code = "ARC_034",
           .line = line,
           .message = fmt::format(
               "'{}' {}. satırı başlık satırının tekrarı — veri olarak okunuyor.", in.key, line),
           .remediation = "Dosyanın ortasındaki tekrar eden başlık satırını kaldırın; genellikle "
                          "iki dosyanın uç "
                          "uca eklenmesinden doğar."});
      continue;
    }
    if (!arc021_reported) {
      auto c = arc021_bad_char(cells);
      if (!c) c = arc021_bad_char(extra);
      if (c) {
        add({.code = "ARC_021",
             .line = line,
             .observed = code_point_label(*c),
             .message = arc021_message(in.key, *c),
             .remediation =
                 "Alan değerlerindeki kontrol/yazdırılamaz karakterleri kaldırın; geçerli Unicode "
                 "harfler (ü, ö, 漢字 vb.) sorun değildir."});
        arc021_reported = true;
      }
    }
    if (!arc030_reported) {
      auto c = arc030_bad_whitespace(cells);
      if (!c) c = arc030_bad_whitespace(extra);
      if (c) {
        add({.code = "ARC_030",
             .line = line,
             .observed = code_point_label(static_cast<unsigned char>(*c)),
             .message = arc030_message(in.key, *c),
             .remediation = "Alan değerlerindeki sekme ve satır sonu karakterlerini kaldırın; çok "
                            "satırlı metni "
                            "tek satıra indirin."});
        arc030_reported = true;
      }
    }
    padding.observe(line, cells, header, header.size());
    markup.observe(line, cells, header, header.size());
    keep[i] = true;
    ++kept;
  }

  if (const auto s = padding.summary(in.key)) {
    auto& n =
        add({.code = "DQ_016",
             .line = padding.first_line,
             .field = std::string(s->field_list),
             .observed = s->observed_value,
             .message = s->message,
             .remediation =
                 "Değerlerdeki gereksiz baştaki/sondaki boşlukları kaldırın; ayraç olarak ', ' "
                 "değil ',' kullanın."});
    n.details = padding.evidence_details();
  }
  if (const auto s = markup.summary(in.key)) {
    add({.code = "ARC_032",
         .line = markup.first_line,
         .field = std::string(s->field_list),
         .observed = s->observed_value,
         .message = s->message,
         .remediation =
             "HTML etiketlerini ve karakter kaçışlarını alan değerlerinden kaldırın; GTFS alanları "
             "düz metin taşır ve tüketiciler bu işaretleri olduğu gibi gösterir."});
  }
  if (in.rfc.count > 0) {
    add({.code = "ARC_033",
         .line = in.rfc.first_line,
         .observed = arc033_observed_value(in.rfc),
         .message = arc033_message(in.key, in.rfc),
         .remediation = kArc033Remediation});
  }
  if (in.read_in_full && kept > in.max_file_rows) {
    add({.code = "ARC_022",
         .observed = std::to_string(kept),
         .message = fmt::format("'{}' dosyasında en az {} satır var; {} satır sınırını aşıyor.",
                                in.key, kept, in.max_file_rows),
         .remediation = "Dosyayı küçük parçalara bölün veya gereksiz satırları kaldırın."});
  }
  records.retain(keep);
  return records;
}

}  // namespace gtfs_pipeline::k1_parse
