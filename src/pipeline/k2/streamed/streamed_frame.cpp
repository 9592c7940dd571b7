#include "pipeline/k2/streamed/streamed_frame.hpp"

#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "pipeline/k2/streamed/read_ahead_source.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_reader.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::streamed {
namespace {

// Record number of the first data record; the header is record 1.
constexpr std::uint64_t kFirstDataLine = 2;

// A blank line is a record of one empty field.
bool is_blank_line(const CsvRecord& record) {
  return record.size() == 1 && record.field(0).empty();
}

}  // namespace

FrameOutcome run_frame(const k1_parse::RawFile& file, std::span<const std::uint8_t> feed,
                       std::uint64_t* byte_budget, FrameState& state, RowStep step,
                       const StopFlag* stop) {
  FrameOutcome outcome;
  auto opened = reopen_entry(file, feed);
  if (auto* failure = std::get_if<OpenFailure>(&opened)) {
    outcome.open_failure = std::move(*failure);
    return outcome;
  }
  OpenedEntry& entry = std::get<OpenedEntry>(opened);
  GuardedEntrySource source(std::move(entry.reader), entry.compressed_size, stop);
  const std::uint64_t byte_cap =
      byte_budget != nullptr ? *byte_budget : std::numeric_limits<std::uint64_t>::max();
  ByteOrderMarkSkipper text(source);
  // A large entry read to its end inflates ahead of the checks when another
  // processor can take it, in the reads the reader would make itself (so a
  // guard trips at the same count); a byte budget stops at its own bytes.
  std::optional<ReadAheadSource> ahead;
  if (byte_budget == nullptr && entry.uncompressed_size >= kReadAheadMinEntryBytes &&
      gtfs_platform::worker_pool::available_processors() > 1)
    ahead.emplace(text);
  RecordReader reader = make_record_reader(ahead ? static_cast<ByteSource&>(*ahead) : text,
                                           byte_cap, std::nullopt);

  CsvRecord record;
  DecodedRecord decoded;
  std::uint64_t line = kFirstDataLine;
  bool header_seen = false;
  while (next_record(reader, record)) {
    if (is_blank_line(record)) continue;
    if (!header_seen) {
      header_seen = true;
      continue;
    }
    decode_record(record, decoded);
    account_violation(state.rfc, take_violation(reader), line);
    state.saw_unclosed_quote = state.saw_unclosed_quote || reader.unclosed_quote;
    step(decoded.fields, line);
    ++line;
  }

  if (byte_budget != nullptr)
    *byte_budget = *byte_budget > reader.bytes_read ? *byte_budget - reader.bytes_read : 0;
  if (reader.read_failed) {
    const auto& error = source.error();
    outcome.read_error = error ? error->text : std::string();
  }
  return outcome;
}

}  // namespace gtfs_pipeline::k2::streamed
