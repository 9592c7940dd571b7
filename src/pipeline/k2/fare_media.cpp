/*
 * Validates fare_media.txt row by row, turning each row into a FareMediaRecord that holds its row
 * map, line, raw fare_media_id, parsed type and trimmed name. A RowReporter bound to the record
 * and to one counter for the whole file turns findings into notices tagged with the row's id, in
 * the order found. FMD_002 flags a fare_media_type that fails to parse, is blank in a present
 * column, or exceeds 4. FMD_003 asks for a name when the type is 2 or 4 and the name is missing or
 * blank. A record is kept whatever its findings.
 */
#include "pipeline/k2/fare_media.hpp"

#include <fmt/format.h>

#include "pipeline/k2/field_parsers_numbers.hpp"
#include "pipeline/k2/k2_notice.hpp"
#include "pipeline/k2/row_map.hpp"

namespace gtfs_pipeline::k2::fare_media {
namespace {

using common::OptText;
using gtfs_core::Notice;

constexpr std::string_view kTypeColumn = "fare_media_type";
// Types 0 to 4 pass; a 5 is reported under FMD_002 with the observed text "5".
constexpr std::uint32_t kMaxMediaType = 4;
constexpr std::uint32_t kTransitCard = 2;
constexpr std::uint32_t kMobileApp = 4;
// Digit zero, an en dash (U+2013), digit four.
constexpr std::string_view kTypeExpected = "0–4";
constexpr std::string_view kTypeRemediation = "Geçerli bir fare_media_type değeri girin.";

// Holds references only, so the record, counter and notice list must outlive it. Every notice of
// the file goes through the same counter, so the notice numbering runs on across rows. An empty
// fare_media_id gives the notice no entity id.
struct RowReporter {
  const FareMediaRecord& record;
  std::string_view file;
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  void report(std::string_view code, std::string_view field, OptText observed, OptText expected,
              std::string message, std::string_view remediation) {
    OptText id = record.fare_media_id.empty() ? std::nullopt : OptText(record.fare_media_id);
    notices.push_back(common::make_k2_notice(counter, code, gtfs_core::EntityType::Row,
                                             std::move(id), &record.row_map, file, record.line,
                                             std::string(field), std::move(observed),
                                             std::move(expected), std::move(message),
                                             remediation));
  }
};

// Returns the parsed value even when it is above 4, so a 7 stays in the record after being
// reported. In that case no FMD_003 follows, because named_media_label knows only 2 and 4.
std::optional<std::uint32_t> read_type(const FareMediaRecord& record, RowReporter& out) {
  auto parsed = common::parse_u32(record.row_map, kTypeColumn);
  const auto trimmed = common::get_trimmed_field(record.row_map, kTypeColumn);
  if (parsed.error) {
    out.report("FMD_002", kTypeColumn, std::string(trimmed.value_or(std::string_view())),
               std::string(kTypeExpected), std::move(*parsed.error), kTypeRemediation);
  } else if (!parsed.value) {
    // A present but blank cell is reported as required. A missing column yields no trimmed text
    // and no notice.
    if (trimmed) {
      out.report("FMD_002", kTypeColumn, std::nullopt, std::string(kTypeExpected),
                 "fare_media_type zorunludur.", kTypeRemediation);
    }
  } else if (*parsed.value > kMaxMediaType) {
    out.report("FMD_002", kTypeColumn, fmt::format("{}", *parsed.value),
               std::string(kTypeExpected), "fare_media_type geçerli bir enum değeri değil.",
               "0 (yok), 1 (fiziksel kağıt bilet), 2 (fiziksel transit kartı), 3 (cEMV), 4 "
               "(mobil uygulama) kullanın.");
  }
  return parsed.value;
}

// The kind of medium whose name riders need to recognise it, or nothing.
std::optional<std::string_view> named_media_label(std::optional<std::uint32_t> type) {
  // Comparing an empty optional to a number is false, so a missing or unparsable type gives no
  // label.
  if (type == kTransitCard) return "fiziksel transit kartı";
  if (type == kMobileApp) return "mobil uygulama";
  return std::nullopt;
}

// The row map and line are set before the reporter is used, and the id before read_type, because
// the reporter reads them from the record when it reports. Type notices therefore carry the row's
// id.
FareMediaRecord validate_row(const k1_parse::RawFile& file, std::size_t index,
                             std::uint32_t& counter, std::vector<Notice>& notices) {
  FareMediaRecord record;
  record.row_map = common::build_row_map(file.headers, file.rows[index]);
  record.line = file.rows.line(index);
  RowReporter out{record, file.name, counter, notices};

  record.fare_media_id = common::get_raw_field(record.row_map, "fare_media_id");
  record.fare_media_type = read_type(record, out);
  const auto name = common::get_trimmed_field(record.row_map, "fare_media_name");
  // A blank name counts as missing. For example, type 2 with an empty name gives FMD_003 with the
  // message "fare_media_type=2 (fiziksel transit kartı) …". The same row with type 1 gives
  // nothing.
  if (name && !name->empty()) {
    record.fare_media_name = std::string(*name);
  } else if (const auto label = named_media_label(record.fare_media_type)) {
    out.report("FMD_003", "fare_media_name", std::nullopt, std::nullopt,
               fmt::format("fare_media_type={} ({}) için fare_media_name tavsiye edilir.",
                           *record.fare_media_type, *label),
               "Kullanıcıların ödeme aracını tanıyabilmesi için fare_media_name ekleyin.");
  }
  return record;
}

}  // namespace

// The counter starts at 0 for each file, and rows are validated in file order.
TableResult<FareMediaRecord> validate_fare_media(const k1_parse::RawFile& file) {
  TableResult<FareMediaRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, i, counter, result.notices));
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::fare_media
