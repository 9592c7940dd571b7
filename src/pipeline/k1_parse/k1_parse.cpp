/*
 * Validates a GTFS ZIP archive. It opens the archive, normalises the entry names and finds an
 * optional root prefix. It records whether the calendar files are present and not empty, and
 * counts stream-header conflicts. Then it walks every entry and ends with feed-wide completion
 * checks. All steps write into one StageState: its result, notice counter, running decompressed
 * total and set of empty files. Entries are read in parallel into separate states, and absorb
 * merges those into the stage state in entry order, so notices and totals come out as a serial
 * walk would give them. The calendar flags must be set before the walk, because each entry run
 * copies them.
 */
#include "pipeline/k1_parse/k1_parse.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/common/decompress_guard.hpp"
#include "pipeline/k1_parse/archive/archive_layout.hpp"
#include "pipeline/k1_parse/archive/archive_open.hpp"
#include "pipeline/k1_parse/archive/gtfs_files.hpp"
#include "pipeline/k1_parse/csv/text_file.hpp"
#include "pipeline/k1_parse/k1_notice.hpp"
#include "pipeline/k1_parse/stage_state.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_core::EntityType;
using gtfs_core::result::FatalError;
using gtfs_platform::ZipArchive;
using gtfs_platform::ZipEntry;
using gtfs_platform::ZipEntryReader;

constexpr std::string_view kZipSuffix = ".zip";
constexpr std::string_view kLocationsGeojson = "locations.geojson";
constexpr std::uint32_t kOwnerReadBit = 0400;

// Both slash kinds count, so a name with a backslash is treated as lying in a folder.
bool has_separator(std::string_view s) { return s.find_first_of("/\\") != std::string_view::npos; }

// An archive-level finding names a file (or nothing, for the feed) as both
// its entity and its file.
void add(StageState& st, Finding f) {
  // The file is always overwritten with entity_id, so feed-level findings without an entity_id get
  // an empty file.
  f.file = f.entity_id;
  st.out.notices.push_back(notice_factory::make_notice(kK1Stage, st.counter, std::move(f)));
}

void add_arc024(StageState& st, const std::string& name) {
  add(st,
      {.code = "ARC_024",
       .entity_type = EntityType::File,
       .entity_id = name,
       .observed = name,
       .message = fmt::format(
           "'{}' alt dizinde bulunuyor — GTFS dosyaları ZIP kök dizininde düz olmalıdır.", name),
       .remediation = "Dosyayı ZIP'in kök dizinine taşıyın."});
}

// A name below a folder whose last part, lower-cased and without its last
// extension, is a GTFS file name (docs/Stops.CSV).
bool nested_gtfs_look_alike(std::string_view key) {
  // Without a separator, sep is npos and sep + 1 wraps to 0, so the whole key is taken; for
  // "docs/Stops.CSV" last becomes "stops.csv" (only ASCII letters are lowered).
  const std::size_t sep = key.find_last_of("/\\");
  std::string last(key.substr(sep + 1));
  for (char& c : last)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t dot = last.rfind('.');
  // A name without a dot is never a look-alike; otherwise only the last extension is replaced by
  // kTextSuffix before the lookup.
  if (dot == std::string::npos) return false;
  const std::string stem = last.substr(0, dot) + std::string(kTextSuffix);
  return is_gtfs_file_name(stem);
}

bool present_and_not_empty(const ZipArchive& archive, const std::string& name) {
  const auto index = gtfs_platform::find_entry(archive, name);
  // The index is bounds-checked, and an entry with zero uncompressed size counts as absent.
  return index && *index < archive.entries.size() && archive.entries[*index].uncompressed_size > 0;
}

void read_locations_geojson(StageState& st, const ZipEntry& entry, ZipEntryReader reader) {
  // Marked present before reading, so a failed read still counts as present; absorb relies on this
  // mark to merge the location data.
  st.out.present_files.insert(std::string(kLocationsGeojson));
  // The reader is bounded by the archive-wide running total, the per-entry GeoJSON cap and the
  // entry's compressed size.
  auto guard = decompress_guard::make_guarded_reader(std::move(reader), st.archive_total,
                                                     decompress_guard::kGeojsonEntryCap,
                                                     entry.compressed_size);
  std::string bytes;
  if (const auto err = decompress_guard::read_to_end(guard, bytes, entry.uncompressed_size)) {
    add(st,
        {.code = "LOC_012",
         .entity_type = EntityType::File,
         .entity_id = std::string(kLocationsGeojson),
         .observed = err->text,
         .message = fmt::format("'{}' okunamadı: {}", kLocationsGeojson, err->text),
         .remediation = "locations.geojson dosyasını geçerli UTF-8 JSON olarak yeniden üretin."});
    st.out.partial.mark_unavailable(kLocationsGeojson);
    st.out.geojson_ok = false;
    return;
  }
  // This result exempts stops.txt from the required-file checks.
  st.out.geojson_ok =
      validate_locations_geojson(bytes, kLocationsGeojson, st.out.notices, st.counter,
                                 st.out.location_ids, st.out.location_geometries);
  if (!st.out.geojson_ok) st.out.partial.mark_unavailable(kLocationsGeojson);
}

