// Texts made from parsed JSON values: the compact form that quotes a value
// back, and the names that "invalid type" descriptions give to values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/float_format.hpp"
#include "platform/json_reader.hpp"
#include "platform/json_writer.hpp"
#include "platform/quoted_form.hpp"

namespace gtfs_platform {
namespace {

// Declared ahead because append_object and append_compact call each other.
void append_compact(std::string& out, const JsonValue& value);

// Members come out in name order, with duplicates collapsed by members_by_name, so the text can
// differ from the input's member order.
void append_object(std::string& out, const JsonObject& object) {
  out += '{';
  bool first = true;
  for (const JsonMember* m : members_by_name(object)) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, m->key);
    out += ':';
    append_compact(out, m->value);
  }
  out += '}';
}

void append_compact(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      out += "null";
      break;
    case JsonKind::Bool:
      out += *value.as_bool() ? "true" : "false";
      break;
    case JsonKind::U64:
      append_json_uint(out, *value.as_u64());
      break;
    case JsonKind::I64:
      out += fmt::format("{}", *value.as_i64());
      break;
    // The echo form keeps a fraction, so a parsed 180.0 prints "180.0", while the integer 180
    // prints "180" through the U64 case.
    case JsonKind::F64:
      out += format_echo_float(*value.as_f64());
      break;
    case JsonKind::String:
      append_json_string(out, *value.as_string());
      break;
    case JsonKind::Array: {
      out += '[';
      bool first = true;
      for (const JsonValue& item : *value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_compact(out, item);
      }
      out += ']';
      break;
    }
    case JsonKind::Object:
      append_object(out, *value.as_object());
      break;
  }
}

}  // namespace

std::string compact_json_text(const JsonValue& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::string json_unexpected_text(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return *value.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonKind::U64:
      return fmt::format("integer `{}`", *value.as_u64());
    case JsonKind::I64:
      return fmt::format("integer `{}`", *value.as_i64());
    case JsonKind::F64:
      // The text form writes no exponent; 1.5 is named floating point `1.5`.
      return "floating point `" + format_text_float(*value.as_f64()) + "`";
    case JsonKind::String:
      return "string " + quoted_form(*value.as_string());
    case JsonKind::Array:
      return "sequence";
    case JsonKind::Object:
      return "map";
  }
  // Reached only when kind() matches no enumerator.
  return {};
}

}  // namespace gtfs_platform
