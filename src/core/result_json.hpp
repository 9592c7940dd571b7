#pragma once
// JSON form of a validation outcome: {"Ok":...} or {"Fatal":...}.
#include <string>
#include <vector>

#include "core/i18n/translator.hpp"
#include "core/result.hpp"
#include "platform/json_writer.hpp"

namespace gtfs_core::result {

// The whole outcome as one compact JSON text.
std::string write_validate_result(const ValidateResult& r);
// The same text in pieces of at most a few tens of megabytes (cut between
// notices; joined they give the whole), for an outcome no longer needed:
// each notice is translated (with a translator) just before it is written
// and emptied once written, so that the notices, their translated texts and
// the text are never held in full at once.
std::vector<std::string> write_validate_result_pieces(ValidateResult&& r,
                                                      const i18n::Translator* translator);

void write_validation_result(gtfs_platform::JsonWriter& w, const ValidationResult& r);
void write_fatal_error(gtfs_platform::JsonWriter& w, const FatalError& e);
void write_partial_report(gtfs_platform::JsonWriter& w, const PartialReport& p);
void write_name_index(gtfs_platform::JsonWriter& w, const NameIndex& n);
void write_metrics(gtfs_platform::JsonWriter& w, const metrics::FeedMetrics& m);
void write_feed_summary(gtfs_platform::JsonWriter& w, const feed_summary::FeedSummary& s);

}  // namespace gtfs_core::result
