/*
 * Streams shapes.txt record by record into ShapePointRecord values, one per surviving data row,
 * checking shape_id, the two coordinates, shape_pt_sequence and shape_dist_traveled. run_frame
 * feeds read_row, which gives each new shape_id the next index in out.shape_ids, tracks each
 * shape's sequence values to spot duplicates, and appends the point even when fields were bad,
 * with NaN or kNoSequence in place of unreadable values. finish then adds the stream-level
 * summaries and the empty-file notice and moves every notice, numbered in the order added, into
 * the result.
 */
#include "pipeline/k2/streamed/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/streamed/shape_sequence_set.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_columns.hpp"
#include "pipeline/k2/streamed/streamed_frame.hpp"
#include "platform/coordinates.hpp"
#include "platform/float_format.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::shapes {
namespace {

using common::Finding;
using gtfs_core::EntityType;
using streamed::cell_at;
using streamed::ColumnIndex;
using streamed::find_column;
using Fields = std::span<const std::string_view>;

// Stored for a coordinate or distance that is missing or unreadable.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using gtfs_platform::kMaxAbsLatitude;
using gtfs_platform::kMaxAbsLongitude;

struct Columns {
  ColumnIndex shape_id, lat, lon, sequence, dist;
};

// One coordinate column's texts.
struct CoordinateColumn {
  // Finding code used for every problem of this column: missing, unreadable or out of range.
  std::string_view code;
  std::string_view column;
  // Largest absolute value accepted; a value beyond it is reported but kept.
  double bound;
  std::string_view expected;
  std::string_view missing_remediation;  // also for an unreadable value
  std::string_view range_remediation;
};

constexpr CoordinateColumn kLatitude{"SHP_002",
                                     "shape_pt_lat",
                                     kMaxAbsLatitude,
                                     "[-90, 90]",
                                     "shape_pt_lat alanını ondalıklı enlem değeriyle doldurun.",
                                     "shape_pt_lat için -90 ile 90 arasında bir değer girin."};
constexpr CoordinateColumn kLongitude{"SHP_003",
                                      "shape_pt_lon",
                                      kMaxAbsLongitude,
                                      "[-180, 180]",
                                      "shape_pt_lon alanını ondalıklı boylam değeriyle doldurun.",
                                      "shape_pt_lon için -180 ile 180 arasında bir değer girin."};

constexpr std::string_view kSequenceRemediation =
    "shape_pt_sequence negatif olmayan bir tam sayı olarak girin.";
constexpr std::string_view kDistanceRemediation =
    "shape_dist_traveled alanını sıfır veya pozitif bir değere ayarlayın.";

using IdLookup = absl::flat_hash_map<std::string, std::uint32_t, common::TextHash, common::TextEq>;

// The point list is reserved up front from the entry's size, at one point
// per this many bytes (a row with a shape_id and two coordinates takes more),
// so that it is filled without moving; a reservation is only address space
// until points are written, and is never more than this many points.
constexpr std::uint64_t kMinShapeRowBytes = 24;
constexpr std::uint64_t kMaxReservedPoints = 8'000'000;

// Working state of one call.
struct ShapesState {
  const k1_parse::RawFile& file;
  ShapesResult& out;
  Columns columns;
  IdLookup lookup;
  // Consecutive rows usually share a shape_id, so the last id and its index are cached to skip the
  // hash lookup.
  std::optional<std::pair<std::string, std::uint32_t>> last_id;  // one-entry cache
  // Grown lazily up to the highest shape index that had a parsed sequence value.
  std::vector<SequenceSet> sequences;                            // by shape index
  // Rows left after the header-repeat and blank-record drops; zero with no read error raises
  // ARC_009.
  std::uint64_t data_rows = 0;
  streamed::FrameState frame;

