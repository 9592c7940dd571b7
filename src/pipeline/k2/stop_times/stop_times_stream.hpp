#pragma once
// Reading stop_times.txt while it inflates: the text goes into one page
// buffer, record bounds are found as the bytes arrive, and every run of about
// chunk_min_bytes, cut where the raw trip_id changes, is parsed on the
// worker pool while the inflate goes on. Parsed text hands its pages back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/k2/stop_times/stop_times_chunk.hpp"
#include "pipeline/k2/stop_times/stop_times_columns.hpp"
#include "pipeline/k2/stop_times/stop_times_plan.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"
#include "platform/zip_archive.hpp"

namespace gtfs_pipeline::k2::stop_times {

// Finds the bounds of records in text that arrives in pieces, with the
// dialect of scan_record; lines without lone CRs whose quotes, if any, only
// wrap whole fields take a fast path.
class RecordCursor {
 public:
  explicit RecordCursor(std::size_t start = 0) : pos_(start) {}
  // Bounds the record at pos() within `have` (the text so far, from offset
  // 0); false when its end is not in `have` yet (or `have` is used up).
  // `at_end`: no byte will follow `have`.
  bool bound(std::string_view have, bool at_end, RecordBounds& out);
  // Moves past the record just bounded.
  void advance(const RecordBounds& r) {
    pos_ = r.next;
    retry_at_ = 0;
  }
  std::size_t pos() const { return pos_; }

 private:
  // The first `ch` at or after the cursor, searched up to `limit`.
  struct Mark {
    std::size_t at = 0;
    std::size_t limit = 0;
  };
  static void refresh(Mark& m, std::string_view have, std::size_t from, char ch);

  std::size_t pos_ = 0;
  // After a record found no end, the text it waits for: looked at again
  // only once the text past pos_ has doubled, so that a record of any length
  // costs time in proportion to it.
  std::size_t retry_at_ = 0;
  Mark quote_;
  Mark cr_;
};

struct StreamInput {
  streamed::OpenedEntry& entry;
  const StopTimesColumns& columns;
  bool has_booking_rules = false;
  std::optional<std::uint64_t> byte_limit;  // most bytes each chunk takes
  const streamed::StopFlag* stop = nullptr;  // when set, the read fails at its next step
};

struct StreamOutput {
  std::vector<StChunk> chunks;                   // file order; none after a read error
  std::uint64_t decompressed = 0;                // bytes delivered by the guard
  std::optional<gtfs_platform::ZipError> error;  // the first failed read
};

// Inflates the entry through the decompression guard and parses it in
// chunks: one for a body under chunk_min_bytes, none without a trip_id
// column or data. With a single processor each chunk is parsed as soon as it
// is cut, so the text is never held whole either.
StreamOutput read_and_parse(const StreamInput& in);

}  // namespace gtfs_pipeline::k2::stop_times
