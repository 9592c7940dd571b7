/*
 * Parses a dictionary document with the platform JSON reader, then copies the parsed value into
 * the four text maps of a Dictionary. The root may be a four-element array or an object keyed by
 * member name. member_slot maps positions 0 to 3 to the maps, in the order of kMemberNames. The
 * first error stops the read, and every error text is wrapped by unreadable together with the
 * language.
 */
#include "core/i18n/dictionary.hpp"

#include <array>
#include <optional>

#include "platform/json_reader.hpp"

namespace gtfs_core::i18n {
namespace {

using gtfs_platform::JsonValue;

constexpr std::size_t kMemberCount = 4;
constexpr std::array<std::string_view, kMemberCount> kMemberNames{"messages", "remediations",
                                                                  "titles", "fatal_messages"};

// Must follow kMemberNames' order; any index above 2 yields fatal_messages.
TextMap* member_slot(Dictionary& d, std::size_t i) {
  switch (i) {
    case 0:
      return &d.messages;
    case 1:
      return &d.remediations;
    case 2:
      return &d.titles;
    default:
      return &d.fatal_messages;
  }
}

// Reads one key -> text map; returns the reader's error text on a wrong shape.
std::optional<std::string> read_text_map(const JsonValue& value, TextMap& out) {
  const auto* object = value.as_object();
  if (object == nullptr)
    return "invalid type: " + gtfs_platform::json_unexpected_text(value) + ", expected a map";
  // Reserving for the member count avoids rehashing while the map fills.
  out.reserve(object->size());
  for (const auto& member : *object) {
    const auto* text = member.value.as_string();
    if (text == nullptr)
      return "invalid type: " + gtfs_platform::json_unexpected_text(member.value) +
             ", expected a string";
    // When the object repeats a key, the later text replaces the earlier one.
    out.insert_or_assign(member.key, *text);
  }
  return std::nullopt;
}

std::optional<std::string> read_document(const JsonValue& root, Dictionary& d) {
  if (const auto* array = root.as_array()) {
    // The array form is positional: element 0 fills messages, 1 remediations, 2 titles, 3
    // fatal_messages. A length other than four is rejected before any map is read.
    if (array->size() != kMemberCount)
      return "invalid length " + std::to_string(array->size()) +
             ", expected struct Dictionary with 4 elements";
    for (std::size_t i = 0; i < kMemberCount; ++i)
      if (auto error = read_text_map((*array)[i], *member_slot(d, i))) return error;
    return std::nullopt;
  }
  const auto* object = root.as_object();
  if (object == nullptr)
    return "invalid type: " + gtfs_platform::json_unexpected_text(root) +
           ", expected struct Dictionary";
  std::array<bool, kMemberCount> seen{};
  for (const auto& member : *object) {
    // Members whose names are not in kMemberNames match no index and are skipped. Maps read before
    // an error stay in d, but the caller returns only the error text.
    for (std::size_t i = 0; i < kMemberCount; ++i) {
      if (member.key != kMemberNames[i]) continue;
      if (seen[i]) return "duplicate field `" + member.key + "`";
      seen[i] = true;
      if (auto error = read_text_map(member.value, *member_slot(d, i))) return error;
    }
  }
  // Only the first missing member, in kMemberNames order, is reported.
  for (std::size_t i = 0; i < kMemberCount; ++i)
    if (!seen[i]) return "missing field `" + std::string(kMemberNames[i]) + "`";
  return std::nullopt;
}

std::string unreadable(std::string_view lang, const std::string& error) {
  std::string text = "embedded '";
  text.append(lang).append("' locale is not readable: ").append(error);
  return text;
}

}  // namespace

std::variant<Dictionary, std::string> parse_dictionary(std::string_view document,
                                                       std::string_view lang) {
  auto parsed = gtfs_platform::parse_json(document);
  if (const auto* error = std::get_if<gtfs_platform::JsonError>(&parsed))
    return unreadable(lang, gtfs_platform::json_error_text(*error));
  Dictionary d;
  if (auto error = read_document(std::get<JsonValue>(parsed), d)) return unreadable(lang, *error);
  return d;
}

}  // namespace gtfs_core::i18n