// One entry of the walk; a fatal result ends the stage.
std::optional<FatalError> walk_entry(StageState& st, const ZipArchive& archive, std::size_t i,
                                     const std::optional<std::string>& prefix,
                                     std::uint32_t max_file_rows) {
  auto opened = gtfs_platform::open_entry(archive, i);
  // A failed open ends the stage with a fatal error naming the entry index.
  if (auto* err = std::get_if<gtfs_platform::ZipError>(&opened)) return entry_index_fatal(i, *err);
  ZipEntryReader& reader = std::get<ZipEntryReader>(opened);
  const ZipEntry& entry = archive.entries[i];
  const std::string& raw = entry.name;
  const std::string norm = normalise_entry_name(raw);
  // The prefix is stripped from the normalised name only when that name starts with it; otherwise
  // the raw name is kept. With prefix "feed/", "feed/stops.txt" becomes "stops.txt".
  const std::string key = prefix && norm.starts_with(*prefix) ? norm.substr(prefix->size()) : raw;

  // Empty keys (such as the prefix folder itself) and macOS metadata, judged on both the
  // normalised name and the key, are skipped without a notice.
  if (key.empty() || is_macos_metadata(norm) || is_macos_metadata(normalise_entry_name(key)))
    return std::nullopt;
  const bool text = key.ends_with(kTextSuffix);
  // A text file reached through the prefix is still read, but is reported under its raw name. For
  // "feed/sub/stops.txt" this notice comes first, and the one below follows for "sub/stops.txt".
  if (text && key != raw) add_arc024(st, raw);
  // Checked only when the entry carries a Unix mode; the mode is shown in octal, and the file is
  // read anyway.
  if (text && entry.unix_mode && (*entry.unix_mode & kOwnerReadBit) == 0)
    add(st, {.code = "ARC_027",
             .entity_type = EntityType::File,
             .entity_id = key,
             .observed = fmt::format("{:o}", *entry.unix_mode),
             .message = fmt::format("'{}' ZIP girdisinde kullanıcı okuma izni bulunmuyor.", key),
             .remediation = "ZIP girdisinin Unix izinlerine user-read (0400) bitini ekleyin."});
  // Nested ZIPs are reported and never opened.
  if (key.ends_with(kZipSuffix)) {
    add(st,
        {.code = "ARC_023",
         .entity_type = EntityType::File,
         .entity_id = key,
         .observed = key,
         .message = fmt::format(
             "'{}' GTFS ZIP içinde başka bir ZIP dosyası — GTFS bu formatı desteklemiyor.", key),
         .remediation =
             "İç içe ZIP dosyasını kaldırın; GTFS dosyaları tek bir ZIP içinde düz yapıda "
             "bulunmalıdır."});
    return std::nullopt;
  }
  // Matched on the key, so only a locations.geojson at the root (after the prefix) is read.
  if (key == kLocationsGeojson) {
    read_locations_geojson(st, entry, std::move(reader));
    return std::nullopt;
  }
  if (text) {
    if (has_separator(key)) {
      add_arc024(st, key);
      return std::nullopt;
    }
    return read_root_text_file(st, key, raw, entry, std::move(reader), max_file_rows);
  }
  // Non-text files are unknown at the root. Below a folder they are reported only when they look
  // like a GTFS file; other nested files pass without a notice.
  if (!has_separator(key) || nested_gtfs_look_alike(key))
    st.out.notices.push_back(unknown_file_notice(st.counter, key));
  return std::nullopt;
}

// One entry walked apart from the others, on the worker pool: its own state,
// its notices numbered from zero, its timer lines held.
struct EntryRun {
  // Starts empty with its counter at zero, apart from the fields walk_entries copies in.
  StageState st;
  timing::HeldLines lines;
  std::optional<FatalError> fatal;
  // Stays false when the entry was skipped because an earlier entry's walk was fatal.
  bool ran = false;
};

