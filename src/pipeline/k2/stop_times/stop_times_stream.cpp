#include "pipeline/k2/stop_times/stop_times_stream.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include <emmintrin.h>

#include "pipeline/common/decompress_guard.hpp"
#include "pipeline/k2/stop_times/stop_times_tokenizer.hpp"
#include "platform/page_buffer.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

namespace guard = decompress_guard;

constexpr std::uint64_t kFirstDataRow = 2;
// Bytes inflated per guarded read, so that the caps are tested often and
// record bounds follow the inflate closely.
constexpr std::size_t kReadStep = 1'048'576;
// Read that tells whether a full buffer has reached the end of the entry.
constexpr std::size_t kProbeSize = 4'096;
// The pages this far ahead of the inflate are taken from the kernel by a pool
// job, in steps of this size, so the inflating thread does not stop to fault
// and zero them.
constexpr std::size_t kPrefaultAhead = 64 * 1'048'576;
constexpr std::size_t kPrefaultStep = 2 * 1'048'576;

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr std::size_t kBlock = 16;

// Whether the quotes of the line [from, end) pair up as wholly quoted
// fields: each odd one opens a field, and its partner closes it right before
// a comma or the line's end. The record of such a line ends with the line.
bool quotes_pair_up_as_fields(std::string_view have, std::size_t from, std::size_t end) {
  bool open = false;
  const auto at_quote = [&](std::size_t p) {
    if (!open) {
      open = true;
      return p == from || have[p - 1] == kComma;
    }
    open = false;
    return p + 1 == end || have[p + 1] == kComma;
  };
  std::size_t base = from;
  for (; base + kBlock <= end; base += kBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(have.data() + base));
    const __m128i hits = _mm_cmpeq_epi8(v, _mm_set1_epi8(kQuote));
    auto quotes = static_cast<unsigned>(_mm_movemask_epi8(hits));
    for (; quotes != 0; quotes &= quotes - 1)
      if (!at_quote(base + static_cast<std::size_t>(__builtin_ctz(quotes)))) return false;
  }
  for (; base < end; ++base)
    if (have[base] == kQuote && !at_quote(base)) return false;
  return !open;
}

std::size_t find_byte(std::string_view have, std::size_t from, char ch) {
  if (from >= have.size()) return have.size();
  const void* hit = std::memchr(have.data() + from, ch, have.size() - from);
  return hit == nullptr ? have.size()
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - have.data());
}

// Bytes reserved up front: the size the central directory claims, but never
// more than the guard lets the entry reach.
std::uint64_t first_reserve(const streamed::OpenedEntry& entry) {
  const guard::GuardCaps caps;
  const bool product_overflows = entry.compressed_size > UINT64_MAX / caps.ratio_max;
  const std::uint64_t by_ratio =
      product_overflows ? caps.entry_cap
                        : std::max(caps.ratio_floor, entry.compressed_size * caps.ratio_max);
  const std::uint64_t allowed = std::min(guard::kTxtEntryCap, by_ratio);
  return std::max<std::uint64_t>(std::min(entry.uncompressed_size, allowed), kProbeSize);
}

// Cuts the arriving text into chunks and hands each to the pool.
class Chunker {
 public:
  // Each chunk's result goes to a slot of `results`, which outlives the jobs.
  Chunker(const StreamInput& in, gtfs_platform::PageBuffer& buffer,
          const gtfs_platform::worker_pool::JobSink& sink,
          std::vector<std::unique_ptr<StChunk>>& results)
      : in_(in),
        buffer_(buffer),
        sink_(sink),
        results_(results),
        min_bytes_(chunk_min_bytes(in.entry.uncompressed_size)) {}

  // Takes the text so far (at_end: all of it).
  void take(std::size_t filled, bool at_end) {
    if (!in_.columns.trip_id) return;
    const std::string_view have(buffer_.data(), filled);
    RecordBounds r;
    while (cursor_.bound(have, at_end, r)) {
      const std::size_t at = cursor_.pos();
      if (!data_start_) {
        if (!r.blank) start_chunk(r.next, kFirstDataRow);
        cursor_.advance(r);
        continue;
      }
      // The text read so far counts as well, so that a claim far below the
      // real size does not cut the whole entry into the smallest chunks.
      const std::uint64_t min_bytes = std::max(min_bytes_, chunk_min_bytes(at));
      if (at - chunk_start_ >= min_bytes && prev_start_ < at &&
          raw_field(have.substr(prev_start_, at - prev_start_), *in_.columns.trip_id) !=
              raw_field(have.substr(at, r.next - at), *in_.columns.trip_id)) {
        submit(at);
        start_chunk(at, kFirstDataRow + records_ - blanks_);
      }
      ++records_;
      if (r.blank) ++blanks_;
      prev_start_ = at;
      cursor_.advance(r);
    }
  }

  // Hands over the rest once the whole text is in.
  void finish(std::size_t filled) {
    if (in_.columns.trip_id && data_start_ && chunk_start_ < filled) submit(filled);
  }

 private:
  void start_chunk(std::size_t start, std::uint64_t first_row) {
    if (!data_start_) data_start_ = start;
    chunk_start_ = start;
    first_row_ = first_row;
  }

