#include "pipeline/k1_parse/csv/csv_tokenizer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include <emmintrin.h>

#include "pipeline/k1_parse/csv/csv_bytes.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using csv_bytes::kComma;
using csv_bytes::kCr;
using csv_bytes::kLf;
using csv_bytes::kQuote;

// Up-front reservation of the record list without a limit: one record per
// 50 bytes of text, at most 5,000,000.
constexpr std::size_t kBytesPerRecordEstimate = 50;
constexpr std::size_t kMaxReservedRecords = 5'000'000;

constexpr std::array<bool, 256> make_delimiters() {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(kComma)] = true;
  t[static_cast<unsigned char>(kLf)] = true;
  t[static_cast<unsigned char>(kCr)] = true;
  return t;
}
constexpr std::array<bool, 256> kDelimiter = make_delimiters();

bool is_delimiter(char c) { return kDelimiter[static_cast<unsigned char>(c)]; }

std::size_t next_delimiter(std::string_view text, std::size_t p) {
  while (p < text.size() && !is_delimiter(text[p])) ++p;
  return p;
}

std::size_t reserved_records(std::size_t text_size, const std::optional<std::uint64_t>& max) {
  if (max) return static_cast<std::size_t>(std::min<std::uint64_t>(*max, kMaxReservedRecords) + 1);
  if (text_size < kBytesPerRecordEstimate) return 1;
  return std::min(text_size / kBytesPerRecordEstimate, kMaxReservedRecords);
}

// Up-front reservation of the cell list of a text read to its end: one cell
// per delimiter and one more, a bound every text meets, so that the list is
// filled without moving; at most this many (a reservation is only address
// space until the cells are written).
constexpr std::size_t kMaxReservedCells = 8'000'000;
constexpr std::size_t kBlock = 16;

// Commas, LFs and CRs in the text, 16 bytes at a time.
std::size_t delimiter_count(std::string_view text) {
  const __m128i comma = _mm_set1_epi8(kComma);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i cr = _mm_set1_epi8(kCr);
  std::size_t count = 0;
  std::size_t p = 0;
  for (; p + kBlock <= text.size(); p += kBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, comma),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    count +=
        static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(hit))));
  }
  for (; p < text.size(); ++p) count += is_delimiter(text[p]) ? 1 : 0;
  return count;
}

std::size_t reserved_cells(std::string_view text, const std::optional<std::uint64_t>& max) {
  if (max) return 0;
  return std::min(delimiter_count(text) + 1, kMaxReservedCells);
}

// Cells a data record keeps as views beyond the header's width.
constexpr std::size_t kCellsPastHeader = 1;

class Tokenizer {
 public:
  Tokenizer(std::string_view text, const CsvTokenizeOptions& options)
      : text_(text), options_(options) {}

  std::variant<CsvTokens, CsvTokenizeError> run() {
    CsvTokens out;
    if (text_.empty()) return out;
    out.records.reserve(reserved_records(text_.size(), options_.max_data_records),
                        reserved_cells(text_, options_.max_data_records));
    if (options_.part_cell_limit) out.records.limit_cells(*options_.part_cell_limit);
    while (p_ < text_.size()) {
      const std::uint64_t record = out.records.size() + 1;
      if (!read_record(out, record)) return CsvTokenizeError{kUnclosedQuoteError};
      if (!end_record(out, record)) return out;
      if (ended_in_open_quote_) {
        out.truncated = true;
        return out;
      }
    }
    return out;
  }

 private:
  // Reads the fields of one record up to and past its line break; false when
  // the text ends inside a quoted field.
  bool read_record(CsvTokens& out, std::uint64_t record) {
    for (;;) {
      if (text_[p_] == kQuote) {
        if (!read_quoted(out, record)) return false;
        if (ended_in_open_quote_) return true;
      } else {
        read_unquoted(out, record);
      }
      if (p_ >= text_.size()) return true;
      const char c = text_[p_];
      if (c == kComma) {
        if (p_ + 1 == text_.size()) {
          out.records.add_cell({});
          p_ = text_.size();
          return true;
        }
        ++p_;
        continue;
      }
      ++p_;
      if (c == kCr && p_ < text_.size() && text_[p_] == kLf) ++p_;
      return true;
    }
  }

  void read_unquoted(CsvTokens& out, std::uint64_t record) {
    const std::size_t end = next_delimiter(text_, p_);
    const std::string_view field = text_.substr(p_, end - p_);
    if (field.find(kQuote) != std::string_view::npos)
      record_violation(out.acc, record, kKindQuoteInUnquotedField, field);
    out.records.add_cell(field);
    p_ = end;
  }

  bool read_quoted(CsvTokens& out, std::uint64_t record) {
    std::string owned;  // the value once a doubled quote has collapsed
    bool collapsed = false;
    std::size_t start = p_ + 1;
    for (;;) {
      const std::size_t close = text_.find(kQuote, start);
      if (close == std::string_view::npos) {
        if (!options_.cut_head) return false;
        // The head was cut inside this field: keep what was read.
        out.records.add_cell(finish(out, owned, collapsed, text_.substr(start)));
        p_ = text_.size();
        ended_in_open_quote_ = true;
        return true;
      }
      const std::string_view segment = text_.substr(start, close - start);
      if (close + 1 < text_.size() && text_[close + 1] == kQuote) {
        owned.append(segment);
        owned.push_back(kQuote);
        collapsed = true;
        start = close + 2;
        continue;
      }
      p_ = close + 1;
      if (p_ >= text_.size() || is_delimiter(text_[p_])) {
        out.records.add_cell(finish(out, owned, collapsed, segment));
        return true;
      }
      // Text after the closing quote joins the value unchanged.
      owned.append(segment);
      record_violation(out.acc, record, kKindTextAfterClosingQuote, owned);
      const std::size_t end = next_delimiter(text_, p_);
      owned.append(text_.substr(p_, end - p_));
      out.records.add_cell(out.arena.append(owned));
      p_ = end;
      return true;
    }
  }

  // The value ending with `segment`: a view of the text when nothing collapsed.
  static Cell finish(CsvTokens& out, std::string& owned, bool collapsed, std::string_view segment) {
    if (!collapsed) return segment;
    owned.append(segment);
    return out.arena.append(owned);
  }

  // Commits or discards the record just read; false when the data-record
  // limit was passed (the record is removed again and the call ends).
  bool end_record(CsvTokens& out, std::uint64_t record) {
    auto& records = out.records;
    if (records.open_cell_count() == 1 && records.open_cell(0).empty()) {
      records.drop_open_cells();
      return true;
    }
    records.commit_record(record);
    // Data records keep views of their cells up to one past the header's
    // width; what a record has beyond that only counts, in its overflow.
    if (records.size() == 1 && !options_.part_cell_limit)
      records.limit_cells(header_cell_limit(records[0].size()));
    const auto& max = options_.max_data_records;
    if (max && records.size() - 1 > *max) {
      records.pop_back();
      out.truncated = true;
      return false;
    }
    return true;
  }

  std::string_view text_;
  const CsvTokenizeOptions& options_;
  std::size_t p_ = 0;
  bool ended_in_open_quote_ = false;
};

}  // namespace

std::size_t header_cell_limit(std::size_t header_cells) {
  return header_cells + kCellsPastHeader;
}

std::variant<CsvTokens, CsvTokenizeError> tokenize_csv(std::string_view text,
                                                       const CsvTokenizeOptions& options) {
  return Tokenizer(text, options).run();
}

}  // namespace gtfs_pipeline::k1_parse
