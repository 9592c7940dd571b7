// ARC_028, STP_040, STP_041, DQ_005, DQ_006, DQ_009, DQ_011, RTS_025, DQ_012, DQ_013, DQ_003,
// DQ_004, DQ_017, DQ_022 (and, through its steps, the feed_info window, DQ_021 and ARC_020).
#include "pipeline/k6_analytics/data_quality/data_quality.hpp"

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/data_quality/data_quality_steps.hpp"
#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"
#include "pipeline/k6_analytics/shared_lookups.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;
using k2::common::get_trimmed_field;

// Compared against a lower-cased path, so ".ZIP" and ".Zip" also pass.
constexpr std::string_view kZipSuffix = ".zip";
// A share must exceed this strictly, so exactly 80% raises nothing.
constexpr double kMostTripsShare = 0.8;
constexpr double kSameNameShare = 0.8;
constexpr double kPercent = 100.0;
// DQ_022 is only judged when at least five stops carry a name.
constexpr std::size_t kMinNamedStops = 5;
// DQ_013 fires for one or two trips; zero trips is left to other checks.
constexpr std::size_t kMinTrips = 3;
// With zero or one agency every route with a blank agency_id gets RTS_025; two to five agencies
// raise nothing; six or more may raise DQ_012.
constexpr std::size_t kMaxSingleAgency = 1;
constexpr std::size_t kManyAgencies = 6;
// Both coordinates must be strictly within one degree of zero, e.g. (0.5, -0.3) counts but (1.0,
// 0.2) does not.
constexpr double kNullIslandDegrees = 1.0;

// Which core files are present and available, used to decide which checks apply.
struct Presence {
  bool agency = false;
  bool routes = false;
  bool trips = false;
  bool stops = false;
  bool stop_times = false;
  bool calendar_source = false;
};

// Absent and whitespace-only values both count as blank.
bool blank(const std::optional<std::string>& value) {
  return !value || gtfs_platform::trim_white_space(*value).empty();
}

void source_url_without_zip(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& url = input.config.source_url;
  if (!url) return;
  const std::string_view whole = *url;
  // The query and fragment are cut first, so "a/feed.ZIP?v=2" is judged on "a/feed.ZIP" and
  // passes.
  const std::string path(whole.substr(0, whole.find_first_of("?#")));
  std::string lower = path;
  for (auto& c : lower) c = static_cast<char>(gtfs_platform::ascii_lower(c));
  if (lower.size() >= kZipSuffix.size() && lower.ends_with(kZipSuffix)) return;
  notices.push_back(k6_notice(
      counter,
      {.code = "ARC_028",
       .entity_type = EntityType::Feed,
       .file = "source_url",
       .field = "source_url",
       .observed = *url,
       .expected = "kalıcı URL .../dosya.zip",
       .message = fmt::format("GTFS yayın URL'si bir .zip dosya adıyla bitmiyor: '{}'.", whole),
       .remediation = "Feed'i kalıcı ve açık bir .zip dosya adı içeren URL'de yayımlayın."}));
}

// True when a word of the lower-cased name, split at non-alphanumerics, is
// "stop" or "station".
bool has_generic_word(std::string_view lower) {
  // Walks UTF-8 code points; each non-alphanumeric one ends a word, so "bus stop 4" matches on
  // "stop" while "stopover" does not.
  const auto generic = [](std::string_view word) { return word == "stop" || word == "station"; };
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < lower.size();) {
    std::size_t len = 0;
    const char32_t c = gtfs_platform::decode_utf8(lower, i, len);
    if (!gtfs_platform::is_alphanumeric(c)) {
      if (generic(lower.substr(word_start, i - word_start))) return true;
      // The next word starts after the separator's full byte length, which matters for multi-byte
      // separators.
      word_start = i + len;
    }
    i += len;
  }
  // The text after the last separator is the final word and is tested too.
  return generic(lower.substr(word_start));
}

