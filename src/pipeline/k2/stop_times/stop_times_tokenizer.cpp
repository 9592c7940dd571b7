#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "core/internal_error.hpp"
#include "pipeline/k1_parse/csv/utf8_text.hpp"
#include "pipeline/k2/stop_times/stop_times_row.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_reader.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kLf = '\n';
constexpr char kCr = '\r';

// One look at a line (without its line break) for what the fast paths
// need: where its fields end, whether it is a plain record, and whether it
// holds a byte the character findings look for.
struct LineScan {
  bool plain = false;        // no quote, no CR, valid UTF-8
  bool quoted = false;       // quotes, but no CR, and valid UTF-8
  std::size_t quotes = 0;    // the quotes in the line
  bool plain_bytes = false;  // no byte below 0x20, no 0x7F, 0xEE or 0xEF
};

// Bit masks of one 16-byte block.
struct BlockMasks {
  unsigned comma = 0;
  unsigned quote = 0;
  unsigned cr = 0;
  unsigned high = 0;  // 0x80 and above
  unsigned bad = 0;   // below 0x20, 0x7F, 0xEE, 0xEF
};

BlockMasks block_masks(const char* at) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i below_space = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i lead =
      _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(static_cast<char>(0xEF)));
  BlockMasks m;
  m.comma = static_cast<unsigned>(_mm_movemask_epi8(eq(kComma)));
  m.quote = static_cast<unsigned>(_mm_movemask_epi8(eq(kQuote)));
  m.cr = static_cast<unsigned>(_mm_movemask_epi8(eq(kCr)));
  m.high = static_cast<unsigned>(_mm_movemask_epi8(v));
  m.bad = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(below_space, eq(0x7F)), lead)));
  return m;
}

BlockMasks byte_masks(std::string_view bytes) {
  BlockMasks m;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const unsigned bit = 1u << i;
    if (c == kComma) m.comma |= bit;
    if (c == kQuote) m.quote |= bit;
    if (c == kCr) m.cr |= bit;
    if (c >= 0x80) m.high |= bit;
    if (c < 0x20 || c == 0x7F || c == 0xEE || c == 0xEF) m.bad |= bit;
  }
  return m;
}

constexpr std::size_t kBlock = 16;

// Splits the line at every comma into `fields` and tells what it holds;
// the fields are only meant for a plain or a quoted line.
LineScan scan_line(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  unsigned cr = 0, high = 0, bad = 0;
  std::size_t quotes = 0;
  std::size_t field_start = 0;
  for (std::size_t base = 0; base < line.size(); base += kBlock) {
    const std::size_t n = std::min(kBlock, line.size() - base);
    const BlockMasks m =
        n == kBlock ? block_masks(line.data() + base) : byte_masks(line.substr(base, n));
    for (unsigned q = m.quote; q != 0; q &= q - 1) ++quotes;
    cr |= m.cr;
    high |= m.high;
    bad |= m.bad;
    for (unsigned commas = m.comma; commas != 0; commas &= commas - 1) {
      const std::size_t at = base + static_cast<std::size_t>(__builtin_ctz(commas));
      fields.push_back(line.substr(field_start, at - field_start));
      field_start = at + 1;
    }
  }
  fields.push_back(line.substr(field_start));
  LineScan out;
  const bool text_ok = cr == 0 && (high == 0 || k1_parse::is_valid_utf8(line));
  out.plain = text_ok && quotes == 0;
  out.quoted = text_ok && quotes != 0;
  out.quotes = quotes;
  out.plain_bytes = bad == 0;
  return out;
}

// Takes the quotes off the fields (split at every comma) that are wholly
// quoted, and tells whether those were all the line's `quotes`: then no
// field holds a comma, a doubled quote or text after a closing quote, and
// the fields are what the record reader gives, with no violation. Otherwise
// the fields are of no use.
bool unwrap_quoted_fields(std::vector<std::string_view>& fields, std::size_t quotes) {
  std::size_t wrapped = 0;
  for (std::string_view& f : fields) {
    if (f.size() < 2 || f.front() != kQuote || f.back() != kQuote) continue;
    f = f.substr(1, f.size() - 2);
    ++wrapped;
  }
  return 2 * wrapped == quotes;
}

