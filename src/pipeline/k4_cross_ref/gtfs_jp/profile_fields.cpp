// JPN_007, JPN_011, JPN_022, JPN_023, JPN_024, JPN_025, JPN_026, JPN_027, JPN_032
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/internal_error.hpp"
#include "pipeline/k2/parsers/field_parsers_currency.hpp"
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_block.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "platform/ascii.hpp"
#include "platform/tz_names.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;

// A corporate-number body is exactly 13 ASCII digits.
constexpr std::size_t kCorporateNumberDigits = 13;
// Aggregated notices list at most 3 example ids; merged JPN_022 notices list at most 5.
constexpr std::size_t kGroupExamples = 3;
constexpr std::size_t kMergedExamples = 5;
// route_type 3 is the only value allowed on the V3 bus profile.
constexpr std::uint32_t kBusRouteType = 3;

// Absent and whitespace-only values both count as blank.
bool blank(const std::optional<std::string>& s) {
  return !s || gtfs_platform::trim_white_space(*s).empty();
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// JPN_022 for several records of one file: the files whose records
// check_v4_required_fields looks at, each with its remediation.
constexpr std::pair<std::string_view, std::string_view> kAllRecordsRemediations[] = {
    {"agency.txt", "agency.txt içindeki ilgili zorunlu alanı tüm kayıtlar için doldurun."},
    {"stops.txt", "stops.txt içindeki ilgili zorunlu alanı tüm kayıtlar için doldurun."},
    {"feed_info.txt", "feed_info.txt içindeki ilgili zorunlu alanı tüm kayıtlar için doldurun."}};

// Throws InternalError for any file not in the table. The throw is reached only when two or more
// candidates share a file, so a new candidate file needs a matching entry here.
std::string_view all_records_remediation(std::string_view file) {
  for (const auto& [name, text] : kAllRecordsRemediations)
    if (name == file) return text;
  throw gtfs_core::InternalError(fmt::format("K4: JPN_022 için bilinmeyen dosya {}", file));
}

// The part before the first '_' must be exactly 13 ASCII digits, and a '_' must be followed by at
// least one character. Thirteen digits alone pass, and so do thirteen digits followed by "_B";
// thirteen digits followed by only "_" fail.
bool valid_corporate_number(std::string_view id) {
  const auto bar = id.find('_');
  const auto body = id.substr(0, bar);
  if (body.size() != kCorporateNumberDigits) return false;
  for (const char c : body)
    if (c < '0' || c > '9') return false;
  return bar == std::string_view::npos || bar + 1 < id.size();
}

// True only for values that looks_like_bcp47 accepts and that differ from "ja" ignoring case, so
// "ja-JP" counts as other than ja, and malformed tags never trigger.
bool tag_other_than_ja(std::string_view lang) {
  return k2::common::looks_like_bcp47(lang) && !gtfs_platform::ascii_iequals(lang, "ja");
}

// Records sharing one value: how many, the first few ids, the first line.
struct ValueGroup {
  std::uint64_t count = 0;
  std::vector<std::string> examples;
  std::uint64_t line = 0;

  void add(const std::string& id, std::uint64_t record_line) {
    // The post-increment sees 0 only on the first add, so line holds the first record's line.
    if (count++ == 0) line = record_line;
    if (examples.size() < kGroupExamples) examples.push_back(id);
  }
};

gtfs_core::notice::Details aggregate_details(std::string_view profile, const ValueGroup& g) {
  return {{"message_variant", "aggregate"},
          {"jp_profile", std::string(profile)},
          {"affected_records", std::to_string(g.count)},
          {"example_record_ids", join(g.examples)}};
}

}  // namespace

