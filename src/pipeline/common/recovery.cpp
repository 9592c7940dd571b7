/*
 * Answers whether a stage may read a file, from the borrowed list of unavailable files and the
 * optional set of present names.
 */
#include "pipeline/common/recovery.hpp"

#include <algorithm>

namespace gtfs_pipeline::recovery {

bool FileAvailability::is_unavailable(std::string_view file) const {
  return std::find(unavailable.begin(), unavailable.end(), file) != unavailable.end();
}

bool FileAvailability::in_present_set(std::string_view file) const {
  return present != nullptr && present->contains(file);
}

bool FileAvailability::present_and_available(std::string_view file) const {
  // Without a present set, only the unavailable list decides.
  if (present != nullptr && !present->contains(file)) return false;
  return !is_unavailable(file);
}

}  // namespace gtfs_pipeline::recovery