// Runs every record of `text` through the row rules, starting at `row`.
void parse_records(std::string_view text, const ChunkInputs& in, StChunk& out, std::uint64_t row) {
  streamed::CsvRecord record;
  streamed::DecodedRecord decoded;
  std::size_t p = 0;
  while (p < text.size()) {
    const void* hit = std::memchr(text.data() + p, kLf, text.size() - p);
    if (hit != nullptr) {
      const auto lf = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      std::size_t end = lf;
      if (end > p && text[end - 1] == kCr) --end;
      // A plain line is what the record reader would split at every comma
      // without noting anything: its fields are taken straight from the text.
      const std::string_view line = text.substr(p, end - p);
      const LineScan scan = scan_line(line, decoded.fields);
      if (scan.plain) {
        p = lf + 1;
        if (line.empty()) continue;  // a blank line
        validate_stop_time_row(in.columns, out, decoded.fields, row, scan.plain_bytes);
        ++row;
        continue;
      }
      if (scan.quoted && unwrap_quoted_fields(decoded.fields, scan.quotes)) {
        p = lf + 1;
        // A lone empty quoted field reads as a blank line.
        if (decoded.fields.size() == 1 && decoded.fields[0].empty()) continue;
        validate_stop_time_row(in.columns, out, decoded.fields, row, scan.plain_bytes);
        ++row;
        continue;
      }
    }
    // Anything else goes through the record reader, one record at a time.
    const std::string_view rest = text.substr(p);
    streamed::MemorySource source(rest);
    auto reader = streamed::make_record_reader(source, std::nullopt, std::nullopt);
    if (!streamed::next_record(reader, record)) break;
    // The source hands out the rest at once: the reader has used what it
    // went past, but for a byte kept for the next record; all of it when it
    // looked for more.
    const std::size_t used = reader.ended ? rest.size() : reader.pos - (reader.pending ? 1 : 0);
    if (used == 0) throw gtfs_core::InternalError("stop_times: a record took no bytes");
    p += used;
    if (record.size() == 1 && record.field(0).empty()) continue;  // a blank line
    streamed::decode_record(record, decoded);
    if (reader.unclosed_quote) out.unclosed_quote = true;
    streamed::account_violation(out.rfc, streamed::take_violation(reader), row);
    validate_stop_time_row(in.columns, out, decoded.fields, row);
    ++row;
  }
}

}  // namespace

StChunk parse_stop_times_chunk(const ChunkSpan& chunk, const ChunkInputs& in) {
  if (chunk.start > chunk.end || chunk.end > in.body.size())
    throw gtfs_core::InternalError("stop_times: chunk outside the body");
  StChunk out;
  out.has_booking_rules = in.has_booking_rules;
  const std::string_view text = in.body.substr(chunk.start, chunk.end - chunk.start);
  if (!in.byte_limit) {
    parse_records(text, in, out, chunk.first_row);
    return out;
  }
  // A byte cap counts what the reader takes from the stream as a whole.
  streamed::MemorySource source(text);
  auto reader = streamed::make_record_reader(source, in.byte_limit, std::nullopt);
  streamed::CsvRecord record;
  streamed::DecodedRecord decoded;
  std::uint64_t row = chunk.first_row;
  while (streamed::next_record(reader, record)) {
    if (record.size() == 1 && record.field(0).empty()) continue;  // a blank line
    streamed::decode_record(record, decoded);
    if (reader.unclosed_quote) out.unclosed_quote = true;
    streamed::account_violation(out.rfc, streamed::take_violation(reader), row);
    validate_stop_time_row(in.columns, out, decoded.fields, row);
    ++row;
  }
  return out;
}

}  // namespace gtfs_pipeline::k2::stop_times
