/*
 * Builders that set fatal-error parameters and return the updated error by value, and the two
 * PartialReport methods, which append only the entries their lists do not hold yet.
 */
#include "core/result.hpp"

#include <algorithm>

namespace gtfs_core::result {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

FatalError variant(FatalError e, std::string_view v) {
  return param(std::move(e), kVariantParam, v);
}

FatalError param(FatalError e, std::string_view key, std::string_view value) {
  // A later call with the same key replaces the earlier value.
  e.params.insert_or_assign(std::string(key), std::string(value));
  return e;
}

FatalError param(FatalError e, std::string_view key, std::uint64_t value) {
  return param(std::move(e), key, std::to_string(value));
}

void PartialReport::mark_unavailable(std::string_view file) {
  if (!contains(unavailable_files, file)) unavailable_files.emplace_back(file);
}

void PartialReport::extend_skipped_checks(const std::vector<std::string>& labels) {
  for (const auto& label : labels)
    if (!contains(skipped_checks, label)) skipped_checks.push_back(label);
}

}  // namespace gtfs_core::result
