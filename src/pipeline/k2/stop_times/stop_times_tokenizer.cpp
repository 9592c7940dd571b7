#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"

#include "core/internal_error.hpp"
#include "pipeline/k2/stop_times/stop_times_row.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_reader.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::stop_times {

StChunk parse_stop_times_chunk(const ChunkSpan& chunk, const ChunkInputs& in) {
  if (chunk.start > chunk.end || chunk.end > in.body.size())
    throw gtfs_core::InternalError("stop_times: chunk outside the body");
  StChunk out;
  out.has_booking_rules = in.has_booking_rules;
  streamed::MemorySource source(in.body.substr(chunk.start, chunk.end - chunk.start));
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
