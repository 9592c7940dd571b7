// DQ_018, DQ_019, DQ_020: names and headsigns all in capitals or all in lower case, and missing
// headsigns.
#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k6_analytics/job_parts.hpp"
#include "pipeline/k6_analytics/remaining_analytics/groups.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

// A text needs at least five capitals to count as all caps: "ABC" passes nothing, "MERKEZ" is
// reported.
constexpr std::size_t kMinCapitals = 5;
// All lower case needs only three letters, so "abc" is already reported.
constexpr std::size_t kMinLowerCase = 3;

// Counts the letters that pass `cased`; any other letter makes the text fail.
template <typename Cased>
bool only_cased_letters(std::string_view text, Cased cased, std::size_t minimum) {
  // Letters of the tested case seen so far; the minimum is checked only after the whole text.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    // Each step reads one code point at byte `i`, and `i` then moves past the bytes it took, as
    // `len` reports, so a multi-byte letter counts once.
    const char32_t c = gtfs_platform::decode_utf8(text, i, len);
    i += len;
    // Digits, spaces and punctuation neither count nor fail: "M1 - 34" has one letter, so it falls
    // short of the minimum.
    if (!gtfs_platform::is_alphabetic(c)) continue;
    // One letter of the other case rejects the whole text: "MERKEz" is not all caps.
    if (!cased(c)) return false;
    ++count;
  }
  // Text that is empty or has no letters has a count of zero and never passes.
  return count >= minimum;
}

}  // namespace

bool is_all_caps(std::string_view text) {
  return only_cased_letters(text, gtfs_platform::is_uppercase, kMinCapitals);
}

bool is_all_lower(std::string_view text) {
  return only_cased_letters(text, gtfs_platform::is_lowercase, kMinLowerCase);
}

}  // namespace gtfs_pipeline::k6_analytics

