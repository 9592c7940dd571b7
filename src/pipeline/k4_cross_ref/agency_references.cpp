// AGN_013, AGN_017, AGN_005, AGN_011
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/tz_names.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;

// Sorted by bytes, repeats removed.
std::vector<std::string> distinct_sorted(std::vector<std::string> values) {
  // std::unique drops only adjacent equal values, hence the sort first: {"tr","en","tr"} becomes
  // {"en","tr"}.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Emits one AGN_013 for each agency whose non-empty agency_lang differs from the first feed_info
// record's feed_lang once both are lower-cased, so "EN" against "en" passes. It does nothing
// without feed_info, a feed_lang or agencies, and it runs even for a single agency.
void check_languages_against_feed_info(const K4Input& in, K4State& state) {
  const auto& feed_info = in.records.feed_info;
  if (feed_info.empty() || feed_info.front().feed_lang.empty() || in.records.agency.empty()) return;
  const std::string& feed_lang = feed_info.front().feed_lang;
  // Lower-cased once here rather than once per agency.
  const std::string feed_lower = gtfs_platform::to_lower_full(feed_lang);
  for (const auto& agency : in.records.agency) {
    if (!agency.agency_lang || agency.agency_lang->empty()) continue;
    const std::string& lang = *agency.agency_lang;
    if (gtfs_platform::to_lower_full(lang) == feed_lower) continue;
    state.emit({.code = "AGN_013",
                .entity_type = EntityType::Agency,
                .entity_id = agency.agency_id,
                .scope_key = agency.agency_id,
                .file = std::string(kAgencyFile),
                .field = "agency_lang",
                .observed = lang,
                .expected = feed_lang,
                .message = fmt::format("agency_lang '{}' feed_info.txt'deki feed_lang '{}' ile "
                                       "uyuşmuyor.",
                                       lang, feed_lang),
                .remediation = "agency.txt'teki agency_lang değerini feed_info.feed_lang ile "
                               "uyumlu hale getirin."});
  }
}

// Emits a single feed-level AGN_017 when the agencies carry two or more distinct lower-cased
// languages: "tr", "TR" and "en" give "en, tr". Agencies with no or empty agency_lang are left
// out.
void check_languages_among_agencies(const K4Input& in, K4State& state) {
  std::vector<std::string> langs;
  for (const auto& agency : in.records.agency)
    if (agency.agency_lang && !agency.agency_lang->empty())
      langs.push_back(gtfs_platform::to_lower_full(*agency.agency_lang));
  langs = distinct_sorted(std::move(langs));
  if (langs.size() < 2) return;
  const std::string joined = fmt::format("{}", fmt::join(langs, ", "));
  state.emit({.code = "AGN_017",
              .entity_type = EntityType::Feed,
              .file = std::string(kAgencyFile),
              .field = "agency_lang",
              .observed = joined,
              .message = fmt::format("Feed'deki agency'ler farklı agency_lang değerleri taşıyor "
                                     "({}) — diller arası tutarsızlık.",
                                     joined),
              .remediation = "Aynı feed'deki agency'lerin agency_lang değerlerini tutarlı hale "
                             "getirin (çok dilli ağ ise yok sayılabilir)."});
}

// Emits a single AGN_005 when the valid IANA zone names, trimmed of white space, differ. Blank and
// invalid names are skipped here, and case is not folded, so only byte-equal names count as the
// same zone.
void check_time_zones_among_agencies(const K4Input& in, K4State& state) {
  std::vector<std::string> zones;
  for (const auto& agency : in.records.agency) {
    const auto zone = gtfs_platform::trim_white_space(agency.agency_timezone);
    if (!zone.empty() && gtfs_platform::is_iana_time_zone_name(zone)) zones.emplace_back(zone);
  }
  zones = distinct_sorted(std::move(zones));
  // One distinct zone, or none valid, is consistent.
  if (zones.size() < 2) return;
  state.emit({.code = "AGN_005",
              .entity_type = EntityType::Agency,
              .file = std::string(kAgencyFile),
              .field = "agency_timezone",
              .observed = fmt::format("{}", fmt::join(zones, ", ")),
              .message = "Birden fazla işletici farklı timezone değeri kullanıyor.",
              .remediation = "Tüm işleticilerde aynı IANA timezone'u kullanın."});
}

// Counts routes with a non-empty route_id and no agency_id, then fare_attributes records with no
// agency_id, and emits at most one AGN_011 for each file with the count in place of one notice per
// record.
void check_missing_agency_ids(const K4Input& in, K4State& state) {
  // Only the message uses the agency count: it says how many agencies make the missing id
  // ambiguous.
  const auto agencies = in.records.agency.size();
  std::uint64_t routes = 0;
  for (const auto& route : in.records.routes)
    if (!route.route_id.empty() && !route.agency_id) ++routes;
  if (routes > 0)
    state.emit({.code = "AGN_011",
                .entity_type = EntityType::Feed,
                .file = std::string(kRoutesFile),
                .field = "agency_id",
                .observed = fmt::format("{} routes", routes),
                .expected = "dolu",
                .message = fmt::format("Feed'de {} işletici var; {} hatta agency_id "
                                       "belirtilmemiş — hangi işleticinin çalıştırdığı "
                                       "belirlenemiyor.",
                                       agencies, routes),
                .remediation = "Birden fazla kuruluş olduğunda tüm hatların agency_id alanını "
                               "doldurun."});
  // Fares are counted whatever their own id, unlike routes.
  std::uint64_t fares = 0;
  for (const auto& fare : in.records.fare_attributes)
    if (!fare.agency_id) ++fares;
  if (fares > 0)
    state.emit({.code = "AGN_011",
                .entity_type = EntityType::Feed,
                .file = std::string(kFareAttributesFile),
                .field = "agency_id",
                .observed = fmt::format("{} ücret", fares),
                .expected = "dolu",
                .message = fmt::format("Feed'de {} işletici var; {} ücret kaydında agency_id "
                                       "belirtilmemiş — hangi işleticinin ücreti olduğu "
                                       "belirlenemiyor.",
                                       agencies, fares),
                .remediation = "Birden fazla kuruluş olduğunda tüm fare_attributes kayıtlarının "
                               "agency_id alanını doldurun."});
}

}  // namespace

// Runs the agency checks in a fixed order, so their notices always come out in that order.
void check_agency_references(const K4Input& in, K4State& state) {
  check_languages_against_feed_info(in, state);
  // The rules below compare agencies: a single agency has nothing to compare.
  if (in.records.agency.size() < 2) return;
  check_languages_among_agencies(in, state);
  check_time_zones_among_agencies(in, state);
  check_missing_agency_ids(in, state);
}

}  // namespace gtfs_pipeline::k4_cross_ref