void stop_name_profile(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& stops = input.records.stops;
  if (stops.empty()) return;
  absl::flat_hash_map<std::string_view, const k2::stops::StopRecord*> by_id;
  // For repeated stop_ids the last record wins as a parent lookup.
  for (const auto& stop : stops) by_id.insert_or_assign(stop.stop_id, &stop);
  for (const auto& stop : stops) {
    if (!stop.stop_name) continue;
    const std::string lower = gtfs_platform::to_lower_full(*stop.stop_name);
    // Only these two exact lower-cased names are exempt; "grand central station" is still
    // reported.
    if (has_generic_word(lower) && lower != "union station" && lower != "central station")
      notices.push_back(k6_notice(
          counter,
          {.code = "STP_040",
           .entity_type = EntityType::Stop,
           .entity_id = stop.stop_id,
           .scope_key = stop.stop_id,
           .file = "stops.txt",
           .line = stop.line,
           .field = "stop_name",
           .observed = *stop.stop_name,
           .message =
               fmt::format("stop_id '{}' adı gereksiz genel 'stop/station' sözcüğü içeriyor: '{}'.",
                           stop.stop_id, *stop.stop_name),
           .remediation =
               "Genel sözcüğü kaldırın; sözcük resmi adın parçasıysa bu opt-in profili kapatın."}));
    // parent_station is read from the raw row and trimmed, since the parsed record is not used for
    // it here.
    const auto parent_id = get_trimmed_field(stop.row_map, "parent_station");
    if (!parent_id || parent_id->empty()) continue;
    const auto parent = by_id.find(*parent_id);
    // Unknown or unnamed parents are skipped instead of reported.
    if (parent == by_id.end() || !parent->second->stop_name) continue;
    const std::string& parent_name = *parent->second->stop_name;
    // Case-insensitive substring test: "Central Platform 2" under parent "central" passes.
    if (lower.find(gtfs_platform::to_lower_full(parent_name)) != std::string::npos) continue;
    notices.push_back(k6_notice(
        counter, {.code = "STP_041",
                  .entity_type = EntityType::Stop,
                  .entity_id = stop.stop_id,
                  .scope_key = stop.stop_id,
                  .file = "stops.txt",
                  .line = stop.line,
                  .field = "stop_name",
                  .observed = *stop.stop_name,
                  .expected = fmt::format("{} içermeli", parent_name),
                  .message = fmt::format("Alt durak '{}' adı üst istasyon '{}' adını içermiyor.",
                                         *stop.stop_name, parent_name),
                  .remediation = "Alt durak adında üst istasyon adını kullanın; yerel adlandırma "
                                 "farklıysa profili kapatın."}));
  }
}

void no_active_service(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& services = input.derived.service_dates;
  bool active = false;
  // With today unknown (0), any service with dates counts as active; otherwise a service needs a
  // last date not before today, compared as plain numbers.
  if (input.today == 0) {
    active = !services.empty();
  } else {
    for (const auto& [service_id, dates] : services) {
      const auto last = dates.last();
      if (last && *last >= input.today) {
        active = true;
        break;
      }
    }
  }
  if (active) return;
  notices.push_back(k6_notice(
      counter, {.code = "DQ_005",
                .entity_type = EntityType::Feed,
                .file = "calendar.txt",
                .message = "Feed'de bugün itibarıyla aktif seferi olan servis bulunamadı.",
                .remediation = "calendar.txt veya calendar_dates.txt verilerini güncelleyin."}));
}

