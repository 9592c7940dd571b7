// JPN_019, JPN_021
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/strings/string_view.h>
#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/small_files/translations.hpp"
#include "pipeline/k4_cross_ref/declaring_files.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using IdSet = absl::flat_hash_set<std::string_view>;
// A record_sub_id that parses to this all-ones u32 value is rejected as a stop_sequence, even
// though the parse itself succeeds.
constexpr std::uint32_t kNoSequence = 0xFFFFFFFFu;

// Identifiers of the tables whose translated records can be checked.
struct RecordIds {
  // Each set holds string_views borrowed from the records passed to the constructor, so those
  // records must outlive the RecordIds. Agency ids go in only when present; attribution, pathway
  // and level ids also skip empty values; stop, route and trip ids are inserted as they are, empty
  // ones included.
  IdSet agency, stops, routes, trips, attributions, pathways, levels;

  // Built once per check_reading_references call; duplicate ids collapse, since only membership is
  // ever tested.
  explicit RecordIds(const k2::EntityRecords& rec) {
    for (const auto& a : rec.agency)
      if (a.agency_id) agency.insert(*a.agency_id);
    for (const auto& s : rec.stops) stops.insert(s.stop_id);
    for (const auto& r : rec.routes) routes.insert(r.route_id);
    for (const auto& t : rec.trips) trips.insert(t.trip_id);
    for (const auto& a : rec.attributions)
      if (a.attribution_id && !a.attribution_id->empty()) attributions.insert(*a.attribution_id);
    for (const auto& p : rec.pathways)
      if (!p.pathway_id.empty()) pathways.insert(p.pathway_id);
    for (const auto& l : rec.levels)
      if (!l.level_id.empty()) levels.insert(l.level_id);
  }

  // The file that declares a table's records; empty for tables not checked.
  static std::string_view file_of(std::string_view table) {
    if (table == "agency") return "agency.txt";
    if (table == "stops") return "stops.txt";
    if (table == "routes") return "routes.txt";
    // A stop_times translation's record_id names a trip, so its records are declared by trips.txt;
    // stop_times.txt is added as a second declaring file by valid_reference.
    if (table == "trips" || table == "stop_times") return "trips.txt";
    if (table == "attributions") return "attributions.txt";
    if (table == "pathways") return "pathways.txt";
    if (table == "levels") return "levels.txt";
    return {};
  }

  // Nothing for tables whose records are not checked.
  const IdSet* of(std::string_view table) const {
    if (table == "agency") return &agency;
    if (table == "stops") return &stops;
    if (table == "routes") return &routes;
    // Only the trip part of a stop_times reference is checked here; trip_has_sequence checks the
    // stop_sequence separately.
    if (table == "trips" || table == "stop_times") return &trips;
    if (table == "attributions") return &attributions;
    if (table == "pathways") return &pathways;
    if (table == "levels") return &levels;
    return nullptr;
  }
};

// Looks up the trip's half-open row range [first, last) in the index and clamps both ends to
// rows.size(). It then binary-searches stop_sequence, which assumes the rows in one trip's range
// are sorted ascending by that value. For example, a range of {10, 14} with 12 rows searches only
// rows 10 and 11. An unknown trip, or an empty or inverted range, gives false.
bool trip_has_sequence(const k2::stop_times::StopTimesIndex& index, std::string_view trip,
                       std::uint32_t sequence) {
  const auto range = index.trip_ranges.find(std::string_view(trip));
  if (range == index.trip_ranges.end()) return false;
  const auto first = std::min<std::size_t>(range->second.first, index.rows.size());
  const auto last = std::min<std::size_t>(range->second.second, index.rows.size());
  if (first >= last) return false;
  const auto begin = index.rows.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = index.rows.begin() + static_cast<std::ptrdiff_t>(last);
  const auto it = std::lower_bound(
      begin, end, sequence, [](const auto& row, std::uint32_t s) { return row.stop_sequence < s; });
  return it != end && it->stop_sequence == sequence;
}

// Trims white space, then compares case-insensitively against "none", so " NONE " matches and
// "nones" does not. The size test rejects other lengths before the comparison runs.
bool is_none(std::string_view sub_id) {
  const auto t = gtfs_platform::trim_white_space(sub_id);
  return t.size() == 4 && gtfs_platform::ascii_iequals(t, "none");
}

