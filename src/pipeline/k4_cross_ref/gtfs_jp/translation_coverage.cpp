// JPN_028, JPN_029, JPN_030
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using OptView = std::optional<std::string_view>;
// At most this many example rows are kept per aggregated entry, namely the ones with the lowest
// line numbers.
constexpr std::size_t kExamples = 5;

enum class JpTranslationLanguage : std::uint8_t { Ja, JaHrkt };

// Translation targets in ja and ja-Hrkt, keyed by borrowed texts.
struct JpTranslationCoverage {
  using Lang = JpTranslationLanguage;
  // Sets keyed by (table, field, language), then with record_id, record_id plus record_sub_id, or
  // field_value added. The views borrow from the translation rows, so those rows must outlive the
  // coverage object. by_field is consulted only for feed_info.
  absl::flat_hash_set<std::tuple<std::string_view, std::string_view, Lang>> by_field;
  absl::flat_hash_set<std::tuple<std::string_view, std::string_view, Lang, std::string_view>>
      by_record;
  absl::flat_hash_set<
      std::tuple<std::string_view, std::string_view, Lang, std::string_view, std::string_view>>
      by_sub_record;
  absl::flat_hash_set<std::tuple<std::string_view, std::string_view, Lang, std::string_view>>
      by_value;

  // Rows in any language other than ja or ja-Hrkt are skipped. An empty record_id, record_sub_id
  // or field_value is never indexed, so an empty source value can only match through by_field for
  // feed_info.
  explicit JpTranslationCoverage(const std::vector<k2::translations::TranslationRecord>& rows) {
    for (const auto& t : rows) {
      Lang lang;
      if (is_ja_hrkt(t.language))
        lang = Lang::JaHrkt;
      else if (is_ja(t.language))
        lang = Lang::Ja;
      else
        continue;
      by_field.insert({t.table_name, t.field_name, lang});
      if (t.record_id && !t.record_id->empty()) {
        by_record.insert({t.table_name, t.field_name, lang, *t.record_id});
        if (t.record_sub_id && !t.record_sub_id->empty())
          by_sub_record.insert({t.table_name, t.field_name, lang, *t.record_id, *t.record_sub_id});
      }
      if (t.field_value && !t.field_value->empty())
        by_value.insert({t.table_name, t.field_name, lang, *t.field_value});
    }
  }

  // feed_info is matched by table and field alone, stop_times needs both the trip id and the sub
  // id, and other tables need the record_id. All cases fall back to a field_value match on the
  // source value. For example, a stop_times translation keyed by trip T1 without a sub id does not
  // cover T1's headsigns, but one whose field_value equals the headsign text does.
  bool has(std::string_view table, std::string_view field, Lang lang, OptView record_id,
           OptView record_sub_id, std::string_view value) const {
    if (table == "feed_info") {
      if (by_field.contains({table, field, lang})) return true;
    } else if (record_id) {
      if (table == "stop_times") {
        if (record_sub_id &&
            by_sub_record.contains({table, field, lang, *record_id, *record_sub_id}))
          return true;
      } else if (by_record.contains({table, field, lang, *record_id})) {
        return true;
      }
    }
    return by_value.contains({table, field, lang, value});
  }
};

// Aggregate for one (table, field, source value). count includes every row still lacking a
// language, and the flags record which languages were missing on any of those rows.
struct JpMissingReading {
  std::uint64_t count = 0;
  bool missing_ja_hrkt = false;
  bool missing_ja = false;
  std::map<std::uint64_t, std::string> examples;  // line -> example text
};

// (table, field, source value) in byte order.
class JpMissingReadings {
 public:
  // Holds the coverage by reference, so the coverage must outlive this object. When v3 is false,
  // the ja language is never tested.
  JpMissingReadings(const JpTranslationCoverage& coverage, bool v3)
      : coverage_(coverage), v3_(v3) {}

  void record(std::string_view table, std::string_view field, OptView record_id,
              OptView record_sub_id, std::string_view value, std::uint64_t line) {
    // A value with no Japanese script is never counted, whatever translations exist for it.
    if (!has_japanese_script(value)) return;
    using Lang = JpTranslationLanguage;
    const bool no_hrkt =
        !coverage_.has(table, field, Lang::JaHrkt, record_id, record_sub_id, value);
    const bool no_ja =
        v3_ && !coverage_.has(table, field, Lang::Ja, record_id, record_sub_id, value);
    record_missing(table, field, record_id, record_sub_id, value, line, no_hrkt, no_ja);
  }

