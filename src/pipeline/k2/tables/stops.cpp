/*
 * Validates the rows of stops.txt into StopRecord values and notices. validate_stops first maps
 * the stops whose trimmed stop_code an earlier stop already has, then reads the rows in blocks
 * through validate_row. Each block keeps its own StopsState, and join_states merges the blocks'
 * states in row order. Each row is checked for id, code, location type, name and description,
 * coordinates, time zone, accessibility, platform and speech name, zone and URL, and its
 * location_type decides which cells it must have. Missing stop_code and zone_id findings are held
 * back; at the end they are either appended one by one or replaced by a single Feed summary.
 */
#include "pipeline/k2/tables/stops.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <fmt/format.h>

#include "pipeline/common/hash_shards.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers.hpp"
#include "pipeline/k2/tables/stops_platform_words.hpp"
#include "platform/coordinates.hpp"
#include "platform/float_format.hpp"
#include "platform/tz_names.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::stops {
namespace {

using common::Finding;
using common::OptText;
using common::RowFindings;
using common::RowMap;
using gtfs_core::EntityType;
using gtfs_core::Notice;

// Both limits count characters as char_count_above counts them, not bytes.
constexpr std::size_t kMaxStopCodeChars = 50;
constexpr std::size_t kMaxStopNameChars = 100;
using gtfs_platform::kMaxAbsLatitude;
using gtfs_platform::kMaxAbsLongitude;
// location_type accepts 0..4. From 3 up, a missing name or coordinate is not reported. Only 0, 1
// or no value expect a stop_code, and only 0 or no value expect a zone_id.
constexpr std::uint32_t kMaxLocationType = 4;
constexpr std::uint32_t kFirstRelaxedLocationType = 3;  // generic node, boarding area, unknown
constexpr std::uint32_t kStationLocationType = 1;
constexpr std::uint32_t kMaxWheelchairBoarding = 2;
constexpr std::uint32_t kMaxStopAccess = 2;

// Held-back findings: kept one by one up to this many, else one summary.
constexpr std::size_t kMaxSingleHeldBack = 50;
// A summary lists the ids of at most this many affected stops, taken in row order.
constexpr std::size_t kMaxSummaryExamples = 5;
// Detail keys shared by single held-back notices (set to "1" and the row's own stop id) and by
// summaries (set to the count and the joined examples).
constexpr std::string_view kAffectedStopsDetail = "affected_stops";
constexpr std::string_view kExampleStopsDetail = "example_stops";
constexpr std::string_view kExampleSeparator = ", ";

// One coordinate column and its texts.
struct CoordinateColumn {
  // The codes and message texts used by read_coordinate. The messages are runtime format strings
  // with one {} placeholder each.
  std::string_view column;
  double max_abs;
  std::string_view missing_code;
  std::string_view unparsable_code;
  std::string_view out_of_range_code;
  std::string_view expected;
  std::string_view missing_message;  // {} = stop_id text
  std::string_view missing_remediation;
  std::string_view range_message;  // {} = the value
  std::string_view range_remediation;
};

// Latitude accepts |value| ≤ kMaxAbsLatitude. A missing, unparsable or out-of-range cell each
// report under the code in the matching field.
constexpr CoordinateColumn kLatitude = {"stop_lat",
                                        kMaxAbsLatitude,
                                        "STP_006",
                                        "STP_004",
                                        "STP_003",
                                        "[-90, 90]",
                                        "'{}' durağı için enlem (stop_lat) zorunludur.",
                                        "stop_lat alanını ondalıklı enlem değeriyle doldurun.",
                                        "stop_lat {} değeri [-90, 90] aralığı dışında.",
                                        "stop_lat için -90 ile 90 arasında bir değer girin."};

constexpr CoordinateColumn kLongitude = {"stop_lon",
                                         kMaxAbsLongitude,
                                         "STP_007",
                                         "STP_005",
                                         "STP_005",
                                         "[-180, 180]",
                                         "'{}' durağı için boylam (stop_lon) zorunludur.",
                                         "stop_lon alanını ondalıklı boylam değeriyle doldurun.",
                                         "stop_lon {} değeri [-180, 180] aralığı dışında.",
                                         "stop_lon için -180 ile 180 arasında bir değer girin."};

// Findings held back until the end of the file. They are kept whole while
// they may still be reported one by one; past that many a summary will
// replace them, so only their count and first examples are kept and each
// further one only takes its number.
struct HeldBack {
  // Whole notices, kept only while count is at most kMaxSingleHeldBack; emptied for good once it
  // passes.
  std::vector<Notice> notices;
  // Counts every held finding, including those whose notices were dropped, so a summary reports
  // the true total.
  std::size_t count = 0;
  std::vector<std::string> examples;  // entity ids in row order, at most kMaxSummaryExamples
};

// The columns stops.txt is read by, looked up once for the file.
struct StopColumns {
  // Each column is resolved to a slot once, at the first row a run sees. Later rows reuse the
  // slots instead of looking the names up again.
  explicit StopColumns(const RowMap& row)
      : stop_id(row.column_slot("stop_id")),
        stop_code(row.column_slot("stop_code")),
        location_type(row.column_slot("location_type")),
        stop_name(row.column_slot("stop_name")),
        stop_desc(row.column_slot("stop_desc")),
        stop_lat(row.column_slot("stop_lat")),
        stop_lon(row.column_slot("stop_lon")),
        stop_timezone(row.column_slot("stop_timezone")),
        wheelchair_boarding(row.column_slot("wheelchair_boarding")),
        stop_access(row.column_slot("stop_access")),
        level_id(row.column_slot("level_id")),
        tts_stop_name(row.column_slot("tts_stop_name")),
        platform_code(row.column_slot("platform_code")),
        zone_id(row.column_slot("zone_id")),
        stop_url(row.column_slot("stop_url")) {}

