/*
 * Validates a streamed trips file and builds its trip records. validate_trips resets the intern
 * pools, then lets run_frame feed each data row to read_row. read_row checks the row, interns its
 * repeated text columns into pools (index 0 is always the empty text), parses the small-integer
 * and decimal columns, and tallies missing bikes_allowed values. All findings go into the frame's
 * notice list, which finish moves into the result after the read-failure, padding, bikes, quote,
 * RFC 4180 and empty-file summaries. TripsState ties the per-call working state to the caller's
 * file and result, so it must not outlive them.
 */
#include "pipeline/k2/streamed/trips.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/table_frame.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "pipeline/k2/streamed/streamed_columns.hpp"
#include "pipeline/k2/streamed/streamed_frame.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::trips {
namespace {

using common::Finding;
using gtfs_core::EntityType;
using streamed::cell_or_empty;
using streamed::ColumnIndex;
using streamed::find_column;
using Fields = std::span<const std::string_view>;

// The limit is also written into TRP_014's expected text and message, so the three must change
// together.
constexpr std::size_t kMaxShortNameChars = 20;
constexpr std::uint32_t kMaxDirectionId = 1;
constexpr std::uint32_t kMaxTriState = 2;  // wheelchair_accessible, bikes_allowed, cars_allowed
// Caps how many trip_ids the TRP_021 summary names.
constexpr std::size_t kMaxBikesExamples = 5;
constexpr double kPercent = 100.0;

constexpr std::string_view kDirectionRemediation =
    "direction_id değerini 0 (gidiş) veya 1 (dönüş) olarak ayarlayın.";
constexpr std::string_view kWheelchairRemediation =
    "wheelchair_accessible değerini 0 (bilgi yok), 1 (erişilebilir) veya 2 (erişilemez) olarak "
    "ayarlayın.";
constexpr std::string_view kBikesRemediation =
    "bikes_allowed değerini 0 (bilgi yok), 1 (izinli) veya 2 (izinsiz) olarak ayarlayın.";
constexpr std::string_view kCarsRemediation =
    "cars_allowed değerini 0 (bilgi yok), 1 (araç izinli) veya 2 (araç izinsiz) olarak ayarlayın.";

// Each index is empty when the header lacks that column. Per-row "required" findings are raised
// only for columns that exist.
struct Columns {
  ColumnIndex trip_id, route_id, service_id, shape_id, trip_headsign, trip_short_name, direction_id,
      block_id, wheelchair_accessible, bikes_allowed, cars_allowed, safe_duration_factor,
      safe_duration_offset, jp_office_id, jp_pattern_id, jp_trip_desc;
};

Columns find_columns(const std::vector<std::string>& h) {
  return Columns{find_column(h, "trip_id"),
                 find_column(h, "route_id"),
                 find_column(h, "service_id"),
                 find_column(h, "shape_id"),
                 find_column(h, "trip_headsign"),
                 find_column(h, "trip_short_name"),
                 find_column(h, "direction_id"),
                 find_column(h, "block_id"),
                 find_column(h, "wheelchair_accessible"),
                 find_column(h, "bikes_allowed"),
                 find_column(h, "cars_allowed"),
                 find_column(h, "safe_duration_factor"),
                 find_column(h, "safe_duration_offset"),
                 find_column(h, "jp_office_id"),
                 find_column(h, "jp_pattern_id"),
                 find_column(h, "jp_trip_desc")};
}

// The lookup map of each pool of the intern table.
struct Lookups {
  // Maps each interned text to its pool index. The keys are owned copies, because the row views
  // they come from are reused for the next record.
  PoolLookup route_id, service_id, shape_id, trip_headsign, trip_short_name, block_id, jp_office_id,
      jp_pattern_id;
};

// Trips without a bikes_allowed value against trips with a parsed one.
struct BikesTally {
  std::uint64_t missing = 0;
  std::uint64_t present = 0;
  // The first trip without a value. It becomes the line of the TRP_021 summary when only some
  // trips lack one.
  std::optional<std::uint64_t> first_missing_line;
  std::vector<std::string> examples;
};

// Texts of one small-integer column's two findings.
struct EnumColumn {
  std::string_view code;
  std::string_view column;
  std::uint32_t max;
  std::string_view expected;
  std::string_view unparsable_template;  // filled with the trimmed text
  std::string_view range_template;       // filled with the number (may ignore it)
  std::string_view remediation;
};

// With max 1, a parsed direction_id of 2 raises TRP_005 through range_template, while text such as
// "x" raises it through unparsable_template.
constexpr EnumColumn kDirection{"TRP_005",
                                "direction_id",
                                kMaxDirectionId,
                                "0 or 1",
                                "direction_id '{}' geçersiz; 0 veya 1 olmalıdır.",
                                "direction_id {} geçersiz; 0 veya 1 olmalıdır.",
                                kDirectionRemediation};
constexpr EnumColumn kWheelchair{"TRP_006",
                                 "wheelchair_accessible",
                                 kMaxTriState,
                                 "0, 1 or 2",
                                 "wheelchair_accessible '{}' sayı olarak okunamıyor.",
                                 "wheelchair_accessible 0, 1 veya 2 olmalıdır.",
                                 kWheelchairRemediation};
constexpr EnumColumn kBikes{"TRP_007",
                            "bikes_allowed",
                            kMaxTriState,
                            "0, 1 or 2",
                            "bikes_allowed '{}' sayı olarak okunamıyor.",
                            "bikes_allowed 0, 1 veya 2 olmalıdır.",
                            kBikesRemediation};
constexpr EnumColumn kCars{"TRP_032",
                           "cars_allowed",
                           kMaxTriState,
                           "0, 1 or 2",
                           "cars_allowed '{}' sayı olarak okunamıyor.",
                           "cars_allowed 0, 1 veya 2 olmalıdır.",
                           kCarsRemediation};

// Working state of one call.
struct TripsState {
  const k1_parse::RawFile& file;
  TripsResult& out;
  Columns columns;
  Lookups lookups;
  BikesTally bikes;
  streamed::FrameState frame;

