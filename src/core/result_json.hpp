#pragma once
// JSON form of a validation outcome: {"Ok":...} or {"Fatal":...}.
#include <string>

#include "core/i18n/translator.hpp"
#include "core/result.hpp"
#include "platform/json_writer.hpp"

namespace gtfs_core::result {

// The whole outcome as one compact JSON text.
std::string write_validate_result(const ValidateResult& r);

// How write_validate_result_parts treats the outcome's notices: translates
// each (with a translator) just before it is written, in place, so that a
// later writing finds it translated; with release_notices, takes them out of
// the list (left empty) and frees them as they are written, so that the
// notices and the text are never held in full at once.
struct PartWriting {
  const i18n::Translator* translator = nullptr;
  bool release_notices = false;
};

// The same text handed to `sink` a part of about a megabyte at a time, each
// part ending where a token ends.
void write_validate_result_parts(ValidateResult& r, const PartWriting& how,
                                 const gtfs_platform::JsonWriter::Sink& sink);

void write_validation_result(gtfs_platform::JsonWriter& w, const ValidationResult& r);
void write_fatal_error(gtfs_platform::JsonWriter& w, const FatalError& e);
void write_partial_report(gtfs_platform::JsonWriter& w, const PartialReport& p);
void write_name_index(gtfs_platform::JsonWriter& w, const NameIndex& n);
void write_metrics(gtfs_platform::JsonWriter& w, const metrics::FeedMetrics& m);
void write_feed_summary(gtfs_platform::JsonWriter& w, const feed_summary::FeedSummary& s);

}  // namespace gtfs_core::result
