/*
 * Validates translations.txt one row at a time. validate_translations first notes which of the
 * four key columns the header holds and whether the record_sub_id rule is strict. It then has
 * read_rows_in_blocks call read_record and check_record for each row, and RowReporter sends each
 * row's notices to its block's findings. The table and field lookups binary-search generated
 * tables, which must be sorted, and also accept a fixed list of GTFS-JP columns.
 * has_reading_language_translation scans the language column separately, before validation, to
 * flag a GTFS-JP feed.
 */
#include "pipeline/k2/small_files/translations.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "pipeline/k2/small_files/translatable_fields_generated.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::translations {
namespace {

using common::Finding;
using common::OptText;
using common::RowMap;
using gtfs_core::EntityType;
using gtfs_core::Notice;
using translatable_fields_generated::TranslatableField;

// Matched in any ASCII case by is_reading_language, so "JA-HRKT" counts as well.
constexpr std::string_view kReadingLanguage = "ja-Hrkt";
// A record_sub_id of this word (any case, trimmed) is tolerated outside
// stop_times unless the GTFS-JP v4 profile is strict.
constexpr std::string_view kNoSubIdWord = "none";
// feed_info rows may not carry record_id, record_sub_id or field_value (TRN_013), and they are
// exempt from the need for one of record_id or field_value (TRN_015).
constexpr std::string_view kFeedInfoTable = "feed_info";
// Only stop_times rows may carry record_sub_id. A stop_times row with a record_id must also have
// one (TRN_017).
constexpr std::string_view kStopTimesTable = "stop_times";

// These names serve both to look up header cells and as the field named in notices.
constexpr std::string_view kTableName = "table_name";
constexpr std::string_view kFieldName = "field_name";
constexpr std::string_view kLanguage = "language";
constexpr std::string_view kTranslation = "translation";
constexpr std::string_view kRecordId = "record_id";
constexpr std::string_view kRecordSubId = "record_sub_id";
constexpr std::string_view kFieldValue = "field_value";

// GTFS-JP columns that are no GTFS columns of their table.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kGtfsJpColumns = {{
    {"routes", "jp_office_id"},
    {"routes", "jp_parent_route_id"},
    {"trips", "jp_office_id"},
    {"trips", "jp_pattern_id"},
    {"trips", "jp_trip_desc"},
    {"trips", "jp_trip_desc_symbol"},
}};

// Exact, case-sensitive match against the header cells.
bool has_column(const k1_parse::RawFile& file, std::string_view column) {
  return std::ranges::find(file.headers, column) != file.headers.end();
}

// Which columns the header holds; a check that names a column is skipped
// without it.
struct Columns {
  // Each flag is false when the header lacks that column. A check on that column is then skipped,
  // so a missing column is not reported again as an empty value on every row.
  bool table_name = false;
  bool field_name = false;
  bool language = false;
  bool translation = false;
};

// Emits the Row notices of one record.
struct RowReporter {
  // RowReporter holds only references, so it must not outlive the record or the block it writes
  // into. Each notice carries the record's line and row map.
  const TranslationRecord& record;
  std::string_view file;
  // The block's running counter, which make_k2_notice_at uses to number each notice.
  std::uint32_t& counter;
  std::vector<Notice>& notices;

  // entity_id is nullopt for most findings. TRN_017 and TRN_014 pass the record_id so their
  // notices name the record.
  void report_as(OptText entity_id, Finding f) {
    notices.push_back(common::make_k2_notice_at(counter,
                                                {.entity_type = EntityType::Row,
                                                 .entity_id = std::move(entity_id),
                                                 .file = file,
                                                 .line = record.line,
                                                 .row = &record.row_map},
                                                std::move(f)));
  }
};

// The record's views point into the shared rows that its own row_map keeps alive. Moving the
// record after this is fine, but the views must not be copied out past its lifetime.
TranslationRecord read_record(const k1_parse::RawFile& file, const common::SharedFileRows& rows,
                              std::size_t index) {
  TranslationRecord record;
  record.row_map = common::RowMap(rows, index);
  const RowMap& row = record.row_map;
  // A missing column and a blank cell both give the empty view, so the checks cannot tell them
  // apart.
  const auto trimmed = [&](std::string_view column) {
    return common::get_trimmed_field(row, column).value_or(std::string_view());
  };
  record.table_name = trimmed(kTableName);
  record.field_name = trimmed(kFieldName);
  record.language = trimmed(kLanguage);
  record.translation = trimmed(kTranslation);
  record.record_id = common::get_lexical_field(row, kRecordId);
  record.record_sub_id = common::get_lexical_field(row, kRecordSubId);
  record.field_value = common::get_trimmed_nonblank(row, kFieldValue);
  // The file's source line for this row, which is not the same as the row index.
  record.line = file.rows.line(index);
  return record;
}

