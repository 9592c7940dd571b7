/*
 * Splits the bytes of a ByteSource into CSV records. A RecordReader holds the current window, the
 * position in it, one pushed-back byte, the byte and record caps, and the end and failure flags.
 * next_record fills a CsvRecord: its bytes hold the field contents with quotes unwrapped and
 * doubled quotes collapsed, joined by commas, and its ends hold each field's end offset, so only
 * ends mark field boundaries. The record's first RFC 4180 violation stays on the reader until
 * take_violation hands it out. decode_record then turns the record into string_views, lossily
 * repairing any field that is not valid UTF-8.
 */
#include "pipeline/k2/streamed/streamed_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"
#include "pipeline/k1_parse/csv/utf8_text.hpp"
#include "platform/zip_format.hpp"

namespace gtfs_pipeline::k2::streamed {
namespace {

using gtfs_platform::zip_format::saturating_add;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// Longest UTF-8 character; bounds the bytes that hold a sample's characters.
constexpr std::size_t kMaxCharBytes = 4;

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kLf = '\n';
constexpr char kCr = '\r';

// Bytes that end a run of plain field bytes outside quotes.
constexpr std::array<bool, 256> kSpecialOutside = [] {
  // A table lookup lets take_plain_run test each byte with one index instead of four comparisons.
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(kQuote)] = true;
  t[static_cast<unsigned char>(kComma)] = true;
  t[static_cast<unsigned char>(kLf)] = true;
  t[static_cast<unsigned char>(kCr)] = true;
  return t;
}();

// Takes the next window from the source; false at the end of the data, at
// the byte cap or after a read error.
bool refill(RecordReader& r) {
  // ended is sticky: once the data ended, the cap was hit or a read failed, the source is not
  // asked again.
  if (r.ended) return false;
  std::uint64_t room = kU64Max;
  if (r.byte_cap) {
    // The cap bounds each request. With a cap of 100 and 60 bytes read, the next request asks for
    // at most 40; at 100 it stops and sets limit_reached.
    if (r.bytes_read >= *r.byte_cap) {
      r.limit_reached = true;
      r.ended = true;
      return false;
    }
    room = *r.byte_cap - r.bytes_read;
  }
  // Clamped so the request fits size_t where that type is narrower than 64 bits.
  const std::size_t max_bytes = static_cast<std::size_t>(
      std::min<std::uint64_t>(room, std::numeric_limits<std::size_t>::max()));
  r.window = r.source->next(max_bytes);
  r.pos = 0;
  // An empty window ends the data, and source->failed() tells a failed read from a clean end.
  if (r.window.empty()) {
    r.ended = true;
    if (r.source->failed()) r.read_failed = true;
    return false;
  }
  r.bytes_read = saturating_add(r.bytes_read, r.window.size());
  return true;
}

bool take_byte(RecordReader& r, char& out) {
  // A pushed-back byte was already taken from the window and must come before any further window
  // byte.
  if (r.pending) {
    r.pending = false;
    out = r.pending_byte;
    return true;
  }
  if (r.pos >= r.window.size() && !refill(r)) return false;
  out = r.window[r.pos++];
  return true;
}

// After a CR that ended a record: the next byte is consumed when it is LF,
// else kept for the next record.
void skip_lf_after_cr(RecordReader& r) {
  char next = 0;
  // At the end of the data there is nothing to keep, so a lone final CR simply ends the record.
  if (!take_byte(r, next)) return;
  if (next != kLf) {
    r.pending = true;
    r.pending_byte = next;
  }
}

// Inside quotes: appends the bytes up to the next quote, straight from the
// window. Returns whether any byte was appended.
bool append_quoted_run(RecordReader& r, std::string& bytes) {
  // With a pushed-back byte waiting, the run is skipped so that byte is read first through
  // take_byte.
  if (r.pending || r.pos >= r.window.size()) return false;
  const char* begin = r.window.data() + r.pos;
  const char* end = r.window.data() + r.window.size();
  const char* p = std::find(begin, end, kQuote);
  if (p == begin) return false;
  bytes.append(begin, p);
  r.pos += static_cast<std::size_t>(p - begin);
  return true;
}

// Outside quotes: takes the plain bytes and the commas up to the next quote
// or line break, straight from the window, closing a field at each comma;
// the separators are kept in the bytes as they stand. `field_start` moves
// past the last comma taken. Returns whether any byte was taken.
bool take_plain_run(RecordReader& r, CsvRecord& record, std::size_t& field_start) {
  if (r.pending || r.pos >= r.window.size()) return false;
  const char* begin = r.window.data() + r.pos;
  const char* end = r.window.data() + r.window.size();
  // Separator commas stay in bytes, so each end is a comma's offset. For example, bytes "ab"
  // followed by window "c,d": the comma is 1 past begin, giving end 3 and field_start 4.
  const std::size_t base = record.bytes.size();
  const char* p = begin;
  for (; p != end; ++p) {
    const char c = *p;
    if (!kSpecialOutside[static_cast<unsigned char>(c)]) continue;
    // A quote, LF or CR stops the run and is left in the window for take_byte to handle.
    if (c != kComma) break;
    const auto at = base + static_cast<std::size_t>(p - begin);
    record.ends.push_back(at);
    field_start = at + 1;
  }
  if (p == begin) return false;
  record.bytes.append(begin, p);
  r.pos += static_cast<std::size_t>(p - begin);
  return true;
}

void note_violation(RecordReader& r, std::string_view kind, std::string_view field) {
  // Only the first violation of a record is kept until take_violation clears it.
  if (r.violation_kind) return;
  r.violation_kind = kind;
  // The field is cut to the sample's character count times 4 bytes before the lossy decode, so a
  // long field is never decoded whole.
  const std::string_view head =
      field.substr(0, std::min(field.size(), k1_parse::kRfc4180SampleChars * kMaxCharBytes));
  const std::string decoded = gtfs_platform::zip_format::utf8_lossy(
      std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
  r.violation_example = std::string(k1_parse::first_chars(decoded, k1_parse::kRfc4180SampleChars));
}

bool is_ascii(std::string_view bytes) {
  // ORs the bytes eight at a time; a set high bit in any byte means the text is not ASCII.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + sizeof any <= bytes.size(); i += sizeof any) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & kHighBits) == 0;
}

void clear(CsvRecord& record) {
  record.bytes.clear();
  record.ends.clear();
}

bool end_record(RecordReader& r, CsvRecord& record) {
  // Adds the last field's end, so a record of n fields has n ends.
  record.ends.push_back(record.bytes.size());
  r.records_read = saturating_add(r.records_read, 1);
  return true;
}

}  // namespace

RecordReader make_record_reader(ByteSource& source, std::optional<std::uint64_t> byte_cap,
                                std::optional<std::uint64_t> record_cap) {
  RecordReader r;
  r.source = &source;
  r.byte_cap = byte_cap;
  r.record_cap = record_cap;
  return r;
}

bool next_record(RecordReader& r, CsvRecord& record) {
  clear(record);
  // One record more than the cap is let through: with a cap of 10, the 12th call sets
  // limit_reached.
  if (r.record_cap && r.records_read >= saturating_add(*r.record_cap, 1)) {
    r.limit_reached = true;
    return false;
  }
  // clear keeps capacity, so reusing one CsvRecord reserves only on the first call.
  if (record.ends.capacity() < kInitialFieldRoom) record.ends.reserve(kInitialFieldRoom);
  std::size_t field_start = 0;
  bool in_quotes = false;
  bool any_byte = false;
  auto current_field = [&] { return std::string_view(record.bytes).substr(field_start); };
  auto next_field = [&] {
    // A comma is stored as the separator so ends match the offsets take_plain_run records.
    record.ends.push_back(record.bytes.size());
    record.bytes.push_back(kComma);
    field_start = record.bytes.size();
  };

  for (;;) {
    const bool took = in_quotes ? append_quoted_run(r, record.bytes)
                                : take_plain_run(r, record, field_start);
    if (took) any_byte = true;
    char b = 0;
    if (!take_byte(r, b)) {
      // A record cut short by a failed read is not known to be whole.
      if (r.read_failed) {
        clear(record);
        return false;
      }
      // At a true end inside quotes the record is still returned, with the flag set for ARC_013.
      if (in_quotes) r.unclosed_quote = true;
      // With no byte taken there is no record, so data ending in "\n" yields no trailing empty
      // record.
      if (any_byte) return end_record(r, record);
      clear(record);
      return false;
    }
    // Even a lone LF makes a record, one empty field, which the frame treats as a blank line.
    any_byte = true;
    if (!in_quotes) {
      switch (b) {
        case kLf:
          return end_record(r, record);
        case kCr:
          skip_lf_after_cr(r);
          return end_record(r, record);
        case kQuote:
          // A quote opens quoting only at a field's start; in `a"b` it stays literal and is noted
          // as a violation.
          if (current_field().empty()) {
            in_quotes = true;
          } else {
            note_violation(r, k1_parse::kKindQuoteInUnquotedField, current_field());
            record.bytes.push_back(kQuote);
          }
          break;
        case kComma:
          next_field();
          break;
        default:
          record.bytes.push_back(b);
      }
      continue;
    }
    // Inside quotes every byte except a quote, commas and line breaks included, is field content.
    if (b != kQuote) {
      record.bytes.push_back(b);
      continue;
    }
    // The byte after a quote decides whether it was a doubled quote or a closing one.
    char after = 0;
    if (!take_byte(r, after)) {
      if (r.read_failed) {
        clear(record);
        return false;
      }
      // A closing quote at the very end of the data, as in `"abc"`, ends the record normally.
      return end_record(r, record);
    }
    switch (after) {
      case kQuote:
        record.bytes.push_back(kQuote);
        break;
      case kComma:
        in_quotes = false;
        next_field();
        break;
      case kLf:
        return end_record(r, record);
      case kCr:
        skip_lf_after_cr(r);
        return end_record(r, record);
      default:
        // In `"ab"c` the c is pushed back and read as unquoted content of the same field.
        note_violation(r, k1_parse::kKindTextAfterClosingQuote, current_field());
        r.pending = true;
        r.pending_byte = after;
        in_quotes = false;
    }
  }
}

std::optional<Violation> take_violation(RecordReader& r) {
  if (!r.violation_kind) return std::nullopt;
  // The fields are moved out and reset so the next record starts with no violation.
  Violation v{*r.violation_kind, std::move(r.violation_example).value_or(std::string())};
  r.violation_kind.reset();
  r.violation_example.reset();
  return v;
}

void decode_record(const CsvRecord& record, DecodedRecord& out) {
  out.fields.clear();
  out.repaired.clear();
  out.spans.clear();
  // All-ASCII bytes are valid UTF-8, so the fields view record.bytes directly; begin = end + 1
  // steps over each stored comma.
  if (is_ascii(record.bytes)) {
    const char* bytes = record.bytes.data();
    std::size_t begin = 0;
    for (const std::size_t end : record.ends) {
      out.fields.emplace_back(bytes + begin, end - begin);
      begin = end + 1;
    }
    return;
  }
  bool all_valid = true;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const std::string_view f = record.field(i);
    if (k1_parse::is_valid_utf8(f)) {
      // npos marks a field used as it stands.
      out.spans.emplace_back(std::string_view::npos, i);
      continue;
    }
    all_valid = false;
    // Repaired fields are appended to one buffer, with each field's offset and length kept in
    // spans.
    const std::size_t at = out.repaired.size();
    out.repaired += gtfs_platform::zip_format::utf8_lossy(
        std::span(reinterpret_cast<const std::uint8_t*>(f.data()), f.size()));
    out.spans.emplace_back(at, out.repaired.size() - at);
  }
  // Views into `repaired` are taken once it has stopped growing.
  for (std::size_t i = 0; i < record.size(); ++i) {
    // Views are taken only now because appending could have reallocated `repaired`.
    const auto [at, len] = out.spans[i];
    if (all_valid || at == std::string_view::npos) {
      out.fields.push_back(record.field(i));
    } else {
      out.fields.push_back(std::string_view(out.repaired).substr(at, len));
    }
  }
}

}  // namespace gtfs_pipeline::k2::streamed
