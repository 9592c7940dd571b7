#include "pipeline/k1_parse/csv/record_bounds.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <emmintrin.h>

#include "pipeline/k1_parse/csv/csv_bytes.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using csv_bytes::kComma;
using csv_bytes::kCr;
using csv_bytes::kLf;
using csv_bytes::kQuote;

constexpr std::size_t kBlock = 16;
constexpr std::size_t kNone = std::string_view::npos;

// Bytes that matter outside quotes when only record bounds are wanted.
constexpr std::array<bool, 256> kStopOutside = [] {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(kQuote)] = true;
  t[static_cast<unsigned char>(kLf)] = true;
  t[static_cast<unsigned char>(kCr)] = true;
  return t;
}();

// The first quote, LF or CR at or after `p`, 16 bytes at a time; the text's
// size when there is none.
std::size_t next_stop(std::string_view t, std::size_t p) {
  const std::size_t n = t.size();
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i cr = _mm_set1_epi8(kCr);
  for (; p + kBlock <= n; p += kBlock) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  while (p < n && !kStopOutside[static_cast<unsigned char>(t[p])]) ++p;
  return p;
}

// The first `c` in [from, to), or `to`.
std::size_t find_in(std::string_view t, std::size_t from, std::size_t to, char c) {
  if (from >= to) return to;
  const void* hit = std::memchr(t.data() + from, c, to - from);
  return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(hit) - t.data());
}

// The last LF or CR in [from, to), or kNone.
std::size_t last_break_in(std::string_view t, std::size_t from, std::size_t to) {
  if (from >= to) return kNone;
  std::size_t last = kNone;
  for (const char c : {kLf, kCr}) {
    const void* hit = memrchr(t.data() + from, c, to - from);
    if (hit == nullptr) continue;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - t.data());
    if (last == kNone || at > last) last = at;
  }
  return last;
}

// A record's text without its line break is blank when it holds one empty
// field: nothing, an empty quoted value, or a lone quote at the end.
bool is_blank(std::string_view text) { return text.empty() || text == "\"\"" || text == "\""; }

// The start after a line break at `at` (CR LF is one break).
std::size_t after_break(std::string_view t, std::size_t at) {
  std::size_t next = at + 1;
  if (t[at] == kCr && next < t.size() && t[next] == kLf) ++next;
  return next;
}

}  // namespace

RecordBounds scan_record(std::string_view t, std::size_t start) {
  const std::size_t n = t.size();
  std::size_t p = start;
  for (;;) {
    p = next_stop(t, p);
    if (p >= n) return {n, is_blank(t.substr(start))};
    if (t[p] != kQuote) return {after_break(t, p), is_blank(t.substr(start, p - start))};
    // A quote opens a quoted value only at the start of a field.
    if (p != start && t[p - 1] != kComma) {
      ++p;
      continue;
    }
    std::size_t q = p + 1;
    for (;;) {
      q = find_in(t, q, n, kQuote);
      if (q >= n) return {n, is_blank(t.substr(start))};  // ends inside quotes
      if (q + 1 >= n) return {n, is_blank(t.substr(start))};
      const char after = t[q + 1];
      if (after == kQuote) {
        q += 2;
        continue;
      }
      if (after == kLf || after == kCr) {
        return {after_break(t, q + 1), is_blank(t.substr(start, q + 1 - start))};
      }
      // A comma starts the next field; any other byte stays in this one.
      p = after == kComma ? q + 2 : q + 1;
      break;
    }
  }
}

std::size_t find_data_start(std::string_view text) {
  std::size_t p = 0;
  while (p < text.size()) {
    const RecordBounds r = scan_record(text, p);
    if (!r.blank) return r.next;
    p = r.next;
  }
  return text.size();
}

std::size_t record_start_from(std::string_view t, std::size_t from, std::size_t target) {
  const std::size_t n = t.size();
  std::size_t p = from;  // always a record start
  while (p < target && p < n) {
    const std::size_t end = std::min(target, n);
    // Up to the first quote no value is quoted, so the last line break
    // before it ends a record: jump there without scanning.
    const std::size_t quote = find_in(t, p, end, kQuote);
    const std::size_t last_break = last_break_in(t, p, quote);
    if (last_break != kNone) p = after_break(t, last_break);
    // Then step over the record that holds the quote (or reaches the target).
    const std::size_t past = quote < end ? quote + 1 : end;
    while (p < past && p < n) p = scan_record(t, p).next;
  }
  return std::min(p, n);
}

}  // namespace gtfs_pipeline::k1_parse