// Adds an entry's state to the stage's, as if the entry had been walked on it.
void absorb(StageState& st, StageState&& part) {
  K1Result& out = st.out;
  K1Result& in = part.out;
  // The part's notices are renumbered after the stage's counter before they are appended, so
  // numbering continues as in a serial walk.
  notice_factory::shift_numbers(kK1Stage, in.notices, st.counter);
  notice_factory::append_notices(out.notices, std::move(in.notices));
  st.counter += part.counter;
  // Accumulated so that the cap test in walk_entries sees the total of all entries absorbed so
  // far.
  st.archive_total += part.archive_total;
  for (const std::string& file : in.partial.unavailable_files) out.partial.mark_unavailable(file);
  // An entry stores one file at most: the order of this walk does not matter.
  for (auto& [name, file] : in.files) out.files.insert_or_assign(name, std::move(file));
  for (auto& [name, header] : in.custom_file_headers)
    out.custom_file_headers.insert_or_assign(name, std::move(header));
  // Location data comes only from an entry that held locations.geojson; if two did, the later one
  // in entry order sets geojson_ok.
  if (in.present_files.contains(kLocationsGeojson)) {
    out.location_ids.merge(in.location_ids);
    for (auto& [id, geometry] : in.location_geometries)
      out.location_geometries.insert_or_assign(id, std::move(geometry));
    out.geojson_ok = in.geojson_ok;
  }
  out.present_files.merge(in.present_files);
  st.empty_files.merge(part.empty_files);
}

// Walks every entry as one pass over the archive would: the entries are read
// side by side on the pool, the largest first, and their results are then
// taken in entry order. An entry after one whose read is fatal is not read.
// Where the bytes read so far may pass the archive-wide decompression cap,
// whose test depends on the entries before, the rest is walked in turn.
std::optional<FatalError> walk_entries(StageState& st, const ZipArchive& archive,
                                       const std::optional<std::string>& prefix,
                                       std::uint32_t max_file_rows) {
  const std::size_t count = archive.entries.size();
  std::vector<std::size_t> largest_first(count);
  std::iota(largest_first.begin(), largest_first.end(), std::size_t{0});
  // The largest entries are started first; stable_sort keeps entry order among equal sizes.
  std::stable_sort(largest_first.begin(), largest_first.end(), [&](std::size_t a, std::size_t b) {
    return archive.entries[a].uncompressed_size > archive.entries[b].uncompressed_size;
  });
  std::vector<EntryRun> runs(count);
  // The smallest entry index whose walk was fatal; count means none so far.
  std::atomic<std::size_t> first_fatal{count};
  gtfs_platform::worker_pool::for_each_index(count, [&](std::size_t k) {
    const std::size_t i = largest_first[k];
    // Entries after a fatal one are skipped, because a serial walk would stop there; earlier
    // entries still run.
    if (i > first_fatal.load()) return;
    EntryRun& run = runs[i];
    run.st.calendar_present = st.calendar_present;
    run.st.calendar_dates_present = st.calendar_dates_present;
    // Timer lines are held in the run and written later in entry order.
    run.st.held_lines = &run.lines;
    run.st.on_large_file_head = st.on_large_file_head;
    run.fatal = walk_entry(run.st, archive, i, prefix, max_file_rows);
    run.ran = true;
    if (!run.fatal) return;
    std::size_t seen = first_fatal.load();
    // Lowers first_fatal to i only when i is smaller. On failure compare_exchange_weak reloads
    // seen, and the loop retries until i is no longer smaller or the store succeeds.
    while (i < seen && !first_fatal.compare_exchange_weak(seen, i)) {
    }
  });

  for (std::size_t i = 0; i < count; ++i) {
    EntryRun& run = runs[i];
    // A parallel run started from a zero total, so its guard did not see the bytes before it. When
    // the sum would pass the cap, or the entry did not run, this entry and every later one are
    // walked again serially on the stage state itself, and the remaining runs are discarded.
    if (!run.ran || st.archive_total + run.st.archive_total > decompress_guard::kArchiveTotalCap) {
      for (std::size_t j = i; j < count; ++j)
        if (auto fatal = walk_entry(st, archive, j, prefix, max_file_rows)) return fatal;
      return std::nullopt;
    }
    // Written before the fatal check, so the fatal entry's timer lines still appear.
    timing::write_lines(run.lines.take());
    // A fatal entry's notices are not absorbed.
    if (run.fatal) return std::move(run.fatal);
    absorb(st, std::move(run.st));
  }
  return std::nullopt;
}

