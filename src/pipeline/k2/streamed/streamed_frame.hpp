#pragma once
// The frame that trips, shapes and calendar_dates are read in: reopen the
// archive, cut the entry record by record, skip blank lines and the header,
// and hand each data record with its row number to the validator's row step.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/notice.hpp"
#include "pipeline/k1_parse/checks/padded_value_tally.hpp"
#include "pipeline/k1_parse/csv/raw_file.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::streamed {

// Per-file state the frame keeps and the validators' row steps share.
struct FrameState {
  std::vector<gtfs_core::Notice> notices;
  std::uint32_t counter = 0;
  k1_parse::Rfc4180Acc rfc;
  k1_parse::PaddedValueTally padding;
  bool saw_unclosed_quote = false;
  bool arc021_reported = false;
  bool arc030_reported = false;
  Arc012Firsts arc012;
};

struct FrameOutcome {
  std::optional<OpenFailure> open_failure;  // nothing was read
  std::optional<std::string> read_error;    // the data ended early with this text
};

// Row step: a data record's decoded fields and its row number (header = 1).
using RowStep =
    absl::FunctionRef<void(std::span<const std::string_view> fields, std::uint64_t line)>;

// Reopens the archive, reads the file's entry record by record and hands
// every data record to `step`, skipping blank lines and the first non-blank
// record (the header; the RawFile's header names are the ones in use).
// Before each step it accounts the record's RFC 4180 violation and the
// unclosed-quote flag into `state`. byte_budget, when given, caps the bytes
// taken and is lowered by them; `stop`, when set, ends the read as a failed
// one. Adds no notice itself.
FrameOutcome run_frame(const k1_parse::RawFile& file, std::span<const std::uint8_t> feed,
                       std::uint64_t* byte_budget, FrameState& state, RowStep step,
                       const StopFlag* stop = nullptr);

}  // namespace gtfs_pipeline::k2::streamed
