#pragma once
// A message dictionary of one output language, read from its embedded JSON document.
#include <string>
#include <string_view>
#include <variant>

#include <absl/container/flat_hash_map.h>

namespace gtfs_core::i18n {

using TextMap = absl::flat_hash_map<std::string, std::string>;

struct Dictionary {
  TextMap messages;
  TextMap remediations;
  TextMap titles;
  TextMap fatal_messages;
};

// Reads a dictionary document: an object with the members "messages",
// "remediations", "titles" and "fatal_messages" (all required, none repeated,
// others skipped), or an array of exactly these four maps in this order.
// The error is "embedded '{lang}' locale is not readable: {reader error}".
std::variant<Dictionary, std::string> parse_dictionary(std::string_view document,
                                                       std::string_view lang);

}  // namespace gtfs_core::i18n
