#include "pipeline/name_index/name_index.hpp"

namespace gtfs_pipeline {

gtfs_core::result::NameIndex build_name_index_impl(
    const k2::EntityRecords& /*records*/, const std::vector<gtfs_core::Notice>& /*final_notices*/,
    bool map_data_deferred) {
  gtfs_core::result::NameIndex index;
  index.map_data_deferred = map_data_deferred;
  return index;
}

}  // namespace gtfs_pipeline
