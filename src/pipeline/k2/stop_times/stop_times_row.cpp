/*
 * Validates one stop_times record of a chunk and stores what the later whole-file checks need.
 * validate_stop_time_row first runs the archive checks, which may drop the record, then reads
 * trip_id, stop_sequence, stop_id, both times and the four pickup and drop-off enums, and checks
 * timepoint or the time pair, distance, headsign, booking and flex rules. Findings go through
 * RowNotices into the chunk's notices with a (row, RowStep) place, except STM_018 and STM_019,
 * which are held in the chunk's pending sets for a possible summary. A record with a trip id ends
 * as one CompactStopTime plus sparse side tables keyed by the low 32 bits of its row number.
 */
#include "pipeline/k2/stop_times/stop_times_row.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "pipeline/k2/stop_times/stop_times_flex.hpp"
#include "pipeline/k2/stop_times/stop_times_folds.hpp"
#include "pipeline/k2/stop_times/stop_times_parsers.hpp"
#include "pipeline/k2/streamed/streamed_checks.hpp"
#include "platform/float_format.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::stop_times {
namespace {

using gtfs_core::EntityType;

constexpr std::string_view kTimeExpected = "HH:MM:SS";
constexpr std::string_view kFilledExpected = "dolu";
constexpr std::string_view kTimepointExpected = "0 or 1";
constexpr std::string_view kDistanceExpected = ">= 0";
constexpr std::string_view kHeadsignBadChars = "!$%*=\\_";
// kHeadsignBadChars as a table: a headsign is looked through once per row.
constexpr std::array<bool, 256> kHeadsignBad = [] {
  std::array<bool, 256> t{};
  for (const char c : kHeadsignBadChars) t[static_cast<unsigned char>(c)] = true;
  return t;
}();
// Compared with the trimmed cell text, so only exactly "2" means phone booking; "02" does not.
constexpr std::string_view kPhoneBooking = "2";
constexpr std::uint32_t kExactTimepoint = 1;
constexpr std::string_view kStopSequenceRemediation =
    "stop_sequence negatif olmayan bir tam sayı olarak girin.";
constexpr std::string_view kTimepointRemediation =
    "timepoint değerini 0 (yaklaşık) veya 1 (kesin) olarak ayarlayın.";
constexpr std::string_view kBothTimesRemediation =
    "Her iki zaman alanını birlikte doldurun veya ikisini de boş bırakın.";
constexpr std::string_view kDistanceRemediation =
    "shape_dist_traveled değerini sıfır veya pozitif bir sayıya ayarlayın.";

// One parsed time cell: an empty cell keeps the defaults kAbsent and kNoTime, an unreadable one
// becomes kInvalid with kBadTime.
struct TimeField {
  TimeState state = TimeState::kAbsent;
  std::uint32_t stored = kNoTime;
  std::string_view text;  // trimmed
};

inline std::string_view trimmed(std::span<const std::string_view> fields,
                                const ColumnIndex& column) {
  return gtfs_platform::trim_white_space(cell(fields, column));
}

// The archive checks of a streamed record; false when the record ends there
// (a repeated header or an all-blank record).
bool archive_checks(const StopTimesColumns& c, StChunk& chunk,
                    std::span<const std::string_view> fields, std::uint64_t row, bool plain_bytes) {
  const auto& headers = c.file->headers;
  const streamed::NoticeSink sink{c.file->name, chunk.notices.list, chunk.notice_counter};
  // The field count is checked even on a record that is then dropped.
  streamed::check_field_count(sink, fields.size(), c.header_width, row);
  // The || stops at the first drop, so a repeated header is not also checked as blank.
  const bool dropped = streamed::drop_header_repeat(sink, fields, headers, row) ||
                       streamed::drop_blank_record(sink, fields, row);
  if (!dropped) {
    if (!plain_bytes)
      streamed::check_characters_once(sink, chunk.arc021_reported, chunk.arc030_reported, fields,
                                      row);
    chunk.padding.observe(row, fields, headers, c.header_width);
  }
  // The sink appends only to the notice list, so the places are brought level here: each notice
  // the checks above added gets (row, kArchiveChecks), while earlier places stay as they were.
  // Without this the list and its places would fall out of step.
  chunk.notices.places.resize(chunk.notices.list.size(), place_of(row, RowStep::kArchiveChecks));
  return !dropped;
}

TimeField read_time(std::span<const std::string_view> fields, const ColumnIndex& column,
                    std::string_view name, std::string_view code, RowStep step,
                    std::string_view remediation, RowNotices& out) {
  TimeField t;
  t.text = trimmed(fields, column);
  // Fast path for the usual shape, e.g. "7:05:00" stores 7*3600+5*60 = 25500 seconds; other text
  // goes to the full parser for its value or its error text.
  if (const auto common = common_time(t.text)) {
    t.state = TimeState::kPresent;
    t.stored = stored_seconds(*common);
    return t;
  }
  auto parsed = parse_gtfs_time_raw(t.text, name);
  // The empty text gives neither value nor error, so the field stays kAbsent with kNoTime and no
  // notice is made.
  if (parsed.value) {
    t.state = TimeState::kPresent;
    t.stored = stored_seconds(*parsed.value);
  } else if (parsed.error) {
    // An unreadable time stores kBadTime and is reported with the row's trip as entity.
    t.state = TimeState::kInvalid;
    t.stored = kBadTime;
    out.trip_notice(step, {.code = code,
                           .field = std::string(name),
                           .observed = std::string(t.text),
                           .expected = std::string(kTimeExpected),
                           .message = std::move(*parsed.error),
                           .remediation = remediation});
  }
  return t;
}

// A pickup or drop-off enum column, its finding reported at once or, with
// `held`, held back for the end of the file.
std::optional<std::uint32_t> read_enum(std::span<const std::string_view> fields,
                                       const ColumnIndex& column, std::string_view name,
                                       std::string_view code, RowStep step, HeldFindings* held,
                                       RowNotices& out) {
  // Without the column the row has no value and no finding.
  if (!column) return std::nullopt;
  const std::string_view text = trimmed(fields, column);
  // 0 to 3 as one digit skips the full parser.
  if (const auto value = common_enum_value(text)) return value;
  EnumOutcome parsed = parse_pickup_dropoff_col(text, name);
  // The empty text and valid values end here; with a finding, 4 or more still returns its value,
  // e.g. "7" gives 7, while non-integer text returns nothing.
  if (!parsed.finding) return parsed.value;
  // pickup_type and drop_off_type pass no held set and are reported at once; the continuous
  // columns hold theirs, and once summarised only the trip id is passed on, nothing when it is
  // empty, so no notice is built per row.
  if (held == nullptr) {
    out.chunk.notices.add(enum_notice(out, code, name, std::move(*parsed.finding)),
                          place_of(out.row, step));
  } else if (summarised(*held)) {
    hold_unbuilt(*held, out.trip.empty() ? std::nullopt : std::optional(out.trip));
  } else {
    hold(*held, enum_notice(out, code, name, std::move(*parsed.finding)));
  }
  return parsed.value;
}

std::uint32_t intern_stop(StChunk& chunk, std::string_view stop) {
  const std::uint32_t idx = chunk.stop_pool.intern(stop);
  // New slots start at 0, which validate_stop_time_row reads as a stop with no first line yet.
  if (idx >= chunk.stop_first_line.size()) chunk.stop_first_line.resize(idx + 1, 0);
  return idx;
}

// timepoint; true when it is 1 (the row is an exact time point).
bool check_timepoint(const StopTimesColumns& c, StChunk& chunk,
                     std::span<const std::string_view> fields, const TimeField& arrival,
                     const TimeField& departure, RowNotices& out) {
  // Returns true only for a readable timepoint of 1, whether or not a time is missing; every other
  // case returns false so the caller runs check_both_times instead.
  if (!c.timepoint) return false;
  const std::string_view text = trimmed(fields, c.timepoint);
  if (text.empty()) {
    // Empty cells are only counted, not reported.
    ++chunk.empty_timepoints;
    return false;
  }
  const auto digit = single_digit(text);
  // A single digit skips parse_u32_cell, which is needed only for the error text of other input.
  auto parsed = digit ? common::ParseOutcome<std::uint32_t>::ok(*digit)
                      : common::parse_u32_cell("timepoint", text);
  if (parsed.error) {
    out.trip_notice(RowStep::kTimepoint, {.code = "STM_022",
                                          .field = "timepoint",
                                          .observed = std::string(text),
                                          .expected = std::string(kTimepointExpected),
                                          .message = std::move(*parsed.error),
                                          .remediation = kTimepointRemediation});
    return false;
  }
  const auto value = parsed.value;
  // Readable but above 1, e.g. "2", is STM_022 with the number as observed.
  if (*value > kExactTimepoint) {
    out.trip_notice(RowStep::kTimepoint, {.code = "STM_022",
                                          .field = "timepoint",
                                          .observed = std::to_string(*value),
                                          .expected = std::string(kTimepointExpected),
                                          .message = "timepoint 0 veya 1 olmalıdır.",
                                          .remediation = kTimepointRemediation});
    return false;
  }
  if (*value != kExactTimepoint) return false;

  const bool no_arrival = arrival.state == TimeState::kAbsent;
  const bool no_departure = departure.state == TimeState::kAbsent;
  // A kInvalid time counts as present here; read_time has already reported it.
  if (!no_arrival && !no_departure) return true;
  std::string_view variant, field, label, remediation;
  if (no_arrival && no_departure) {
    variant = "missing_both";
    field = "arrival_time|departure_time";
    label = "arrival_time ve departure_time";
    remediation =
        "Kesin zaman noktalarında arrival_time ve departure_time alanlarını geçerli HH:MM:SS "
        "değerleriyle doldurun.";
  } else if (no_departure) {
    variant = "missing_departure";
    field = label = "departure_time";
    remediation =
        "Kesin zaman noktalarında departure_time alanını geçerli HH:MM:SS değeriyle doldurun.";
  } else {
    variant = "missing_arrival";
    field = label = "arrival_time";
    remediation =
        "Kesin zaman noktalarında arrival_time alanını geçerli HH:MM:SS değeriyle doldurun.";
  }
  // One STM_047 per trip in the chunk: later rows of the same trip are folded into the first
  // notice, whose list index the slot holds.
  std::uint32_t& first = trip_fold_slot(chunk, out.trip, out.row);
  if (first != kNoFold) {
    fold_row_finding(chunk.notices.list.at(first), out.row, field);
    ++chunk.notice_counter;  // the folded finding keeps its number
    return true;
  }
  // The slot must take the index before trip_notice appends, as that append is where the new
  // notice lands.
  first = static_cast<std::uint32_t>(chunk.notices.list.size());
  auto& n =
      out.trip_notice(RowStep::kTimepoint,
                      {.code = "STM_047",
                       .field = std::string(field),
                       .observed = std::string(),
                       .expected = std::string(kFilledExpected),
                       .message = fmt::format(
                           "trip_id '{}' satırında timepoint=1 (kesin zaman noktası) ama {} eksik.",
                           out.trip, label),
                       .remediation = remediation});
  // The variant tells which of the three messages was used.
  n.details = gtfs_core::notice::Details{
      {std::string(gtfs_core::notice::kMessageVariantDetail), std::string(variant)}};
  return true;
}

// A time without its partner (rows that are no exact time point).
void check_both_times(const TimeField& arrival, const TimeField& departure, RowNotices& out) {
  // Invalid times count as present, so only a truly empty partner is reported; at most one of the
  // two notices is made per row.
  const bool has_arrival = arrival.state != TimeState::kAbsent;
  const bool has_departure = departure.state != TimeState::kAbsent;
  if (has_arrival && !has_departure) {
    out.trip_notice(
        RowStep::kBothTimes,
        {.code = "STM_034",
         .field = "departure_time",
         .expected = std::string(kFilledExpected),
         .message = fmt::format("trip_id '{}' satırında arrival_time tanımlı ama departure_time "
                                "eksik.",
                                out.trip),
         .remediation = kBothTimesRemediation});
  } else if (has_departure && !has_arrival) {
    out.trip_notice(
        RowStep::kBothTimes,
        {.code = "STM_034",
         .field = "arrival_time",
         .expected = std::string(kFilledExpected),
         .message = fmt::format("trip_id '{}' satırında departure_time tanımlı ama arrival_time "
                                "eksik.",
                                out.trip),
         .remediation = kBothTimesRemediation});
  }
}

// shape_dist_traveled as stored (NaN when missing or unreadable).
float read_distance(std::span<const std::string_view> fields, const ColumnIndex& column,
                    RowNotices& out) {
  constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
  const std::string_view text = trimmed(fields, column);
  // An empty cell is simply missing, with no notice.
  if (text.empty()) return kMissing;
  const auto value = common::parse_decimal_number(text);
  if (!value) {
    out.trip_notice(RowStep::kShapeDist,
                    {.code = "STM_030",
                     .field = "shape_dist_traveled",
                     .observed = std::string(text),
                     .expected = std::string(kDistanceExpected),
                     .message = fmt::format("'{}' için f64 bekleniyor, alınan: {}",
                                            "shape_dist_traveled", text),
                     .remediation = kDistanceRemediation});
    return kMissing;
  }
  // A negative distance is reported but still stored, unlike an unreadable one.
  if (*value < 0.0)
    out.trip_notice(RowStep::kShapeDist, {.code = "STM_030",
                                          .field = "shape_dist_traveled",
                                          .observed = gtfs_platform::format_text_float(*value),
                                          .expected = std::string(kDistanceExpected),
                                          .message = "shape_dist_traveled negatif olamaz.",
                                          .remediation = kDistanceRemediation});
  // A NaN from the parser is stored as missing, like an empty cell.
  if (std::isnan(*value)) return kMissing;
  // Narrowed to float, so large values lose digits: 1234567.89 is stored as 1234567.875.
  return static_cast<float>(*value);
}

// The trimmed headsign, reported for a character Google Transit
// does not show.
std::string_view check_headsign(std::span<const std::string_view> fields, const ColumnIndex& column,
                                RowNotices& out) {
  const std::string_view headsign = trimmed(fields, column);
  std::size_t bad = 0;
  while (bad < headsign.size() && !kHeadsignBad[static_cast<unsigned char>(headsign[bad])]) ++bad;
  if (bad < headsign.size()) {
    const std::string_view ch = headsign.substr(bad, 1);
    out.trip_notice(
        RowStep::kHeadsign,
        {.code = "STM_042",
         .field = "stop_headsign",
         .observed = fmt::format("'{}' karakteri içeriyor", ch),
         .message = fmt::format("stop_headsign '{}' Google Transit tarafından desteklenmeyen "
                                "karakter içeriyor: '{}'.",
                                headsign, ch),
         .remediation = "stop_headsign değerinden ! $ % \\ * = _ karakterlerini kaldırın."});
  }
  // The trimmed headsign is returned whether or not it was reported.
  return headsign;
}

// Phone booking (type 2) without its booking rule.
void check_booking(const StopTimesColumns& c, std::span<const std::string_view> fields,
                   RowNotices& out) {
  // The type text is trimmed but the rule id cell is not, so a rule id of only spaces counts as
  // filled.
  const bool pickup = trimmed(fields, c.pickup_type) == kPhoneBooking &&
                      cell(fields, c.pickup_booking_rule_id).empty();
  const bool drop_off = trimmed(fields, c.drop_off_type) == kPhoneBooking &&
                        cell(fields, c.drop_off_booking_rule_id).empty();
  if (!pickup && !drop_off) return;
  // When both are missing only the pickup side is reported.
  const std::string_view type = pickup ? "pickup_type=2" : "drop_off_type=2";
  const std::string_view field = pickup ? "pickup_booking_rule_id" : "drop_off_booking_rule_id";
  out.trip_notice(
      RowStep::kBooking,
      {.code = "STM_059",
       .field = std::string(field),
       .message = fmt::format("trip_id '{}' {} (telefonla rezervasyon) ama {} eksik.", out.trip,
                              type, field),
       .remediation = "Talep-üzerine biniş/iniş için booking_rules.txt'teki ilgili kuralı bu alana "
                      "bağlayın."});
}

bool forbids_continuous(const std::optional<std::uint32_t>& v) {
  // True for a parsed 0, 2 or 3; false for 1, for 4 or more and for no value.
  return v && (*v == 0 || *v == 2 || *v == 3);
}

}  // namespace

