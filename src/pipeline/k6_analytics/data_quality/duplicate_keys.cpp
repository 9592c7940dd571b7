// DQ_021: primary keys that occur more than once in a file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <fmt/format.h>

#include "pipeline/k6_analytics/data_quality/data_quality_steps.hpp"
#include "pipeline/k6_analytics/k6_notice.hpp"

namespace gtfs_pipeline::k6_analytics {
namespace {

using gtfs_core::EntityType;

// Caps how many repeated dates a service's observed text lists; with 8 repeated dates, 5 are shown
// and the text ends with a "+3" count of the rest.
constexpr std::size_t kListedDates = 5;
// The ASCII unit separator (0x1F); display turns each one found inside a part into ", ", the same
// as the boundary between parts.
constexpr std::string_view kUnitSeparator = "\x1f";
constexpr std::string_view kDisplaySeparator = ", ";

// Keys in order of their second occurrence; each reported once.
class SingleKeyCounter {
 public:
  // Blank keys are skipped, so rows without an id never count as duplicates; a key is recorded
  // only when its count reaches exactly 2. For a, b, a, b, a the result is [a, b], and the third
  // "a" adds nothing.
  void add(std::string_view key) {
    if (key.empty()) return;
    if (++counts_[key] == 2) duplicates_.emplace_back(key);
  }
  const std::vector<std::string>& duplicates() const { return duplicates_; }

