#include "pipeline/k2/stop_times/stop_times_plan.hpp"

#include <array>
#include <cstring>

#include "core/internal_error.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr std::uint64_t kFirstDataRow = 2;
// Every this many records the plan remembers where a record starts.
constexpr std::uint64_t kCheckpointEvery = 1024;

// Bytes that matter outside quotes when only record bounds are wanted.
constexpr std::array<bool, 256> kStopOutside = [] {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(kQuote)] = true;
  t[static_cast<unsigned char>(kLf)] = true;
  t[static_cast<unsigned char>(kCr)] = true;
  return t;
}();

// A record's text without its line break is blank when it holds one empty
// field: nothing, an empty quoted value, or a lone quote at the end.
bool is_blank(std::string_view text) { return text.empty() || text == "\"\"" || text == "\""; }

// The start after a line break at `at` (CR LF is one break).
std::size_t after_break(std::string_view b, std::size_t at) {
  std::size_t next = at + 1;
  if (b[at] == kCr && next < b.size() && b[next] == kLf) ++next;
  return next;
}

// Where a record starts, and the blank records before it.
struct Checkpoint {
  std::size_t offset = 0;
  std::uint64_t blanks_before = 0;
};

// Walks the records from a checkpoint onwards.
struct Cursor {
  std::string_view body;
  std::uint64_t index = 0;  // record number from the data start, 0-based
  std::size_t offset = 0;
  std::uint64_t blanks_before = 0;
  RecordBounds bounds;  // of the record at `offset`

  void load() { bounds = offset < body.size() ? scan_record(body, offset) : RecordBounds{}; }
  void advance() {
    if (bounds.blank) ++blanks_before;
    offset = bounds.next;
    ++index;
    load();
  }
};

// The raw trip_id field of the cursor's record.
std::optional<std::string_view> raw_trip_field(const Cursor& c, std::size_t column) {
  return raw_field(c.body.substr(c.offset, c.bounds.next - c.offset), column);
}

}  // namespace

std::optional<std::string_view> raw_field(std::string_view text, std::size_t column) {
  for (std::size_t k = 0; k < column; ++k) {
    const std::size_t comma = text.find(kComma);
    if (comma == std::string_view::npos) return std::nullopt;
    text.remove_prefix(comma + 1);
  }
  return text.substr(0, text.find(kComma));
}

RecordBounds scan_record(std::string_view b, std::size_t start) {
  const std::size_t n = b.size();
  std::size_t p = start;
  for (;;) {
    while (p < n && !kStopOutside[static_cast<unsigned char>(b[p])]) ++p;
    if (p >= n) return {n, is_blank(b.substr(start))};
    if (b[p] != kQuote) return {after_break(b, p), is_blank(b.substr(start, p - start))};
    // A quote opens a quoted value only at the start of a field.
    if (p != start && b[p - 1] != kComma) {
      ++p;
      continue;
    }
    std::size_t q = p + 1;
    for (;;) {
      const void* hit = q < n ? std::memchr(b.data() + q, kQuote, n - q) : nullptr;
      if (hit == nullptr) return {n, is_blank(b.substr(start))};  // ends inside quotes
      q = static_cast<std::size_t>(static_cast<const char*>(hit) - b.data());
      if (q + 1 >= n) return {n, is_blank(b.substr(start))};
      const char after = b[q + 1];
      if (after == kQuote) {
        q += 2;
        continue;
      }
      if (after == kLf || after == kCr) {
        return {after_break(b, q + 1), is_blank(b.substr(start, q + 1 - start))};
      }
      // A comma starts the next field; any other byte stays in this one.
      p = after == kComma ? q + 2 : q + 1;
      break;
    }
  }
}

std::size_t find_data_start(std::string_view body) {
  std::size_t p = 0;
  while (p < body.size()) {
    const RecordBounds r = scan_record(body, p);
    if (!r.blank) return r.next;
    p = r.next;
  }
  return body.size();
}

std::vector<ChunkSpan> plan_chunks(const PlanInput& in) {
  const std::string_view body = in.body;
  if (in.data_start > body.size()) throw gtfs_core::InternalError("stop_times: data start outside the body");
  if (!in.trip_id_column || in.data_start == body.size()) return {};
  const ChunkSpan whole{in.data_start, body.size(), kFirstDataRow};
  if (in.workers < 2 || body.size() - in.data_start < kParallelMinBytes) return {whole};

  // One pass: count the records and remember where some of them start.
  std::vector<Checkpoint> checkpoints;
  std::uint64_t n = 0;
  std::uint64_t blanks = 0;
  for (std::size_t p = in.data_start; p < body.size(); ++n) {
    if (n % kCheckpointEvery == 0) checkpoints.push_back(Checkpoint{p, blanks});
    const RecordBounds r = scan_record(body, p);
    if (r.blank) ++blanks;
    p = r.next;
  }
  if (n < in.workers) return {whole};

  Cursor cur{body, 0, 0, 0, RecordBounds{}};
  // Moves the cursor to record `index`, jumping to its checkpoint unless the
  // cursor is already between the checkpoint and the record.
  auto seek = [&](std::uint64_t index) {
    const std::uint64_t base = index / kCheckpointEvery * kCheckpointEvery;
    if (index < cur.index || base > cur.index) {
      const Checkpoint& cp = checkpoints.at(index / kCheckpointEvery);
      cur.index = base;
      cur.offset = cp.offset;
      cur.blanks_before = cp.blanks_before;
      cur.load();
    }
    while (cur.index < index) cur.advance();
  };

  const std::uint64_t per = n / in.workers;
  std::vector<ChunkSpan> chunks;
  std::uint64_t s = 0;
  std::size_t start = in.data_start;
  std::uint64_t first_row = kFirstDataRow;
  cur.offset = in.data_start;
  cur.load();
  while (s < n) {
    std::uint64_t e = s + per;
    std::size_t end = body.size();
    std::uint64_t next_first_row = 0;
    if (e < n) {
      seek(e - 1);
      const auto border_trip = raw_trip_field(cur, *in.trip_id_column);
      cur.advance();
      while (e < n && raw_trip_field(cur, *in.trip_id_column) == border_trip) {
        cur.advance();
        ++e;
      }
      if (e < n) {
        end = cur.offset;
        next_first_row = kFirstDataRow + (e - cur.blanks_before);
      }
    }
    chunks.push_back(ChunkSpan{start, end, first_row});
    s = e;
    start = end;
    first_row = next_first_row;
  }
  return chunks;
}

}  // namespace gtfs_pipeline::k2::stop_times
