#pragma once
// The three outcomes of a cell parser: no value (column absent or blank,
// never an error), a value, or a Turkish error text naming the column and
// quoting the raw cell.
#include <optional>
#include <string>
#include <utility>

namespace gtfs_pipeline::k2::common {

template <class T>
struct ParseOutcome {
  std::optional<T> value;            // set when the cell parsed
  std::optional<std::string> error;  // set when it did not

  static ParseOutcome none() { return {}; }
  static ParseOutcome ok(T v) { return {std::optional<T>(std::move(v)), std::nullopt}; }
  static ParseOutcome fail(std::string text) { return {std::nullopt, std::move(text)}; }

  bool is_none() const { return !value && !error; }
  bool is_error() const { return error.has_value(); }
};

}  // namespace gtfs_pipeline::k2::common
