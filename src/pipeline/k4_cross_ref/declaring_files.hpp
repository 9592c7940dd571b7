#pragma once
// Whether the files that declare an identifier were all read.
#include <initializer_list>
#include <string_view>

#include "pipeline/common/recovery.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// True when one of the declaring files is present but failed to load: its
// identifiers are unknown, so no reference to them is reported as undeclared.
inline bool declarations_incomplete(const recovery::FileAvailability& availability,
                                    std::initializer_list<std::string_view> declaring_files) {
  for (const auto file : declaring_files)
    if (!file.empty() && availability.is_unavailable(file)) return true;
  return false;
}

}  // namespace gtfs_pipeline::k4_cross_ref
