#pragma once
// What a table validator of the per-file stage returns: its records in file
// row order and its notices in the order they were made.
#include <vector>

#include "core/notice.hpp"

namespace gtfs_pipeline::k2 {

template <class Record>
struct TableResult {
  std::vector<Record> records;
  std::vector<gtfs_core::Notice> notices;
};

}  // namespace gtfs_pipeline::k2