  streamed::NoticeSink sink() { return {file.name, frame.notices, frame.counter, &frame.arc012}; }
};

// A Shape finding without row map.
void add(ShapesState& s, Finding f) {
  f.entity_type = EntityType::Shape;
  f.file = std::string(s.file.name);
  s.frame.notices.push_back(common::make_k2_notice(s.frame.counter, std::move(f)));
}

std::uint32_t shape_index_of(ShapesState& s, std::string_view id) {
  // Same id as the previous row: its index is reused without a lookup.
  if (s.last_id && s.last_id->first == id) return s.last_id->second;
  std::uint32_t index = 0;
  if (const auto it = s.lookup.find(id); it != s.lookup.end()) {
    index = it->second;
  } else {
    // A new id gets the next position in shape_ids, so indexes run 0, 1, 2 in first appearance
    // order and equal positions in that list.
    index = static_cast<std::uint32_t>(s.out.shape_ids.size());
    s.out.shape_ids.emplace_back(id);
    s.lookup.emplace(std::string(id), index);
  }
  // The cache keeps an owned copy of the id rather than the view.
  s.last_id = std::make_pair(std::string(id), index);
  return index;
}

std::uint32_t read_sequence(ShapesState& s, std::optional<std::string_view> cell,
                            std::uint32_t shape_index, std::string_view shape_id,
                            const common::OptText& entity_id, std::uint64_t line) {
  const std::string_view text = gtfs_platform::trim_white_space(cell.value_or(""));
  if (text.empty()) {
    // A blank sequence is reported only when the column exists; either way the point gets
    // kNoSequence and joins no duplicate check.
    if (s.columns.sequence)
      add(s, {.code = "SHP_004",
              .entity_id = entity_id,
              .line = line,
              .field = "shape_pt_sequence",
              .observed = std::string(),
              .message = "shape_pt_sequence zorunludur.",
              .remediation = kSequenceRemediation});
    return kNoSequence;
  }
  const auto v = common::parse_unsigned_integer(text);
  if (!v) {
    add(s, {.code = "SHP_004",
            .entity_id = entity_id,
            .line = line,
            .field = "shape_pt_sequence",
            .observed = std::string(text),
            .message = fmt::format("shape_pt_sequence '{}' geçersiz.", text),
            .remediation = kSequenceRemediation});
    return kNoSequence;
  }
  // Sizes the vector up to this shape; shapes in between that had no sequence yet get an empty
  // set.
  if (shape_index >= s.sequences.size()) s.sequences.resize(shape_index + std::size_t{1});
  // A repeat is reported but the value is still returned, so the duplicate point keeps its
  // sequence; values 1, 2, 2 for one shape give SHP_008 on the third row.
  if (!insert_sequence(s.sequences[shape_index], *v))
    add(s, {.code = "SHP_008",
            .entity_id = entity_id,
            .line = line,
            .field = "shape_pt_sequence",
            .observed = std::to_string(*v),
            .message =
                fmt::format("shape_id '{}' için shape_pt_sequence {} yineleniyor.", shape_id, *v),
            .remediation = "Her shape noktasına benzersiz bir shape_pt_sequence atayın."});
  return *v;
}

double read_coordinate(ShapesState& s, const CoordinateColumn& c, const ColumnIndex& column,
                       std::optional<std::string_view> cell, const common::OptText& entity_id,
                       std::uint64_t line) {
  const std::string_view text = gtfs_platform::trim_white_space(cell.value_or(""));
  if (text.empty()) {
    if (column)
      add(s, {.code = c.code,
              .entity_id = entity_id,
              .line = line,
              .field = std::string(c.column),
              .observed = std::string(),
              .expected = std::string(c.expected),
              .message = fmt::format("{} zorunludur.", c.column),
              .remediation = c.missing_remediation});
    return kNaN;
  }
  const auto v = common::parse_decimal_number(text);
  // Infinite or NaN values count as unreadable and take the missing-value remediation.
  if (!v || !std::isfinite(*v)) {
    add(s, {.code = c.code,
            .entity_id = entity_id,
            .line = line,
            .field = std::string(c.column),
            .observed = std::string(text),
            .expected = std::string(c.expected),
            .message = fmt::format("{} '{}' geçersiz.", c.column, text),
            .remediation = c.missing_remediation});
    return kNaN;
  }
  // Out of range is reported but the value is returned: a longitude of -200.5 exceeds the bound,
  // gets SHP_003, and the point keeps -200.5.
  if (std::fabs(*v) > c.bound) {
    const std::string shown = gtfs_platform::format_text_float(*v);
    add(s, {.code = c.code,
            .entity_id = entity_id,
            .line = line,
            .field = std::string(c.column),
            .observed = shown,
            .expected = std::string(c.expected),
            .message = fmt::format("{} {} değeri {} aralığı dışında.", c.column, shown, c.expected),
            .remediation = c.range_remediation});
  }
  return *v;
}

double read_distance(ShapesState& s, std::optional<std::string_view> cell,
                     const common::OptText& entity_id, std::uint64_t line) {
  const std::string_view text = gtfs_platform::trim_white_space(cell.value_or(""));
  // shape_dist_traveled is optional here: an empty cell gives NaN with no finding.
  if (text.empty()) return kNaN;
  const auto v = common::parse_decimal_number(text);
  if (!v || !std::isfinite(*v)) {
    add(s, {.code = "SHP_021",
            .entity_id = entity_id,
            .line = line,
            .field = "shape_dist_traveled",
            .observed = std::string(text),
            .expected = ">= 0",
            .message = fmt::format("shape_dist_traveled '{}' sayı olarak okunamıyor.", text),
            .remediation = kDistanceRemediation});
    return kNaN;
  }
  // A negative distance is reported and kept as read; zero passes.
  if (*v < 0.0)
    add(s, {.code = "SHP_021",
            .entity_id = entity_id,
            .line = line,
            .field = "shape_dist_traveled",
            .observed = gtfs_platform::format_text_float(*v),
            .expected = ">= 0",
            .message = "shape_dist_traveled negatif olamaz.",
            .remediation = kDistanceRemediation});
  return *v;
}

// The row number as the point keeps it, in 32 bits.
std::uint32_t saturate_line(std::uint64_t line) {
  // Lines above 4,294,967,295 are stored as that maximum instead of wrapping.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(line, std::numeric_limits<std::uint32_t>::max()));
}

void read_row(ShapesState& s, Fields fields, std::uint64_t line) {
  const auto sink = s.sink();
  const auto& headers = s.file.headers;
  streamed::check_field_count(sink, fields.size(), headers.size(), line);
  if (streamed::drop_header_repeat(sink, fields, headers, line)) return;
  // A blank record is dropped before data_rows is counted, so a file of only blank lines still
  // gets ARC_009.
  if (streamed::drop_blank_record(sink, fields, line)) return;
  ++s.data_rows;
  // Character findings are reported at most once per file, guarded by the two flags in frame.
  streamed::check_characters_once(sink, s.frame.arc021_reported, s.frame.arc030_reported, fields,
                                  line);
  s.frame.padding.observe(line, fields, headers, headers.size());

  ShapePointRecord point;
  const std::string_view shape_id = cell_at(fields, s.columns.shape_id).value_or("");
  common::OptText entity_id;
  // Without a shape_id the point keeps the record's default shape_index and no entity id, and the
  // row is still read and stored.
  if (shape_id.empty()) {
    if (s.columns.shape_id)
      add(s, {.code = "SHP_001",
              .line = line,
              .field = "shape_id",
              .observed = std::string(),
              .message = "shape_id zorunludur.",
              .remediation = "shape_id alanını doldurun."});
  } else {
    point.shape_index = shape_index_of(s, shape_id);
    entity_id = std::string(shape_id);
  }
  // Sequence, coordinates and distance are read in this order, which fixes the order of their
  // findings within a row.
  point.shape_pt_sequence = read_sequence(s, cell_at(fields, s.columns.sequence), point.shape_index,
                                          shape_id, entity_id, line);
  point.shape_pt_lat =
      read_coordinate(s, kLatitude, s.columns.lat, cell_at(fields, s.columns.lat), entity_id, line);
  point.shape_pt_lon = read_coordinate(s, kLongitude, s.columns.lon, cell_at(fields, s.columns.lon),
                                       entity_id, line);
  point.shape_dist_traveled = read_distance(s, cell_at(fields, s.columns.dist), entity_id, line);
  point.line = saturate_line(line);
  // Every surviving row adds a point, even one with no readable field, so points line up one to
  // one with data rows.
  s.out.points.push_back(point);
}

void finish(ShapesState& s, const streamed::FrameOutcome& outcome) {
  const auto sink = s.sink();
  if (outcome.read_error) {
    // A read failure marks the result unavailable; the points read before it stay in the result.
    streamed::report_read_failure(sink, *outcome.read_error);
    s.out.unavailable = true;
  }
  streamed::report_unclosed_quote(sink, s.frame.saw_unclosed_quote);
  streamed::report_rfc4180_summary(sink, s.frame.rfc);
  // A read that failed cannot tell an empty file from a cut one.
  if (s.data_rows == 0 && !outcome.read_error) {
    s.frame.notices.push_back(common::make_k2_notice_at(
        s.frame.counter,
        {.entity_type = EntityType::File, .entity_id = s.file.name, .file = s.file.name},
        {.code = "ARC_009",
         .message =
             fmt::format("'{}' dosyasında başlık satırı var ama veri satırı yok.", s.file.name),
         .remediation =
             "Dosyaya en az bir veri satırı ekleyin (veya gereksizse dosyayı kaldırın)."}));
    s.frame.notices.back().severity = gtfs_core::Severity::Info;
  }
  // The padding summary comes last, after the ARC_009 notice; all notices are then moved out of
  // the frame into the result.
  streamed::report_padding_summary(sink, s.frame.padding);
  s.out.notices = std::move(s.frame.notices);
}

}  // namespace

