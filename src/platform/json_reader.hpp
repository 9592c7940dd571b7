#pragma once
// Strict JSON reader: one value per text, numbers kept as u64 / i64 / f64,
// object members kept in text order (duplicates stay visible), and faults
// described with the wording and the line / column positions that the
// settings and locations.geojson messages quote.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gtfs_platform {

// Arrays and objects nested this deep (or deeper) are refused.
inline constexpr std::size_t json_max_depth = 128;

// Order matches the alternatives of JsonValue::data.
enum class JsonKind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
// Members in text order; a repeated name appears once per occurrence.
using JsonObject = std::vector<JsonMember>;

// A number is U64 when it is a non-negative integer that fits 64 bits, I64
// when it is a negative integer that fits, F64 otherwise (any fraction or
// exponent, or an integer too large for either).
struct JsonValue {
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, JsonArray,
               JsonObject>
      data;

  JsonKind kind() const noexcept { return static_cast<JsonKind>(data.index()); }
  bool is_null() const noexcept { return kind() == JsonKind::Null; }
  bool is_number() const noexcept {
    return kind() == JsonKind::U64 || kind() == JsonKind::I64 || kind() == JsonKind::F64;
  }
  const bool* as_bool() const noexcept { return std::get_if<bool>(&data); }
  const std::uint64_t* as_u64() const noexcept { return std::get_if<std::uint64_t>(&data); }
  const std::int64_t* as_i64() const noexcept { return std::get_if<std::int64_t>(&data); }
  const double* as_f64() const noexcept { return std::get_if<double>(&data); }
  const std::string* as_string() const noexcept { return std::get_if<std::string>(&data); }
  const JsonArray* as_array() const noexcept { return std::get_if<JsonArray>(&data); }
  const JsonObject* as_object() const noexcept { return std::get_if<JsonObject>(&data); }
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// The last member named `key` (a later duplicate overrides an earlier one), or nullptr.
const JsonValue* find_member(const JsonObject& object, std::string_view key);

// The members as a map keyed by name sees them: ascending byte order of the
// names, of equal names only the last one written.
std::vector<const JsonMember*> members_by_name(const JsonObject& object);

// Any number as a 64-bit float (integers rounded to nearest); false when not a number.
bool json_number_as_f64(const JsonValue& value, double& out);

struct JsonError {
  std::string description;  // "expected value", "trailing characters", ...
  std::size_t line = 0;     // 1-based; 0 when the fault has no position
  std::size_t column = 0;   // bytes since the start of the line
};

// "{description} at line {line} column {column}", or the bare description
// when the error has no position.
std::string json_error_text(const JsonError& error);

using JsonParseResult = std::variant<JsonValue, JsonError>;

// Parses the whole text as one JSON value; white space (space, tab, LF, CR)
// may surround it. A byte-order mark is not skipped.
JsonParseResult parse_json(std::string_view text);

// Like parse_json, but the root must be an object: any other value is refused
// with "invalid type: {found}, expected a map" at the reader's position.
JsonParseResult parse_json_object(std::string_view text);

// Compact JSON text of a value as a map-keyed reader would write it back:
// object members in ascending byte order of their names, the last of equal
// names kept; strings with JSON escapes; floats in the echo form (1.5, 180.0,
// 1e100).
std::string compact_json_text(const JsonValue& value);

// How a value is named in the reader's "invalid type" descriptions: null,
// boolean `true`, integer `5`, floating point `1.5`, string "a", sequence, map.
std::string json_unexpected_text(const JsonValue& value);

}  // namespace gtfs_platform