namespace gtfs_pipeline::k6_analytics::remaining {
namespace {

// The texts of one rule: messages of the five passes and their remediations.
struct CaseRule {
  std::string_view code;
  // Predicate that picks the texts the rule reports.
  bool (*test)(std::string_view);
  // Formatted at run time with the stop id and the name; stop_headsign_message alone takes only
  // the text.
  std::string_view stop_message;
  std::string_view long_name_message;
  std::string_view desc_message;
  std::string_view headsign_message;
  std::string_view stop_headsign_message;
  std::string_view stop_remedy;
  std::string_view long_name_remedy;
  std::string_view desc_remedy;
  // Also used for stop_headsign findings, which have no remedy of their own.
  std::string_view headsign_remedy;
};

constexpr CaseRule kAllCaps{
    "DQ_018",
    is_all_caps,
    "'{}' durağının adı tamamen büyük harf: '{}'.",
    "'{}' hattının uzun adı tamamen büyük harf: '{}'.",
    "'{}' hattının açıklaması tamamen büyük harf: '{}'.",
    "'{}' seferinin yön adı tamamen büyük harf: '{}'.",
    "stop_headsign değeri tamamen büyük harf: '{}'.",
    "Durak adını düzgün harf kuralıyla yazın (ör. 'Merkez İstasyon').",
    "Hat adını düzgün harf kuralıyla yazın.",
    "Hat açıklamasını düzgün harf kuralıyla yazın.",
    "Yön adını düzgün harf kuralıyla yazın.",
};

constexpr CaseRule kAllLower{
    "DQ_019",
    is_all_lower,
    "'{}' durağının adı tamamen küçük harf: '{}'.",
    "'{}' hattının uzun adı tamamen küçük harf: '{}'.",
    "'{}' hattının açıklaması tamamen küçük harf: '{}'.",
    "'{}' seferinin yön adı tamamen küçük harf: '{}'.",
    "stop_headsign değeri tamamen küçük harf: '{}'.",
    "Durak adını başlık harfiyle yazın (ör. 'Merkez İstasyon').",
    "Hat adını başlık harfiyle yazın.",
    "Hat açıklamasını başlık harfiyle yazın.",
    "Yön adını başlık harfiyle yazın.",
};

// The trip's headsign, unless its index is 0 or past the pool.
std::optional<std::string_view> headsign_of(const k2::EntityRecords& records,
                                            const k2::trips::TripRecord& trip) {
  // Index 0 means no headsign; an index past the pool is treated the same way, so the pool is
  // never read out of range.
  const auto& pool = records.trip_intern.trip_headsign_pool;
  if (trip.trip_headsign_idx == 0 || trip.trip_headsign_idx >= pool.size()) return std::nullopt;
  return std::string_view(pool[trip.trip_headsign_idx]);
}

// Fills the fields that all five passes share; each caller adds the message and remediation.
Finding case_finding(const CaseRule& rule, gtfs_core::EntityType type, std::string_view id,
                     std::string_view file, std::uint64_t line, std::string_view field,
                     std::string_view observed) {
  return Finding{.code = rule.code,
                 .entity_type = type,
                 .entity_id = std::string(id),
                 .scope_key = std::string(id),
                 .file = std::string(file),
                 .line = line,
                 .field = std::string(field),
                 .observed = std::string(observed)};
}

// Records that one part of a letter-case check reads.
constexpr std::size_t kRecordsPerPart = 8192;
// A row that no trip visits.
constexpr std::uint32_t kUnvisited = std::numeric_limits<std::uint32_t>::max();

std::size_t parts_of(std::size_t records) {
  // Rounds up: 20000 records give (20000 + 8191) / 8192 = 3 parts, and zero records give zero
  // parts.
  return (records + kRecordsPerPart - 1) / kRecordsPerPart;
}

// The records [first, last) of a part.
template <typename Record>
std::span<const Record> part_records(const std::vector<Record>& records, std::size_t part) {
  // Both ends are clamped to the size, so a part past the end yields an empty span; for part 2 of
  // 20000 records first is 16384 and last is 20000.
  const std::size_t first = std::min(records.size(), part * kRecordsPerPart);
  const std::size_t last = std::min(records.size(), first + kRecordsPerPart);
  return std::span<const Record>(records).subspan(first, last - first);
}

void check_stop_names(RemainingJob& job, const CaseRule& rule,
                      std::span<const k2::stops::StopRecord> stops) {
  for (const auto& stop : stops) {
    // Stops without an id or without a name are skipped; the message puts the stop id first and
    // the name second.
    if (stop.stop_id.empty() || !stop.stop_name || !rule.test(*stop.stop_name)) continue;
    auto f = case_finding(rule, gtfs_core::EntityType::Stop, stop.stop_id, "stops.txt", stop.line,
                          "stop_name", *stop.stop_name);
    f.message = fmt::format(fmt::runtime(rule.stop_message), stop.stop_id, *stop.stop_name);
    f.remediation = rule.stop_remedy;
    job.emit(std::move(f));
  }
}

// All long names are checked before any description, so a route failing both gets its long-name
// finding first.
void check_route_texts(RemainingJob& job, const CaseRule& rule) {
  using gtfs_core::EntityType;
  const auto& records = job.in.records;
  for (const auto& route : records.routes) {
    if (route.route_id.empty() || !route.route_long_name || !rule.test(*route.route_long_name))
      continue;
    auto f = case_finding(rule, EntityType::Route, route.route_id, "routes.txt", route.line,
                          "route_long_name", *route.route_long_name);
    f.message = fmt::format(fmt::runtime(rule.long_name_message), route_label_of(route),
                            *route.route_long_name);
    f.remediation = rule.long_name_remedy;
    job.emit(std::move(f));
  }
  for (const auto& route : records.routes) {
    if (route.route_id.empty() || !route.route_desc || !rule.test(*route.route_desc)) continue;
    auto f = case_finding(rule, EntityType::Route, route.route_id, "routes.txt", route.line,
                          "route_desc", *route.route_desc);
    f.message =
        fmt::format(fmt::runtime(rule.desc_message), route_label_of(route), *route.route_desc);
    f.remediation = rule.desc_remedy;
    job.emit(std::move(f));
  }
}

void check_trip_headsigns(RemainingJob& job, const CaseRule& rule,
                          std::span<const k2::trips::TripRecord> trips) {
  const auto& records = job.in.records;
  for (const auto& trip : trips) {
    // Trips without an id are skipped even when their headsign would fail the rule.
    if (trip.trip_id.empty()) continue;
    const auto headsign = headsign_of(records, trip);
    if (!headsign || !rule.test(*headsign)) continue;
    auto f = case_finding(rule, gtfs_core::EntityType::Trip, trip.trip_id, "trips.txt", trip.line,
                          "trip_headsign", *headsign);
    f.message = fmt::format(fmt::runtime(rule.headsign_message), trip.trip_id, *headsign);
    f.remediation = rule.headsign_remedy;
    job.emit(std::move(f));
  }
}

void check_stop_headsigns(
    RemainingJob& job, const CaseRule& rule,
    const std::vector<std::pair<std::uint32_t, std::string_view>>& stop_headsigns) {
  // One finding per collected row, with the stop_times record number as its line and no entity id.
  for (const auto& [row, text] : stop_headsigns)
    job.emit(Finding{.code = rule.code,
                     .entity_type = gtfs_core::EntityType::Row,
                     .file = "stop_times.txt",
                     .line = row,
                     .field = "stop_headsign",
                     .observed = std::string(text),
                     .message = fmt::format(fmt::runtime(rule.stop_headsign_message), text),
                     .remediation = rule.headsign_remedy});
}

// Stop names, route long names and descriptions, trip headsigns, stop
// headsigns, in that order; runs of stops and of trips are parts of their own
// on the pool.
void check_letter_case(
    RemainingJob& job, const CaseRule& rule,
    const std::vector<std::pair<std::uint32_t, std::string_view>>& stop_headsigns) {
  const auto& records = job.in.records;
  const std::size_t stop_parts = parts_of(records.stops.size());
  const std::size_t trip_parts = parts_of(records.trips.size());
  // Part layout is stop parts, one route part, trip parts, then one stop-headsign part; with 20000
  // stops and 10000 trips that is 3 + 1 + 2 + 1 = 7, where part 3 is routes, part 5 the second
  // trip run and part 6 the stop headsigns.
  run_parts_in_order(
      stop_parts + 1 + trip_parts + 1,
      [&](std::size_t part, JobNotices& notices, std::uint32_t& counter) {
        // Shares the input and maps but writes to the list and counter this part was given.
        RemainingJob own{job.in, job.maps, notices, counter};
        if (part < stop_parts)
          return check_stop_names(own, rule, part_records(records.stops, part));
        part -= stop_parts;
        if (part == 0) return check_route_texts(own, rule);
        part -= 1;
        if (part < trip_parts)
          return check_trip_headsigns(own, rule, part_records(records.trips, part));
        check_stop_headsigns(own, rule, stop_headsigns);
      },
      job.notices, job.counter);
}

}  // namespace

// Picks out, for each distinct stop_headsign text, its first row in trip-visit order, and sorts
// the texts that fail the capital or lower-case test into two lists in that order.
HeadsignCases collect_headsign_cases(const RemainingJob& job) {
  HeadsignCases cases;
  const auto& index = job.in.stop_times;
  // No stop_times source or no stop headsigns gives two empty lists.
  if (index.source == nullptr || index.source->headsigns.empty()) return cases;
  const auto& headsigns = index.source->headsigns;
  // Each text is judged at its first row in the visit of trips in the order of
  // their first row in stop_times.txt. The place of each row in that visit is
  // kept by record number, so that the headsigns are read in one pass rather
  // than looked up row by row.
  std::uint32_t last_row = 0;
  for (const auto& trip : index.trips)
    for (const auto& row : trip.rows) last_row = std::max(last_row, row.row);
  // One slot per record number up to the highest visited one; unvisited rows keep kUnvisited.
  std::vector<std::uint32_t> place(std::size_t{last_row} + 1, kUnvisited);
  std::uint32_t next = 0;
  for (const auto& trip : index.trips)
    for (const auto& row : trip.rows)
      if (place[row.row] == kUnvisited) place[row.row] = next++;
  // text -> (place, record number) of its first row; read in any order, then
  // sorted by place, which no two rows share.
  TextMap<std::pair<std::uint32_t, std::uint32_t>> first;
  for (const auto& [row, text] : headsigns) {
    // Rows past `last_row` are skipped before `place` is indexed, as are rows no trip visits.
    if (row > last_row || place[row] == kUnvisited) continue;
    const auto [it, added] = first.try_emplace(text, place[row], row);
    // A later row replaces the entry only when it comes earlier in the visit: text at rows 3
    // (place 1) and 5 (place 2) keeps (1, 3).
    if (!added && place[row] < it->second.first) it->second = {place[row], row};
  }
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string_view>> texts;
  texts.reserve(first.size());
  for (const auto& [text, at] : first) texts.emplace_back(at.first, at.second, text);
  // Sorted on place first; places are unique, so the record number and the text never decide the
  // order.
  std::sort(texts.begin(), texts.end());
  for (const auto& [at, row, text] : texts) {
    // Each text is tested once and, if it fails, listed once, at its first row.
    if (is_all_caps(text)) cases.upper.emplace_back(row, text);
    if (is_all_lower(text)) cases.lower.emplace_back(row, text);
  }
  return cases;
}

void check_all_caps_texts(RemainingJob& job, const HeadsignCases& headsigns) {
  check_letter_case(job, kAllCaps, headsigns.upper);
}

void check_all_lower_texts(RemainingJob& job, const HeadsignCases& headsigns) {
  check_letter_case(job, kAllLower, headsigns.lower);
}

// Raises DQ_020 once with the count of trips whose headsign is absent or only white space, out of
// the trips that have an id, for example "3/120".
void check_missing_headsigns(RemainingJob& job) {
  const auto& records = job.in.records;
  if (records.trips.empty()) return;
  std::uint64_t total = 0;
  std::uint64_t blank = 0;
  for (const auto& trip : records.trips) {
    if (trip.trip_id.empty()) continue;
    ++total;
    const auto headsign = headsign_of(records, trip);
    if (!headsign || gtfs_platform::trim_white_space(*headsign).empty()) ++blank;
  }
  // `total` is zero when every trip lacks an id, so no "0/0" finding is raised.
  if (blank == 0 || total == 0) return;
  job.emit(Finding{
      .code = "DQ_020",
      .file = "trips.txt",
      .field = "trip_headsign",
      .observed = fmt::format("{}/{}", blank, total),
      .message = fmt::format("trips.txt'te önerilen trip_headsign alanı {}/{} satırda boş — yolcu "
                             "bilgi sistemleri için doldurulması önerilir.",
                             blank, total),
      .remediation = "trips.txt'teki trip_headsign sütununu doldurun."});
}

}  // namespace gtfs_pipeline::k6_analytics::remaining
