// Aggregation of DQ_021, CLD_003 and ARC_012: one aggregate per file (ARC_012:
// per file and severity).
#include <fmt/format.h>

#include "pipeline/k7_reporting/aggregation_steps.hpp"

namespace gtfs_pipeline::aggregation {
namespace {

using gtfs_core::EntityType;
using gtfs_core::Severity;

// Group key for DQ_021 and ARC_012 notices that name no file.
constexpr std::string_view kUnknownFile = "unknown file";
// CLD_003 notices without a file are grouped under calendar_dates.txt.
constexpr std::string_view kCalendarDatesFile = "calendar_dates.txt";
constexpr std::string_view kFileLevelAggregate = "file-level aggregate";
// DQ_021 joins its example keys with this separator rather than kExampleSeparator.
constexpr std::string_view kKeySeparator = " | ";

GroupKey file_or(const Notice& n, std::string_view fallback) {
  return {n.file ? std::string_view(*n.file) : fallback};
}

// The fields every per-file aggregate shares.
void rewrite_as_file(Notice& a, const std::string& file, std::size_t n) {
  // The group key becomes both entity_id and file, so the aggregate names its file twice.
  a.entity_type = EntityType::File;
  a.entity_id = file;
  a.scope_key.reset();
  a.file = file;
  a.line.reset();
  a.observed_value = std::to_string(n);
}

}  // namespace

Step dq021_step() {
  return {.code = "DQ_021",
          .key = [](const Notice& n) { return file_or(n, kUnknownFile); },
          .rewrite =
              [](Notice& a, const Members& m, const std::string& file) {
                // Examples are the members' observed values; the count is the number of members,
                // not the number of folded findings.
                const auto examples = text_examples(m, &Notice::observed_value);
                auto details = count_details("affected_duplicates", m.size(), "example_keys",
                                             join(examples, kKeySeparator), !examples.empty());
                rewrite_as_file(a, file, m.size());
                a.field.reset();
                a.expected_value = std::string(kFileLevelAggregate);
                a.message = fmt::format("{} içinde {} birincil anahtar yinelenmesi tespit edildi.",
                                        file, m.size());
                a.details = std::move(details);
              }};
}

Step cld003_step() {
  return {.code = "CLD_003",
          .key = [](const Notice& n) { return file_or(n, kCalendarDatesFile); },
          .rewrite =
              [](Notice& a, const Members& m, const std::string& file) {
                // Examples are the members' line numbers; the count is the number of members.
                const auto examples = line_examples(m);
                rewrite_as_file(a, file, m.size());
                a.field = "exception_type";
                a.expected_value = "1 or 2";
                a.message = fmt::format("{} içinde {} satırda exception_type eksik veya geçersiz.",
                                        file, m.size());
                a.details = count_details("affected_rows", m.size(), "example_lines",
                                          join(examples, kExampleSeparator), !examples.empty());
              }};
}

Step arc012_step() {
  return {.code = "ARC_012",
          .key =
              [](const Notice& n) {
                GroupKey key = file_or(n, kUnknownFile);
                // Putting severity in the key splits one file into one aggregate per severity,
                // e.g. a file with both Info and Error notices yields two aggregates.
                key.rank = static_cast<std::uint8_t>(n.severity);
                return key;
              },
          .rewrite =
              [](Notice& a, const Members& m, const std::string& file) {
                const auto examples = line_examples(m);
                // Counts the findings folded into each member, so the reported number of rows can
                // exceed m.size().
                const std::size_t rows = m.findings();
                rewrite_as_file(a, file, rows);
                a.field.reset();
                a.expected_value = std::string(kFileLevelAggregate);
                // A row shorter than its header may only lack optional trailing columns.
                a.message =
                    a.severity == Severity::Info
                        ? fmt::format("{} içinde {} satırda sondaki isteğe bağlı sütunlar eksik.",
                                      file, rows)
                        : fmt::format("{} içinde {} satırın sütun sayısı başlıkla uyuşmuyor.", file,
                                      rows);
                // example_lines is written only when at least one member gives a line.
                a.details = count_details("affected_rows", rows, "example_lines",
                                          join(examples, kExampleSeparator), !examples.empty());
              }};
}

}  // namespace gtfs_pipeline::aggregation