// Emits at most one feed-level notice per file, carrying the number of blank agency_id rows rather
// than a notice per row.
void check_agency_ids_present(JpBlock& b) {
  const auto& rec = b.records();
  std::uint64_t agencies = 0;
  // The bool result adds 1 for each blank id.
  for (const auto& a : rec.agency) agencies += blank(a.agency_id);
  if (agencies > 0) {
    b.emit({.code = "JPN_011",
            .entity_type = EntityType::Feed,
            .file = "agency.txt",
            .field = "agency_id",
            .observed = std::to_string(agencies),
            .expected = "dolu",
            .message = fmt::format("GTFS-JP: {} işleticide agency_id eksik — JP profilinde tek "
                                   "işletici olsa bile agency_id zorunludur.",
                                   agencies),
            .remediation = "agency.txt'teki her satıra benzersiz bir agency_id girin."});
  }
  std::uint64_t routes = 0;
  for (const auto& r : rec.routes) routes += blank(r.agency_id);
  if (routes > 0) {
    b.emit({.code = "JPN_011",
            .entity_type = EntityType::Feed,
            .file = "routes.txt",
            .field = "agency_id",
            .observed = std::to_string(routes),
            .expected = "dolu",
            .message = fmt::format("GTFS-JP: {} hatta agency_id eksik; JP profilinde "
                                   "routes.agency_id zorunludur.",
                                   routes),
            .remediation = "routes.txt'teki her hatta agency.txt'te tanımlı bir agency_id girin."});
  }
}

// Blank ids are skipped here; only non-blank ids in the wrong format get a JPN_032.
void check_corporate_numbers(JpBlock& b) {
  for (const auto& a : b.records().agency) {
    if (blank(a.agency_id) || valid_corporate_number(*a.agency_id)) continue;
    b.emit({.code = "JPN_032",
            .entity_type = EntityType::Agency,
            .entity_id = a.agency_id,
            .scope_key = a.agency_id,
            .file = "agency.txt",
            .line = a.line,
            .field = "agency_id",
            .observed = a.agency_id,
            .expected = "13 ASCII digits, optionally followed by '_' and a non-empty branch id",
            .message = fmt::format("GTFS-JP V3'te agency_id法人番号 biçiminde olmalı: '{}' 13 "
                                   "haneli ASCII gövdeyi karşılamıyor.",
                                   *a.agency_id),
            .remediation = "agency_id'yi 13 haneli ASCII Corporate Number olarak yazın; "
                           "gerekiyorsa '_' ile boş olmayan dal kimliği ekleyin."});
  }
}

