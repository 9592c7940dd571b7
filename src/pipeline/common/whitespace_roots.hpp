#pragma once
// Files whose values the archive stage found padded with white space (DQ_016):
// lookups in them may succeed only after trimming.
#include <set>
#include <string>
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline {

using WhitespaceRoots = std::set<std::string, std::less<>>;

// The file of every DQ_016 notice that names one.
WhitespaceRoots collect_whitespace_roots(const std::vector<gtfs_core::Notice>& k1_notices);

}  // namespace gtfs_pipeline
