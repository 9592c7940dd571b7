// JPN_001, JPN_004, JPN_008, JPN_009, JPN_010
#include <optional>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// location_type values whose names need a kana reading: 0 and 1.
constexpr std::uint32_t kStopOrPlatform = 0;
constexpr std::uint32_t kStation = 1;

// The ja-Hrkt translations of one (table, field): by record id and by value.
struct KanaTargets {
  // record_ids come from the record_id column and field_values from the field_value column of
  // matching translations.
  absl::flat_hash_set<std::string_view> record_ids;
  absl::flat_hash_set<std::string_view> field_values;

  // A name is covered by a record-id match, or by a value match on the exact name text; with a
  // null key, only the value match can succeed.
  bool covers(std::optional<std::string_view> key, std::string_view value) const {
    return (key && record_ids.contains(*key)) || field_values.contains(value);
  }
};

// Keeps only the translations for this exact table and field whose language is_ja_hrkt accepts.
KanaTargets collect_kana(const std::vector<k2::translations::TranslationRecord>& translations,
                         std::string_view table, std::string_view field) {
  KanaTargets t;
  for (const auto& tr : translations) {
    if (tr.table_name != table || tr.field_name != field || !is_ja_hrkt(tr.language)) continue;
    if (tr.record_id) t.record_ids.insert(*tr.record_id);
    if (tr.field_value) t.field_values.insert(*tr.field_value);
  }
  return t;
}

// Stops and stations (location_type 0, 1 or blank) carry names that need readings.
bool named_stop(const k2::stops::StopRecord& stop) {
  const auto cell = row_field(stop.row_map, "location_type");  // empty when the column is missing
  // A blank or missing location_type counts as a named stop.
  if (cell.empty()) return true;
  // A non-blank cell that fails to parse, or parses to any other type, is excluded.
  const auto value = parse_jp_u32(cell);
  return value && (*value == kStopOrPlatform || *value == kStation);
}

}  // namespace