  void submit(std::size_t end) {
    const ChunkSpan span{chunk_start_, end, first_row_};
    StChunk* slot = results_.emplace_back(std::make_unique<StChunk>()).get();
    gtfs_platform::PageBuffer* buffer = &buffer_;
    const StreamInput* in = &in_;
    sink_.submit([span, slot, buffer, in] {
      const ChunkInputs inputs{std::string_view(buffer->data(), span.end), in->columns,
                               in->has_booking_rules, in->byte_limit};
      *slot = parse_stop_times_chunk(span, inputs);
      buffer->release(span.start, span.end - span.start);
    });
  }

  const StreamInput& in_;
  gtfs_platform::PageBuffer& buffer_;
  const gtfs_platform::worker_pool::JobSink& sink_;
  std::vector<std::unique_ptr<StChunk>>& results_;
  const std::uint64_t min_bytes_;
  RecordCursor cursor_;
  std::optional<std::size_t> data_start_;
  std::size_t chunk_start_ = 0;
  std::uint64_t first_row_ = kFirstDataRow;
  std::size_t prev_start_ = 0;
  std::uint64_t records_ = 0;  // data records bounded, blank ones included
  std::uint64_t blanks_ = 0;
};

}  // namespace

void RecordCursor::refresh(Mark& m, std::string_view have, std::size_t from, char ch) {
  if (m.at >= from && (m.at < m.limit || m.limit >= have.size())) return;
  const std::size_t search_from = std::max(from, m.at < from ? from : m.limit);
  m.at = find_byte(have, search_from, ch);
  m.limit = have.size();
}

bool RecordCursor::bound(std::string_view have, bool at_end, RecordBounds& out) {
  const std::size_t n = have.size();
  if (pos_ >= n || (n < retry_at_ && !at_end)) return false;
  refresh(quote_, have, pos_, '"');
  refresh(cr_, have, pos_, '\r');
  const std::size_t lf = find_byte(have, pos_, '\n');
  // A line without quotes whose only CR may be the one before its LF.
  const bool no_inner_cr = cr_.at > lf || cr_.at + 1 == lf;
  if (lf < n && quote_.at > lf && no_inner_cr) {
    const bool blank = lf == pos_ || (lf == pos_ + 1 && cr_.at == pos_);
    out = RecordBounds{lf + 1, blank};
    return true;
  }
  // The same with wholly quoted fields; blank when it is one empty value.
  if (lf < n && no_inner_cr) {
    const std::size_t end = cr_.at + 1 == lf ? lf - 1 : lf;
    if (quotes_pair_up_as_fields(have, pos_, end)) {
      out = RecordBounds{lf + 1, have.substr(pos_, end - pos_) == "\"\""};
      return true;
    }
  }
  out = scan_record(have, pos_);
  // Its end may still move while more bytes can follow.
  if (out.next < n || at_end) return true;
  retry_at_ = n + (n - pos_);
  return false;
}

StreamOutput read_and_parse(const StreamInput& in) {
  StreamOutput out;
  gtfs_platform::PageBuffer buffer;
  buffer.reserve(first_reserve(in.entry));
  std::uint64_t archive_total = 0;
  auto guarded = guard::make_guarded_reader(std::move(in.entry.reader), archive_total,
                                            guard::kTxtEntryCap, in.entry.compressed_size);
  std::size_t filled = 0;
  // With one processor the calling thread would fault the pages either way:
  // taking them ahead would only hold more memory.
  const bool prefault_ahead = gtfs_platform::worker_pool::available_processors() > 1;
  std::size_t prefaulted = 0;
  std::vector<std::unique_ptr<StChunk>> results;  // read by the jobs until all are done
  gtfs_platform::worker_pool::run_producer([&](const gtfs_platform::worker_pool::JobSink& sink) {
    Chunker chunker(in, buffer, sink, results);
    for (;;) {
      prefaulted = std::max(prefaulted, filled);
      while (prefault_ahead && prefaulted < buffer.capacity() &&
             prefaulted - filled < kPrefaultAhead) {
        const std::size_t from = prefaulted;
        gtfs_platform::PageBuffer* pages = &buffer;
        sink.submit([pages, from] { pages->prefault(from, kPrefaultStep); });
        prefaulted += kPrefaultStep;
      }
      std::array<char, kProbeSize> probe;
      const bool full = filled == buffer.capacity();
      const std::span<char> room =
          full ? std::span<char>(probe)
               : std::span<char>(buffer.data() + filled,
                                 std::min(buffer.capacity() - filled, kReadStep));
      if (streamed::stopped(in.stop)) {
        out.error = gtfs_platform::ZipError{std::string(streamed::kStoppedReadText)};
        return;
      }
      const gtfs_platform::ZipRead r = guard::read(guarded, room);
      if (r.error) {
        out.error = gtfs_platform::ZipError{guard::read_error_text(guarded.state, r.error->text)};
        return;
      }
      if (r.bytes != 0 && full) {
        // The entry is longer than claimed: no job may read while it moves.
        sink.drain();
        buffer.reserve(filled + std::max(filled, kReadStep));
        std::memcpy(buffer.data() + filled, probe.data(), r.bytes);
      }
      filled += r.bytes;
      chunker.take(filled, r.bytes == 0);
      if (r.bytes == 0) break;
    }
    chunker.finish(filled);
  });
  in.entry.reader = std::move(guarded.inner);
  out.decompressed = filled;
  buffer.reset();
  if (out.error) return out;
  out.chunks.reserve(results.size());
  for (auto& r : results) {
    out.chunks.push_back(std::move(*r));
    r.reset();
  }
  return out;
}

}  // namespace gtfs_pipeline::k2::stop_times