 private:
  // Holds views into the caller's records rather than copies, so the records must outlive the
  // counter; single_member keeps it local to one pass.
  absl::flat_hash_map<std::string_view, std::uint32_t> counts_;
  // Owned copies, so the reported keys stay valid after counts_ and its views are gone.
  std::vector<std::string> duplicates_;
};

// A key's parts joined by ", " (a unit separator inside a part reads as ", " too).
template <std::size_t N>
std::string display(const std::array<std::string_view, N>& parts) {
  // Example: parts {"A", "x<US>y", ""} give "A, x, y, " — an empty part still takes a separator,
  // so blank fields keep their position.
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out.append(kDisplaySeparator);
    // The inner loop skips empty parts entirely; only the outer separator marks them.
    for (std::size_t p = 0; p < parts[i].size();) {
      const auto next = parts[i].find(kUnitSeparator, p);
      // When find returns npos, next - p is huge and substr takes the rest of the part.
      out.append(parts[i].substr(p, next - p));
      if (next == std::string_view::npos) break;
      out.append(kDisplaySeparator);
      // Advancing by one is correct because the separator is a single character.
      p = next + 1;
    }
  }
  return out;
}

// The keys of rows 0..rows-1 that occur more than once, in order of their
// second occurrence, each shown as `display_of(row)`; `key_of(row)` gives a
// row's key as a tuple of views of the records' texts or of interned ids. Keys
// compare as tuples: each text part hashes with its length, so no value can
// imitate a boundary. Each row's hash is taken once and the table holds row
// positions, so no row copies its key. Rows past the 32-bit range of positions
// are not compared.
template <typename KeyOf, typename DisplayOf>
std::vector<std::string> repeated_keys(std::size_t rows, const KeyOf& key_of,
                                       const DisplayOf& display_of) {
  using Key = decltype(key_of(std::size_t{0}));
  // Rows are stored as 32-bit positions, so the count is clamped to the largest uint32; later rows
  // are never hashed or counted.
  const auto compared = static_cast<std::uint32_t>(
      std::min<std::size_t>(rows, std::numeric_limits<std::uint32_t>::max()));
  // Each row's key hash is computed once here; the map's hash functor only looks it up, so probes
  // and rehashes never rebuild a key for hashing.
  std::vector<std::size_t> hashes(compared);
  for (std::uint32_t row = 0; row < compared; ++row) hashes[row] = absl::Hash<Key>{}(key_of(row));
  const auto hash = [&hashes](std::uint32_t row) { return hashes[row]; };
  const auto equal = [&hashes, &key_of](std::uint32_t a, std::uint32_t b) {
    // The cached hashes are compared first; key_of runs for both rows only when they match, so
    // most unequal rows are rejected cheaply.
    return hashes[a] == hashes[b] && key_of(a) == key_of(b);
  };
  // The map is keyed by row position, but hashing and equality go through the row's key. The first
  // row with a given key becomes the stored entry, and each later equal row finds and increments
  // that entry.
  absl::flat_hash_map<std::uint32_t, std::uint32_t, decltype(hash), decltype(equal)> counts(
      0, hash, equal);
  counts.reserve(compared);  // room for every row without a rehash
  std::vector<std::string> duplicates;
  // A key is displayed when its second row is reached, so the output follows second occurrences
  // and each key appears once however often it repeats.
  for (std::uint32_t row = 0; row < compared; ++row)
    if (++counts[row] == 2) duplicates.push_back(display_of(row));
  return duplicates;
}

// Keys made of text parts, displayed as their parts joined.
template <typename PartsOf>
std::vector<std::string> repeated_composite_keys(std::size_t rows, const PartsOf& parts_of) {
  // The display text is built only for rows that turn out to be second occurrences, not for every
  // row.
  return repeated_keys(rows, parts_of, [&parts_of](std::size_t row) {
    return display(parts_of(row));
  });
}

// An absent field and an empty one both become an empty view, so they compare equal as key parts.
std::string_view part(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}
std::string_view part(std::optional<std::string_view> value) {
  return value.value_or(std::string_view());
}

// An interned text of fare_rules.txt; the empty text for an absent selector.
std::string_view fare_rule_part(const k2::fare_rules::FareRuleTexts& ids, std::uint32_t id) {
  // Only for display: the absent-selector id shows as an empty part, while comparison still uses
  // the ids themselves.
  return id == k2::fare_rules::kAnyText ? std::string_view() : ids.texts.text(id);
}

// One single-field key check: the file whose availability gates it, the entity type and field for
// the notice, a message with one {} slot for the key, and the remediation.
struct SingleMember {
  std::string_view file;
  EntityType entity_type;
  std::string_view field;
  std::string_view message;
  std::string_view remediation;
};

// Same as SingleMember but without an entity type; composite notices always use EntityType::Row.
struct CompositeMember {
  std::string_view file;
  std::string_view field;
  std::string_view message;
  std::string_view remediation;
};

// Emits one DQ_021 notice per duplicate key, in list order. The key fills entity_id, scope_key,
// observed and the message's {} slot, and counter goes through k6_notice for every notice.
void report_single(const SingleMember& m, const std::vector<std::string>& keys, JobNotices& notices,
                   std::uint32_t& counter) {
  for (const auto& key : keys)
    notices.push_back(k6_notice(counter, {.code = "DQ_021",
                                          .entity_type = m.entity_type,
                                          .entity_id = key,
                                          .scope_key = key,
                                          .file = std::string(m.file),
                                          .field = std::string(m.field),
                                          .observed = key,
                                          .message = fmt::format(fmt::runtime(m.message), key),
                                          .remediation = m.remediation}));
}

// entity_id is the file name and the joined key, e.g. "stop_areas.txt: A1, S1"; no scope_key is
// set for composite keys.
void report_composite(const CompositeMember& m, const std::vector<std::string>& keys,
                      JobNotices& notices, std::uint32_t& counter) {
  for (const auto& key : keys)
    notices.push_back(k6_notice(counter, {.code = "DQ_021",
                                          .entity_type = EntityType::Row,
                                          .entity_id = fmt::format("{}: {}", m.file, key),
                                          .file = std::string(m.file),
                                          .field = std::string(m.field),
                                          .observed = key,
                                          .message = fmt::format(fmt::runtime(m.message), key),
                                          .remediation = m.remediation}));
}

template <typename Records, typename KeyOf>
void single_member(const JobInput& input, const SingleMember& m, const Records& records,
                   KeyOf key_of, JobNotices& notices, std::uint32_t& counter) {
  // Nothing is reported when there are no records, or when the file is not both present and
  // available.
  if (records.empty() || !input.availability.present_and_available(m.file)) return;
  SingleKeyCounter keys;
  for (const auto& record : records) keys.add(key_of(record));
  report_single(m, keys.duplicates(), notices, counter);
}

template <typename Records, typename PartsOf>
void composite_member(const JobInput& input, const CompositeMember& m, const Records& records,
                      PartsOf parts_of, JobNotices& notices, std::uint32_t& counter) {
  if (records.empty() || !input.availability.present_and_available(m.file)) return;
  // Adapts a row position to its record, so repeated_keys can work on positions alone.
  const auto parts_of_row = [&](std::size_t row) { return parts_of(records[row]); };
  report_composite(m, repeated_composite_keys(records.size(), parts_of_row), notices, counter);
}

// Dates that occur at least twice in an ascending list, each once.
void append_repeated(const std::vector<std::uint32_t>& dates, std::vector<std::uint32_t>& out) {
  // Precondition: dates ascending, so equal dates sit next to each other. A date is pushed only at
  // the second element of its run; [1,2,2,2,3,3] pushes 2 at i=2, skips i=3 and pushes 3 at i=5,
  // giving [2,3].
  for (std::size_t i = 1; i < dates.size(); ++i)
    if (dates[i] == dates[i - 1] && (i == 1 || dates[i - 2] != dates[i])) out.push_back(dates[i]);
}

void repeated_service_dates(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  // Checks each service that has added or removed dates; sorting and unique give one pass per
  // service, in ascending service_id order.
  if (!input.availability.present_and_available("calendar_dates.txt")) return;
  const auto& index = input.records.calendar_dates;
  std::vector<std::string_view> services;
  for (const auto& [service_id, dates] : index.added_dates) services.push_back(service_id);
  for (const auto& [service_id, dates] : index.removed_dates) services.push_back(service_id);
  std::sort(services.begin(), services.end());
  services.erase(std::unique(services.begin(), services.end()), services.end());
  // Static so dates_of can return a reference for a service that appears in only one of the two
  // maps.
  static const std::vector<std::uint32_t> kNoDates;
  const auto dates_of = [](const k2::calendar_dates::DatesByService& map,
                           std::string_view service_id) -> const std::vector<std::uint32_t>& {
    // The maps are keyed by absl::string_view, so the std view is rebuilt as one before lookup.
    const auto it = map.find(absl::string_view(service_id.data(), service_id.size()));
    return it == map.end() ? kNoDates : it->second;
  };
  for (const auto service_id : services) {
    const auto& added = dates_of(index.added_dates, service_id);
    const auto& removed = dates_of(index.removed_dates, service_id);
    std::vector<std::uint32_t> both;
    // Relies on both lists being ascending. Dates present in both lists are ones given both
    // exception types; unique then collapses copies that come from repeats within each list.
    std::set_intersection(added.begin(), added.end(), removed.begin(), removed.end(),
                          std::back_inserter(both));
    both.erase(std::unique(both.begin(), both.end()), both.end());
    // Combines the cross-list dates with repeats inside each list. Example: added [5,5,7] and
    // removed [7] give both [7], then added contributes 5, so listed is [5,7].
    std::vector<std::uint32_t> listed = both;
    append_repeated(added, listed);
    append_repeated(removed, listed);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    if (listed.empty()) continue;
    const std::size_t shown = std::min(listed.size(), kListedDates);
    std::string observed =
        fmt::format("{}", fmt::join(listed.begin(), listed.begin() + shown, ", "));
    if (listed.size() > kListedDates)
      observed += fmt::format(" (+{} tarih daha)", listed.size() - kListedDates);
    // The extra sentence appears only when some date is both added and removed, and it gives that
    // count, which is separate from listed.size().
    const std::string suffix = both.empty() ? std::string()
                                            : fmt::format(
                                                  " Bunların {}'inde exception_type hem 1 hem 2 "
                                                  "yazılmış — o günün servisi tanımsız.",
                                                  both.size());
    const std::string id(service_id);
    notices.push_back(k6_notice(
        counter,
        {.code = "DQ_021",
         .entity_type = EntityType::Service,
         .entity_id = id,
         .scope_key = id,
         .file = "calendar_dates.txt",
         .field = "service_id|date",
         .observed = std::move(observed),
         .message = fmt::format(
             "service_id '{}' için {} tarih calendar_dates.txt'te birden fazla kez yazılmış.{}", id,
             listed.size(), suffix),
         .remediation =
             "Her (service_id, date) çifti calendar_dates.txt'te yalnız bir kez bulunmalıdır."}));
  }
}

template <typename Integer>
std::string decimal(const std::optional<Integer>& value) {
  // An absent number becomes empty text, while a present zero becomes "0", so the two keys stay
  // distinct.
  return value ? std::to_string(*value) : std::string();
}

}  // namespace

