#pragma once
// Copies the two whitespace flags of each notice into its details.
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::whitespace_flags {

// Sets details "whitespace_derived" / "whitespace_candidate" to "true" for the
// flags that are set; notices without either flag are left untouched.
void write_whitespace_flags(std::vector<gtfs_core::Notice>& notices);

}  // namespace gtfs_pipeline::whitespace_flags