void trips_without_shape(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  // Zone-only trips are left out of both the numerator and the denominator.
  const auto zone_only = zone_only_trip_ids(records);
  std::uint64_t considered = 0;
  std::uint64_t without_shape = 0;
  for (const auto& trip : records.trips) {
    if (zone_only.contains(std::string_view(trip.trip_id))) continue;
    ++considered;
    if (k2::trips::pooled(records.trip_intern.shape_id_pool, trip.shape_id_idx).empty())
      ++without_shape;
  }
  // When every trip is zone-only there is no share to compute, so nothing is reported.
  if (considered == 0) return;
  const double share = static_cast<double>(without_shape) / static_cast<double>(considered);
  // Strictly above 80%: 4 missing of 5 (0.8) passes silently, 9 of 10 reports "90%".
  if (!(share > kMostTripsShare)) return;
  const double percent = share * kPercent;
  notices.push_back(k6_notice(
      counter,
      {.code = "DQ_006",
       .entity_type = EntityType::Feed,
       .file = "trips.txt",
       .observed = fmt::format("{:.0f}%", percent),
       .expected = "≤ %80",
       .message = fmt::format(
           "Seferlerin %{:.0f}'ında shape_id eksik — harita gösterimi ve coğrafi analiz kısıtlı.",
           percent),
       .remediation =
           "shapes.txt dosyasını oluşturun ve trips.txt'deki shape_id alanlarını doldurun."}));
}

void trips_without_stop_times(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  // Only the total stop_times record count matters; check_data_quality adds this step only when
  // trips exist and stop_times.txt is available.
  if (input.records.stop_times_index.record_count != 0) return;
  notices.push_back(
      k6_notice(counter, {.code = "DQ_009",
                          .entity_type = EntityType::Feed,
                          .file = "stop_times.txt",
                          .observed = "0 stop_times kaydı",
                          .message = "Feed'de sefer var ancak hiç stop_times kaydı yok.",
                          .remediation = "stop_times.txt dosyasını oluşturun ve doldurun."}));
}

void single_stop(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  // Exactly one stop; zero stops raise nothing here.
  if (input.records.stops.size() != 1) return;
  notices.push_back(k6_notice(
      counter, {.code = "DQ_011",
                .entity_type = EntityType::Feed,
                .file = "stops.txt",
                .observed = "1",
                .expected = "≥ 2",
                .message = "Feed'de yalnızca 1 durak var — işlevsel transit verisi oluşturulamaz.",
                .remediation = "stops.txt'e en az 2 durak ekleyin."}));
}

void routes_without_agency(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& records = input.records;
  const std::size_t agencies = records.agency.size();
  if (agencies <= kMaxSingleAgency) {
    for (const auto& route : records.routes) {
      if (!blank(route.agency_id)) continue;
      notices.push_back(k6_notice(
          counter,
          {.code = "RTS_025",
           .entity_type = EntityType::Route,
           .entity_id = route.route_id,
           .scope_key = route.route_id,
           .file = "routes.txt",
           .line = route.line,
           .field = "agency_id",
           .message =
               fmt::format("'{}' hattında agency_id boş — önerilen alan; tek işletici olsa bile "
                           "doldurulması iyi uygulamadır.",
                           route_label_of(route)),
           .remediation =
               "routes.txt'teki agency_id sütununu işleten ajansın agency_id'siyle doldurun."}));
    }
    return;
  }
  // Any route with a non-blank agency_id suppresses DQ_012, which is one feed-level notice, not
  // one per route.
  if (agencies < kManyAgencies) return;
  for (const auto& route : records.routes)
    if (!blank(route.agency_id)) return;
  notices.push_back(k6_notice(
      counter, {.code = "DQ_012",
                .entity_type = EntityType::Feed,
                .file = "agency.txt",
                .message = fmt::format(
                    "Feed'de {} işletici var ancak hiçbir rotada agency_id atanmamış.", agencies),
                .remediation = "routes.txt'deki agency_id sütununu doldurun."}));
}

void few_trips(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const std::size_t trips = input.records.trips.size();
  // Zero trips is excluded so an empty trips.txt does not also count as "too few".
  if (trips == 0 || trips >= kMinTrips) return;
  notices.push_back(k6_notice(
      counter, {.code = "DQ_013",
                .entity_type = EntityType::Feed,
                .file = "trips.txt",
                .observed = std::to_string(trips),
                .expected = "≥ 3",
                .message = fmt::format(
                    "Feed'de yalnızca {} sefer var — işlevsel transit veri için en az 3 sefer "
                    "önerilir.",
                    trips),
                .remediation = "trips.txt'e daha fazla sefer ekleyin."}));
}

