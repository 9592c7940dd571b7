#pragma once
// JSON form of a validation outcome: {"Ok":...} or {"Fatal":...}.
#include <string>

#include "core/result.hpp"
#include "platform/json_writer.hpp"

namespace gtfs_core::result {

// The whole outcome as one compact JSON text.
std::string write_validate_result(const ValidateResult& r);
// The same, emptying each notice of the outcome once it is written, so that
// the notices and their text are not held in full at once.
std::string write_validate_result(ValidateResult&& r);

void write_validation_result(gtfs_platform::JsonWriter& w, const ValidationResult& r);
void write_fatal_error(gtfs_platform::JsonWriter& w, const FatalError& e);
void write_partial_report(gtfs_platform::JsonWriter& w, const PartialReport& p);
void write_name_index(gtfs_platform::JsonWriter& w, const NameIndex& n);
void write_metrics(gtfs_platform::JsonWriter& w, const metrics::FeedMetrics& m);
void write_feed_summary(gtfs_platform::JsonWriter& w, const feed_summary::FeedSummary& s);

}  // namespace gtfs_core::result