ShapesResult validate_shapes(const k1_parse::RawFile& file, std::span<const std::uint8_t> feed,
                             std::uint64_t* byte_budget, const streamed::StopFlag* stop) {
  ShapesResult out;
  ShapesState s{
      file,
      out,
      Columns{find_column(file.headers, "shape_id"), find_column(file.headers, "shape_pt_lat"),
              find_column(file.headers, "shape_pt_lon"),
              find_column(file.headers, "shape_pt_sequence"),
              find_column(file.headers, "shape_dist_traveled")},
      {},
      {},
      {},
      0,
      {}};
  // For example a 2,400-byte entry reserves 100 points, while a 240,000,000-byte one would give
  // 10,000,000 and is capped at 8,000,000.
  out.points.reserve(
      static_cast<std::size_t>(std::min(file.size / kMinShapeRowBytes, kMaxReservedPoints)));
  // A reopen or entry failure reads no rows and reports nothing of its own.
  const auto outcome = streamed::run_frame(
      file, feed, byte_budget, s.frame,
      [&](std::span<const std::string_view> fields, std::uint64_t line) {
        read_row(s, fields, line);
      },
      stop);
  // finish runs after every outcome of run_frame and is what moves the notices into out.
  finish(s, outcome);
  return out;
}

}  // namespace gtfs_pipeline::k2::shapes