// Notices appear in call order: single-id files first, then composite keys, fare_rules, and
// calendar_dates last. Each check is skipped when its file is absent, unavailable or empty.
void check_duplicate_keys(const JobInput& input, JobNotices& notices, std::uint32_t& counter) {
  const auto& r = input.records;
  single_member(
      input,
      {"stops.txt", EntityType::Stop, "stop_id",
       "stop_id '{}' stops.txt'de birden fazla kez tanımlanmış.",
       "stops.txt'de benzersiz stop_id değerleri kullanın."},
      r.stops, [](const auto& s) { return std::string_view(s.stop_id); }, notices, counter);
  single_member(
      input,
      {"routes.txt", EntityType::Route, "route_id",
       "route_id '{}' routes.txt'de birden fazla kez tanımlanmış.",
       "routes.txt'de benzersiz route_id değerleri kullanın."},
      r.routes, [](const auto& s) { return std::string_view(s.route_id); }, notices, counter);
  single_member(
      input,
      {"trips.txt", EntityType::Trip, "trip_id",
       "trip_id '{}' trips.txt'de birden fazla kez tanımlanmış.",
       "trips.txt'de benzersiz trip_id değerleri kullanın."},
      r.trips, [](const auto& s) { return std::string_view(s.trip_id); }, notices, counter);
  single_member(
      input,
      {"attributions.txt", EntityType::Attribution, "attribution_id",
       "attribution_id '{}' attributions.txt'de birden fazla kez tanımlanmış.",
       "attributions.txt'de benzersiz attribution_id değerleri kullanın."},
      r.attributions, [](const auto& s) { return part(s.attribution_id); }, notices, counter);
  single_member(
      input,
      {"route_networks.txt", EntityType::Route, "route_id",
       "route_id '{}' route_networks.txt'de birden fazla kez tanımlanmış — bir hat yalnız bir ağa "
       "ait "
       "olabilir.",
       "Her hattı yalnız bir network_id ile eşleştirin."},
      r.route_networks, [](const auto& s) { return std::string_view(s.route_id); }, notices,
      counter);
  composite_member(
      input,
      {"fare_leg_rules.txt",
       "network_id|from_area_id|to_area_id|from_timeframe_group_id|to_timeframe_group_id|fare_"
       "product_id",
       "fare_leg_rules.txt'de birincil anahtar yineleniyor: ({}).",
       "Bileşik birincil anahtarın (network_id, from_area_id, to_area_id, from_timeframe_group_id, "
       "to_timeframe_group_id, fare_product_id) her satırda benzersiz olmasını sağlayın."},
      r.fare_leg_rules,
      [](const auto& s) {
        return std::array<std::string_view, 6>{part(s.network_id),
                                               part(s.from_area_id),
                                               part(s.to_area_id),
                                               part(s.from_timeframe_group_id),
                                               part(s.to_timeframe_group_id),
                                               s.fare_product_id};
      },
      notices, counter);
  composite_member(
      input,
      {"fare_leg_join_rules.txt", "from_network_id|to_network_id|from_stop_id|to_stop_id",
       "fare_leg_join_rules.txt'de birincil anahtar yineleniyor: ({}).",
       "Bileşik birincil anahtarın (from_network_id, to_network_id, from_stop_id, to_stop_id) her "
       "satırda benzersiz olmasını sağlayın."},
      r.fare_leg_join_rules,
      [](const auto& s) {
        return std::array<std::string_view, 4>{s.from_network_id, s.to_network_id, s.from_stop_id,
                                               s.to_stop_id};
      },
      notices, counter);
  // Handled inline because transfer_count and duration_limit are integers; they are first turned
  // into text so all five parts can be string views.
  if (!r.fare_transfer_rules.empty() &&
      input.availability.present_and_available("fare_transfer_rules.txt")) {
    const auto& rules = r.fare_transfer_rules;
    // The numbers as texts, held while the rows' keys view them.
    std::vector<std::array<std::string, 2>> numbers;
    // numbers owns the texts that parts_of_row views, so it must live until
    // repeated_composite_keys has returned.
    numbers.reserve(rules.size());
    for (const auto& s : rules)
      numbers.push_back({decimal(s.transfer_count), decimal(s.duration_limit)});
    const auto parts_of_row = [&](std::size_t row) {
      const auto& s = rules[row];
      return std::array<std::string_view, 5>{part(s.from_leg_group_id), part(s.to_leg_group_id),
                                             part(s.fare_product_id), numbers[row][0],
                                             numbers[row][1]};
    };
    report_composite(
        {"fare_transfer_rules.txt",
         "from_leg_group_id|to_leg_group_id|fare_product_id|transfer_count|duration_limit",
         "fare_transfer_rules.txt'de birincil anahtar yineleniyor: ({}).",
         "Bileşik birincil anahtarın (from_leg_group_id, to_leg_group_id, fare_product_id, "
         "transfer_count, duration_limit) her satırda benzersiz olmasını sağlayın."},
        repeated_composite_keys(rules.size(), parts_of_row), notices, counter);
  }
  single_member(
      input,
      {"location_groups.txt", EntityType::Row, "location_group_id",
       "location_group_id '{}' location_groups.txt'de birden fazla kez tanımlanmış.",
       "location_groups.txt'de benzersiz location_group_id değerleri kullanın."},
      r.location_groups, [](const auto& s) { return std::string_view(s.location_group_id); },
      notices, counter);
  composite_member(
      input,
      {"location_group_stops.txt", "location_group_id|stop_id",
       "location_group_stops.txt'de aynı satır yineleniyor: ({}).",
       "location_group_stops.txt'de her (location_group_id, stop_id) çifti yalnız bir kez "
       "bulunmalıdır."},
      r.location_group_stops,
      [](const auto& s) {
        return std::array<std::string_view, 2>{s.location_group_id, s.stop_id};
      },
      notices, counter);
  composite_member(
      input,
      {"stop_areas.txt", "area_id|stop_id", "stop_areas.txt'de aynı satır yineleniyor: ({}).",
       "stop_areas.txt'de her (area_id, stop_id) çifti yalnız bir kez bulunmalıdır."},
      r.stop_areas,
      [](const auto& s) {
        return std::array<std::string_view, 2>{s.area_id, s.stop_id};
      },
      notices, counter);
  if (!r.fare_rules.empty() && input.availability.present_and_available("fare_rules.txt")) {
    // Rows compare by their interned ids, which are equal exactly when the texts are.
    const auto& ids = r.fare_rule_texts;
    // Keys are five interned ids, hashed and compared as integers, so no text is read during
    // counting.
    const auto key_of = [&ids](std::size_t row) {
      const auto& k = ids.rows[row];
      return std::array<std::uint32_t, 5>{k.fare, k.route, k.origin, k.destination, k.contains};
    };
    // Turns ids back into texts only for the rows that get reported.
    const auto display_of = [&](std::size_t row) {
      std::array<std::string_view, 5> parts;
      const auto key = key_of(row);
      for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = fare_rule_part(ids, key[i]);
      return display(parts);
    };
    report_composite(
        {"fare_rules.txt", "fare_id|route_id|origin_id|destination_id|contains_id",
         "fare_rules.txt'de birincil anahtar yineleniyor: ({}).",
         "Aynı ücret kuralını iki kez yazmayın; tekrar eden satır ücret eşleşmesinde çift sayıma "
         "yol açar."},
        repeated_keys(ids.rows.size(), key_of, display_of), notices, counter);
  }
  // Uses the calendar_dates index rather than rows, so it has its own availability check.
  repeated_service_dates(input, notices, counter);
}

}  // namespace gtfs_pipeline::k6_analytics