// route_short_name, else route_long_name, else route_id.
std::string_view descriptive_label(const k2::routes::RouteRecord& route) {
  // Empty names are treated as absent and skipped in this fallback order.
  if (route.route_short_name && !route.route_short_name->empty()) return *route.route_short_name;
  if (route.route_long_name && !route.route_long_name->empty()) return *route.route_long_name;
  return route.route_id;
}

void routes_without_description_or_url(const JobInput& input, JobNotices& notices,
                                       std::uint32_t& counter) {
  struct Pass {
    std::string_view code;
    std::string_view column;
    std::string_view message;
    std::string_view remediation;
  };
  // Each pass walks every route, so all DQ_003 notices come before any DQ_004 notice.
  constexpr Pass kPasses[] = {
      {"DQ_003", "route_desc",
       "'{}' ({}) hattında route_desc alanı boş; kullanıcılar hat hakkında ek bilgi alamıyor.",
       "routes.txt'e route_desc açıklaması ekleyin."},
      {"DQ_004", "route_url",
       "'{}' ({}) hattında route_url alanı boş; yolcular hat web sayfasına yönlendirilemiyor.",
       "routes.txt'e route_url bağlantısı ekleyin."},
  };
  for (const auto& pass : kPasses) {
    for (const auto& route : input.records.routes) {
      // Routes without an id are skipped, since the message and scope key are built from it.
      if (route.route_id.empty()) continue;
      // Read from the raw row by column name and trimmed, so a whitespace-only value counts as
      // empty.
      const auto value = get_trimmed_field(route.row_map, pass.column);
      if (value && !value->empty()) continue;
      // The message is a runtime string, hence fmt::runtime; its first placeholder is the route_id
      // and the second the descriptive label.
      notices.push_back(
          k6_notice(counter, {.code = pass.code,
                              .entity_type = EntityType::Route,
                              .entity_id = route.route_id,
                              .scope_key = route.route_id,
                              .file = "routes.txt",
                              .line = route.line,
                              .field = std::string(pass.column),
                              .observed = route.route_id,
                              .message = fmt::format(fmt::runtime(pass.message), route.route_id,
                                                     descriptive_label(route)),
                              .remediation = pass.remediation}));
    }
  }
}

void stops_near_null_island(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  std::uint64_t count = 0;
  for (const auto& stop : input.records.stops)
    if (!stop.stop_id.empty() && stop.stop_lat && stop.stop_lon &&
        std::fabs(*stop.stop_lat) < kNullIslandDegrees &&
        std::fabs(*stop.stop_lon) < kNullIslandDegrees)
      ++count;
  // One feed-level notice carries the count rather than one notice per stop.
  if (count == 0) return;
  notices.push_back(k6_notice(
      counter, {.code = "DQ_017",
                .entity_type = EntityType::Feed,
                .file = "stops.txt",
                .field = "stop_lat/stop_lon",
                .observed = std::to_string(count),
                .message = fmt::format(
                    "{} durağın koordinatı (0°, 0°) civarında — bu Afrika kıyısı açıklarıdır; "
                    "muhtemelen yanlış değer.",
                    count),
                .remediation = "Durak koordinatlarını gerçek konuma göre düzeltin."}));
}