// The checks run in a fixed order, which is also the order of a row's notices.
void check_record(const TranslationRecord& r, const Columns& columns, bool strict,
                  RowReporter& out) {
  // An exact, case-sensitive lookup. An empty table_name is not a table name.
  const bool known = is_known_translation_table(r.table_name);
  // A blank table_name cell still yields TRN_001, with an empty observed value.
  if (!known && columns.table_name) {
    out.report_as(std::nullopt,
                  {.code = "TRN_001",
                   .field = std::string(kTableName),
                   .observed = std::string(r.table_name),
                   .message = "table_name desteklenen bir GTFS tablosu değil.",
                   .remediation = "table_name için geçerli bir GTFS tablo adı kullanın."});
  }
  // Only known tables are checked here, so an unknown table gets TRN_001 alone. GTFS-JP columns
  // pass: for example, routes with jp_office_id raises no TRN_002.
  if (known && columns.table_name && columns.field_name &&
      !table_has_field(r.table_name, r.field_name)) {
    out.report_as(
        std::nullopt,
        {.code = "TRN_002",
         .field = std::string(kFieldName),
         .observed = std::string(r.field_name),
         .message = "field_name bu table_name için geçerli değil.",
         .remediation = "Seçilen table_name için çevirilebilir geçerli bir alan adı kullanın."});
  }
  if (columns.language && !common::looks_like_bcp47(r.language)) {
    out.report_as(std::nullopt, {.code = "TRN_003",
                                 .field = std::string(kLanguage),
                                 .observed = std::string(r.language),
                                 .message = "language geçerli bir BCP 47 etiketi değil.",
                                 .remediation = "Geçerli bir IETF BCP 47 dil etiketi kullanın."});
  }
  // The translation is trimmed, so a cell of only spaces counts as empty.
  if (columns.translation && r.translation.empty()) {
    out.report_as(std::nullopt, {.code = "TRN_008",
                                 .field = std::string(kTranslation),
                                 .observed = std::string(),
                                 .message = "translation değeri boş; çeviri içeriği sağlanmamış.",
                                 .remediation = "translation alanına çevrilmiş metni girin."});
  }
  // else-if means a row gets at most one of TRN_015 and TRN_009. TRN_009 fires for any table,
  // unknown or feed_info included. A feed_info row with both keys therefore gets TRN_009 and also
  // TRN_013.
  if (known && r.table_name != kFeedInfoTable && !r.field_value && !r.record_id) {
    out.report_as(
        std::nullopt,
        {.code = "TRN_015",
         .field = std::string(kFieldValue),
         .observed = std::string(),
         .message =
             "record_id ve field_value ikisi de boş; çevirinin hangi kayda ait olduğu belirsiz.",
         .remediation = "record_id veya field_value alanlarından birini doldurun."});
  } else if (r.field_value && r.record_id) {
    out.report_as(
        std::nullopt,
        {.code = "TRN_009",
         .field = "record_id|field_value",
         .message = "record_id ve field_value aynı anda kullanılamaz.",
         .remediation = "record_id veya field_value alanlarından yalnızca birini kullanın."});
  }
  // Comparing the optional with false holds only when the pair is found and is not translatable.
  // An unknown field gives nullopt and skips this check, leaving TRN_002 to report it.
  if (known && columns.field_name &&
      spec_field_is_translatable(r.table_name, r.field_name) == false) {
    out.report_as(
        std::nullopt,
        {.code = "TRN_011",
         .field = std::string(kFieldName),
         .observed = std::string(r.field_name),
         .message = "field_name çevrilebilir bir metin/url/e-posta/telefon alanına benzemiyor.",
         .remediation =
             "Yalnızca metin, URL, e-posta veya telefon içeriği için tasarlanmış alanları "
             "çevirin."});
  }
  if (r.table_name == kFeedInfoTable && (r.record_id || r.record_sub_id || r.field_value)) {
    out.report_as(
        std::nullopt,
        {.code = "TRN_013",
         .field = "record_id|record_sub_id|field_value",
         .message = "feed_info çevirileri record_id, record_sub_id veya field_value kullanamaz.",
         .remediation =
             "feed_info satırları için record_id, record_sub_id ve field_value alanlarını boş "
             "bırakın."});
  }
  if (r.table_name == kStopTimesTable && r.record_id && !r.record_sub_id) {
    out.report_as(
        common::owned_text(r.record_id),
        {.code = "TRN_017",
         .field = std::string(kRecordSubId),
         .expected = std::string("stop_sequence"),
         .message =
             "stop_times çevirisinde record_id verilmiş ama record_sub_id eksik — çeviri hangi "
             "satıra ait olduğunu söylemiyor.",
         .remediation = "record_sub_id alanına ilgili stop_sequence değerini girin."});
  }
  // A stop_times row never reaches this check. On any other table, a non-strict run lets " None "
  // pass after trimming and case folding, while a strict run reports it.
  if (r.record_sub_id && r.table_name != kStopTimesTable) {
    const bool tolerated =
        !strict && gtfs_platform::ascii_iequals(gtfs_platform::trim_white_space(*r.record_sub_id),
                                                kNoSubIdWord);
    if (!tolerated) {
      out.report_as(
          common::owned_text(r.record_id),
          {.code = "TRN_014",
           .field = std::string(kRecordSubId),
           .observed = common::owned_text(r.record_sub_id),
           .message = "record_sub_id yalnızca stop_times çevirileri için kullanılabilir.",
           .remediation = "table_name=stop_times olmadıkça record_sub_id alanını boş bırakın."});
    }
  }
}

}  // namespace