// The result is the conjunction of three tests: the field exists in the table, the record exists,
// and the record_sub_id follows the rules for this table and profile version.
bool valid_reference(const JpBlock& b, const RecordIds& ids,
                     const k2::translations::TranslationRecord& t) {
  const bool field_ok = k2::translations::table_has_field(t.table_name, t.field_name);
  // Records of a file that failed to load cannot be told apart from missing ones.
  const bool is_stop_times = t.table_name == "stop_times";
  // When the declaring file, or stop_times.txt for a stop_times row, has incomplete declarations,
  // records_known is false. In that case both the record lookup and the stop_sequence lookup are
  // skipped, so the row is not reported for them.
  const bool records_known = !declarations_incomplete(
      b.input.availability,
      {RecordIds::file_of(t.table_name), is_stop_times ? "stop_times.txt" : ""});
  // record_ok stays true when record_id is absent, when records are not known, or when the table
  // has no id set (ids.of returns null).
  bool record_ok = true;
  if (t.record_id && records_known) {
    if (const auto* set = ids.of(t.table_name)) record_ok = set->contains(*t.record_id);
  }
  // A feed_info translation is invalid whenever it carries a record_id, whatever the other checks
  // give.
  if (t.record_id && t.table_name == "feed_info") record_ok = false;
  if (is_stop_times) {
    // Without a record_id, a stop_times row must also lack a record_sub_id; it is then judged by
    // its field alone.
    if (!t.record_id) return field_ok && !t.record_sub_id;
    if (!t.record_sub_id) return field_ok && record_ok;
    const auto sequence = parse_jp_u32(*t.record_sub_id);
    // A sub id that does not parse as u32, or that equals kNoSequence, fails on its own, even if
    // records are unknown.
    if (!sequence || *sequence == kNoSequence) return false;
    const bool row_ok =
        !records_known || trip_has_sequence(b.records().stop_times_index, *t.record_id, *sequence);
    return row_ok && field_ok && record_ok;
  }
  // For every other table, a V4 feed allows no record_sub_id at all; the next line lets earlier
  // versions also write "none".
  if (b.v4()) return field_ok && record_ok && !t.record_sub_id;
  return field_ok && record_ok && (!t.record_sub_id || is_none(*t.record_sub_id));
}

}  // namespace

// Only ja-Hrkt rows whose table is a known translation table are tested, and each failing row
// gives one JPN_019. The observed text is the record_id if present, otherwise the field_value if
// present, otherwise the field_name.
void check_reading_references(JpBlock& b) {
  const RecordIds ids(b.records());
  for (const auto& t : b.records().translations) {
    if (!is_ja_hrkt(t.language) || !k2::translations::is_known_translation_table(t.table_name))
      continue;
    if (valid_reference(b, ids, t)) continue;
    std::string observed(t.record_id     ? *t.record_id
                         : t.field_value ? *t.field_value
                                         : t.field_name);
    b.emit({.code = "JPN_019",
            .entity_type = gtfs_core::EntityType::Translation,
            .entity_id = k2::common::owned_text(t.record_id),
            .scope_key = k2::common::owned_text(t.record_id),
            .file = "translations.txt",
            .line = t.line,
            .field = "record_id|record_sub_id|field_name",
            .observed = std::move(observed),
            .message =
                "ja-Hrkt çevirisi geçerli bir tablo alanını veya mevcut GTFS kaydını göstermiyor.",
            .remediation = "table_name, field_name, record_id ve stop_times için record_sub_id "
                           "değerlerini kaynak GTFS kayıtlarıyla eşleştirin."});
  }
}

// Makes three checks on each ja-Hrkt row. An empty or blank translation is reported and skips the
// other two checks. A translation that differs from the first one given for the same target is
// reported. A translation with no Hiragana or Katakana is also reported. One row can therefore get
// both of the last two notices.
void check_reading_contents(JpBlock& b) {
  // The views borrow from the translation records, which stay alive for the whole loop.
  struct FirstReading {
    std::string_view translation;
    std::uint64_t line;
  };
  absl::flat_hash_map<std::string, FirstReading> first;
  const auto reading_notice = [&](const k2::translations::TranslationRecord& t,
                                  std::string expected, std::string message,
                                  std::string_view remediation) {
    b.emit({.code = "JPN_021",
            .entity_type = gtfs_core::EntityType::Translation,
            .entity_id = k2::common::owned_text(t.record_id),
            .scope_key = k2::common::owned_text(t.record_id),
            .file = "translations.txt",
            .line = t.line,
            .field = "translation",
            .observed = std::string(t.translation),
            .expected = std::move(expected),
            .message = std::move(message),
            .remediation = remediation});
  };
  for (const auto& t : b.records().translations) {
    if (!is_ja_hrkt(t.language)) continue;
    if (gtfs_platform::trim_white_space(t.translation).empty()) {
      reading_notice(t, "dolu Japonca kana", "GTFS-JP ja-Hrkt çevirisi boş.",
                     "ja-Hrkt translation alanını Hiragana veya Katakana okumasıyla doldurun.");
      continue;
    }
    // The key joins the five target parts with '|', and an absent optional becomes empty. So
    // "stops|stop_name|S1||" stands both for a missing record_id and for an empty one.
    auto key = fmt::format("{}|{}|{}|{}|{}", t.table_name, t.field_name, t.record_id.value_or(""),
                           t.record_sub_id.value_or(""), t.field_value.value_or(""));
    // try_emplace keeps only the first row for a key. A later row with the same text is silent;
    // one with different text is compared with that first row, not with the row just before it.
    const auto [it, fresh] = first.try_emplace(std::move(key), FirstReading{t.translation, t.line});
    if (!fresh && it->second.translation != t.translation) {
      reading_notice(
          t, std::string(it->second.translation),
          fmt::format("Aynı ja-Hrkt çeviri hedefi ilk satır {} ile çelişiyor.", it->second.line),
          "Aynı çeviri hedefi için tek ve tutarlı bir kana değeri bırakın.");
    }
    if (!has_reading_kana(t.translation)) {
      reading_notice(
          t, "Hiragana/Katakana",
          "ja-Hrkt çevirisi Hiragana veya Katakana içermiyor; yalnız Kanji yeterli değildir.",
          "ja-Hrkt translation alanına Japonca okunuşu yazın.");
    }
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