  // A slot for a column the file lacks makes row.cell return no value, which the checks treat as
  // an absent cell.
  common::ColumnSlot stop_id, stop_code, location_type, stop_name, stop_desc, stop_lat, stop_lon,
      stop_timezone, wheelchair_boarding, stop_access, level_id, tts_stop_name, platform_code,
      zone_id, stop_url;
};

// One row's cells of those columns; none where the file lacks the column.
struct StopCells {
  using Cell = std::optional<std::string_view>;
  // The views point into the row's RowMap, so a StopCells must not outlive the record that owns
  // that map.
  StopCells(const StopColumns& c, const RowMap& row)
      : stop_id(row.cell(c.stop_id)),
        stop_code(row.cell(c.stop_code)),
        location_type(row.cell(c.location_type)),
        stop_name(row.cell(c.stop_name)),
        stop_desc(row.cell(c.stop_desc)),
        stop_lat(row.cell(c.stop_lat)),
        stop_lon(row.cell(c.stop_lon)),
        stop_timezone(row.cell(c.stop_timezone)),
        wheelchair_boarding(row.cell(c.wheelchair_boarding)),
        stop_access(row.cell(c.stop_access)),
        level_id(row.cell(c.level_id)),
        tts_stop_name(row.cell(c.tts_stop_name)),
        platform_code(row.cell(c.platform_code)),
        zone_id(row.cell(c.zone_id)),
        stop_url(row.cell(c.stop_url)) {}

