/*
 * Runs the row checks over a tokenized file's data records in ranges on the worker pool, then
 * reports the findings as one pass over the records would. Each range's scan_rows collects
 * RowEvents and padding and markup tallies without touching the notices. report_rows then walks
 * the ranges in order, adding or folding notices through one NoticeSink so the shared counter
 * numbers them in record order, and clears keep for blank and header-repeat records. check_rows
 * adds the file summaries after every row notice and returns only the records still kept.
 */
#include "pipeline/k1_parse/checks/row_scan.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"
#include "pipeline/k1_parse/checks/html_markup_tally.hpp"
#include "pipeline/k1_parse/checks/padded_value_tally.hpp"
#include "pipeline/k1_parse/checks/row_checks.hpp"
#include "pipeline/k1_parse/k1_notice.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

// What a record showed the checks, in the order they are reported for it.
enum class RowEventKind : std::uint8_t {
  kFieldCount,    // cells other than the header's names
  kBlank,         // every cell empty after trimming; dropped
  kHeaderRepeat,  // dropped
  kBadChar,       // the part's first record with a control or private-use character
  kBadWhitespace  // the part's first record with a TAB, LF or CR in a value
};

struct RowEvent {
  std::size_t index = 0;  // in the record table
  RowEventKind kind = RowEventKind::kFieldCount;
  // Holds the byte itself for kBadWhitespace, 0x09 for a TAB; zero for the other kinds.
  char32_t code_point = 0;  // of kBadChar and kBadWhitespace
};

// The findings of one range of records.
struct RowScan {
  std::vector<RowEvent> events;  // in record order
  PaddedValueTally padding;
  HtmlMarkupTally markup;
};

// The file's notices, numbered by its counter.
struct NoticeSink {
  std::string_view key;
  std::vector<gtfs_core::Notice>& notices;
  std::uint32_t& counter;

  // The returned reference is good only until the next add, as a later push_back may move the
  // vector's storage.
  gtfs_core::Notice& add(Finding f) {
    notices.push_back(make_file_notice(counter, key, std::move(f)));
    return notices.back();
  }
};

bool is_empty_after_trim(Record cells) {
  for (const Cell c : cells)
    if (!gtfs_platform::trim_white_space(c).empty()) return false;
  return true;
}

RowScan scan_rows(const RecordTable& records, std::size_t begin, std::size_t end,
                  const std::vector<std::string>& header) {
  RowScan out;
  bool bad_char_seen = false;
  bool bad_whitespace_seen = false;
  // The two seen flags are per range, so each range yields at most one event of each kind;
  // report_rows keeps the file's first.
  for (std::size_t i = begin; i < end; ++i) {
    const Record cells = records[i];
    const std::uint64_t line = records.line(i);
    // Cells past the table's limit are one overflow text: counted, and read
    // by the blank and character checks like the others.
    const CellOverflow* overflow = records.overflow(i);
    const Cell overflow_cell = overflow != nullptr ? Cell(overflow->joined) : Cell();
    // extra spans the local overflow_cell, so it is valid only within this iteration; without an
    // overflow it is empty and the checks on it find nothing.
    const Record extra = overflow != nullptr ? Record(&overflow_cell, 1) : Record();
    // cell_count counts the overflow too, so a long row is caught though cells stops at the
    // table's limit. This test comes before the blank one, so a blank short row gets both ARC_012
    // and ARC_018.
    if (records.cell_count(i) != header.size())
      out.events.push_back({i, RowEventKind::kFieldCount});
    // Blank and header-repeat records skip the character checks and the tallies.
    if (is_empty_after_trim(cells) && (overflow == nullptr || overflow->all_blank)) {
      out.events.push_back({i, RowEventKind::kBlank});
      continue;
    }
    if (arc034_is_header_repeat(cells, header)) {
      out.events.push_back({i, RowEventKind::kHeaderRepeat});
      continue;
    }
    if (!bad_char_seen) {
      auto c = arc021_bad_char(cells);
      // The overflow is read only when the cells hold nothing, keeping cells before overflow in
      // search order.
      if (!c) c = arc021_bad_char(extra);
      if (c) {
        out.events.push_back({i, RowEventKind::kBadChar, *c});
        bad_char_seen = true;
      }
    }
    if (!bad_whitespace_seen) {
      auto c = arc030_bad_whitespace(cells);
      if (!c) c = arc030_bad_whitespace(extra);
      if (c) {
        out.events.push_back({i, RowEventKind::kBadWhitespace, static_cast<unsigned char>(*c)});
        bad_whitespace_seen = true;
      }
    }
    // Only the cells within the table's limit reach the tallies, not the overflow text.
    out.padding.observe(line, cells, header, header.size());
    out.markup.observe(line, cells, header, header.size());
  }
  return out;
}

// The data records [1, size) cut into about `parts` ranges; their starts,
// then the end.
std::vector<std::size_t> range_bounds(std::size_t size, std::size_t parts) {
  // Index 0, the header, is skipped; an empty table gives bounds 0, 0 and one empty range.
  std::vector<std::size_t> bounds{std::min<std::size_t>(1, size)};
  const std::size_t data = size - bounds[0];
  // parts is held to 1..data, so data / parts is at least one and no range is empty while data
  // records exist. Example: size 10, parts 4 gives data 9 and bounds 1, 3, 5, 7, 10; the last
  // range takes the remainder.
  parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(data, 1));
  for (std::size_t k = 1; k < parts; ++k) bounds.push_back(bounds[0] + data / parts * k);
  bounds.push_back(size);
  return bounds;
}

