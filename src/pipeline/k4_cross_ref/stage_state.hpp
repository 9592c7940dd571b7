#pragma once
// What every step of the cross-reference stage appends to, and the small
// helpers of the step frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/notice.hpp"
#include "pipeline/common/whitespace_suppression.hpp"
#include "pipeline/k4_cross_ref/k4_cross_ref.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"

namespace gtfs_pipeline::k4_cross_ref {

struct K4State {
  std::vector<gtfs_core::Notice> notices;
  std::uint32_t counter = 0;  // one counter across all steps
  std::vector<std::string> skipped_checks;
  whitespace_suppression::WhitespaceSuppressions whitespace;

  void emit(notice_factory::Finding finding) {
    notices.push_back(notice(counter, std::move(finding)));
  }
  // Emits finding_of(0) .. finding_of(count - 1) in that order. The notices
  // are made in chunks on the worker pool, so finding_of must only read; they
  // are numbered and appended exactly as one emit() after another would.
  void emit_each(std::size_t count,
                 absl::FunctionRef<notice_factory::Finding(std::size_t)> finding_of);
  // Emits the findings in their order, as emit() of one after another would;
  // the notices are made on the worker pool like emit_each's.
  void emit_all(std::vector<notice_factory::Finding> findings);
  // Rows checked block by block on the pool, their findings emitted as
  // emit() of one after another over the rows in turn would (see
  // block_emits.hpp). find_in must only read shared state.
  void emit_by_blocks(
      std::size_t count,
      absl::FunctionRef<void(std::size_t, std::size_t, std::vector<notice_factory::Finding>&)>
          find_in);
  // Records a skipped-check label. A label recorded again (once per flexible
  // row of stop_times) is kept once, as the driver keeps it anyway.
  void skip(std::string_view label);
};

// True when the file is present in the archive but could not be loaded.
inline bool unavailable(const K4Input& in, std::string_view file) {
  return in.availability.is_unavailable(file);
}

}  // namespace gtfs_pipeline::k4_cross_ref
