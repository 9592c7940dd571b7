/*
 * Reads transfers.txt into TransferRecords and reports findings for each row. validate_transfers
 * passes every row to validate_row through common::read_rows_in_blocks, which supplies the counter
 * and notice list of a block. The notices gathered in the file's FileFindings are returned with
 * the records. Within a row, transfer_type is parsed first, because the stop-id checks, the
 * min_transfer_time rule and GGL_001 all depend on it.
 */
#include "pipeline/k2/small_files/transfers.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/common.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::transfers {
namespace {

using common::Finding;
using common::OptText;
using common::RowMap;
using gtfs_core::EntityType;
using gtfs_core::Notice;

// The highest valid transfer_type; anything above it raises TRF_004.
constexpr std::uint32_t kMaxTransferType = 5;
constexpr std::uint32_t kTimedTransfer = 2;  // needs min_transfer_time
// In-seat transfers (4, 5): no stop ids needed; Google Transit ignores them.
constexpr std::uint32_t kInSeatAllowed = 4;
constexpr std::uint32_t kInSeatForbidden = 5;

// Both TRF_004 findings use these, so they show the same expected text and advice.
constexpr std::string_view kTypeExpected = "0–5";
constexpr std::string_view kTypeRemediation =
    "transfer_type'ı geçerli bir GTFS enum değerine ayarlayın (0–5).";

// An absent type (missing, blank or unparsable) equals neither 4 nor 5, so it counts as not
// in-seat.
bool is_in_seat(std::optional<std::uint32_t> type) {
  return type == kInSeatAllowed || type == kInSeatForbidden;
}

// Row findings: entity type Row, entity_id "{from}|{to}" when both are set.
struct RowScope {
  const TransferRecord& record;
  std::string_view file;
  OptText entity_id;
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  void report(Finding f) {
    notices.push_back(common::make_k2_notice_at(counter,
                                                {.entity_type = EntityType::Row,
                                                 .entity_id = entity_id,
                                                 .file = file,
                                                 .line = record.line,
                                                 .row = &record.row_map},
                                                std::move(f)));
  }
};

// On a parse error the type stays absent and the function returns early, so the later checks treat
// the row as neither timed nor in-seat.
void check_transfer_type(RowScope& scope, TransferRecord& record) {
  auto type = common::parse_u32(record.row_map, "transfer_type");
  if (type.error) {
    scope.report({.code = "TRF_004",
                  .field = "transfer_type",
                  .observed = common::get_trimmed_text(record.row_map, "transfer_type"),
                  .expected = std::string(kTypeExpected),
                  .message = std::move(*type.error),
                  .remediation = kTypeRemediation});
    return;
  }
  // An out-of-range value is still stored: 7 is kept and reported as TRF_004, and because 7 is
  // neither 4 nor 5, the stop checks still run.
  record.transfer_type = type.value;
  if (type.value && *type.value > kMaxTransferType) {
    scope.report({.code = "TRF_004",
                  .field = "transfer_type",
                  .observed = fmt::format("{}", *type.value),
                  .expected = std::string(kTypeExpected),
                  .message = fmt::format("transfer_type '{}' geçersiz.", *type.value),
                  .remediation = kTypeRemediation});
  }
}

// TRF_001 / TRF_002: a present stop column left blank.
void check_stop_id(RowScope& scope, std::string_view column, std::string_view code,
                   std::string_view remediation) {
  const auto trimmed = common::get_trimmed_field(scope.record.row_map, column);
  // Nothing is reported when the column is missing or the cell has text; only a present, blank
  // cell is.
  if (!trimmed || !trimmed->empty()) return;
  scope.report({.code = code,
                .field = std::string(column),
                .observed = std::string(),
                .message = fmt::format("{} zorunludur.", column),
                .remediation = remediation});
}

void check_min_transfer_time(RowScope& scope, TransferRecord& record) {
  auto time = common::parse_u32(record.row_map, "min_transfer_time");
  if (time.error) {
    scope.report({.code = "TRF_005",
                  .field = "min_transfer_time",
                  .observed = common::get_trimmed_text(record.row_map, "min_transfer_time"),
                  .expected = std::string(">= 0"),
                  .message = std::move(*time.error),
                  .remediation = "min_transfer_time için sıfır veya pozitif bir tamsayı girin."});
  }
  // Stored whether or not the parse failed.
  record.min_transfer_time = time.value;
  // This tests the parsed value, not the cell, so for type 2 it fires on a blank or missing time
  // and after any parse error that left no value.
  if (record.transfer_type == kTimedTransfer && !record.min_transfer_time) {
    scope.report({.code = "TRF_005",
                  .field = "min_transfer_time",
                  .observed = std::string(),
                  .message = "transfer_type=2 için min_transfer_time zorunludur.",
                  .remediation = "min_transfer_time alanını doldurun."});
  }
}

TransferRecord validate_row(const k1_parse::RawFile& file, const common::SharedFileRows& rows,
                            std::size_t index, std::uint32_t& counter,
                            std::vector<Notice>& notices) {
  TransferRecord record;
  record.line = file.rows.line(index);
  record.row_map = common::RowMap(rows, index);
  const RowMap& row = record.row_map;

  // Raw cells are used, so any padding stays in the ids and in the entity id.
  record.from_stop_id = std::string(common::get_raw_field(row, "from_stop_id"));
  record.to_stop_id = std::string(common::get_raw_field(row, "to_stop_id"));
  OptText entity_id;
  // With "A" and "B" the entity id is "A|B"; if either id is empty, the row's findings get no
  // entity id.
  if (!record.from_stop_id.empty() && !record.to_stop_id.empty()) {
    entity_id = fmt::format("{}|{}", record.from_stop_id, record.to_stop_id);
  }
  RowScope scope{record, file.name, std::move(entity_id), counter, notices};

  // This must run first, because is_in_seat and the timed check both read record.transfer_type.
  check_transfer_type(scope, record);
  // Types 4 and 5 need no stop ids, so their blank stop cells are not reported.
  if (!is_in_seat(record.transfer_type) && !row.empty()) {
    check_stop_id(scope, "from_stop_id", "TRF_001", "Aktarma kaydına from_stop_id ekleyin.");
    check_stop_id(scope, "to_stop_id", "TRF_002", "Aktarma kaydına to_stop_id ekleyin.");
  }
  check_min_transfer_time(scope, record);
  // Reached only when the parsed type is 4 or 5, so dereferencing transfer_type below is valid.
  if (is_in_seat(record.transfer_type)) {
    scope.report(
        {.code = "GGL_001",
         .field = "transfer_type",
         .observed = fmt::format("{}", *record.transfer_type),
         .message = fmt::format("transfer_type={} (in-seat aktarma) Google Transit tarafından "
                                "yoksayılıyor.",
                                *record.transfer_type),
         .remediation = "Google Transit uyumluluğu gerekiyorsa transfer_type değerini 0–3 arasında "
                        "seçin."});
  }

  // These are read after the checks and are not validated here.
  record.from_trip_id = common::get_lexical_field(row, "from_trip_id");
  record.to_trip_id = common::get_lexical_field(row, "to_trip_id");
  record.from_route_id = common::get_lexical_field(row, "from_route_id");
  record.to_route_id = common::get_lexical_field(row, "to_route_id");
  return record;
}

}  // namespace

TableResult<TransferRecord> validate_transfers(const k1_parse::RawFile& file) {
  // The Transfer entity type here belongs to the file-level findings, while each row finding is
  // tagged Row by RowScope.
  common::FileFindings findings{file.name, gtfs_core::EntityType::Transfer};
  auto records = common::read_rows_in_blocks<TransferRecord>(
      file, findings,
      [&](common::FileFindings& block, const common::SharedFileRows& rows, std::size_t i) {
        return validate_row(file, rows, i, block.counter, block.notices);
      });
  return {std::move(records), std::move(findings.notices)};
}

}  // namespace gtfs_pipeline::k2::transfers
