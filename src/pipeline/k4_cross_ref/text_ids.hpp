#pragma once
// The interned texts of the per-file stage, under the names the checks use.
#include "pipeline/k2/frame/text_ids.hpp"

namespace gtfs_pipeline::k4_cross_ref {

using k2::common::ColumnIds;
using k2::common::kNoTextId;
using k2::common::merge_text_ids;
using k2::common::TextIds;

}  // namespace gtfs_pipeline::k4_cross_ref
