/*
 * Keeps the per-file RFC 4180 tally. record_violation counts each record once and keeps the first
 * kind and sample. merge_later folds in a later part's tally with its record numbers shifted. The
 * ARC_033 texts are formatted from the result.
 */
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"

#include <fmt/format.h>

namespace gtfs_pipeline::k1_parse {

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Continuation bytes start no character, so the cut falls only before a lead byte; with n = 2,
    // "aéb" gives "aé".
    if ((b & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == n) return text.substr(0, i);
    ++chars;
  }
  return text;
}

void record_violation(Rfc4180Acc& acc, std::uint64_t record, std::string_view kind,
                      std::string_view field) {
  // A second violation in the record just counted leaves count alone, since last_record still
  // names it.
  if (acc.count == 0 || acc.last_record != record) {
    ++acc.count;
    if (!acc.first_line) acc.first_line = record;
  }
  if (!acc.first_kind) acc.first_kind = std::string(kind);
  if (!acc.first_sample) acc.first_sample = std::string(first_chars(field, kRfc4180SampleChars));
  acc.last_record = record;
}

void merge_later(Rfc4180Acc& acc, const Rfc4180Acc& later, std::uint64_t records_before) {
  if (later.count == 0) return;
  if (acc.count == 0) {
    acc.first_line = *later.first_line + records_before;
    acc.first_kind = later.first_kind;
    acc.first_sample = later.first_sample;
  }
  acc.count += later.count;
  acc.last_record = later.last_record + records_before;
}

namespace {

// A missing kind reads as the first kind.
std::string_view kind_of(const Rfc4180Acc& acc) {
  return acc.first_kind ? std::string_view(*acc.first_kind) : kKindQuoteInUnquotedField;
}

}  // namespace

std::string arc033_observed_value(const Rfc4180Acc& acc) {
  return fmt::format("{} rows · {}", acc.count, kind_of(acc));
}

std::string arc033_message(std::string_view file, const Rfc4180Acc& acc) {
  return fmt::format("'{}' RFC 4180'e uymuyor: {} ({} satırda; ilk örnek: '{}').", file,
                     kind_of(acc), acc.count, acc.first_sample.value_or(std::string()));
}

}  // namespace gtfs_pipeline::k1_parse