// Findings are built as candidate notices with notice() and b.counter instead of being emitted
// directly. They are then merged per (file, field) and pushed to b.notices one group at a time.
void check_v4_required_fields(JpBlock& b) {
  const auto& rec = b.records();
  std::vector<gtfs_core::Notice> candidates;
  const auto candidate = [&](notice_factory::Finding f) {
    candidates.push_back(notice(b.counter, std::move(f)));
  };
  for (const auto& a : rec.agency) {
    if (!blank(a.agency_lang)) continue;
    candidate({.code = "JPN_022",
               .entity_type = EntityType::Agency,
               .entity_id = a.agency_id,
               .file = "agency.txt",
               .line = a.line,
               .field = "agency_lang",
               .message = "GTFS-JP v4'te agency_lang zorunludur ancak değer eksik.",
               .remediation = "agency.txt'teki agency_lang alanını doldurun."});
  }
  for (const auto& s : rec.stops) {
    // Only the presence of the column in the row is checked; an existing blank cell passes.
    if (s.row_map.contains("location_type")) continue;
    candidate({.code = "JPN_022",
               .entity_type = EntityType::Stop,
               .entity_id = s.stop_id,
               .file = "stops.txt",
               .line = s.line,
               .field = "location_type",
               .message = "GTFS-JP v4'te location_type sütunu zorunludur ancak sütun eksik.",
               .remediation = "stops.txt'e location_type sütununu ekleyin; normal durak için 0 "
                              "veya boş hücre geçerlidir."});
  }
  // Only the first feed_info row is checked.
  if (!rec.feed_info.empty()) {
    const auto& f = rec.feed_info.front();
    const std::pair<std::string_view, bool> missing[] = {{"feed_start_date", !f.feed_start_date},
                                                         {"feed_end_date", !f.feed_end_date},
                                                         {"feed_version", blank(f.feed_version)}};
    for (const auto& [column, absent] : missing) {
      if (!absent) continue;
      candidate({.code = "JPN_022",
                 .entity_type = EntityType::Feed,
                 .file = "feed_info.txt",
                 .line = f.line,
                 .field = std::string(column),
                 .message = fmt::format("GTFS-JP v4'te {} zorunludur ancak değer eksik.", column),
                 .remediation = "feed_info.txt'teki ilgili zorunlu alanı doldurun."});
    }
  }

  // The std::map orders groups by file and then field, so the output order is deterministic. For
  // example, three stops lacking location_type become one notice with count 3.
  std::map<std::tuple<std::string, std::string>, std::vector<gtfs_core::Notice*>> groups;
  for (auto& c : candidates) groups[{c.file.value_or(""), c.field.value_or("")}].push_back(&c);
  for (auto& [key, members] : groups) {
    const auto& [file, field] = key;
    std::vector<std::string> examples;
    for (const auto* m : members)
      if (m->entity_id && examples.size() < kMergedExamples) examples.push_back(*m->entity_id);
    // The group's first candidate is reused, so the code, file and field come from that candidate.
    auto n = std::move(*members.front());
    // A single finding keeps its entity and line and gains affected_records of 1.
    if (members.size() == 1) {
      n.observed_value = "1";
      n.expected_value.reset();
      n.details = gtfs_core::notice::Details{{"affected_records", "1"}};
      if (n.entity_id) (*n.details)["example_record_ids"] = *n.entity_id;
      n.message =
          fmt::format("GTFS-JP v4'te {} içindeki {} alanı 1 kayıtta eksik veya boş.", file, field);
    } else {
      // Several findings collapse into one feed-level notice with the entity, scope and line
      // cleared. feed_info candidates carry no entity_id, so their example list can be empty, and
      // the key is then left out.
      const auto size = std::to_string(members.size());
      n.entity_type = EntityType::Feed;
      n.entity_id.reset();
      n.scope_key.reset();
      n.line.reset();
      n.observed_value = size;
      n.expected_value.reset();
      n.message = fmt::format("GTFS-JP v4'te {} içindeki {} alanı {} kayıtta eksik veya boş.", file,
                              field, size);
      n.remediation = all_records_remediation(file);
      n.details = gtfs_core::notice::Details{{"affected_records", size}};
      if (!examples.empty()) (*n.details)["example_record_ids"] = join(examples);
    }
    b.notices.push_back(std::move(n));
  }
}

// Only the first feed_info row is checked, and only a well-formed tag other than ja fires.
void check_feed_lang(JpBlock& b) {
  const auto& rec = b.records();
  if (rec.feed_info.empty()) return;
  const auto& f = rec.feed_info.front();
  if (!tag_other_than_ja(f.feed_lang)) return;
  b.emit({.code = "JPN_023",
          .entity_type = EntityType::Feed,
          .file = "feed_info.txt",
          .line = f.line,
          .field = "feed_lang",
          .observed = f.feed_lang,
          .expected = "ja",
          .message = "Açık GTFS-JP profilinde feed_lang değeri 'ja' olmalıdır.",
          .remediation = "feed_info.txt içindeki feed_lang değerini ja yapın."});
}

void check_agency_language_and_zone(JpBlock& b) {
  for (const auto& a : b.records().agency) {
    // The notice key is the agency_id, or else a non-empty agency_name, or else none.
    std::optional<std::string> key = a.agency_id;
    if (!key && !a.agency_name.empty()) key = a.agency_name;
    if (a.agency_lang && tag_other_than_ja(*a.agency_lang)) {
      b.emit({.code = "JPN_024",
              .entity_type = EntityType::Agency,
              .entity_id = key,
              .scope_key = key,
              .file = "agency.txt",
              .line = a.line,
              .field = "agency_lang",
              .observed = a.agency_lang,
              .expected = "ja",
              .message = "Açık GTFS-JP profilinde agency_lang değeri 'ja' olmalıdır.",
              .remediation = "agency.txt içindeki agency_lang değerini ja yapın."});
    }
    // Only a recognized IANA zone name is compared with Asia/Tokyo; a value that is not a
    // recognized name never fires here.
    if (gtfs_platform::is_iana_time_zone_name(a.agency_timezone) &&
        a.agency_timezone != "Asia/Tokyo") {
      b.emit({.code = "JPN_025",
              .entity_type = EntityType::Agency,
              .entity_id = key,
              .scope_key = key,
              .file = "agency.txt",
              .line = a.line,
              .field = "agency_timezone",
              .observed = a.agency_timezone,
              .expected = "Asia/Tokyo",
              .message = "Açık GTFS-JP profilinde agency_timezone değeri Asia/Tokyo olmalıdır.",
              .remediation = "agency.txt içindeki agency_timezone değerini Asia/Tokyo yapın."});
    }
  }
}