std::uint32_t find_or_add_trip(StChunk& chunk, std::string_view trip, std::uint64_t row) {
  // Rows of one trip that follow each other find the cached key without interning.
  if (chunk.cached_trip != kNoTrip && chunk.trip_ids.at(chunk.cached_trip) == trip)
    return chunk.cached_trip;
  const std::uint32_t key = chunk.trip_ids.intern(trip);
  // A key equal to trips.size() is a trip new to this chunk, so trips stays indexed by the intern
  // key; its TripAgg starts from this row.
  if (key == chunk.trips.size()) chunk.trips.push_back(TripAgg{row, false});
  chunk.cached_trip = key;
  return key;
}

void validate_stop_time_row(const StopTimesColumns& c, StChunk& chunk,
                            std::span<const std::string_view> fields, std::uint64_t row,
                            bool plain_bytes) {
  // A dropped record stores nothing and is not counted in record_count.
  if (!archive_checks(c, chunk, fields, row, plain_bytes)) return;
  // The trip id is used untrimmed, both for notice entities and as intern key.
  const std::string_view trip = cell(fields, c.trip_id);
  RowNotices out{chunk, c.file->name, row, trip};

  // STM_046 is only raised when the file has a trip_id column; the notice sets no entity_id.
  if (trip.empty() && c.trip_id)
    out.add(RowStep::kTripId,
            {.code = "STM_046",
             .entity_type = EntityType::Trip,
             .field = "trip_id",
             .observed = std::string(),
             .message = "trip_id zorunludur.",
             .remediation = "Her stop_times satırına geçerli bir trip_id girin."});

  std::optional<std::uint32_t> sequence;
  const std::string_view sequence_text = trimmed(fields, c.stop_sequence);
  if (sequence_text.empty()) {
    // Only an existing column's empty cell is reported.
    if (c.stop_sequence)
      out.trip_notice(RowStep::kStopSequence, {.code = "STM_005",
                                               .field = "stop_sequence",
                                               .observed = std::string(),
                                               .message = "stop_sequence zorunludur.",
                                               .remediation = kStopSequenceRemediation});
  } else {
    sequence = common::parse_unsigned_integer(sequence_text);
    // Only a value that is no number needs the cell parser, for its error text.
    auto parsed = sequence ? common::ParseOutcome<std::uint32_t>::ok(*sequence)
                           : common::parse_u32_cell("stop_sequence", sequence_text);
    if (parsed.error)
      out.trip_notice(RowStep::kStopSequence, {.code = "STM_005",
                                               .field = "stop_sequence",
                                               .observed = std::string(sequence_text),
                                               .message = std::move(*parsed.error),
                                               .remediation = kStopSequenceRemediation});
  }
  // The order check itself runs over the whole file once the chunks are
  // merged; a sequenced row already makes its trip known here.
  std::uint32_t trip_key = kNoTrip;
  // An empty trip id with a sequence still gets a key, for the interned empty text, which
  // unstored_sequences carries.
  if (sequence) trip_key = find_or_add_trip(chunk, trip, row);

  const std::string_view stop = cell(fields, c.stop_id);
  std::uint32_t stop_idx = kNoStop;
  if (!stop.empty()) {
    stop_idx = intern_stop(chunk, stop);
  } else if (cell(fields, c.location_id).empty() && cell(fields, c.location_group_id).empty() &&
             c.stop_id) {
    // STM_006 needs all three of stop_id, location_id and location_group_id empty and the stop_id
    // column present; its entity is the Stop type with the trip id as id.
    out.add(RowStep::kStopId, {.code = "STM_006",
                               .entity_type = EntityType::Stop,
                               .entity_id = trip_entity_id(trip),
                               .field = "stop_id",
                               .observed = std::string(),
                               .message = "stop_id zorunludur.",
                               .remediation = "stop_id alanını doldurun."});
  }

  const TimeField arrival =
      read_time(fields, c.arrival_time, "arrival_time", "STM_003", RowStep::kArrival,
                "HH:MM:SS formatında arrival_time girin.", out);
  const TimeField departure =
      read_time(fields, c.departure_time, "departure_time", "STM_004", RowStep::kDeparture,
                "HH:MM:SS formatında departure_time girin.", out);
  // pickup_type and drop_off_type are reported per row; the continuous columns go to the chunk's
  // pending STM_018 and STM_019 sets, which merge_held and finalize_stm_pending turn into single
  // notices or one summary.
  const auto pickup =
      read_enum(fields, c.pickup_type, "pickup_type", "STM_009", RowStep::kPickup, nullptr, out);
  const auto drop_off = read_enum(fields, c.drop_off_type, "drop_off_type", "STM_010",
                                  RowStep::kDropOff, nullptr, out);
  const auto continuous_pickup =
      read_enum(fields, c.continuous_pickup, "continuous_pickup", "STM_018",
                RowStep::kContinuousPickup, &chunk.pending_stm018, out);
  const auto continuous_drop_off =
      read_enum(fields, c.continuous_drop_off, "continuous_drop_off", "STM_019",
                RowStep::kContinuousDropOff, &chunk.pending_stm019, out);

  // A row with timepoint 1 gets STM_047 for a missing time instead of STM_034.
  if (!check_timepoint(c, chunk, fields, arrival, departure, out))
    check_both_times(arrival, departure, out);
  const float distance = read_distance(fields, c.shape_dist_traveled, out);
  const std::string_view headsign = check_headsign(fields, c.stop_headsign, out);
  if (chunk.has_booking_rules) check_booking(c, fields, out);

  std::optional<StopTimeFlex> flex;
  if (c.flex_enabled) {
    const FlexRowFacts facts{
        stop_idx != kNoStop, arrival.state,      departure.state, arrival.text, pickup, drop_off,
        continuous_pickup,   continuous_drop_off};
    flex = check_flex_row(c, fields, facts, out);
  }

  // Every kept record is counted, with or without a trip id.
  ++chunk.record_count;
  // A row without trip id stores no CompactStopTime; a sequenced one is remembered with
  // rows.size(), the position the next stored row will take.
  if (trip.empty()) {
    if (sequence)
      chunk.unstored_sequences.push_back(
          UnstoredSequence{trip_key, *sequence, stop_idx, row, chunk.rows.size()});
    return;
  }

  // Rows without a readable sequence get their trip key only now.
  if (trip_key == kNoTrip) trip_key = find_or_add_trip(chunk, trip, row);
  // Side tables are keyed by the row number's low 32 bits, as `row` is.
  const auto row_key = static_cast<std::uint32_t>(row);
  // Only the first stored row per stop is kept, since 0 marks an unset slot.
  if (stop_idx != kNoStop && chunk.stop_first_line[stop_idx] == 0)
    chunk.stop_first_line[stop_idx] = row;
  if (forbids_continuous(continuous_pickup) || forbids_continuous(continuous_drop_off))
    chunk.trips[trip_key].uses_continuous = true;
  // row_trips and rows each gain one entry per stored row, so index i of one matches index i of
  // the other.
  chunk.row_trips.push_back(trip_key);
  // Side tables hold only rows with something to say; a later row with the same low 32 bits
  // overwrites the entry.
  if (!headsign.empty()) chunk.headsigns.insert_or_assign(row_key, std::string(headsign));
  // An empty optional compares unequal to 1. Example: pickup 1 and drop_off 0 give kNoPickup
  // alone; only a non-zero mask is stored.
  const std::uint8_t mask =
      static_cast<std::uint8_t>((pickup == 1u ? kNoPickup : 0) | (drop_off == 1u ? kNoDropOff : 0));
  if (mask != 0) chunk.no_service.insert_or_assign(row_key, mask);
  if (flex)
    chunk.flex.insert_or_assign(row_key, std::make_shared<const StopTimeFlex>(std::move(*flex)));
  // A parsed sequence equal to kNoSequence is stored as the same value as a missing one, so its
  // position is listed to tell the two apart.
  if (sequence == kNoSequence) chunk.max_sequence_rows.push_back(chunk.rows.size());
  // Missing times are stored as kNoTime, unreadable ones as kBadTime, and a missing distance as
  // NaN.
  chunk.rows.push_back(CompactStopTime{stop_idx, arrival.stored, departure.stored,
                                       sequence.value_or(kNoSequence), distance, row_key});
}

}  // namespace gtfs_pipeline::k2::stop_times
