#pragma once
// Per-file tally of the two RFC 4180 violations the CSV reader tolerates.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

// A double quote inside a field that does not start with one.
inline constexpr std::string_view kKindQuoteInUnquotedField =
    "tırnaksız alan tırnak işareti içeriyor";
// Characters after the closing quote of a quoted field.
inline constexpr std::string_view kKindTextAfterClosingQuote =
    "kapanış tırnağından sonra karakter var";

// Characters of the violating field kept as the sample.
inline constexpr std::size_t kRfc4180SampleChars = 40;

struct Rfc4180Acc {
  std::optional<std::uint64_t> first_line;  // record number of the first violation
  std::optional<std::string> first_sample;  // first 40 characters of its field
  std::uint64_t count = 0;                  // records with at least one violation
  std::optional<std::string> first_kind;
  std::uint64_t last_record = 0;  // counts each record once
};

// Records a violation of `kind` found in record `record` in a field whose text
// (as read so far) is `field`. Only the file's first violation sets the kind
// and the sample; a record counts once.
void record_violation(Rfc4180Acc& acc, std::uint64_t record, std::string_view kind,
                      std::string_view field);

// Adds the tally of a later part of the file, whose record numbers start
// after `records_before` records.
void merge_later(Rfc4180Acc& acc, const Rfc4180Acc& later, std::uint64_t records_before);

// The first `n` characters of UTF-8 text (whole characters).
std::string_view first_chars(std::string_view text, std::size_t n);

// Parts of the ARC_033 finding made from an accumulator with count > 0; the
// archive stage and the streamed readers build it from these.
inline constexpr std::string_view kArc033Remediation =
    "Tırnak veya virgül içeren alan değerlerini tırnak içine alın; değerin içindeki her tırnağı "
    "ikiye katlayarak kaçırın (\"12\"\" Street\").";
std::string arc033_observed_value(const Rfc4180Acc& acc);
std::string arc033_message(std::string_view file, const Rfc4180Acc& acc);

}  // namespace gtfs_pipeline::k1_parse