void stops_sharing_one_name(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  std::uint64_t named = 0;
  for (const auto& stop : input.records.stops)
    if (stop.stop_name) ++named;
  if (named < kMinNamedStops) return;
  absl::flat_hash_map<std::string_view, std::uint32_t> counts;
  std::string_view top_name;
  std::uint32_t top = 0;
  // The first name to reach the highest count wins; a tie never passes the share.
  for (const auto& stop : input.records.stops) {
    if (!stop.stop_name) continue;
    const std::uint32_t n = ++counts[std::string_view(*stop.stop_name)];
    if (n > top) {
      top = n;
      top_name = *stop.stop_name;
    }
  }
  // With 10 named stops of which 9 share a name the share is 0.9 and reports "90%"; 8 of 10 gives
  // exactly 0.8 and raises nothing.
  const double share = static_cast<double>(top) / static_cast<double>(named);
  if (!(share > kSameNameShare)) return;
  notices.push_back(k6_notice(
      counter,
      {.code = "DQ_022",
       .entity_type = EntityType::Feed,
       .file = "stops.txt",
       .field = "stop_name",
       .observed = fmt::format("{:.0f}%", share * kPercent),
       .expected = "≤80%",
       .message = fmt::format(
           "Durakların {}/{} tanesinin adı '{}' — yer tutucu veya test verisi olabilir.", top,
           named, top_name),
       .remediation = "Her durağa gerçek konumunu yansıtan benzersiz bir stop_name verin."}));
}

}  // namespace

void check_data_quality(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& files = input.availability;
  const auto& records = input.records;
  Presence has;
  has.agency = files.present_and_available("agency.txt");
  has.routes = files.present_and_available("routes.txt");
  has.trips = files.present_and_available("trips.txt");
  has.stops = files.present_and_available("stops.txt");
  has.stop_times = files.present_and_available("stop_times.txt");
  const bool feed_info = files.present_and_available("feed_info.txt");
  has.calendar_source = files.present_and_available("calendar.txt") ||
                        files.present_and_available("calendar_dates.txt");

  FeedShape shape;
  // An unknown is_gtfs_jp is treated as false; only the future_only flag of the result is kept.
  shape.future_only = gtfs_jp_future_only_date(records.is_gtfs_jp.value_or(false),
                                               input.derived.service_dates, input.today)
                          .future_only;
  // has_content is true when any of agency, routes, stops or trips has a record.
  shape.has_content = !records.agency.empty() || !records.routes.empty() ||
                      !records.stops.empty() || !records.trips.empty();
  shape.stop_times_has_rows = records.stop_times_index.record_count > 0;

  // The checks only read the input: the ones that apply run side by side
  // and their notices join in this order.
  using Step = std::function<void(JobNotices&, std::uint32_t&)>;
  std::vector<Step> steps;
  // Each step copies the check function and holds input by reference; steps built inline below
  // also capture shape by reference, so both must stay alive until run_parts_in_order returns.
  const auto add = [&](bool applies, auto check) {
    if (applies)
      steps.emplace_back([&input, check](JobNotices& list, std::uint32_t& part_counter) {
        check(input, list, part_counter);
      });
  };
  // Always added: it returns on its own when no source_url is configured.
  add(true, source_url_without_zip);
  add(input.config.stop_name_best_practices && has.stops, stop_name_profile);
  add(has.trips && has.calendar_source && !records.trips.empty(), no_active_service);
  add(has.trips && !records.trips.empty(), trips_without_shape);
  add(has.trips && has.stop_times && !records.trips.empty(), trips_without_stop_times);
  add(has.stops, single_stop);
  add(has.agency && has.routes, routes_without_agency);
  add(has.trips, few_trips);
  add(has.routes, routes_without_description_or_url);
  add(has.stops, stops_near_null_island);
  // The validity-window step needs feed_info.txt, while the duplicate-key and recommended-file
  // steps below run for every feed.
  if (feed_info)
    steps.emplace_back([&](JobNotices& list, std::uint32_t& part_counter) {
      check_feed_validity_window(input, shape, list, part_counter);
    });
  add(has.stops, stops_sharing_one_name);
  add(true, check_duplicate_keys);
  steps.emplace_back([&](JobNotices& list, std::uint32_t& part_counter) {
    check_recommended_files(input, shape, list, part_counter);
  });
  run_parts_in_order(
      steps.size(),
      [&](std::size_t i, JobNotices& list, std::uint32_t& part_counter) {
        steps[i](list, part_counter);
      },
      notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
