/*
 * Validates pathways.txt row by row and also counts, per pathway mode group, rows missing a
 * recommended value. validate_pathways hands validate_row and join_summaries to
 * collect_rows_in_blocks with one FileFindings and one Summaries; validate_row reports row
 * findings and adds rows to the MissingValues tallies, and join_summaries adds a later block's
 * tallies to an earlier one. After all rows, append_summaries turns every non-zero tally into one
 * Feed-level notice. parse_enum_u32 reports straight into the notice list with the file's counter,
 * while the mode used by the mode rules is read again from the trimmed cell.
 */
#include "pipeline/k2/tables/pathways.hpp"

#include <array>
#include <initializer_list>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "platform/float_format.hpp"

namespace gtfs_pipeline::k2::pathways {
namespace {

using common::OptText;
using common::RowFindings;
using common::RowMap;
using gtfs_core::EntityType;
using gtfs_core::Notice;

// Compared with the parsed value printed back as text, so a cell that parses to 1 is matched as
// "1".
constexpr std::array<std::string_view, 7> kPathwayModes = {"1", "2", "3", "4", "5", "6", "7"};
constexpr std::array<std::string_view, 2> kBidirectionalValues = {"0", "1"};
constexpr std::string_view kValueSeparator = ", ";

// Mode numbers used by the per-mode rules; kBidirectional is the is_bidirectional value for
// two-way pathways.
constexpr std::uint32_t kWalkway = 1;
constexpr std::uint32_t kStairs = 2;
constexpr std::uint32_t kMovingWalkway = 3;
constexpr std::uint32_t kEscalator = 4;
constexpr std::uint32_t kElevator = 5;
constexpr std::uint32_t kFareGate = 6;
constexpr std::uint32_t kExitGate = 7;
constexpr std::uint32_t kBidirectional = 1;

constexpr std::size_t kMaxSignpostChars = 255;
// Pathway ids kept as examples per summary; the count keeps growing past it.
constexpr std::size_t kMaxExamples = 5;
constexpr std::string_view kStairCountExpected = "0 dışında tam sayı";
constexpr std::string_view kNumberRemediation = "Alanı geçerli bir sayısal değere ayarlayın.";

std::string joined(std::span<const std::string_view> values) {
  return fmt::format("{}", fmt::join(values, kValueSeparator));
}

// Rows of one mode group that lack a recommended value, with the first few
// pathway ids as examples.
struct MissingValues {
  std::uint64_t count = 0;
  std::vector<std::string> examples;