// For each stop, route, trip and agency name written in Japanese script, emits one notice when no
// ja-Hrkt translation covers it by id or by value. Names without Japanese script never need a
// reading. Route, trip and agency messages insert b.texts.reading_word, so their wording follows
// the selected profile.
void check_name_readings(JpBlock& b) {
  const auto& rec = b.records();
  const auto& tr = rec.translations;

  // Stop names are checked only for named stops (location_type 0, 1 or blank) that have a
  // stop_name.
  const auto stops = collect_kana(tr, "stops", "stop_name");
  for (const auto& s : rec.stops) {
    if (!named_stop(s) || !s.stop_name || !has_japanese_script(*s.stop_name)) continue;
    if (stops.covers(s.stop_id, *s.stop_name)) continue;
    b.emit({.code = "JPN_001",
            .entity_type = gtfs_core::EntityType::Stop,
            .entity_id = s.stop_id,
            .scope_key = s.stop_id,
            .file = "stops.txt",
            .line = s.line,
            .field = "stop_name",
            .expected = "ja-Hrkt",
            .message = fmt::format("'{}' durağının adı ('{}') için kana (ja-Hrkt) okuması eksik — "
                                   "GTFS-JP'de zorunlu.",
                                   s.stop_id, *s.stop_name),
            .remediation =
                "translations.txt'e bu durak için language=ja-Hrkt (かな) çevirisi ekleyin."});
  }

  // Separate target sets, so a reading given for route_short_name does not cover route_long_name.
  const auto long_names = collect_kana(tr, "routes", "route_long_name");
  const auto short_names = collect_kana(tr, "routes", "route_short_name");
  for (const auto& r : rec.routes) {
    const std::pair<std::string_view, const std::optional<std::string>*> names[] = {
        {"route_long_name", &r.route_long_name}, {"route_short_name", &r.route_short_name}};
    for (const auto& [column, value] : names) {
      if (!*value || !has_japanese_script(**value)) continue;
      // The column name chooses which target set to check, keeping each name tied to its own
      // translations.
      const auto& targets = column == "route_long_name" ? long_names : short_names;
      if (targets.covers(r.route_id, **value)) continue;
      b.emit({.code = "JPN_008",
              .entity_type = gtfs_core::EntityType::Route,
              .entity_id = r.route_id,
              .scope_key = r.route_id,
              .file = "routes.txt",
              .line = r.line,
              .field = std::string(column),
              .expected = "ja-Hrkt",
              .message = fmt::format("'{}' hattının {} değeri ('{}') için kana (ja-Hrkt) okuması "
                                     "eksik — seçilen GTFS-JP profilinde {}.",
                                     r.route_id, column, **value, b.texts.reading_word),
              .remediation =
                  "translations.txt'e bu hat için language=ja-Hrkt (route adı) çevirisi ekleyin."});
    }
  }

  const auto headsigns = collect_kana(tr, "trips", "trip_headsign");
  for (const auto& t : rec.trips) {
    // The headsign is read from the trip intern pool rather than stored on the trip.
    const auto headsign =
        k2::trips::pooled(rec.trip_intern.trip_headsign_pool, t.trip_headsign_idx);
    if (!has_japanese_script(headsign) || headsigns.covers(t.trip_id, headsign)) continue;
    b.emit({.code = "JPN_009",
            .entity_type = gtfs_core::EntityType::Trip,
            .entity_id = t.trip_id,
            .scope_key = t.trip_id,
            .file = "trips.txt",
            .line = t.line,
            .field = "trip_headsign",
            .expected = "ja-Hrkt",
            .message = fmt::format("'{}' seferinin trip_headsign'ı ('{}') için kana (ja-Hrkt) "
                                   "okuması eksik — seçilen GTFS-JP profilinde {}.",
                                   t.trip_id, headsign, b.texts.reading_word),
            .remediation = "translations.txt'e bu sefer için language=ja-Hrkt (trip_headsign) "
                           "çevirisi ekleyin."});
  }

  const auto agency_names = collect_kana(tr, "agency", "agency_name");
  for (const auto& a : rec.agency) {
    if (!has_japanese_script(a.agency_name)) continue;
    // An empty agency_id is treated like a missing one, so only a translation matching the name
    // text can cover that agency.
    const bool has_id = a.agency_id && !a.agency_id->empty();
    const std::optional<std::string_view> id =
        has_id ? std::optional<std::string_view>(*a.agency_id) : std::nullopt;
    if (agency_names.covers(id, a.agency_name)) continue;
    // The notice is keyed by agency_id, or by the agency name when there is no id.
    const std::string key = has_id ? *a.agency_id : a.agency_name;
    b.emit({.code = "JPN_010",
            .entity_type = gtfs_core::EntityType::Agency,
            .entity_id = key,
            .scope_key = key,
            .file = "agency.txt",
            .line = a.line,
            .field = "agency_name",
            .expected = "ja-Hrkt",
            .message = fmt::format("'{}' işleticisinin adı için kana (ja-Hrkt) okuması eksik — "
                                   "seçilen GTFS-JP profilinde {}.",
                                   a.agency_name, b.texts.reading_word),
            .remediation = "translations.txt'e bu işletici için language=ja-Hrkt (agency_name) "
                           "çevirisi ekleyin."});
  }
}

// Emits unconditionally; whether translations.txt is missing is decided by the caller.
void check_translations_present(JpBlock& b) {
  b.emit({.code = "JPN_004",
          .entity_type = gtfs_core::EntityType::Feed,
          .file = "translations.txt",
          .field = "translations",
          .message = "GTFS-JP feed'inde translations.txt eksik — profil bunu (özellikle stop_name "
                     "kana/ja-Hrkt okumaları için) zorunlu kılar.",
          .remediation = "translations.txt ekleyin ve en azından stop_name için language=ja-Hrkt "
                         "(かな) çevirileri sağlayın."});
}

}  // namespace gtfs_pipeline::k4_cross_ref
