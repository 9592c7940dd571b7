#pragma once
// JSON form of a validation outcome: {"Ok":...} or {"Fatal":...}.
#include <string>
#include <vector>

#include <absl/functional/function_ref.h>

#include "core/result.hpp"
#include "platform/json_writer.hpp"

namespace gtfs_core::result {

// The whole outcome as one compact JSON text.
std::string write_validate_result(const ValidateResult& r);

// Writes the elements of the notice array in place of the writer, given the
// outcome's own list (which it may take).
using NoticeElements = absl::FunctionRef<void(std::vector<Notice>& notices)>;

// The same text handed to `sink` a part of about a megabyte at a time, each
// part ending where a token ends; the notice array's elements are left to
// `elements`, called once the text before them has been handed on.
void write_validate_result_parts(ValidateResult& r, NoticeElements elements,
                                 const gtfs_platform::JsonWriter::Sink& sink);

void write_validation_result(gtfs_platform::JsonWriter& w, const ValidationResult& r);
void write_fatal_error(gtfs_platform::JsonWriter& w, const FatalError& e);
void write_partial_report(gtfs_platform::JsonWriter& w, const PartialReport& p);
void write_name_index(gtfs_platform::JsonWriter& w, const NameIndex& n);
void write_metrics(gtfs_platform::JsonWriter& w, const metrics::FeedMetrics& m);
void write_feed_summary(gtfs_platform::JsonWriter& w, const feed_summary::FeedSummary& s);

}  // namespace gtfs_core::result