  // Built anew at each use from the frame's members, so rows and summaries report into the same
  // notice list and counter.
  streamed::NoticeSink sink() { return {file.name, frame.notices, frame.counter, &frame.arc012}; }
};

TripsState start(const k1_parse::RawFile& file, TripsResult& out) {
  TripInternTable& t = out.intern;
  // Each pool is reset to a single empty string, so index 0 stands for an empty or absent value.
  // intern_idx relies on this to hand out 0 for empty text and fresh indices from 1.
  for (StringPool* pool :
       {&t.route_id_pool, &t.service_id_pool, &t.shape_id_pool, &t.trip_headsign_pool,
        &t.trip_short_name_pool, &t.block_id_pool, &t.jp_office_id_pool, &t.jp_pattern_id_pool})
    pool->assign(1, std::string());
  // The state holds references to file and out. It is valid only while the caller's result lives,
  // as in validate_trips.
  TripsState s{file, out, find_columns(file.headers), {}, {}, {}};
  // These flags record whether the header has the column, not whether any row fills it.
  t.has_trip_headsign = s.columns.trip_headsign.has_value();
  t.has_trip_short_name = s.columns.trip_short_name.has_value();
  t.has_jp_trip_desc = s.columns.jp_trip_desc.has_value();
  return s;
}

// A Trip finding without row map.
void add(TripsState& s, Finding f) {
  // Entity type and file are set here, so callers fill only the finding's own fields.
  f.entity_type = EntityType::Trip;
  f.file = std::string(s.file.name);
  s.frame.notices.push_back(common::make_k2_notice(s.frame.counter, std::move(f)));
}

std::string_view trimmed(Fields fields, const ColumnIndex& column) {
  return gtfs_platform::trim_white_space(cell_or_empty(fields, column));
}

std::optional<std::uint32_t> enum_value(TripsState& s, const EnumColumn& c, std::string_view text,
                                        const common::OptText& entity_id, std::uint64_t line) {
  // An empty cell means no value and raises no finding.
  if (text.empty()) return std::nullopt;
  const auto v = common::parse_unsigned_integer(text);
  if (!v) {
    add(s, {.code = c.code,
            .entity_id = entity_id,
            .line = line,
            .field = std::string(c.column),
            .observed = std::string(text),
            .expected = std::string(c.expected),
            .message = fmt::format(fmt::runtime(c.unparsable_template), text),
            .remediation = c.remediation});
    return std::nullopt;
  }
  // An out-of-range value is reported but still returned. For example, wheelchair_accessible "3"
  // raises TRP_006, yet the record keeps 3.
  if (*v > c.max) {
    add(s, {.code = c.code,
            .entity_id = entity_id,
            .line = line,
            .field = std::string(c.column),
            .observed = std::to_string(*v),
            .expected = std::string(c.expected),
            .message = fmt::format(fmt::runtime(c.range_template), *v),
            .remediation = c.remediation});
  }
  return v;
}

std::optional<double> decimal_value(TripsState& s, std::string_view column, std::string_view text,
                                    const std::string& trip_id, std::uint64_t line) {
  // Infinite and NaN results count as unreadable, like text that does not parse, and all of them
  // raise TRP_034.
  if (text.empty()) return std::nullopt;
  const auto v = common::parse_decimal_number(text);
  if (v && std::isfinite(*v)) return v;
  add(s, {.code = "TRP_034",
          .entity_id = trip_id,
          .line = line,
          .field = std::string(column),
          .observed = std::string(text),
          .expected = "ondalık sayı",
          .message = fmt::format("{} '{}' ondalık sayı olarak okunamıyor.", column, text),
          .remediation = "safe_duration alanlarını ondalık sayı olarak girin."});
  return std::nullopt;
}

void tally_bikes(BikesTally& bikes, const TripRecord& trip, std::string_view text,
                 std::uint64_t line) {
  // Any parsed value counts as present, out-of-range ones included. A missing value is counted
  // only when the cell is empty.
  if (trip.bikes_allowed) {
    ++bikes.present;
    return;
  }
  if (!text.empty()) return;  // unparsable: counted neither way
  ++bikes.missing;
  if (!bikes.first_missing_line) bikes.first_missing_line = line;
  // Trips with an empty trip_id are counted as missing but never named. The examples can therefore
  // be fewer than the count even below the cap.
  if (!trip.trip_id.empty() && bikes.examples.size() < kMaxBikesExamples)
    bikes.examples.push_back(trip.trip_id);
}

void read_row(TripsState& s, Fields fields, std::uint64_t line) {
  const auto sink = s.sink();
  const auto& headers = s.file.headers;
  // The field count is checked before the repeat test, so a repeated header line is also checked
  // for its width but yields no record.
  streamed::check_field_count(sink, fields.size(), headers.size(), line);
  if (streamed::drop_header_repeat(sink, fields, headers, line)) return;
  s.frame.padding.observe(line, fields, headers, headers.size());

  TripInternTable& t = s.out.intern;
  TripRecord trip;
  trip.line = line;
  // trip_id, route_id, service_id and jp_trip_desc are taken untrimmed. The other text columns
  // below are trimmed before interning.
  trip.trip_id = std::string(cell_or_empty(fields, s.columns.trip_id));
  const common::OptText entity_id =
      trip.trip_id.empty() ? common::OptText() : common::OptText(trip.trip_id);
  // Raised only when the column exists. A file without a trip_id column gets no finding per row
  // here.
  if (trip.trip_id.empty() && s.columns.trip_id)
    add(s, {.code = "TRP_001",
            .line = line,
            .field = "trip_id",
            .observed = std::string(),
            .message = "trip_id zorunludur.",
            .remediation = "Her sefere benzersiz bir trip_id atayın."});

  trip.route_id_idx =
      intern_idx(cell_or_empty(fields, s.columns.route_id), t.route_id_pool, s.lookups.route_id);
  trip.service_id_idx = intern_idx(cell_or_empty(fields, s.columns.service_id), t.service_id_pool,
                                   s.lookups.service_id);
  // Index 0 can only come from an empty cell, because start keeps the empty text at index 0 of
  // every pool.
  if (trip.route_id_idx == 0 && s.columns.route_id)
    add(s, {.code = "TRP_031",
            .line = line,
            .field = "route_id",
            .observed = std::string(),
            .message = "route_id zorunludur.",
            .remediation = "Her sefere geçerli bir route_id atayın."});
  if (trip.service_id_idx == 0 && s.columns.service_id)
    add(s,
        {.code = "TRP_035",
         .line = line,
         .field = "service_id",
         .observed = std::string(),
         .expected = "(dolu)",
         .message = "service_id zorunludur; boş bırakılan sefer hiçbir takvime bağlanmaz.",
         .remediation =
             "Her sefere calendar.txt veya calendar_dates.txt'te tanımlı bir service_id atayın."});

  trip.shape_id_idx =
      intern_idx(trimmed(fields, s.columns.shape_id), t.shape_id_pool, s.lookups.shape_id);
  // Taken once so the length check and the interned value use the same trimmed text.
  // char_count_above yields a count only past the limit.
  const std::string_view short_name = trimmed(fields, s.columns.trip_short_name);
  if (const auto chars = common::char_count_above(short_name, kMaxShortNameChars))
    add(s, {.code = "TRP_014",
            .entity_id = entity_id,
            .line = line,
            .field = "trip_short_name",
            .observed = std::to_string(*chars),
            .expected = "≤20",
            .message = fmt::format("trip_short_name {} karakter; 20'yi aşmamalıdır.", *chars),
            .remediation = "trip_short_name'i kısaltın."});
  trip.trip_headsign_idx = intern_idx(trimmed(fields, s.columns.trip_headsign),
                                      t.trip_headsign_pool, s.lookups.trip_headsign);
  trip.trip_short_name_idx =
      intern_idx(short_name, t.trip_short_name_pool, s.lookups.trip_short_name);
  trip.block_id_idx =
      intern_idx(trimmed(fields, s.columns.block_id), t.block_id_pool, s.lookups.block_id);
  trip.jp_office_id_idx = intern_idx(trimmed(fields, s.columns.jp_office_id), t.jp_office_id_pool,
                                     s.lookups.jp_office_id);
  trip.jp_pattern_id_idx = intern_idx(trimmed(fields, s.columns.jp_pattern_id),
                                      t.jp_pattern_id_pool, s.lookups.jp_pattern_id);
  // Keyed by trip_id. A later row with the same trip_id replaces the earlier description.
  if (const std::string_view desc = cell_or_empty(fields, s.columns.jp_trip_desc); !desc.empty())
    t.jp_trip_desc_by_trip.insert_or_assign(trip.trip_id, std::string(desc));

  const Columns& c = s.columns;
  trip.direction_id = enum_value(s, kDirection, trimmed(fields, c.direction_id), entity_id, line);
  trip.wheelchair_accessible =
      enum_value(s, kWheelchair, trimmed(fields, c.wheelchair_accessible), entity_id, line);
  const std::string_view bikes = trimmed(fields, c.bikes_allowed);
  trip.bikes_allowed = enum_value(s, kBikes, bikes, entity_id, line);
  // Must follow the bikes_allowed parse, since the tally reads trip.bikes_allowed to tell present
  // from missing.
  tally_bikes(s.bikes, trip, bikes, line);
  trip.cars_allowed = enum_value(s, kCars, trimmed(fields, c.cars_allowed), entity_id, line);
  trip.safe_duration_factor = decimal_value(
      s, "safe_duration_factor", trimmed(fields, c.safe_duration_factor), trip.trip_id, line);
  trip.safe_duration_offset = decimal_value(
      s, "safe_duration_offset", trimmed(fields, c.safe_duration_offset), trip.trip_id, line);
  // The record is kept whatever findings the row raised.
  s.out.records.push_back(std::move(trip));
}

void report_bikes_summary(TripsState& s) {
  const BikesTally& bikes = s.bikes;
  const std::uint64_t m = bikes.missing;
  const std::uint64_t with = bikes.present;
  // No finding when every trip has a value, or when the file has no rows.
  if (m == 0) return;
  const std::uint64_t t = m + with;
  const std::string observed = fmt::format("{}/{}", m, t);
  // No trip has a value, so one file-wide finding is raised without a line. For example, 40 empty
  // cells give observed "40/40".
  if (with == 0) {
    add(s,
        {.code = "TRP_021",
         .field = "bikes_allowed",
         .observed = observed,
         .expected = "0",
         .message = fmt::format(
             "Bu feed'de bikes_allowed alanı hiçbir seferde belirtilmemiş ({} sefer).", m),
         .remediation =
             "bikes_allowed değerini 0 (bilgi yok), 1 (bisiklet izinli) veya 2 (bisiklet izinsiz) "
             "olarak ayarlayın."});
    return;
  }
  // For example, 3 missing of 12 gives observed "3/12" and a share printed as "25%".
  const double share = static_cast<double>(m) / static_cast<double>(t) * kPercent;
  std::string suffix;
  if (!bikes.examples.empty()) {
    // With 8 missing and 5 examples, the list ends in ", …" to show that more trips lack the
    // value.
    const bool more = m > bikes.examples.size();
    suffix =
        fmt::format(" Örnek seferler: {}{}.", fmt::join(bikes.examples, ", "), more ? ", …" : "");
  }
  add(s, {.code = "TRP_021",
          .line = bikes.first_missing_line,
          .field = "bikes_allowed",
          .observed = observed,
          .expected = "0",
          .message = fmt::format("{} seferin {} tanesinde bikes_allowed belirtilmemiş ({:.0f}%).{}",
                                 t, m, share, suffix),
          .remediation = "Tüm seferlerin bikes_allowed alanını 0 (bilgi yok), 1 (bisiklet izinli) "
                         "veya 2 (bisiklet "
                         "izinsiz) olarak doldurun."});
}

// The order of the calls below sets the order of the summary notices after the row findings.
void finish(TripsState& s, const streamed::FrameOutcome& outcome) {
  const auto sink = s.sink();
  if (outcome.read_error) {
    streamed::report_read_failure(sink, *outcome.read_error);
    // A failed read marks the result unavailable, but the records read before the failure are
    // kept.
    s.out.unavailable = true;
  }
  streamed::report_padding_summary(sink, s.frame.padding);
  report_bikes_summary(s);
  streamed::report_unclosed_quote(sink, s.frame.saw_unclosed_quote);
  streamed::report_rfc4180_summary(sink, s.frame.rfc);
  // A read that failed cannot tell an empty file from a cut one.
  if (s.out.records.empty() && !outcome.read_error) {
    s.frame.notices.push_back(common::make_k2_notice_at(
        s.frame.counter,
        {.entity_type = EntityType::File, .entity_id = s.file.name, .file = s.file.name},
        {.code = "ARC_035",
         .observed = s.file.name,
         .message =
             fmt::format("Zorunlu GTFS dosyası '{}' hiç veri satırı içermiyor.", s.file.name),
         .remediation =
             "Dosyaya gerçek verileri ekleyin; boş bırakmak dosyayı eklememekle aynıdır."}));
  }
  // Moves the notices out, which leaves the frame's list empty.
  s.out.notices = std::move(s.frame.notices);
}

}  // namespace

