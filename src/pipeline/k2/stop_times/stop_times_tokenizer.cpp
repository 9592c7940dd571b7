#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"

#include <cstring>
#include <vector>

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

// A record that is one plain line: ended by LF (or CR LF), without quotes,
// without any other CR, and valid UTF-8. The record reader would give its
// text split at every comma, unchanged, and note nothing; so its fields are
// taken straight from the body.
bool plain_line(std::string_view line) {
  if (line.find(kQuote) != std::string_view::npos) return false;
  if (line.find(kCr) != std::string_view::npos) return false;
  unsigned char any_high = 0;
  for (const char c : line) any_high |= static_cast<unsigned char>(c);
  return any_high < 0x80 || k1_parse::is_valid_utf8(line);
}

void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  for (;;) {
    const std::size_t comma = line.find(kComma);
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

// Runs every record of `text` through the row rules, starting at `row`.
void parse_records(std::string_view text, const ChunkInputs& in, StChunk& out,
                   std::uint64_t row) {
  streamed::CsvRecord record;
  streamed::DecodedRecord decoded;
  std::size_t p = 0;
  while (p < text.size()) {
    const void* hit = std::memchr(text.data() + p, kLf, text.size() - p);
    if (hit != nullptr) {
      const auto lf = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      std::size_t end = lf;
      if (end > p && text[end - 1] == kCr) --end;
      const std::string_view line = text.substr(p, end - p);
      if (plain_line(line)) {
        p = lf + 1;
        if (line.empty()) continue;  // a blank line
        split_fields(line, decoded.fields);
        validate_stop_time_row(in.columns, out, decoded.fields, row);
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