bool is_known_translation_table(std::string_view table) {
  // Requires translation_tables() to be sorted.
  return std::ranges::binary_search(translatable_fields_generated::translation_tables(), table);
}

std::optional<bool> spec_field_is_translatable(std::string_view table, std::string_view field) {
  const auto fields = translatable_fields_generated::translatable_fields();
  const auto key = [](const TranslatableField& f) { return std::pair(f.table, f.field); };
  // Searches on the (table, field) pair, so the generated list must be sorted by table and then by
  // field. The check after it rejects a near match.
  const auto it = std::ranges::lower_bound(fields, std::pair(table, field), {}, key);
  if (it == fields.end() || it->table != table || it->field != field) return std::nullopt;
  return it->translatable;
}

bool table_has_field(std::string_view table, std::string_view field) {
  // The GTFS-JP list holds only six pairs, so a linear find is enough.
  return spec_field_is_translatable(table, field).has_value() ||
         std::ranges::find(kGtfsJpColumns, std::pair(table, field)) != kGtfsJpColumns.end();
}

bool is_reading_language(std::string_view language) {
  return gtfs_platform::ascii_iequals(language, kReadingLanguage);
}

// Only the first column named language is read, and rows too short to reach it are skipped. The
// scan stops at the first match, and a file with no rows gives false.
bool has_reading_language_translation(const k1_parse::RawFile& file) {
  const auto column = std::ranges::find(file.headers, kLanguage);
  if (column == file.headers.end()) return false;
  const auto index = static_cast<std::size_t>(column - file.headers.begin());
  for (const auto row : file.rows) {
    if (index < row.size() && is_reading_language(gtfs_platform::trim_white_space(row[index]))) {
      return true;
    }
  }
  return false;
}

TableResult<TranslationRecord> validate_translations(const k1_parse::RawFile& file, bool is_gtfs_jp,
                                                     gtfs_config::GtfsJpProfile profile) {
  // Strict only for a GTFS-JP feed under the V4 profile. Otherwise, "none" is tolerated as a
  // record_sub_id outside stop_times.
  const bool strict = is_gtfs_jp && profile == gtfs_config::GtfsJpProfile::V4;
  const Columns columns{has_column(file, kTableName), has_column(file, kFieldName),
                        has_column(file, kLanguage), has_column(file, kTranslation)};
  // Collects the notices the blocks report. They are returned with the records in one result.
  common::FileFindings findings{file.name, gtfs_core::EntityType::Translation};
  auto records = common::read_rows_in_blocks<TranslationRecord>(
      file, findings,
      [&](common::FileFindings& block, const common::SharedFileRows& rows, std::size_t i) {
        TranslationRecord record = read_record(file, rows, i);
        // out refers to record, so record must be built first. It is returned only after the
        // checks are done.
        RowReporter out{record, file.name, block.counter, block.notices};
        check_record(record, columns, strict, out);
        return record;
      });
  return {std::move(records), std::move(findings.notices)};
}

}  // namespace gtfs_pipeline::k2::translations
