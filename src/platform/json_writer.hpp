#pragma once
// Compact JSON writer appending to one growing buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // From now on, whenever the text in the buffer reaches `piece_bytes`, it is
  // moved to `pieces` at a token boundary and writing goes on in a fresh
  // buffer with `piece_room` reserved; the pieces and the buffer, joined,
  // are the text.
  void cut_into(std::vector<std::string>& pieces, std::size_t piece_bytes, std::size_t piece_room);
  // Bytes written in all, the pieces cut off included.
  std::size_t written() const { return cut_bytes_ + out_.size(); }

 private:
  void separate();
  void cut_if_full() {
    if (pieces_ != nullptr && out_.size() >= piece_bytes_) cut();
  }
  void cut();

  std::string& out_;
  bool need_comma_ = false;
  std::vector<std::string>* pieces_ = nullptr;
  std::size_t piece_bytes_ = 0;
  std::size_t piece_room_ = 0;
  std::size_t cut_bytes_ = 0;
};

}  // namespace gtfs_platform
