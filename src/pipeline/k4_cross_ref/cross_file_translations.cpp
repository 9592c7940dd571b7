// TRN_016, XFL_014, XFL_016
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "pipeline/k4_cross_ref/cross_file_groups.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/translation_records.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::trips::pooled;
using TargetValues = absl::flat_hash_set<std::string_view>;

// At most this many unmatched values are quoted in the TRN_016 message and its examples detail.
constexpr std::size_t kExampleCap = 5;
// Translation rows one job of the worker pool looks the records of up.
constexpr std::size_t kRowsPerJob = 16384;

// Values of `column` over the records, when the first record has the column.
template <typename Records>
std::optional<TargetValues> row_map_values(const Records& records, std::string_view column) {
  // Only the first record decides whether the column exists; later records that lack it simply add
  // nothing. The returned views point into the records' row maps.
  if (records.empty() || !records.front().row_map.contains(column)) return std::nullopt;
  TargetValues values;
  for (const auto& record : records) {
    const auto it = record.row_map.find(column);
    if (it != record.row_map.end()) values.insert(it->second);
  }
  return values;
}

std::optional<TargetValues> trip_values(const K4Input& in, std::string_view field) {
  const auto& r = in.records;
  const auto& intern = r.trip_intern;
  // Trip texts are interned: each trip holds an index into a pool, resolved with pooled.
  if (r.trips.empty()) return std::nullopt;
  TargetValues values;
  if (field == "trip_headsign" || field == "trip_short_name") {
    const bool headsign = field == "trip_headsign";
    const auto& pool = headsign ? intern.trip_headsign_pool : intern.trip_short_name_pool;
    const bool column = headsign ? intern.has_trip_headsign : intern.has_trip_short_name;
    // Without the column, and with at most one pooled entry, the field cannot be checked.
    if (!column && pool.size() <= 1) return std::nullopt;
    for (const auto& trip : r.trips) {
      const std::string_view value =
          pooled(pool, headsign ? trip.trip_headsign_idx : trip.trip_short_name_idx);
      // Empty texts are left out; translations with an empty field_value never reach the match.
      if (!value.empty()) values.insert(value);
    }
    return values;
  }
  if (field == "jp_trip_desc") {
    // jp_trip_desc comes from a map keyed by trip_id, so trips without an entry add nothing.
    if (!intern.has_jp_trip_desc && intern.jp_trip_desc_by_trip.empty()) return std::nullopt;
    for (const auto& trip : r.trips) {
      const auto it = intern.jp_trip_desc_by_trip.find(trip.trip_id);
      if (it != intern.jp_trip_desc_by_trip.end()) values.insert(it->second);
    }
    return values;
  }
  // Any other trips field is not checked.
  return std::nullopt;
}

std::optional<TargetValues> stop_headsign_values(const K4Input& in) {
  const auto& index = in.records.stop_times_index;
  const auto& full = in.records.stop_times;
  // Unread rows cannot be known to lack a headsign.
  if (unavailable(in, kStopTimesFile)) return std::nullopt;
  const bool full_has_headsign = std::any_of(
      full.begin(), full.end(), [](const auto& r) { return r.stop_headsign.has_value(); });
  // Headsigns may sit in the stop_times index, in the full rows, or in both; if none of these
  // shows a headsign, the pair is not checked.
  if (index.headsigns.empty() && !index.has_stop_headsign && !full_has_headsign)
    return std::nullopt;
  TargetValues values;
  for (const auto& [row, headsign] : index.headsigns) values.insert(headsign);
  for (const auto& record : full)
    if (record.stop_headsign) values.insert(*record.stop_headsign);
  // If nothing was read at all, the pair is not checked; otherwise an empty set makes every
  // translation of it unmatched.
  if (values.empty() && index.rows.empty() && full.empty()) return std::nullopt;
  return values;
}

}  // namespace

// The values a field_value translation of (table, field) can match, or
// nothing when the pair cannot be checked.
std::optional<TargetValues> translation_target_values(const K4Input& in, std::string_view table,
                                                      std::string_view field) {
  const auto& r = in.records;
  // Only the tables below are checked; any other table returns nullopt and its translations are
  // skipped.
  if (table == "agency") return row_map_values(r.agency, field);
  if (table == "stops") return row_map_values(r.stops, field);
  if (table == "routes") return row_map_values(r.routes, field);
  if (table == "pathways") return row_map_values(r.pathways, field);
  if (table == "levels") return row_map_values(r.levels, field);
  if (table == "feed_info") return row_map_values(r.feed_info, field);
  if (table == "calendar") return row_map_values(r.calendar, field);
  if (table == "fare_attributes") return row_map_values(r.fare_attributes, field);
  if (table == "trips") return trip_values(in, field);
  if (table == "stop_times" && field == "stop_headsign") return stop_headsign_values(in);
  return std::nullopt;
}

