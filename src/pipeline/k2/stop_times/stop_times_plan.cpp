#include "pipeline/k2/stop_times/stop_times_plan.hpp"

#include <array>
#include <cstring>

namespace gtfs_pipeline::k2::stop_times {
namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kLf = '\n';
constexpr char kCr = '\r';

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

}  // namespace gtfs_pipeline::k2::stop_times