  Cell stop_id, stop_code, location_type, stop_name, stop_desc, stop_lat, stop_lon, stop_timezone,
      wheelchair_boarding, stop_access, level_id, tts_stop_name, platform_code, zone_id, stop_url;
};

// A stop whose trimmed stop_code an earlier stop has, keyed by its record
// number: that earlier stop's stop_id text.
using FirstStopOfRepeat = absl::flat_hash_map<std::uint64_t, std::string_view>;

// What a run over rows of stops.txt gathers besides records and notices; a
// block of rows keeps its own.
struct StopsState {
  // Points to a map owned by validate_stops that outlives the whole run. Every block reads the
  // same map and none changes it.
  const FirstStopOfRepeat* first_stop_of_repeat = nullptr;
  std::optional<StopColumns> columns;  // looked up at the first row
  // Set when any row of the run has a non-empty trimmed stop_code. finish_missing_codes uses it to
  // choose the summary threshold and its wording.
  bool any_stop_code = false;
  HeldBack pending_missing_code;  // STP_022
  HeldBack pending_missing_zone;  // STP_033
};

// The findings and the state that one row reports into.
struct StopsRun {
  // out collects the row notices and their numbering; state gathers what outlasts the row.
  common::FileFindings& out;
  StopsState& state;
};

// The findings of one row, its cells and its stop_id text.
struct StopRow {
  // findings reports for this row under its line and entity id. stop_id_text views record.stop_id
  // as read, untrimmed.
  RowFindings findings;
  const StopCells& cells;
  std::string_view stop_id_text;
};

// Decimal text for the observed field and for detail values, e.g. 51 gives "51".
std::string decimal(std::uint64_t value) { return fmt::format("{}", value); }

// Holds back the finding that make_finding() describes; while it may still be
// reported alone it carries its own count and example.
template <class MakeFinding>
void hold(HeldBack& held, const StopRow& s, MakeFinding&& make_finding) {
  // r is a const reference, but r.out refers to the file's findings, so advancing its counter
  // still works.
  const RowFindings& r = s.findings;
  ++held.count;
  // Rows without a stop_id still count but give no example.
  if (held.examples.size() < kMaxSummaryExamples && r.entity_id)
    held.examples.push_back(*r.entity_id);
  // With the limit at 50, the 51st held finding frees the 50 whole notices, since a summary will
  // stand for all of them. Every later finding only counts.
  if (held.count > kMaxSingleHeldBack) {
    // The swap releases the vector's storage, which clear() would keep.
    if (!held.notices.empty()) std::vector<Notice>().swap(held.notices);
    // No notice is made past the limit, so the counter is advanced here by hand. This keeps the
    // numbers of later notices the same as if this finding had been made.
    ++r.out.counter;  // numbered like the notices the summary replaces
    return;
  }
  // make_finding is called only here, so message text is built only for findings that may still be
  // reported alone.
  Notice notice = r.make(make_finding());
  notice.details =
      gtfs_core::notice::Details{{std::string(kAffectedStopsDetail), "1"},
                                 {std::string(kExampleStopsDetail), std::string(s.stop_id_text)}};
  held.notices.push_back(std::move(notice));
}

// Stores the trimmed code only when it is non-empty. Only a stored code can trigger the duplicate
// or length findings.
void check_stop_code(StopsRun& run, StopRow& s, StopRecord& record) {
  record.stop_code = common::trimmed_nonempty_text(s.cells.stop_code);
  if (!record.stop_code) return;
  const std::string& code = *record.stop_code;
  run.state.any_stop_code = true;
  // The map is keyed by the file line of each repeating row, so the line of this row finds it. The
  // first stop holding that code is never in the map and is not reported.
  const auto first = run.state.first_stop_of_repeat->find(s.findings.line);
  if (first != run.state.first_stop_of_repeat->end()) {
    s.findings.report(
        {.code = "STP_039",
         .field = "stop_code",
         .observed = code,
         .expected = "unique within the feed",
         .message = fmt::format("stop_code '{}' hem '{}' hem '{}' duraklarında kullanılıyor.", code,
                                first->second, s.stop_id_text),
         .remediation = "Her yolcu-facing stop_code değerini feed içinde benzersiz yapın."});
  }
  // char_count_above gives the count only when it exceeds the limit, e.g. 57 for a 57-character
  // code.
  if (const auto chars = common::char_count_above(code, kMaxStopCodeChars)) {
    s.findings.report(
        {.code = "STP_028",
         .field = "stop_code",
         .observed = decimal(*chars),
         .expected = "≤50",
         .message = fmt::format("'{}' durağının stop_code değeri {} karakter; 50 karakteri "
                                "aşıyor.",
                                s.stop_id_text, *chars),
         .remediation = "stop_code'u 50 karakterin altında tutun."});
  }
}

// An unparsable cell is reported and leaves location_type unset. validate_row then treats the row
// as having no type, so it expects a code and a zone.
void check_location_type(StopRow& s, StopRecord& record) {
  constexpr std::string_view kRemediation =
      "location_type alanını 0, 1, 2, 3 veya 4 olarak ayarlayın.";
  auto parsed =
      common::parse_u32_cell("location_type", common::lexical_cell(s.cells.location_type));
  if (parsed.error) {
    s.findings.report({.code = "STP_008",
                       .field = "location_type",
                       .observed = common::trimmed_cell_text(s.cells.location_type),
                       .expected = "0-4",
                       .message = std::move(*parsed.error),
                       .remediation = kRemediation});
    return;
  }
  // A value above 4 is reported below but still kept. For example, 7 makes the row relaxed (≥ 3)
  // and expects no stop_code.
  record.location_type = parsed.value;
  if (parsed.value && *parsed.value > kMaxLocationType) {
    s.findings.report({.code = "STP_008",
                       .field = "location_type",
                       .observed = decimal(*parsed.value),
                       .expected = "0-4",
                       .message = fmt::format(
                           "location_type {} geçerli bir değer değil (0-4 olmalı).", *parsed.value),
                       .remediation = kRemediation});
  }
}

// location_relaxed only silences the missing-name finding; a name that is too long is reported for
// every type.
void check_name_and_desc(StopRow& s, StopRecord& record, bool location_relaxed) {
  record.stop_name = common::trimmed_nonempty_text(s.cells.stop_name);
  if (!record.stop_name) {
    if (!location_relaxed) {
      s.findings.report({.code = "STP_003",
                         .field = "stop_name",
                         .observed = std::string(),
                         .message = fmt::format(
                             "'{}' durağı için durak adı (stop_name) zorunludur.", s.stop_id_text),
                         .remediation = "Okunabilir bir stop_name değeri girin."});
    }
  } else if (const auto chars = common::char_count_above(*record.stop_name, kMaxStopNameChars)) {
    s.findings.report(
        {.code = "STP_019",
         .field = "stop_name",
         .observed = decimal(*chars),
         .expected = "≤100",
         .message = fmt::format("'{}' durağının stop_name değeri {} karakter; 100 karakteri "
                                "aşıyor.",
                                s.stop_id_text, *chars),
         .remediation = "stop_name'i 100 karakterin altında tutun."});
  }
  // The description is compared only when both the trimmed name and the trimmed description are
  // non-empty.
  const auto desc = common::trimmed_cell(s.cells.stop_desc);
  if (!record.stop_name || !desc || desc->empty()) return;
  // Each character is lowered on its own, so a final capital sigma gives σ.
  if (gtfs_platform::to_lower_each_char(*record.stop_name) !=
      gtfs_platform::to_lower_each_char(*desc))
    return;
  s.findings.report(
      {.code = "STP_031",
       .field = "stop_desc",
       .observed = std::string(*desc),
       .message = fmt::format("'{}' durağının stop_name ve stop_desc değerleri aynı: '{}'.",
                              s.stop_id_text, *record.stop_name),
       .remediation = "stop_desc, stop_name'den farklı ve daha açıklayıcı bir değer "
                      "içermelidir."});
}

// The result is the parsed value, or none when the cell is missing or unparsable. A missing cell
// is reported only when location_relaxed is false.
std::optional<double> read_coordinate(StopRow& s, const CoordinateColumn& c,
                                      StopCells::Cell cell, bool location_relaxed) {
  auto parsed = common::parse_finite_f64_cell(c.column, common::lexical_cell(cell));
  // is_none covers a cell that holds no value to parse; a cell that holds text which fails to
  // parse comes back with error set instead.
  if (parsed.is_none()) {
    if (!location_relaxed) {
      s.findings.report({.code = c.missing_code,
                         .field = std::string(c.column),
                         .observed = std::string(),
                         .expected = std::string(c.expected),
                         .message = fmt::format(fmt::runtime(c.missing_message), s.stop_id_text),
                         .remediation = c.missing_remediation});
    }
    return std::nullopt;
  }
  // The parser's own message is used here. Nothing is returned, so the record gets no coordinate.
  if (parsed.error) {
    s.findings.report({.code = c.unparsable_code,
                       .field = std::string(c.column),
                       .observed = common::trimmed_cell_text(cell),
                       .expected = std::string(c.expected),
                       .message = std::move(*parsed.error),
                       .remediation = c.missing_remediation});
    return std::nullopt;
  }
  const double value = *parsed.value;
  // An out-of-range value is reported and still returned. For example, stop_lat 91.5 exceeds 90
  // and is reported, but the record keeps 91.5.
  if (std::fabs(value) > c.max_abs) {
    // Formatted once so the observed field and the message show the same text.
    const std::string text = gtfs_platform::format_text_float(value);
    s.findings.report({.code = c.out_of_range_code,
                       .field = std::string(c.column),
                       .observed = text,
                       .expected = std::string(c.expected),
                       .message = fmt::format(fmt::runtime(c.range_message), text),
                       .remediation = c.range_remediation});
  }
  return value;
}

// wheelchair_boarding or stop_access: a parse error with the parser's text, a
// value above the maximum with the column's own text; the value is kept.
template <class RangeMessage>
std::optional<std::uint32_t> read_small_enum(StopRow& s, std::string_view column,
                                             StopCells::Cell cell, std::string_view code,
                                             std::uint32_t max,
                                             std::string_view expected,
                                             RangeMessage&& range_message,
                                             std::string_view remediation) {
  // An empty or absent cell parses to no value and no error, so it passes silently and yields
  // none.
  auto parsed = common::parse_u32_cell(column, common::lexical_cell(cell));
  if (parsed.error) {
    s.findings.report({.code = code,
                       .field = std::string(column),
                       .observed = common::trimmed_cell_text(cell),
                       .expected = std::string(expected),
                       .message = std::move(*parsed.error),
                       .remediation = remediation});
    return std::nullopt;
  }
  // The range check uses > max, so for max 2 the value 2 passes and 3 is reported with
  // range_message(3).
  if (parsed.value && *parsed.value > max) {
    s.findings.report({.code = code,
                       .field = std::string(column),
                       .observed = decimal(*parsed.value),
                       .expected = std::string(expected),
                       .message = range_message(*parsed.value),
                       .remediation = remediation});
  }
  return parsed.value;
}

// Both columns accept 0..2. The wheelchair message ignores the value, while the stop_access
// message names the stop and the value.
void check_accessibility(StopRow& s, StopRecord& record) {
  record.wheelchair_boarding = read_small_enum(
      s, "wheelchair_boarding", s.cells.wheelchair_boarding, "STP_013", kMaxWheelchairBoarding, "0, 1 or 2",
      [](std::uint32_t) { return std::string("wheelchair_boarding 0, 1 veya 2 olmalıdır."); },
      "wheelchair_boarding alanını 0 (bilgi yok), 1 (erişilebilir) veya 2 (erişilemez) olarak "
      "ayarlayın.");
  record.stop_access = read_small_enum(
      s, "stop_access", s.cells.stop_access, "STP_024", kMaxStopAccess, "0–2",
      [&](std::uint32_t value) {
        // The lambda captures s by reference and is called only inside read_small_enum while s is
        // still alive.
        return fmt::format("'{}' durağında stop_access '{}' geçersiz.", s.stop_id_text, value);
      },
      "stop_access için 0 veya 1 kullanın; 2 GTFS tarafından tanımlanmaz.");
}

// level_id is kept as read, while tts_stop_name is trimmed and kept only when non-empty.
void check_platform_and_speech(StopRow& s, StopRecord& record) {
  record.level_id = common::lexical_cell_text(s.cells.level_id);
  record.tts_stop_name = common::trimmed_nonempty_text(s.cells.tts_stop_name);
  const auto platform = common::trimmed_cell(s.cells.platform_code);
  // Only a non-empty trimmed platform_code is matched against the platform words.
  if (platform && !platform->empty() && has_platform_word(*platform)) {
    s.findings.report(
        {.code = "STP_044",
         .field = "platform_code",
         .observed = std::string(*platform),
         .message = fmt::format("platform_code '{}' gereksiz platform/track sözcüğü "
                                "içeriyor; yalnız tanımlayıcı olmalı.",
                                *platform),
         .remediation = "platform_code'da yalnız platform tanımlayıcısını bırakın (ör. 'Gleis 5' "
                        "yerine '5')."});
  }
  // Any '<' or '>' in the trimmed speech name is reported, e.g. "Main <St>".
  if (record.tts_stop_name && record.tts_stop_name->find_first_of("<>") != std::string::npos) {
    s.findings.report(
        {.code = "STP_023",
         .field = "tts_stop_name",
         .observed = *record.tts_stop_name,
         .message = fmt::format("'{}' durağının tts_stop_name değeri '<' veya '>' karakteri "
                                "içeriyor.",
                                s.stop_id_text),
         .remediation = "tts_stop_name'de HTML/SSML işaret karakterleri kullanmayın."});
  }
}

// The text is stored even when it fails looks_like_url; the finding does not drop it.
void check_url(StopRow& s, StopRecord& record) {
  record.stop_url = common::lexical_cell_text(s.cells.stop_url);
  if (record.stop_url && !common::looks_like_url(*record.stop_url)) {
    s.findings.report({.code = "STP_042",
                       .field = "stop_url",
                       .observed = *record.stop_url,
                       .message = "stop_url geçerli bir URL değil.",
                       .remediation = "stop_url için geçerli bir http/https URL'si kullanın."});
  }
}

// The RowMap is moved into the record first, so cells and stop_id_text stay valid until the record
// is returned.
StopRecord validate_row(common::FileFindings& out, StopsState& state, RowMap row_map,
                        std::uint64_t line) {
  StopsRun run{out, state};
  StopRecord record;
  record.row_map = std::move(row_map);
  record.line = line;
  const RowMap& row = record.row_map;
  // Each block's state looks up columns at its own first row, because the state is per block.
  if (!state.columns) state.columns.emplace(row);
  const StopCells cells(*state.columns, row);
  // stop_id is kept as read. An absent column gives an empty id, and an empty id gives no entity
  // id for the row's findings.
  record.stop_id = std::string(cells.stop_id.value_or(std::string_view()));
  OptText entity_id;
  if (!record.stop_id.empty()) entity_id = record.stop_id;
  StopRow s{{run.out, row, line, std::move(entity_id)}, cells, record.stop_id};

  const auto trimmed_id = common::trimmed_cell(cells.stop_id);
  // Fires only when the column exists and the trimmed cell is empty, e.g. "  ". An absent column
  // is not reported here. The finding is filed with no entity id.
  if (trimmed_id && trimmed_id->empty()) {
    s.findings.report_as(std::nullopt, {.code = "STP_002",
                                        .field = "stop_id",
                                        .observed = std::string(),
                                        .message = "stop_id zorunludur.",
                                        .remediation = "stop_id alanını doldurun."});
  }

  // location_type must be read before the code, name, coordinate and zone rules below, because it
  // decides them. The duplicate and length checks on stop_code do not depend on it.
  check_stop_code(run, s, record);
  check_location_type(s, record);
  const auto type = record.location_type;
  const bool location_relaxed = type && *type >= kFirstRelaxedLocationType;
  const bool code_expected = !type || *type <= kStationLocationType;
  const bool zone_expected = !type || *type == 0;

  // Station-like rows (no type, 0 or 1) without a code are held back, not reported directly,
  // because the end of the file decides between single notices and a summary.
  if (code_expected && !record.stop_code) {
    hold(state.pending_missing_code, s, [&] {
      return Finding{.code = "STP_022",
                     .field = "stop_code",
                     .observed = std::string(),
                     .message = fmt::format("'{}' durağında stop_code eksik.", s.stop_id_text),
                     .remediation = "Yolcuların tanıyabileceği kısa bir stop_code değeri girin."};
    });
  }

  check_name_and_desc(s, record, location_relaxed);
  record.stop_lat = read_coordinate(s, kLatitude, cells.stop_lat, location_relaxed);
  record.stop_lon = read_coordinate(s, kLongitude, cells.stop_lon, location_relaxed);

  // Only a non-empty trimmed zone name is checked; an empty cell leaves stop_timezone unset
  // without a finding.
  record.stop_timezone = common::trimmed_nonempty_text(cells.stop_timezone);
  if (record.stop_timezone && !gtfs_platform::is_iana_time_zone_name(*record.stop_timezone)) {
    s.findings.report(
        {.code = "STP_014",
         .field = "stop_timezone",
         .observed = *record.stop_timezone,
         .message = fmt::format("stop_timezone '{}' geçerli bir IANA saat dilimi değil.",
                                *record.stop_timezone),
         .remediation = "Geçerli bir IANA saat dilimi girin (örn. Europe/Istanbul)."});
  }

  check_accessibility(s, record);
  check_platform_and_speech(s, record);

  // Here only an absent or lexically empty zone_id is held back, and only for rows of type 0 or no
  // type.
  if (zone_expected && !common::lexical_cell(cells.zone_id)) {
    hold(state.pending_missing_zone, s, [&] {
      return Finding{.code = "STP_033",
                     .field = "zone_id",
                     .message = fmt::format("'{}' durağında zone_id eksik; ücret hesaplamaları "
                                            "etkilenebilir.",
                                            s.stop_id_text),
                     .remediation = "Ücret hesabı için zone_id alanını doldurun."};
    });
  }

  check_url(s, record);
  return record;
}

// Every stop whose trimmed stop_code an earlier stop has, with the first stop
// of that code; found in hash shards side by side.
FirstStopOfRepeat first_stops_of_repeats(const k1_parse::RawFile& file,
                                         const common::SharedFileRows& rows) {
  // The map stays empty when the file has no stop_code column, so no row gets STP_039.
  FirstStopOfRepeat first;
  const common::FileRows& table = *rows;
  const auto code_slot = table.columns().slot("stop_code");
  if (!code_slot) return first;
  const auto id_slot = table.columns().slot("stop_id");
  // Returns a view into the shared rows. Those rows live in validate_stops for the whole run, so
  // the map's values stay valid.
  const auto code_of = [&](std::size_t row) {
    return common::trimmed_cell(table.cell(row, *code_slot)).value_or(std::string_view());
  };
  // Rows are hashed and compared by trimmed code, and rows with an empty code are left out. Each
  // repeat pairs a row with the first row that has the same code.
  const auto repeats = hash_shards::repeated_rows(
      table.size(), [&](std::size_t row) { return absl::Hash<std::string_view>{}(code_of(row)); },
      [&](std::size_t row) { return !code_of(row).empty(); },
      [&] { return [&](std::size_t a, std::size_t b) { return code_of(a) == code_of(b); }; });
  // The key is the row's file line, matching the line that check_stop_code looks up. The value is
  // the first row's stop_id as read, or empty when there is no stop_id column.
  for (const auto& [row, first_row] : repeats)
    first.emplace(file.rows.line(row),
                  id_slot ? table.cell(first_row, *id_slot) : std::string_view());
  return first;
}

// Adds a later block's held-back findings: their count, examples while there
// is room, and their notices renumbered after the findings before the block
// (all of them dropped once the count calls for a summary).
void join_held(HeldBack& into, HeldBack&& later, std::uint32_t offset) {
  into.count += later.count;
  common::join_examples(into.examples, std::move(later.examples), kMaxSummaryExamples);
  // The combined count decides. For example, 30 earlier and 25 later findings make 55 > 50, so
  // both sets are dropped even though neither block passed the limit alone.
  if (into.count > kMaxSingleHeldBack) {
    std::vector<Notice>().swap(into.notices);
    return;
  }
  notice_factory::shift_numbers(common::kK2Stage, later.notices, offset);
  notice_factory::append_notices(into.notices, std::move(later.notices));
}

// any_stop_code becomes true when either side saw a code.
void join_states(StopsState& into, StopsState&& later, std::uint32_t offset) {
  into.any_stop_code = into.any_stop_code || later.any_stop_code;
  join_held(into.pending_missing_code, std::move(later.pending_missing_code), offset);
  join_held(into.pending_missing_zone, std::move(later.pending_missing_zone), offset);
}

// One Feed notice in place of many held-back ones: their count and the first
// few stop ids among them.
Notice summary(StopsRun& run, const HeldBack& held, Finding f) {
  // The summary is filed against the feed with no entity id, not against a stop.
  Notice notice = run.out.make_file_level(EntityType::Feed, std::nullopt, std::move(f));
  gtfs_core::notice::Details details{{std::string(kAffectedStopsDetail), decimal(held.count)}};
  // Examples are joined with ", ", e.g. "A" and "B" give "A, B". With no examples, only the count
  // detail is set.
  if (!held.examples.empty()) {
    std::string examples = held.examples.front();
    for (std::size_t i = 1; i < held.examples.size(); ++i) {
      examples.append(kExampleSeparator);
      examples.append(held.examples[i]);
    }
    details.emplace(std::string(kExampleStopsDetail), std::move(examples));
  }
  notice.details = std::move(details);
  return notice;
}

// Moves the held notices out and clears the vector, so a second call adds nothing.
void append_all(std::vector<Notice>& into, HeldBack& held) {
  for (Notice& n : held.notices) into.push_back(std::move(n));
  held.notices.clear();
}

// Single notices stay when there is just one finding, or when the feed uses stop_code somewhere
// and at most 50 stops lack it. If no stop has a code, 2 or more findings already give a summary,
// e.g. 3 missing codes give one notice with affected_stops 3.
void finish_missing_codes(StopsRun& run) {
  auto& held = run.state.pending_missing_code;
  const std::size_t n = held.count;
  if (n < 2 || (run.state.any_stop_code && n <= kMaxSingleHeldBack)) {
    append_all(run.out.notices, held);
    return;
  }
  const std::string message =
      run.state.any_stop_code
          ? fmt::format(
                "{} durakta stop_code eksik (feed'de stop_code kısmen kullanılıyor) — "
                "yolcular bu durakları kısa kodla tanıyamaz.",
                n)
          : fmt::format(
                "Feed genelinde stop_code hiç kullanılmamış: {} durakta eksik — yolcular "
                "durağı kısa kodla tanıyamaz.",
                n);
  run.out.notices.push_back(
      summary(run, held,
              {.code = "STP_022",
               .field = "stop_code",
               .observed = decimal(n),
               .message = message,
               .remediation = "stops.txt'teki ilgili duraklara yolcuların tanıyabileceği stop_code "
                              "değerleri ekleyin."}));
}

// Zones use only the count limit: up to 50 findings become single notices, and 51 or more become
// one summary.
void finish_missing_zones(StopsRun& run) {
  auto& held = run.state.pending_missing_zone;
  const std::size_t m = held.count;
  if (m <= kMaxSingleHeldBack) {
    append_all(run.out.notices, held);
    return;
  }
  run.out.notices.push_back(summary(
      run, held,
      {.code = "STP_033",
       .field = "zone_id",
       .observed = decimal(m),
       .message = fmt::format("{} durakta zone_id eksik — ücret bölgesi tabanlı hesaplamalar "
                              "etkilenebilir.",
                              m),
       .remediation = "Ücret hesabı gerekiyorsa ilgili duraklara zone_id ekleyin."}));
}

}  // namespace