  void add(std::string_view pathway_id) {
    // Every row is counted; only non-empty ids become examples, up to five.
    ++count;
    if (examples.size() < kMaxExamples && !pathway_id.empty())
      examples.emplace_back(pathway_id);
  }
};

struct Summaries {
  MissingValues slope;      // walkways without max_slope
  MissingValues stairs;     // stairs without stair_count
  MissingValues traversal;  // moving walkways, escalators, elevators without traversal_time
  MissingValues length;     // walkways and gates without length
};

// Adds the rows of a later block: its count, and its examples while there is room.
void join_missing(MissingValues& into, MissingValues&& later) {
  // Counts add up in full; examples from the later block are kept only up to kMaxExamples in
  // total.
  into.count += later.count;
  common::join_examples(into.examples, std::move(later.examples), kMaxExamples);
}

void join_summaries(Summaries& into, Summaries&& later, std::uint32_t /*offset*/) {
  join_missing(into.slope, std::move(later.slope));
  join_missing(into.stairs, std::move(later.stairs));
  join_missing(into.traversal, std::move(later.traversal));
  join_missing(into.length, std::move(later.length));
}

// A present column whose trimmed cell is empty: "{column} zorunludur.".
void require(RowFindings& r, std::string_view column, std::string_view code, OptText entity_id,
             std::string_view remediation) {
  const auto trimmed = common::get_trimmed_field(r.row, column);
  // An absent column yields no field and a filled cell passes, so only a present, blank cell is
  // reported.
  if (!trimmed || !trimmed->empty()) return;
  r.report_as(std::move(entity_id), {.code = code,
                                     .field = std::string(column),
                                     .observed = std::string(),
                                     .message = fmt::format("{} zorunludur.", column),
                                     .remediation = remediation});
}

// The trimmed cell read as an unsigned number, for the rules that look at the
// value even when the cell as written failed to parse.
std::optional<std::uint32_t> trimmed_unsigned(const RowMap& row, std::string_view column) {
  const auto trimmed = common::get_trimmed_field(row, column);
  if (!trimmed) return std::nullopt;
  return common::parse_unsigned_integer(*trimmed);
}

bool is_mode(std::optional<std::uint32_t> mode, std::initializer_list<std::uint32_t> modes) {
  // A missing mode matches no group.
  if (!mode) return false;
  for (const auto m : modes)
    if (*mode == m) return true;
  return false;
}

void check_length(RowFindings& r, PathwayRecord& record) {
  auto length = common::parse_finite_f64(r.row, "length");
  record.length = length.value;
  if (length.error) {
    r.report({.code = "PTH_006",
              .field = "length",
              .observed = common::get_trimmed_text(r.row, "length"),
              .message = std::move(*length.error),
              .remediation = kNumberRemediation});
  } else if (length.value && *length.value < 0.0) {
    r.report({.code = "PTH_006",
              .field = "length",
              .observed = gtfs_platform::format_text_float(*length.value),
              .expected = ">= 0",
              .message = "length alanı negatif olamaz.",
              .remediation = "Alanı sıfır veya pozitif bir değere ayarlayın."});
  }
}

void check_traversal_time(RowFindings& r, PathwayRecord& record) {
  auto time = common::parse_u32(r.row, "traversal_time");
  record.traversal_time = time.value;
  if (time.error) {
    r.report({.code = "PTH_007",
              .field = "traversal_time",
              .observed = common::get_trimmed_text(r.row, "traversal_time"),
              .message = std::move(*time.error),
              .remediation = "Alanı geçerli bir tam sayıya ayarlayın."});
  } else if (time.value == 0u) {
    r.report({.code = "PTH_007",
              .field = "traversal_time",
              .observed = std::string("0"),
              .expected = "> 0",
              .message = "traversal_time alanı pozitif olmalıdır.",
              .remediation = "Alanı pozitif bir tam sayıya ayarlayın."});
  }
}

void check_min_width(RowFindings& r, PathwayRecord& record) {
  auto width = common::parse_finite_f64(r.row, "min_width");
  record.min_width = width.value;
  if (width.error) {
    r.report({.code = "PTH_010",
              .field = "min_width",
              .observed = common::get_trimmed_text(r.row, "min_width"),
              .message = std::move(*width.error),
              .remediation = kNumberRemediation});
  } else if (width.value && *width.value <= 0.0) {
    r.report({.code = "PTH_010",
              .field = "min_width",
              .observed = gtfs_platform::format_text_float(*width.value),
              .expected = "> 0",
              .message = "min_width alanı pozitif olmalıdır.",
              .remediation = "Alanı pozitif bir değere ayarlayın."});
  }
}

void check_max_slope(RowFindings& r, PathwayRecord& record, std::optional<std::uint32_t> mode) {
  auto slope = common::parse_finite_f64(r.row, "max_slope");
  record.max_slope = slope.value;
  if (slope.error) {
    r.report({.code = "PTH_017",
              .field = "max_slope",
              .observed = common::get_trimmed_text(r.row, "max_slope"),
              .message = std::move(*slope.error),
              .remediation = "max_slope için geçerli bir sayısal değer girin."});
  } else if (slope.value && !is_mode(mode, {kWalkway, kMovingWalkway})) {
    r.report({.code = "PTH_028",
              .field = "max_slope",
              .observed = gtfs_platform::format_text_float(*slope.value),
              .expected = "pathway_mode 1 or 3",
              .message = "max_slope yalnızca pathway_mode 1 veya 3 için geçerlidir.",
              .remediation =
                  "max_slope yalnızca yürüme yolu veya hareketli yürüme yolu geçitlerinde "
                  "kullanın."});
  }
}

void check_stair_count(RowFindings& r, PathwayRecord& record) {
  const auto cell = common::get_lexical_field(r.row, "stair_count");
  // With no stair_count cell to read, nothing is checked and the record keeps no count.
  if (!cell) return;
  const auto count = common::parse_signed_integer(*cell);
  if (!count) {
    r.report({.code = "PTH_027",
              .field = "stair_count",
              .observed = common::get_trimmed_text(r.row, "stair_count"),
              .expected = std::string(kStairCountExpected),
              .message = fmt::format("'{}' için i32 bekleniyor, alınan: {}", "stair_count", *cell),
              .remediation =
                  "stair_count değerini tam sayı olarak girin (yukarı için pozitif, aşağı için "
                  "negatif)."});
  } else if (*count == 0) {
    r.report(
        {.code = "PTH_027",
         .field = "stair_count",
         .observed = std::string("0"),
         .expected = std::string(kStairCountExpected),
         .message = "stair_count sıfır olamaz — pozitif değer yukarı, negatif aşağı yönü gösterir.",
         .remediation =
             "stair_count değerini gerçek basamak sayısıyla (yukarı için pozitif, aşağı için "
             "negatif) değiştirin ya da alanı boş bırakın."});
  } else {
    record.stair_count = *count;
  }
}

// Only the length is checked: a 255-character sign passes and 256 gives PTH_018.
void check_signposted_as(RowFindings& r) {
  const auto sign = common::get_trimmed_field(r.row, "signposted_as");
  if (!sign) return;
  const std::size_t n = common::char_count(*sign);
  if (n <= kMaxSignpostChars) return;
  r.report({.code = "PTH_018",
            .field = "signposted_as",
            .observed = fmt::format("{} karakter", n),
            .expected = "≤ 255 karakter",
            .message = fmt::format(
                "signposted_as alanı {} karakter uzunluğunda; önerilen maksimum 255.", n),
            .remediation = "signposted_as değerini 255 karakterin altına kısaltın."});
}

PathwayRecord validate_row(common::FileFindings& out, Summaries& summaries, RowMap row_map,
                           std::uint64_t line) {
  PathwayRecord record;
  // The row map is moved into the record first, so the text views read below point into the
  // record's own copy.
  record.row_map = std::move(row_map);
  record.line = line;
  const RowMap& row = record.row_map;

  record.pathway_id = common::get_raw_field(row, "pathway_id");
  OptText entity_id;
  // The entity id is an owned copy of the id, set only when the id is not empty.
  if (!record.pathway_id.empty()) entity_id = std::string(record.pathway_id);
  RowFindings r{out, row, line, entity_id};

  // A blank pathway_id is reported without an entity id, since there is no id to attach.
  require(r, "pathway_id", "PTH_020", std::nullopt, "Her geçide benzersiz bir pathway_id verin.");
  // Reports PTH_004 and PTH_005 for values that do not parse or are not listed; listed or not, a
  // parsed value is stored.
  record.pathway_mode = parse_enum_u32(
      row, out.notices, out.counter, "PTH_004", "pathway_mode", kPathwayModes,
      "pathway_mode için şu değerlerden birini kullanın: 1, 2, 3, 4, 5, 6, 7.", entity_id, line,
      out.file);
  record.is_bidirectional = parse_enum_u32(
      row, out.notices, out.counter, "PTH_005", "is_bidirectional", kBidirectionalValues,
      "is_bidirectional için şu değerlerden birini kullanın: 0, 1.", entity_id, line, out.file);
  const auto mode = trimmed_unsigned(row, "pathway_mode");
  // True only for a cell that reads as 1; a missing or other value is false.
  const bool bidirectional = trimmed_unsigned(row, "is_bidirectional") == kBidirectional;
  require(r, "pathway_mode", "PTH_023", entity_id, "pathway_mode değerini 1-7 arasında girin.");
  require(r, "is_bidirectional", "PTH_024", entity_id, "is_bidirectional değerini 0 veya 1 girin.");

  check_length(r, record);
  // Counted only when there is no length and the cell is blank, so a malformed length, already
  // PTH_006, is not counted again.
  if (is_mode(mode, {kWalkway, kFareGate, kExitGate}) && !record.length &&
      common::is_blank_field(row, "length"))
    summaries.length.add(record.pathway_id);
  check_traversal_time(r, record);
  if (is_mode(mode, {kMovingWalkway, kEscalator, kElevator}) && !record.traversal_time &&
      common::is_blank_field(row, "traversal_time"))
    summaries.traversal.add(record.pathway_id);
  check_min_width(r, record);

  record.from_stop_id = common::get_raw_field(row, "from_stop_id");
  record.to_stop_id = common::get_raw_field(row, "to_stop_id");
  require(r, "from_stop_id", "PTH_021", entity_id, "Geçidin başlangıç durağını girin.");
  require(r, "to_stop_id", "PTH_022", entity_id, "Geçidin bitiş durağını girin.");
  // Compares raw texts; an empty from_stop_id is skipped so two blank ids, already PTH_021 and
  // PTH_022, do not also give PTH_011.
  if (!record.from_stop_id.empty() && record.from_stop_id == record.to_stop_id) {
    r.report({.code = "PTH_011",
              .field = "from_stop_id|to_stop_id",
              .observed = std::string(record.from_stop_id),
              .message = "from_stop_id ve to_stop_id aynı.",
              .remediation = "Her pathway satırında iki farklı durak belirtin."});
  }
  // Example: pathway_mode 7 with is_bidirectional 1 gives PTH_016; is_bidirectional 0 or blank
  // passes.
  if (mode == kExitGate && bidirectional) {
    r.report({.code = "PTH_016",
              .field = "pathway_mode|is_bidirectional",
              .observed = std::string("pathway_mode=7, is_bidirectional=1"),
              .expected = "is_bidirectional=0",
              .message = "Çıkış kapısı geçitleri çift yönlü olamaz.",
              .remediation = "pathway_mode=7 için is_bidirectional değerini 0 olarak ayarlayın."});
  }

  check_max_slope(r, record, mode);
  check_stair_count(r, record);
  // A stairs row counts as missing whenever no valid non-zero stair_count was stored, even if the
  // cell held text; walkways count only when the max_slope cell is blank.
  if (mode == kStairs && !record.stair_count) {
    summaries.stairs.add(record.pathway_id);
  } else if (mode == kWalkway && !record.max_slope && common::is_blank_field(row, "max_slope")) {
    summaries.slope.add(record.pathway_id);
  }
  check_signposted_as(r);
  return record;
}

// A file-level summary: entity type Feed, no row, the count as observed value.
void append_summary(common::FileFindings& out, const MissingValues& missing, std::string_view code,
                    std::string_view field, std::string message, std::string_view remediation) {
  // An empty tally produces no notice.
  if (missing.count == 0) return;
  const std::string count = fmt::format("{}", missing.count);
  Notice notice = out.make_file_level(EntityType::Feed, std::nullopt,
                                      {.code = code,
                                       .field = std::string(field),
                                       .observed = count,
                                       .message = std::move(message),
                                       .remediation = remediation});
  // affected_pathways repeats the count; example_pathways is added only when some counted row had
  // an id.
  gtfs_core::notice::Details details{{"affected_pathways", count}};
  if (!missing.examples.empty())
    details.emplace("example_pathways",
                    fmt::format("{}", fmt::join(missing.examples, kValueSeparator)));
  notice.details = std::move(details);
  out.notices.push_back(std::move(notice));
}

// One notice per non-empty tally, in the order slope, stairs, traversal, length.
void append_summaries(common::FileFindings& out, const Summaries& s) {
  append_summary(
      out, s.slope, "PTH_009", "max_slope",
      fmt::format("{} yürüme yolu geçidinde (pathway_mode=1) max_slope eksik.", s.slope.count),
      "İlgili pathways.txt kayıtlarına max_slope ekleyin veya veri kaynağını düzeltin.");
  append_summary(
      out, s.stairs, "PTH_008", "stair_count",
      fmt::format("{} merdiven geçidinde (pathway_mode=2) stair_count eksik.", s.stairs.count),
      "İlgili pathways.txt kayıtlarına stair_count ekleyin veya veri kaynağını "
      "düzeltin.");
  append_summary(out, s.traversal, "PTH_029", "traversal_time",
                 fmt::format("{} yürüyen bant/yürüyen merdiven/asansör kaydında önerilen "
                             "traversal_time eksik.",
                             s.traversal.count),
                 "pathway_mode 3, 4 veya 5 olan kayıtlara saniye cinsinden traversal_time "
                 "ekleyin.");
  append_summary(
      out, s.length, "PTH_025", "length",
      fmt::format("{} walkway/fare gate/exit gate kaydında önerilen length eksik.", s.length.count),
      "pathway_mode 1, 6 veya 7 olan kayıtlara metre cinsinden length ekleyin.");
}

}  // namespace

std::optional<std::uint32_t> parse_enum_u32(const RowMap& row, std::vector<Notice>& notices,
                                            std::uint32_t& counter, std::string_view code,
                                            std::string_view column,
                                            std::span<const std::string_view> allowed,
                                            std::string_view remediation,
                                            const std::optional<std::string>& entity_id,
                                            std::uint64_t line, std::string_view file) {
  auto parsed = common::parse_u32(row, column);
  // With no value and no error nothing is reported here; whether the cell was required is left to
  // require in validate_row.
  if (parsed.is_none()) return std::nullopt;
  // Builds a Pathway notice for this row and line through make_k2_notice_at with the shared
  // counter; expected lists the allowed values joined with ", ".
  const auto report = [&](std::string observed, std::string message) {
    std::string expected = joined(allowed);
    notices.push_back(common::make_k2_notice_at(counter,
                                                {.entity_type = EntityType::Pathway,
                                                 .entity_id = entity_id,
                                                 .file = file,
                                                 .line = line,
                                                 .row = &row},
                                                {.code = code,
                                                 .field = std::string(column),
                                                 .observed = std::move(observed),
                                                 .expected = std::move(expected),
                                                 .message = std::move(message),
                                                 .remediation = remediation}));
  };
  // A cell that fails to parse is reported with its trimmed text and gives no value.
  if (parsed.error) {
    report(common::get_trimmed_text(row, column), std::move(*parsed.error));
    return std::nullopt;
  }
  const std::string text = fmt::format("{}", *parsed.value);
  bool listed = false;
  // Example: for pathway_mode 8 the text "8" matches none of "1" to "7", so it is reported, but 8
  // is still returned.
  for (const auto value : allowed) listed = listed || value == text;
  if (!listed) report(text, fmt::format("{} geçerli bir değer değil.", column));
  return parsed.value;
}

TableResult<PathwayRecord> validate_pathways(const k1_parse::RawFile& file) {
  common::FileFindings out{file.name, EntityType::Pathway};
  Summaries summaries;
  auto records = common::collect_rows_in_blocks<PathwayRecord>(
      file, common::file_rows(file), out, summaries, validate_row, join_summaries);
  // Summary notices come after every row notice, since they need the whole file's tallies.
  append_summaries(out, summaries);
  return {std::move(records), std::move(out.notices)};
}

}  // namespace gtfs_pipeline::k2::pathways
