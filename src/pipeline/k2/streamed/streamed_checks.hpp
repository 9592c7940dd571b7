#pragma once
// Findings of a streamed large file: ARC_009 when the entry cannot be opened
// or read again, the per-record archive checks (ARC_012, ARC_034, ARC_018,
// ARC_021, ARC_030) and the end-of-file summaries (DQ_016, ARC_013, ARC_033).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/notice.hpp"
#include "pipeline/k1_parse/checks/padded_value_tally.hpp"
#include "pipeline/k1_parse/csv/rfc4180_acc.hpp"
#include "pipeline/k2/streamed/streamed_reader.hpp"
#include "pipeline/k2/streamed/streamed_source.hpp"

namespace gtfs_pipeline::k2::streamed {

// Positions in a file's notice list of its first ARC_012 of a long and of a
// short row, into which the later ones of the same kind are folded.
struct Arc012Firsts {
  std::optional<std::size_t> long_row;
  std::optional<std::size_t> short_row;
};

// Where one file's findings go: its notice list and counter.
struct NoticeSink {
  std::string_view file;  // the RawFile's name
  std::vector<gtfs_core::Notice>& notices;
  std::uint32_t& counter;
  Arc012Firsts* arc012 = nullptr;  // none: every ARC_012 is a notice of its own
};

// ARC_009 for an archive or entry that could not be opened again.
void report_open_failure(const NoticeSink& sink, const OpenFailure& failure);
// ARC_009 for a read that failed inside the entry (the file is then
// unavailable: the caller records that).
void report_read_failure(const NoticeSink& sink, std::string_view reader_text);

// Per-record archive checks, in the order a row step applies them.
// ARC_012 when the field count differs from the header (INFO for a short row).
void check_field_count(const NoticeSink& sink, std::size_t field_count, std::size_t header_count,
                       std::uint64_t line);
// ARC_034 when the record repeats the header; true = drop the record.
bool drop_header_repeat(const NoticeSink& sink, std::span<const std::string_view> fields,
                        const std::vector<std::string>& headers, std::uint64_t line);
// ARC_018 when every field is blank after trimming; true = drop the record.
bool drop_blank_record(const NoticeSink& sink, std::span<const std::string_view> fields,
                       std::uint64_t line);
// ARC_021 for the first control, private-use or special character, while
// `reported` is false; sets it.
void check_bad_char_once(const NoticeSink& sink, bool& reported,
                         std::span<const std::string_view> fields, std::uint64_t line);
// ARC_030 for the first TAB, LF or CR byte, while `reported` is false; sets it.
void check_bad_whitespace_once(const NoticeSink& sink, bool& reported,
                               std::span<const std::string_view> fields, std::uint64_t line);
// Both of the above, in that order, with one look at the record.
void check_characters_once(const NoticeSink& sink, bool& arc021_reported, bool& arc030_reported,
                           std::span<const std::string_view> fields, std::uint64_t line);

// End-of-file findings: DQ_016 (when a row was padded), ARC_013 (when the
// file really ended inside quotes), ARC_033 (when a row broke RFC 4180).
void report_padding_summary(const NoticeSink& sink, const k1_parse::PaddedValueTally& acc);
void report_unclosed_quote(const NoticeSink& sink, bool saw_unclosed_quote);
void report_rfc4180_summary(const NoticeSink& sink, const k1_parse::Rfc4180Acc& acc);

// Counts the violation (if any) in the accumulator under row `line`: one per
// affected row; the first kind and example stay.
void account_violation(k1_parse::Rfc4180Acc& acc, const std::optional<Violation>& violation,
                       std::uint64_t line);

}  // namespace gtfs_pipeline::k2::streamed