  const auto& entries() const { return entries_; }

 private:
  void record_missing(std::string_view table, std::string_view field, OptView record_id,
                      OptView record_sub_id, std::string_view value, std::uint64_t line,
                      bool no_hrkt, bool no_ja) {
    // The flags are OR-ed across rows, so one entry can combine a row missing only ja-Hrkt with
    // another missing only ja.
    if (!no_hrkt && !no_ja) return;
    auto& e = entries_[{table, field, value}];
    ++e.count;
    e.missing_ja_hrkt |= no_hrkt;
    e.missing_ja |= no_ja;
    if (e.examples.size() == kExamples && line >= e.examples.rbegin()->first) return;
    std::string text;
    // Only record_stop_headsigns passes a record_sub_id here, so a pair of ids is always labelled
    // as trip_id and stop_sequence.
    if (record_id && record_sub_id)
      text = fmt::format("trip_id={},stop_sequence={} (line={})", *record_id, *record_sub_id, line);
    else if (record_id)
      text = fmt::format("record_id={} (line={})", *record_id, line);
    else
      text = fmt::format("line={}", line);
    e.examples[line] = std::move(text);
    if (e.examples.size() > kExamples) e.examples.erase(std::prev(e.examples.end()));
  }

  const JpTranslationCoverage& coverage_;
  bool v3_;
  std::map<std::tuple<std::string_view, std::string_view, std::string_view>, JpMissingReading>
      entries_;
};

// The view borrows the optional's string, so the optional must stay alive while the view is used.
OptView opt(const std::optional<std::string>& s) { return s ? OptView(*s) : std::nullopt; }

void record_v3_sources(const k2::EntityRecords& rec, JpMissingReadings& m) {
  for (const auto& a : rec.agency) {
    m.record("agency", "agency_url", opt(a.agency_id), {}, a.agency_url, a.line);
    if (a.agency_fare_url)
      m.record("agency", "agency_fare_url", opt(a.agency_id), {}, *a.agency_fare_url, a.line);
  }
  for (const auto& s : rec.stops) {
    // Stop fields are read from the raw row map rather than from typed members.
    m.record("stops", "stop_desc", s.stop_id, {}, row_field(s.row_map, "stop_desc"), s.line);
    m.record("stops", "stop_url", s.stop_id, {}, row_field(s.row_map, "stop_url"), s.line);
  }
  for (const auto& r : rec.routes) {
    if (r.route_desc) m.record("routes", "route_desc", r.route_id, {}, *r.route_desc, r.line);
    if (r.route_url) m.record("routes", "route_url", r.route_id, {}, *r.route_url, r.line);
  }
  for (const auto& t : rec.trips) {
    m.record("trips", "trip_short_name", t.trip_id, {},
             k2::trips::pooled(rec.trip_intern.trip_short_name_pool, t.trip_short_name_idx),
             t.line);
    const auto desc = rec.trip_intern.jp_trip_desc_by_trip.find(t.trip_id);
    if (desc != rec.trip_intern.jp_trip_desc_by_trip.end())
      m.record("trips", "jp_trip_desc", t.trip_id, {}, desc->second, t.line);
  }
}

// Headsigns are keyed by the row's line (row.row), which is also reported as the line. The
// stop_sequence is turned into decimal text to match record_sub_id exactly, so a translation
// written with record_sub_id "03" does not cover sequence 3. Only the end of each range is clamped
// to rows.size().
void record_stop_headsigns(const k2::EntityRecords& rec, JpMissingReadings& m) {
  const auto& index = rec.stop_times_index;
  if (index.headsigns.empty()) return;
  for (const auto& [trip_id, range] : index.trip_ranges) {
    const auto last = std::min<std::size_t>(range.second, index.rows.size());
    for (std::size_t i = range.first; i < last; ++i) {
      const auto& row = index.rows[i];
      const auto headsign = index.headsigns.find(row.row);
      if (headsign == index.headsigns.end()) continue;
      const auto sequence = std::to_string(row.stop_sequence);
      m.record("stop_times", "stop_headsign", trip_id, sequence, headsign->second, row.row);
    }
  }
}

// The message is a runtime format string whose placeholders take, in order: table, field, value,
// count and examples.
struct Variant {
  std::string_view code;
  std::string_view name;
  std::string_view expected;
  std::string_view message;  // table, field, value, count, examples
  std::string_view remediation;
};

