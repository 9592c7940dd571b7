#include "pipeline/k2/small_files/attributions.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/common.hpp"
#include "pipeline/k2/parsers/field_parsers_attributions.hpp"
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "pipeline/k2/parsers/field_parsers_url.hpp"

namespace gtfs_pipeline::k2::attributions {
namespace {

using common::OptText;
using common::RowMap;
using gtfs_core::EntityType;
using gtfs_core::Notice;

// The run of spaces inside both summary messages, part of their texts.
constexpr std::string_view kSummaryGap = "                  ";
static_assert(kSummaryGap.size() == 18);

// Rows matching a file-level condition: how many, and the first one's record number.
struct RowTally {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;

  void add(std::uint64_t line) {
    if (count++ == 0) first_line = line;
  }
};

struct Tallies {
  RowTally without_id;
  RowTally without_role;
};

void report_row(std::vector<Notice>& notices, std::uint32_t& counter, const AttributionRecord& r,
                std::string_view file, std::string_view code, std::string_view field,
                OptText observed, std::string message, std::string_view remediation) {
  notices.push_back(common::make_k2_notice(counter,
                                           {.code = code,
                                            .entity_type = EntityType::Attribution,
                                            .entity_id = r.attribution_id,
                                            .file = std::string(file),
                                            .line = r.line,
                                            .field = std::string(field),
                                            .observed = std::move(observed),
                                            .message = std::move(message),
                                            .remediation = remediation},
                                           &r.row_map));
}

AttributionRecord validate_row(const k1_parse::RawFile& file, std::size_t index,
                               std::uint32_t& counter, std::vector<Notice>& notices,
                               Tallies& tallies) {
  AttributionRecord record;
  record.line = file.rows.line(index);
  record.row_map = common::build_row_map(file.headers, file.rows[index]);
  const RowMap& row = record.row_map;

  record.attribution_id = common::get_lexical_field(row, "attribution_id");
  if (!record.attribution_id) tallies.without_id.add(record.line);

  const auto name = common::get_trimmed_field(row, "organization_name");
  if (name) record.organization_name = std::string(*name);
  if (name && name->empty()) {
    report_row(notices, counter, record, file.name, "ATR_002", "organization_name",
               std::string(), "organization_name zorunludur.",
               "organization_name alanını doldurun.");
  }

  record.is_producer = parse_role_enum(row, notices, counter, "ATR_004", "is_producer",
                                       record.attribution_id, record.line, file.name);
  record.is_operator = parse_role_enum(row, notices, counter, "ATR_005", "is_operator",
                                       record.attribution_id, record.line, file.name);
  record.is_authority = parse_role_enum(row, notices, counter, "ATR_006", "is_authority",
                                        record.attribution_id, record.line, file.name);
  if (record.is_producer != 1u && record.is_operator != 1u && record.is_authority != 1u) {
    tallies.without_role.add(record.line);
  }

  // The contacts are tested as written, so padding is reported.
  record.attribution_url = common::get_lexical_field(row, "attribution_url");
  if (record.attribution_url && !common::looks_like_url(*record.attribution_url)) {
    report_row(notices, counter, record, file.name, "ATR_007", "attribution_url",
               record.attribution_url, "attribution_url geçerli bir URL değil.",
               "attribution_url için geçerli bir http/https URL'si kullanın.");
  }
  record.attribution_email = common::get_lexical_field(row, "attribution_email");
  if (record.attribution_email && !common::looks_like_email(*record.attribution_email)) {
    report_row(notices, counter, record, file.name, "ATR_008", "attribution_email",
               record.attribution_email, "attribution_email geçerli bir e-posta adresi değil.",
               "attribution_email için geçerli bir e-posta adresi kullanın.");
  }

  record.agency_id = common::get_lexical_field(row, "agency_id");
  record.route_id = common::get_lexical_field(row, "route_id");
  record.trip_id = common::get_lexical_field(row, "trip_id");
  return record;
}

// A file-level summary: no entity_id, no row map, the first row's line.
Notice summary(std::uint32_t& counter, std::string_view code, std::string_view file,
               const RowTally& tally, std::string_view field, OptText expected,
               std::string message, std::string_view remediation) {
  return common::make_k2_notice(counter, {.code = code,
                                          .entity_type = EntityType::File,
                                          .file = std::string(file),
                                          .line = tally.first_line,
                                          .field = std::string(field),
                                          .observed = fmt::format("{} rows", tally.count),
                                          .expected = std::move(expected),
                                          .message = std::move(message),
                                          .remediation = remediation});
}

}  // namespace

TableResult<AttributionRecord> validate_attributions(const k1_parse::RawFile& file) {
  TableResult<AttributionRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  Tallies tallies;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, i, counter, result.notices, tallies));
  }
  if (const RowTally& t = tallies.without_id; t.count > 0) {
    result.notices.push_back(summary(
        counter, "ATR_001", file.name, t, "attribution_id", std::nullopt,
        fmt::format("attributions.txt dosyasındaki {} kayıtta attribution_id yok{}(ör. satır "
                    "{}); bu kayıtlar tekrarda ayrılamaz.",
                    t.count, kSummaryGap, t.first_line),
        "Her attribution kaydına benzersiz bir attribution_id atayın."));
  }
  if (const RowTally& t = tallies.without_role; t.count > 0) {
    result.notices.push_back(summary(
        counter, "ATR_003", file.name, t, "is_producer|is_operator|is_authority",
        std::string("en az bir rol = 1"),
        fmt::format("attributions.txt dosyasındaki {} kayıtta hiçbir attribution rolü{}tanımlı "
                    "değil (ör. satır {}).",
                    t.count, kSummaryGap, t.first_line),
        "is_producer, is_operator veya is_authority değerinden en az birini 1 olarak "
        "ayarlayın."));
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::attributions
