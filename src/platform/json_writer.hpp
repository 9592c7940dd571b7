#pragma once
// Compact JSON writer appending to one growing buffer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gtfs_platform {

// Appends s as a JSON string: only '"', '\\' and U+0000..U+001F are escaped
// (\b \t \n \f \r, else \u00xx in lower-case hex); other bytes are copied.
void append_json_string(std::string& out, std::string_view s);

// Appends v in decimal.
void append_json_uint(std::string& out, std::uint64_t v);

// A member name fixed in the code that needs no escape, checked when the
// program is compiled, so that writing it is a plain copy.
class JsonName {
 public:
  consteval JsonName(const char* name) : text_(name) {  // NOLINT: implicit from a literal
    for (const char c : text_)
      if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\')
        throw "a JSON member name given as JsonName must need no escape";
  }
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// Writes values, keys and containers with the separators between them.
// The caller supplies a well-formed sequence (a key before every member value).
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);
  // Same as key() for a fixed member name, copied without the escape scan.
  JsonWriter& member(JsonName k);

  JsonWriter& string(std::string_view s);
  // The string, or null when absent.
  JsonWriter& optional_string(std::optional<std::string_view> s);
  JsonWriter& uint(std::uint64_t v);
  // The integer, or null when absent.
  JsonWriter& optional_uint(std::optional<std::uint64_t> v);
  // A float in the result form (3.0, 1e+16, null for NaN).
  JsonWriter& number(double v);
  JsonWriter& boolean(bool b);
  JsonWriter& null();

  std::string& buffer() { return out_; }

  // Receives the text a part at a time; a part ends where a token ends, so
  // it never splits a character.
  using Sink = std::function<void(std::string_view)>;

  // From now on, whenever the text in the buffer reaches `part_bytes`, it is
  // handed to `sink` at a token boundary and the buffer is emptied (its room
  // is kept); the parts, then the buffer, joined, are the text.
  void hand_parts_to(const Sink& sink, std::size_t part_bytes);
  // Hands what the buffer holds to the sink and empties it.
  void flush();
  // Bytes written in all, the parts handed on included.
  std::size_t written() const { return handed_bytes_ + out_.size(); }

 private:
  void separate();
  void flush_if_full() {
    if (sink_ != nullptr && out_.size() >= part_bytes_) flush();
  }

  std::string& out_;
  bool need_comma_ = false;
  const Sink* sink_ = nullptr;
  std::size_t part_bytes_ = 0;
  std::size_t handed_bytes_ = 0;
};

}  // namespace gtfs_platform
