/*
 * Validates attributions.txt row by row, building one AttributionRecord per data row and appending
 * findings to the result's notices. Each row's required name, three role flags and two contacts
 * are checked, while rows lacking an id or any role set to 1 are only tallied. After all rows,
 * each non-empty tally yields a single file-level summary, so many such rows still give one notice
 * per condition. One counter is passed to every notice builder, row findings first and summaries
 * last.
 */
#include "pipeline/k2/small_files/attributions.hpp"

#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/common.hpp"
#include "pipeline/k2/parsers/field_parsers_attributions.hpp"
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "pipeline/k2/parsers/field_parsers_url.hpp"

namespace gtfs_pipeline::k2::attributions {
namespace {

using common::Finding;
using common::OptText;
using common::RowMap;
using gtfs_core::EntityType;
using gtfs_core::Notice;

// The run of spaces inside both summary messages, part of their texts.
constexpr std::string_view kSummaryGap = "                  ";
// Pins the gap at 18 spaces; a literal of any other length fails to compile instead of silently
// changing both messages.
static_assert(kSummaryGap.size() == 18);

// Rows matching a file-level condition: how many, and the first one's record number.
struct RowTally {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;

  void add(std::uint64_t line) {
    // The post-increment tests the old count, so only the first row's line is kept: rows at 4, 9
    // and 12 give count 3 and first_line 4.
    if (count++ == 0) first_line = line;
  }
};

// One tally per summary condition, filled across all rows of a file.
struct Tallies {
  RowTally without_id;
  RowTally without_role;
};

// Row findings carry the Attribution entity, the row's attribution_id (absent when blank) and a
// pointer to the record's RowMap.
void report_row(std::vector<Notice>& notices, std::uint32_t& counter, const AttributionRecord& r,
                std::string_view file, Finding f) {
  notices.push_back(common::make_k2_notice_at(counter,
                                              {.entity_type = EntityType::Attribution,
                                               .entity_id = r.attribution_id,
                                               .file = file,
                                               .line = r.line,
                                               .row = &r.row_map},
                                              std::move(f)));
}

AttributionRecord validate_row(const k1_parse::RawFile& file, const common::SharedFileRows& rows,
                               std::size_t index, std::uint32_t& counter,
                               std::vector<Notice>& notices, Tallies& tallies) {
  AttributionRecord record;
  record.line = file.rows.line(index);
  // row_map is set before any field is read, since every later lookup goes through it.
  record.row_map = common::RowMap(rows, index);
  const RowMap& row = record.row_map;

  record.attribution_id = common::get_lexical_field(row, "attribution_id");
  // A blank or absent attribution_id is not reported here; it only feeds the ATR_001 summary.
  if (!record.attribution_id) tallies.without_id.add(record.line);

  const auto name = common::get_trimmed_field(row, "organization_name");
  if (name) record.organization_name = std::string(*name);
  // ATR_002 fires only when get_trimmed_field yields a text that is empty; when it yields nothing,
  // no finding is made and organization_name stays empty.
  if (name && name->empty()) {
    report_row(notices, counter, record, file.name,
               {.code = "ATR_002",
                .field = "organization_name",
                .observed = std::string(),
                .message = "organization_name zorunludur.",
                .remediation = "organization_name alanını doldurun."});
  }

  // Each role parse may add its own finding under the given code; the returned value is kept also
  // when other than 0 or 1.
  record.is_producer = parse_role_enum(row, notices, counter, "ATR_004", "is_producer",
                                       record.attribution_id, record.line, file.name);
  record.is_operator = parse_role_enum(row, notices, counter, "ATR_005", "is_operator",
                                       record.attribution_id, record.line, file.name);
  record.is_authority = parse_role_enum(row, notices, counter, "ATR_006", "is_authority",
                                        record.attribution_id, record.line, file.name);
  // An absent optional never equals 1u, so a row whose roles are all blank, 0 or 2 is tallied for
  // ATR_003.
  if (record.is_producer != 1u && record.is_operator != 1u && record.is_authority != 1u) {
    tallies.without_role.add(record.line);
  }

  // The contacts are tested as written, so padding is reported.
  record.attribution_url = common::get_lexical_field(row, "attribution_url");
  if (record.attribution_url && !common::looks_like_url(*record.attribution_url)) {
    report_row(notices, counter, record, file.name,
               {.code = "ATR_007",
                .field = "attribution_url",
                .observed = record.attribution_url,
                .message = "attribution_url geçerli bir URL değil.",
                .remediation = "attribution_url için geçerli bir http/https URL'si kullanın."});
  }
  record.attribution_email = common::get_lexical_field(row, "attribution_email");
  if (record.attribution_email && !common::looks_like_email(*record.attribution_email)) {
    report_row(notices, counter, record, file.name,
               {.code = "ATR_008",
                .field = "attribution_email",
                .observed = record.attribution_email,
                .message = "attribution_email geçerli bir e-posta adresi değil.",
                .remediation = "attribution_email için geçerli bir e-posta adresi kullanın."});
  }

  // The scope ids are stored as read and not checked here.
  record.agency_id = common::get_lexical_field(row, "agency_id");
  record.route_id = common::get_lexical_field(row, "route_id");
  record.trip_id = common::get_lexical_field(row, "trip_id");
  return record;
}

// A file-level summary: no entity_id, no row map, the first row's line and
// the number of rows as the observed value.
Notice summary(std::uint32_t& counter, std::string_view file, const RowTally& tally, Finding f) {
  // The observed value becomes "N rows", e.g. "3 rows", replacing any observed text in the
  // finding.
  f.observed = fmt::format("{} rows", tally.count);
  return common::make_k2_notice_at(
      counter, {.entity_type = EntityType::File, .file = file, .line = tally.first_line},
      std::move(f));
}

}  // namespace

// Records come back in file order, and row findings appear in that order too, before the two
// summaries.
TableResult<AttributionRecord> validate_attributions(const k1_parse::RawFile& file) {
  TableResult<AttributionRecord> result;
  result.records.reserve(file.rows.size());
  std::uint32_t counter = 0;
  Tallies tallies;
  const common::SharedFileRows rows = common::file_rows(file);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    result.records.push_back(validate_row(file, rows, i, counter, result.notices, tallies));
  }
  // ATR_001 precedes ATR_003 in the notices when both apply.
  if (const RowTally& t = tallies.without_id; t.count > 0) {
    result.notices.push_back(summary(
        counter, file.name, t,
        {.code = "ATR_001",
         .field = "attribution_id",
         .message =
             fmt::format("attributions.txt dosyasındaki {} kayıtta attribution_id yok{}(ör. satır "
                         "{}); bu kayıtlar tekrarda ayrılamaz.",
                         t.count, kSummaryGap, t.first_line),
         .remediation = "Her attribution kaydına benzersiz bir attribution_id atayın."}));
  }
  if (const RowTally& t = tallies.without_role; t.count > 0) {
    result.notices.push_back(
        summary(counter, file.name, t,
                {.code = "ATR_003",
                 .field = "is_producer|is_operator|is_authority",
                 .expected = std::string("en az bir rol = 1"),
                 .message = fmt::format(
                     "attributions.txt dosyasındaki {} kayıtta hiçbir attribution rolü{}tanımlı "
                     "değil (ör. satır {}).",
                     t.count, kSummaryGap, t.first_line),
                 .remediation =
                     "is_producer, is_operator veya is_authority değerinden en az birini 1 olarak "
                     "ayarlayın."}));
  }
  return result;
}

}  // namespace gtfs_pipeline::k2::attributions