void completion_checks(StageState& st, std::uint64_t census_count) {
  const auto& present = st.out.present_files;
  // stops.txt is not required when locations.geojson validated.
  auto exempt = [&](std::string_view name) { return name == kStopsFile && st.out.geojson_ok; };
  for (const std::string_view name : kRequiredFiles) {
    if (present.contains(name) || exempt(name)) continue;
    st.out.partial.mark_unavailable(name);
    add(st, {.code = "ARC_004",
             .entity_type = EntityType::Feed,
             .entity_id = std::string(name),
             .observed = std::string(name),
             .message = fmt::format("Zorunlu GTFS dosyası eksik: '{}'.", name),
             .remediation = "Eksik dosyayı feed ZIP arşivine ekleyin."});
  }
  for (const std::string_view name : kRequiredFiles) {
    // Uses the empty files collected during the walk; a required file is reported here only if it
    // was present.
    if (!st.empty_files.contains(name) || exempt(name)) continue;
    add(st, {.code = "ARC_035",
             .entity_type = EntityType::File,
             .entity_id = std::string(name),
             .observed = std::string(name),
             .message = fmt::format("Zorunlu GTFS dosyası '{}' hiç veri satırı içermiyor.", name),
             .remediation =
                 "Dosyaya gerçek verileri ekleyin; boş bırakmak dosyayı eklememekle aynıdır."});
  }
  if (census_count > 0)
    add(st, {.code = "ARC_036",
             .entity_type = EntityType::Feed,
             .observed = std::to_string(census_count),
             .message = fmt::format(
                 "ZIP arşivinde {} girdinin akış başlığı merkez diziniyle çelişiyor; arşivi "
                 "akıştan okuyan araçlar dosyayı açamaz.",
                 census_count),
             .remediation = "Arşivi standart bir ZIP aracıyla yeniden paketleyin; data-descriptor "
                            "bayrağı ile yerel "
                            "başlıktaki boyutlar tutarlı olmalıdır."});
  // Judged on presence alone, unlike the calendar flags, which also require a non-empty entry.
  if (!present.contains(kCalendarFile) && !present.contains(kCalendarDatesFile))
    add(st, {.code = "ARC_008",
             .entity_type = EntityType::Feed,
             .message = "calendar.txt ve calendar_dates.txt dosyalarının ikisi de eksik.",
             .remediation = "En az birini (calendar.txt veya calendar_dates.txt) ZIP'e ekleyin."});
  if (present.contains(kTranslationsFile) && !present.contains(kFeedInfoFile))
    add(st,
        {.code = "ARC_031",
         .entity_type = EntityType::Feed,
         .message = "translations.txt var ama feed_info.txt eksik; spec bu durumda feed_info.txt'i "
                    "zorunlu "
                    "kılar.",
         .remediation =
             "feed_info.txt ekleyin ve feed_lang alanını doldurun — çevirilerin hangi dile göre "
             "yorumlanacağı buradan okunur."});
}

}  // namespace

K1Outcome parse_archive(K1Input in) {
  const std::uint32_t max_file_rows = in.max_file_rows;
  auto opened = open_archive(in.archive);
  if (auto* fatal = std::get_if<FatalError>(&opened)) return std::move(*fatal);
  const ZipArchive& archive = std::get<ZipArchive>(opened);

  std::vector<std::string> names;
  names.reserve(archive.entries.size());
  for (const auto& e : archive.entries) names.push_back(normalise_entry_name(e.name));

  StageState st;
  // Points into `in`, which outlives the walk.
  if (in.on_large_file_head) st.on_large_file_head = &in.on_large_file_head;
  const ArchiveLayout layout = analyse_layout(names);
  // A structural layout error is recorded, and parsing still goes on.
  if (layout.structural_error)
    st.out.partial.root_structural_errors.push_back(*layout.structural_error);
  const std::string prefix = layout.root_prefix.value_or(std::string());
  // A file counts only when its prefixed normalised name is among the entries and that entry is
  // not empty; without a root prefix, prefix is empty.
  auto flag = [&](std::string_view file) {
    const std::string wanted = prefix + std::string(file);
    return std::find(names.begin(), names.end(), wanted) != names.end() &&
           present_and_not_empty(archive, wanted);
  };
  st.calendar_present = flag(kCalendarFile);
  st.calendar_dates_present = flag(kCalendarDatesFile);
  const std::uint64_t census = count_stream_header_conflicts(archive);

  // Receives the optional prefix itself, so walk_entry can tell "no prefix" from an empty one.
  if (auto fatal = walk_entries(st, archive, layout.root_prefix, max_file_rows))
    return std::move(*fatal);

  // Runs only after a walk that was not fatal.
  completion_checks(st, census);
  return std::move(st.out);
}

}  // namespace gtfs_pipeline::k1_parse
