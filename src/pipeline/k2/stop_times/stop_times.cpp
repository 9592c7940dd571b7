/*
 * validate_stop_times finds the columns, reopens the entry inside the feed, and streams and parses
 * it into chunks. It then merges the chunks in order and hands them to finalize_stop_times.
 * Notices for open and read failures go through a sink that writes into fin.leading, so they reach
 * the finalized notices ahead of the others. Either failure finalizes an empty chunk instead.
 */
#include "pipeline/k2/stop_times/stop_times.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "pipeline/common/timing.hpp"
#include "pipeline/k2/stop_times/stop_times_columns.hpp"
#include "pipeline/k2/stop_times/stop_times_finalize.hpp"
#include "pipeline/k2/stop_times/stop_times_stream.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

// Lowers a caller's byte budget by the bytes decompressed, not below 0.
void charge(std::uint64_t* budget, std::uint64_t bytes) {
  // For example, a budget of 100 with 150 bytes read becomes 0 rather than wrapping around.
  if (budget != nullptr) *budget = *budget > bytes ? *budget - bytes : 0;
}

}  // namespace

StopTimesResult validate_stop_times(const k1_parse::RawFile& file,
                                    std::span<const std::uint8_t> feed, bool has_booking_rules,
                                    std::uint64_t* byte_budget, timing::HeldLines* held_lines,
                                    const streamed::StopFlag* stop) {
  const StopTimesColumns columns = find_columns(file);
  FinalizeInput fin{file, {}, true, held_lines};
  std::uint32_t counter = 0;
  const streamed::NoticeSink sink{file.name, fin.leading, counter};

  auto opened = streamed::reopen_entry(file, feed);
  if (const auto* failure = std::get_if<streamed::OpenFailure>(&opened)) {
    streamed::report_open_failure(sink, *failure);
    return finalize_stop_times(std::move(fin), StChunk{});
  }
  auto& entry = std::get<streamed::OpenedEntry>(opened);
  // The limit is read once here. The budget itself is lowered only after the read, by the bytes
  // actually decompressed.
  const std::optional<std::uint64_t> byte_limit =
      byte_budget != nullptr ? std::optional<std::uint64_t>(*byte_budget) : std::nullopt;
  StreamOutput read;
  {
    const auto timer = timing::Timer::start("K2::st::read_parse", held_lines);
    read = read_and_parse(StreamInput{entry, columns, has_booking_rules, byte_limit, stop});
  }
  charge(byte_budget, read.decompressed);
  // The bytes are charged even on a failed read. The result then holds an empty index, and
  // entry_read is false.
  if (read.error) {
    streamed::report_read_failure(sink, read.error->text);
    fin.entry_read = false;
    StopTimesResult out = finalize_stop_times(std::move(fin), StChunk{});
    out.unavailable = true;
    return out;
  }
  StChunk acc;
  {
    const auto timer = timing::Timer::start("K2::st::merge", held_lines);
    // Consumes the chunks; an empty list gives an empty chunk.
    acc = merge_chunks(std::move(read.chunks), has_booking_rules);
  }
  return finalize_stop_times(std::move(fin), std::move(acc));
}

}  // namespace gtfs_pipeline::k2::stop_times