// For example, from the pool [""], "R1" gets 1, "R2" gets 2, and "R1" again gets 1 from the
// lookup. Empty text gets 0 without touching the pool.
std::uint32_t intern_idx(std::string_view text, StringPool& pool, PoolLookup& lookup) {
  if (text.empty()) return 0;
  if (const auto it = lookup.find(text); it != lookup.end()) return it->second;
  // The new index is the pool's size before the append, so pool[idx] always holds text.
  const auto idx = static_cast<std::uint32_t>(pool.size());
  pool.emplace_back(text);
  lookup.emplace(std::string(text), idx);
  return idx;
}

TripsResult validate_trips(const k1_parse::RawFile& file, std::span<const std::uint8_t> feed,
                           std::uint64_t* byte_budget, const streamed::StopFlag* stop) {
  TripsResult out;
  TripsState s = start(file, out);
  // The stop flag and byte budget are only passed through. Each row's fields are views that are
  // valid only during the call.
  const auto outcome = streamed::run_frame(
      file, feed, byte_budget, s.frame,
      [&](std::span<const std::string_view> fields, std::uint64_t line) {
        read_row(s, fields, line);
      },
      stop);
  // Reported before finish, so the open failure precedes the summary notices in the result.
  if (outcome.open_failure) streamed::report_open_failure(s.sink(), *outcome.open_failure);
  finish(s, outcome);
  return out;
}

}  // namespace gtfs_pipeline::k2::trips