void check_unmatched_field_value_translations(const K4Input& in, K4State& state) {
  // Caches the target set for each (table, field) pair, so it is built once per pair; the keys are
  // views into the translation rows.
  std::map<std::pair<std::string_view, std::string_view>, std::optional<TargetValues>> cache;
  std::vector<std::string> unmatched;
  for (const auto& t : in.records.translations) {
    // Only value-based translations are checked: a non-empty field_value, no record_id, and a
    // named field.
    if (!t.field_value || t.field_value->empty()) continue;
    if (t.record_id && !t.record_id->empty()) continue;
    if (t.field_name.empty()) continue;
    const std::pair<std::string_view, std::string_view> pair{t.table_name, t.field_name};
    auto it = cache.find(pair);
    if (it == cache.end())
      it = cache.emplace(pair, translation_target_values(in, t.table_name, t.field_name)).first;
    if (!it->second || it->second->contains(*t.field_value)) continue;
    unmatched.push_back(fmt::format("{}.{}={}", t.table_name, t.field_name, *t.field_value));
  }
  if (unmatched.empty()) return;
  std::sort(unmatched.begin(), unmatched.end());
  // Removing duplicates means n counts distinct texts: two rows with the same table, field and
  // unmatched value count as 1.
  unmatched.erase(std::unique(unmatched.begin(), unmatched.end()), unmatched.end());
  const std::size_t n = unmatched.size();
  std::string examples;
  // The examples are the first five in sorted order; with n = 8, the message still reports 8 but
  // quotes five.
  for (std::size_t i = 0; i < std::min(n, kExampleCap); ++i) {
    if (i > 0) examples += ", ";
    examples += unmatched[i];
  }
  // The notice is built with notice() rather than state.emit, so the details can be attached
  // before it is pushed to state.notices.
  auto notice_out = notice(
      state.counter,
      {.code = "TRN_016",
       .entity_type = EntityType::Feed,
       .file = std::string(kTranslationsFile),
       .field = "field_value",
       .observed = std::to_string(n),
       .message = fmt::format("{} çeviri kaydının 'field_value' değeri hedef dosyada hiçbir "
                              "satırla eşleşmiyor — bu çeviriler uygulanmaz. Örnek: {}.",
                              n, examples),
       .remediation = "field_value değerlerini hedef alanın gerçek içeriğiyle birebir eşleştirin "
                      "(baştaki/sondaki boşluk ve büyük/küçük harf dahil)."});
  notice_out.details =
      gtfs_core::notice::Details{{"examples", examples}, {"unmatched_values", std::to_string(n)}};
  state.notices.push_back(std::move(notice_out));
}

void check_translations_of_missing_records(const K4Input& in, K4State& state) {
  // Holds record ids, beyond the entity map, that translation_record_exists consults.
  const ExtraRecordIds extra = translation_extra_record_ids(in.records);
  // Blocks of rows look their records up on the pool; the list is sorted
  // afterwards, so the order the blocks are joined in does not matter.
  const auto& translations = in.records.translations;
  // The division rounds up: 40000 rows make (40000 + 16383) / 16384 = 3 jobs, and job 2 covers
  // rows 32768 to 39999.
  const std::size_t jobs = (translations.size() + kRowsPerJob - 1) / kRowsPerJob;
  std::vector<std::vector<std::string>> found(jobs);
  // Each job writes only its own slot of found, so the jobs share no output.
  gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
    const std::size_t end = std::min(translations.size(), (job + 1) * kRowsPerJob);
    for (std::size_t i = job * kRowsPerJob; i < end; ++i) {
      const auto& t = translations[i];
      if (!t.record_id || t.record_id->empty()) continue;
      // Only lookups that return Missing are reported; other outcomes are skipped.
      if (translation_record_exists(in.entity_map, extra, t.table_name, *t.record_id) !=
          RecordLookup::Missing)
        continue;
      // References into a file that could not be read are not judged.
      if (translation_target_unreadable(in, t.table_name)) continue;
      found[job].push_back(fmt::format("{}:{}", t.table_name, *t.record_id));
    }
  });
  std::vector<std::string> missing;
  for (auto& part : found) {
    missing.insert(missing.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.end()));
    // Swapping with an empty vector frees each part's memory once it has been moved out.
    std::vector<std::string>().swap(part);
  }
  if (missing.empty()) return;
  // Sorting and removing duplicates give one entry per table:record_id; all of them go into a
  // single XFL_014 notice.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  const std::string list = fmt::format("{}", fmt::join(missing, ", "));
  state.emit({.code = "XFL_014",
              .entity_type = EntityType::Feed,
              .file = std::string(kTranslationsFile),
              .field = "record_id",
              .observed = list,
              .message = fmt::format("translations.txt'te silinmiş veya tanımsız kayıtlara "
                                     "referans veren çeviriler: {}.",
                                     list),
              .remediation = "İlgili çeviri satırlarını kaldırın veya eksik entity'leri tekrar "
                             "ekleyin."});
}

void check_feed_info_translations(const K4Input& in, K4State& state) {
  const auto& r = in.records;
  // An unreadable feed_info.txt cannot be known to be empty.
  if (!r.feed_info.empty() || unavailable(in, kFeedInfoFile)) return;
  // One notice is raised however many translation rows name feed_info.
  const bool names_feed_info =
      std::any_of(r.translations.begin(), r.translations.end(),
                  [](const auto& t) { return t.table_name == "feed_info"; });
  if (!names_feed_info) return;
  state.emit({.code = "XFL_016",
              .entity_type = EntityType::Feed,
              .file = std::string(kTranslationsFile),
              .field = "table_name",
              .observed = "feed_info",
              .message = "translations.txt'te table_name='feed_info' kaydı var ama feed_info.txt "
                         "dosyası yok.",
              .remediation = "feed_info.txt ekleyin veya ilgili çeviri satırını kaldırın."});
}

}  // namespace gtfs_pipeline::k4_cross_ref