// JPN_029 is used for every V4 entry; V3 entries use JPN_028 when ja-Hrkt is missing and JPN_030
// when only ja is missing.
constexpr Variant kV4Missing{
    "JPN_029", "aggregate", "ja-Hrkt",
    "GTFS-JP V4: {}.{} = '{}' için önerilen ja-Hrkt okuması eksik — {} satırı etkiliyor. Örnekler: "
    "{}.",
    "translations.txt'e bu kaynak değeri kapsayan field_value çevirisi veya eksik kayıtların "
    "çevirilerini ekleyin."};
constexpr Variant kV3Both{
    "JPN_028", "aggregate_both", "ja-Hrkt,ja",
    "GTFS-JP V3: {}.{} = '{}' için zorunlu ja-Hrkt ve language=ja çevirileri eksik — {} satırı "
    "etkiliyor. Örnekler: {}.",
    "translations.txt'e bu kaynak değeri kapsayan ja-Hrkt ve language=ja çevirilerini ekleyin."};
constexpr Variant kV3Hrkt{
    "JPN_028", "aggregate", "ja-Hrkt",
    "GTFS-JP V3: {}.{} = '{}' için zorunlu ja-Hrkt çevirisi eksik — {} satırı etkiliyor. Örnekler: "
    "{}.",
    "translations.txt'e bu kaynak değeri kapsayan ja-Hrkt çevirisini ekleyin."};
constexpr Variant kV3Ja{
    "JPN_030", "aggregate", "ja",
    "GTFS-JP V3: {}.{} = '{}' için zorunlu language=ja çevirisi eksik — {} satırı etkiliyor. "
    "Örnekler: {}.",
    "translations.txt'e bu kaynak değeri kapsayan language=ja çevirisini ekleyin."};

}  // namespace

// Builds the coverage, records each candidate source value, then emits one notice per aggregated
// entry in (table, field, value) byte order. V3 feeds check their own fields, stop headsigns and
// the feed_info publisher name and URL. Other feeds check stop headsigns and attribution
// organization names.
void check_missing_translations(JpBlock& b) {
  const auto& rec = b.records();
  const JpTranslationCoverage coverage(rec.translations);
  JpMissingReadings missing(coverage, b.v3());
  if (b.v3()) {
    record_v3_sources(rec, missing);
    record_stop_headsigns(rec, missing);
    for (const auto& f : rec.feed_info) {
      missing.record("feed_info", "feed_publisher_name", {}, {}, f.feed_publisher_name, f.line);
      missing.record("feed_info", "feed_publisher_url", {}, {}, f.feed_publisher_url, f.line);
    }
  } else {
    record_stop_headsigns(rec, missing);
    for (const auto& a : rec.attributions)
      missing.record("attributions", "organization_name", opt(a.attribution_id), {},
                     a.organization_name, a.line);
  }

  for (const auto& [key, e] : missing.entries()) {
    const auto& [table, field, value] = key;
    // An entry exists only if some language was missing. So in V3, when ja-Hrkt was never missing,
    // the last branch means only ja was missing.
    const Variant& v = !b.v3()                               ? kV4Missing
                       : (e.missing_ja_hrkt && e.missing_ja) ? kV3Both
                       : e.missing_ja_hrkt                   ? kV3Hrkt
                                                             : kV3Ja;
    std::string examples;
    for (const auto& [line, text] : e.examples) {
      if (!examples.empty()) examples += "; ";
      examples += text;
    }
    const auto count = std::to_string(e.count);
    // The line is the smallest example line. It is always present, because the first row recorded
    // for an entry is always kept as an example.
    auto& n = b.emit(
        {.code = v.code,
         .entity_type = gtfs_core::EntityType::Feed,
         .file = fmt::format("{}.txt", table),
         .line = e.examples.begin()->first,
         .field = std::string(field),
         .observed = std::string(value),
         .expected = std::string(v.expected),
         .message = fmt::format(fmt::runtime(v.message), table, field, value, count, examples),
         .remediation = v.remediation});
    gtfs_core::notice::Details details{{"message_variant", std::string(v.name)},
                                       {"table_name", std::string(table)},
                                       {"source_value", std::string(value)},
                                       {"affected_records", count},
                                       {"example_record_ids", examples}};
    // Only V3 entries get missing_languages, whose value is the variant's expected-language text.
    if (b.v3()) details.emplace("missing_languages", std::string(v.expected));
    n.details = std::move(details);
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