// Held-back findings are appended after all row findings, missing codes before missing zones, and
// STP_018 comes last.
TableResult<StopRecord> validate_stops(const k1_parse::RawFile& file) {
  common::FileFindings out(file.name, EntityType::Stop);
  const common::SharedFileRows rows = common::file_rows(file);
  // Built before the run so that every block can find repeats that cross block boundaries. state
  // keeps a pointer to it, so it must outlive collect_rows_in_blocks.
  const FirstStopOfRepeat first_stop_of_repeat = first_stops_of_repeats(file, rows);
  StopsState state;
  state.first_stop_of_repeat = &first_stop_of_repeat;
  auto records = common::collect_rows_in_blocks<StopRecord>(file, rows, out, state, validate_row,
                                                            join_states);
  StopsRun run{out, state};
  finish_missing_codes(run);
  finish_missing_zones(run);
  // An empty result, whether from no rows at all or no records collected, gives one file-level
  // STP_018 notice.
  if (records.empty()) {
    run.out.notices.push_back(
        run.out.make_file_level(EntityType::Stop, std::nullopt,
                                {.code = "STP_018",
                                 .message = "stops.txt dosyasında hiç durak kaydı yok.",
                                 .remediation = "stops.txt'e en az bir durak kaydı ekleyin."}));
  }
  return {std::move(records), std::move(run.out.notices)};
}

}  // namespace gtfs_pipeline::k2::stops