// Only currencies that have an ISO 4217 minor unit and are not JPY are grouped, with one notice
// per currency. For example, four USD fares give one notice with count 4 and the first three fare
// ids.
void check_currency(JpBlock& b) {
  std::map<std::string_view, ValueGroup> groups;
  for (const auto& f : b.records().fare_attributes) {
    if (!k2::common::iso4217_minor_unit(f.currency_type) || f.currency_type == "JPY") continue;
    groups[f.currency_type].add(f.fare_id, f.line);
  }
  for (const auto& [currency, g] : groups) {
    // The first example id is used as the notice's entity, and its line as the notice line.
    auto& n =
        b.emit({.code = "JPN_026",
                .entity_type = EntityType::Fare,
                .entity_id = g.examples.front(),
                .scope_key = g.examples.front(),
                .file = "fare_attributes.txt",
                .line = g.line,
                .field = "currency_type",
                .observed = std::string(currency),
                .expected = "JPY",
                .message = fmt::format("Açık GTFS-JP profilinde currency_type değeri JPY "
                                       "olmalıdır; {} ücret kaydı '{}' kullanıyor. Örnekler: {}.",
                                       g.count, currency, join(g.examples)),
                .remediation = "fare_attributes.txt içindeki currency_type değerini JPY yapın."});
    // The profile in details follows the block's version: v4 when v4() holds, otherwise v3.
    n.details = aggregate_details(b.v4() ? "v4" : "v3", g);
  }
}

// Groups routes with a parsed route_type other than 3 by type, one notice per type; routes without
// a parsed type are skipped.
void check_route_types(JpBlock& b) {
  std::map<std::uint32_t, ValueGroup> groups;
  for (const auto& r : b.records().routes)
    if (r.route_type && *r.route_type != kBusRouteType)
      groups[*r.route_type].add(r.route_id, r.line);
  for (const auto& [type, g] : groups) {
    auto& n = b.emit(
        {.code = "JPN_027",
         .entity_type = EntityType::Route,
         .entity_id = g.examples.front(),
         .scope_key = g.examples.front(),
         .file = "routes.txt",
         .line = g.line,
         .field = "route_type",
         .observed = std::to_string(type),
         .expected = "3",
         .message = fmt::format("GTFS-JP V3 otobüs profilinde route_type={} kullanan {} "
                                "hat var; 3 olmalıdır. Örnekler: {}.",
                                type, g.count, join(g.examples)),
         .remediation = "Açık V3 profilinde routes.txt içindeki route_type değerlerini 3 yapın."});
    n.details = aggregate_details("v3", g);
  }
}

// Emits unconditionally; the caller decides when feed_info.txt is missing.
void check_feed_info_present(JpBlock& b) {
  b.emit(
      {.code = "JPN_007",
       .entity_type = EntityType::Feed,
       .file = "feed_info.txt",
       .field = "feed_info",
       .message = "GTFS-JP feed'inde feed_info.txt eksik — profil bunu (feed_lang=ja, yayıncı "
                  "bilgisi) zorunlu kılar.",
       .remediation = "feed_info.txt ekleyin ve feed_lang=ja ile yayıncı bilgilerini doldurun."});
}

}  // namespace gtfs_pipeline::k4_cross_ref
