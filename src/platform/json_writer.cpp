/*
 * Writes JSON text: strings escaped with a word-at-a-time fast path, unsigned integers as digits,
 * and a streaming JsonWriter. The writer appends tokens to out_, and need_comma_ decides whether
 * the next key or value first gets a comma. Openers, keys and values go through separate(), which
 * calls flush_if_full before adding that comma. Closers set need_comma_ without separating. A sink
 * set by hand_parts_to receives the buffer through flush, which counts the bytes handed over.
 * Without a sink, everything stays in out_.
 */
#include "platform/json_writer.hpp"

#include <charconv>
#include <cstring>

#include "platform/float_format.hpp"

namespace gtfs_platform {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned char kFirstPrintable = 0x20;
// Member names up to this length are written with one append.
constexpr std::size_t kShortName = 60;

bool needs_escape(unsigned char c) { return c < kFirstPrintable || c == '"' || c == '\\'; }

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
  }
}

// Whether any of the 8 bytes of w is below 0x20, '"' or '\\' (exact for
// "any": the borrows of the subtractions only spread above a matching byte).
bool word_needs_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighBits; };
  const std::uint64_t below_space = (w - kOnes * kFirstPrintable) & ~w & kHighBits;
  // XOR turns bytes equal to '"' or '\\' into zero bytes. The ~w term keeps bytes of 0x80 and
  // above from counting as below 0x20.
  return (below_space | has_zero_byte(w ^ (kOnes * '"')) | has_zero_byte(w ^ (kOnes * '\\'))) != 0;
}

// Length of the prefix of s that needs no escape, 8 bytes at a time.
std::size_t plain_prefix(std::string_view s) {
  std::size_t i = 0;
  for (std::uint64_t w; i + sizeof w <= s.size(); i += sizeof w) {
    // memcpy reads the word without any alignment requirement.
    std::memcpy(&w, s.data() + i, sizeof w);
    if (word_needs_escape(w)) break;
  }
  while (i < s.size() && !needs_escape(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  // run marks the start of the span not yet copied, so the plain prefix goes out together with the
  // first span.
  std::size_t run = 0;
  // Most texts need no escape at all: one scan, one copy.
  const std::size_t plain = plain_prefix(s);
  if (plain == s.size()) {
    out.append(s);
    out += '"';
    return;
  }
  for (std::size_t i = plain; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    out.append(s.data() + run, i - run);
    append_escape(out, c);
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void append_json_uint(std::string& out, std::uint64_t v) {
  // 24 bytes hold the 20 digits of the largest std::uint64_t.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void JsonWriter::hand_parts_to(const Sink& sink, std::size_t part_bytes) {
  // The sink is kept by address, so it must outlive every later flush.
  sink_ = &sink;
  part_bytes_ = part_bytes;
}

void JsonWriter::flush() {
  // Nothing happens without a sink or with an empty buffer.
  if (sink_ == nullptr || out_.empty()) return;
  (*sink_)(out_);
  handed_bytes_ += out_.size();
  out_.clear();
}

void JsonWriter::separate() {
  flush_if_full();
  if (need_comma_) out_ += ',';
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  // A fresh container's first member or item gets no comma.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  // Closers set need_comma_ so that a following sibling is separated.
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  separate();
  append_json_string(out_, k);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

// The name is copied without escaping. Example: with need_comma_ set and name "id", `,"id":` is
// appended. buf holds the name plus a comma, two quotes and a colon.
JsonWriter& JsonWriter::member(JsonName k) {
  // Comma, quoted name and colon in one append when the name is short.
  const std::string_view name = k.text();
  flush_if_full();
  char buf[kShortName + 4];
  if (name.size() > kShortName) {
    separate();
    out_ += '"';
    out_.append(name);
    out_.append("\":", 2);
  } else {
    std::size_t len = 0;
    if (need_comma_) buf[len++] = ',';
    buf[len++] = '"';
    std::memcpy(buf + len, name.data(), name.size());
    len += name.size();
    buf[len++] = '"';
    buf[len++] = ':';
    out_.append(buf, len);
  }
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view s) {
  separate();
  append_json_string(out_, s);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::optional_string(std::optional<std::string_view> s) {
  // An empty optional writes null.
  return s ? string(*s) : null();
}

JsonWriter& JsonWriter::uint(std::uint64_t v) {
  separate();
  append_json_uint(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::optional_uint(std::optional<std::uint64_t> v) {
  return v ? uint(*v) : null();
}

JsonWriter& JsonWriter::number(double v) {
  separate();
  append_json_float(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

}  // namespace gtfs_platform