// Emits the findings of every range in record order, numbering them as one
// pass over the records would; clears `keep` for the records dropped.
void report_rows(const RowCheckInput& in, const RecordTable& records,
                 const std::vector<RowScan>& scans, std::vector<bool>& keep, NoticeSink& sink) {
  std::vector<gtfs_core::Notice>& notices = sink.notices;
  std::uint32_t& counter = sink.counter;
  auto add = [&](Finding f) -> gtfs_core::Notice& { return sink.add(std::move(f)); };
  const std::size_t header_size = in.header_names.size();
  bool arc021_reported = false;
  bool arc030_reported = false;
  bool arc034_reported = false;
  // The file's first ARC_012 of a long and of a short row; the later ones of
  // each kind are folded into it (the aggregation makes one per kind anyway).
  std::optional<std::size_t> arc012_first[2];
  for (const RowScan& scan : scans) {
    for (const RowEvent& e : scan.events) {
      const std::uint64_t line = records.line(e.index);
      switch (e.kind) {
        case RowEventKind::kFieldCount: {
          // A kFieldCount event exists only when cell_count differs from the header's size, the
          // test arc012_check makes, so f holds a value here.
          auto f = arc012_check(in.key, line, records.cell_count(e.index), header_size);
          auto& first = arc012_first[f->short_row ? 1 : 0];
          // A later row of the same kind takes its number by hand and adds its line to the first
          // notice.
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
          break;
        }
        case RowEventKind::kBlank:
          keep[e.index] = false;
          add({.code = "ARC_018",
               .line = line,
               .message = fmt::format("'{}' {}. satırı tamamen boş.", in.key, line),
               .remediation = "Boş satırları kaldırın."});
          break;
        case RowEventKind::kHeaderRepeat:
          keep[e.index] = false;
          // Dedup keeps one ARC_034 per file, the first: later repeats only
          // take their number, so a file of repeated headers builds one notice.
          if (arc034_reported) {
            ++counter;
            break;
          }
          arc034_reported = true;
          add({.code = "ARC_034",
               .line = line,
               .message = fmt::format(
                   "'{}' {}. satırı başlık satırının tekrarı — veri olarak okunuyor.", in.key,
                   line),
               .remediation = "Dosyanın ortasındaki tekrar eden başlık satırını kaldırın; "
                              "genellikle iki dosyanın uç "
                              "uca eklenmesinden doğar."});
          break;
        case RowEventKind::kBadChar:
          // Unlike ARC_034, a later range's bad character takes no number: one pass would have
          // stopped looking after the first and made no event for it.
          if (arc021_reported) break;
          arc021_reported = true;
          add({.code = "ARC_021",
               .line = line,
               .observed = code_point_label(e.code_point),
               .message = arc021_message(in.key, e.code_point),
               .remediation = "Alan değerlerindeki kontrol/yazdırılamaz karakterleri kaldırın; "
                              "geçerli Unicode "
                              "harfler (ü, ö, 漢字 vb.) sorun değildir."});
          break;
        case RowEventKind::kBadWhitespace: {
          if (arc030_reported) break;
          arc030_reported = true;
          // code_point holds the TAB, LF or CR byte, so narrowing back to char is exact.
          const auto c = static_cast<char>(e.code_point);
          add({.code = "ARC_030",
               .line = line,
               .observed = code_point_label(e.code_point),
               .message = arc030_message(in.key, c),
               .remediation = "Alan değerlerindeki sekme ve satır sonu karakterlerini kaldırın; "
                              "çok satırlı metni "
                              "tek satıra indirin."});
          break;
        }
      }
    }
  }
}

}  // namespace

// Example: 100,000 records on 8 processors give 100000 / 16384 = 6 parts, within 1..32; under
// 16,384 records the quotient 0 is raised to 1.
std::size_t row_scan_part_count(std::size_t records, std::size_t processors) {
  if (processors <= 1) return 1;
  return std::clamp<std::size_t>(records / kMinRowScanRecords, 1,
                                 processors * kRowScanPartsPerProcessor);
}

RecordTable check_rows(const RowCheckInput& in, RecordTable records,
                       std::vector<gtfs_core::Notice>& notices, std::uint32_t& counter) {
  NoticeSink sink{in.key, notices, counter};
  auto add = [&](Finding f) -> gtfs_core::Notice& { return sink.add(std::move(f)); };

  const std::vector<std::size_t> bounds = range_bounds(records.size(), in.parts);
  std::vector<RowScan> scans(bounds.size() - 1);
  // Each task writes only its own scans[k] and only reads records and the header.
  gtfs_platform::worker_pool::for_each_index(scans.size(), [&](std::size_t k) {
    scans[k] = scan_rows(records, bounds[k], bounds[k + 1], in.header_names);
  });

  std::vector<bool> keep(records.size(), true);
  // The header's flag is cleared so kept counts data records only.
  if (!keep.empty()) keep[0] = false;  // the header
  report_rows(in, records, scans, keep, sink);
  const std::size_t kept = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true));

  PaddedValueTally padding;
  HtmlMarkupTally markup;
  // Merged in range order, so earlier records come first, as in one pass.
  for (const RowScan& scan : scans) {
    padding.merge_later(scan.padding);
    markup.merge_later(scan.markup);
  }
  // The summaries follow every row notice in this order, DQ_016, ARC_032, ARC_033, ARC_022, which
  // fixes their numbers.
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
  // Only a file read whole is held to max_file_rows.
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
