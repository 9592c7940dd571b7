// JPN_001 to JPN_033 (through the blocks), profile stamp
#include "pipeline/k4_cross_ref/gtfs_jp/gtfs_jp_checks.hpp"

#include <array>
#include <string>
#include <string_view>

#include "pipeline/k2/gtfs_jp/gtfs_jp_detect.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Presence of any of these four files counts as the GTFS-JP extension signal.
constexpr std::array<std::string_view, 4> kExtensionFiles = {"agency_jp.txt", "office_jp.txt",
                                                             "routes_jp.txt", "pattern_jp.txt"};
// Only notices whose rule id starts with this prefix get the profile detail.
constexpr std::string_view kJpPrefix = "JPN_";

bool in_range(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Decodes one UTF-8 code point at a time, moves on by the length decode_utf8 reports, and stops at
// the first code point that satisfies pred.
template <typename Pred>
bool any_char(std::string_view text, Pred pred) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (pred(gtfs_platform::decode_utf8(text, i, len))) return true;
    i += len;
  }
  return false;
}

bool is_reading_kana(char32_t c) {
  return in_range(c, 0x3040, 0x30FF) || in_range(c, 0xFF66, 0xFF9D);
}

// The extension-file signal when the per-file stage left the question open.
bool extension_signal(const GtfsJpInput& in) {
  const auto& rec = in.records;
  if (rec.jp_signal) return true;
  if (const auto* present = in.availability.present) {
    for (const auto name : kExtensionFiles)
      if (present->contains(name)) return true;
    return false;
  }
  if (!rec.agency_jp.empty() || !rec.office_jp.empty() || !rec.routes_jp.empty() ||
      !rec.pattern_jp.empty())
    return true;
  return rec.pattern_jp_present;
}

// An explicit is_gtfs_jp answer from the records decides. Without one, detection runs with the
// extension signal.
bool runs_for_feed(const GtfsJpInput& in) {
  if (!in.records.is_gtfs_jp) return k2::detect_gtfs_jp(in.records, extension_signal(in));
  return *in.records.is_gtfs_jp;
}

// Only notices appended from index from onward are touched, so notices from earlier stages keep
// their details. A jp_profile value already there is overwritten.
void stamp_profile(std::vector<gtfs_core::Notice>& notices, std::size_t from,
                   std::string_view stamp) {
  for (std::size_t i = from; i < notices.size(); ++i) {
    auto& n = notices[i];
    if (n.rule_id.size() < kJpPrefix.size() || !n.rule_id.starts_with(kJpPrefix)) continue;
    if (!n.details) n.details.emplace();
    (*n.details)[std::string(gtfs_core::notice::kJpProfileDetail)] = std::string(stamp);
  }
}

}  // namespace

// Any value not matched above gets the auto texts, which share v3's file suffix and column prefix.
JpProfileTexts jp_profile_texts(gtfs_config::GtfsJpProfile profile) {
  switch (profile) {
    case gtfs_config::GtfsJpProfile::V3:
      return {"v3", "zorunlu", "_jp", "jp_"};
    case gtfs_config::GtfsJpProfile::V4:
      return {"v4", "önerilen", "jp", "jp"};
    case gtfs_config::GtfsJpProfile::Auto:
      break;
  }
  return {"auto", "beklenen", "_jp", "jp_"};
}

gtfs_core::Notice& JpBlock::emit(notice_factory::Finding finding) {
  notices.push_back(notice(counter, std::move(finding)));
  return notices.back();
}

bool has_japanese_script(std::string_view text) {
  return any_char(text,
                  [](char32_t c) { return is_reading_kana(c) || in_range(c, 0x4E00, 0x9FFF); });
}

bool has_reading_kana(std::string_view text) { return any_char(text, is_reading_kana); }

bool is_ja_hrkt(std::string_view language) {
  return language.size() == 7 && gtfs_platform::ascii_iequals(language, "ja-Hrkt");
}

bool is_ja(std::string_view language) {
  return language.size() == 2 && gtfs_platform::ascii_iequals(language, "ja");
}

// The value is accumulated in 64 bits and checked after each digit, so it never wraps. For
// example, "4294967296" fails on its last digit, and a lone "+" is empty after the strip and fails
// too.
std::optional<std::uint32_t> parse_jp_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void check_gtfs_jp(const GtfsJpInput& input, std::vector<gtfs_core::Notice>& notices,
                   std::uint32_t& counter) {
  // pattern_jp.txt counts as present when the records say so or the availability set lists it.
  const bool pattern_jp_present =
      input.records.pattern_jp_present || input.availability.in_present_set("pattern_jp.txt");
  if (!runs_for_feed(input)) return;

  const auto profile = input.records.gtfs_jp_profile;
  JpBlock b{input, profile, jp_profile_texts(profile), notices, counter};
  const auto& rec = input.records;
  // Marks where this run's notices start, so stamp_profile touches only them.
  const auto start = notices.size();
  const bool not_v4 = !b.v4();
  const bool explicit_profile = !b.is_auto();

  // Readings cannot be looked up in a translations.txt that failed to load.
  const bool translations_read = !input.availability.is_unavailable("translations.txt");

  if (!rec.headers.empty()) check_gtfs_jp_namespace(b);
  if (translations_read) check_name_readings(b);
  // office_jp and agency_jp reference checks run only when the profile is not v4.
  if (not_v4 && !rec.office_jp.empty()) check_office_references(b);
  if (not_v4 && !rec.agency_jp.empty()) check_agency_jp_references(b);
  if (rec.translations.empty()) check_translations_present(b);
  check_agency_ids_present(b);
  if (b.v3() && !rec.agency.empty()) check_corporate_numbers(b);
  if (b.v4()) check_v4_required_fields(b);
  // Feed language, agency language and zone, and currency are checked only under an explicit v3 or
  // v4 profile, never under auto.
  if (explicit_profile) {
    check_feed_lang(b);
    check_agency_language_and_zone(b);
    check_currency(b);
  }
  if (b.v3()) check_route_types(b);
  check_jp_fare_zones(b);
  if (explicit_profile && !rec.translations.empty()) check_missing_translations(b);
  if (not_v4) check_office_names(b);
  check_jp_fare_coverage(b);
  if (rec.feed_info.empty()) check_feed_info_present(b);
  if (not_v4) {
    if (!rec.agency_jp.empty()) check_agency_jp_rows(b);
    if (!rec.office_jp.empty()) check_office_ids(b);
    check_routes_jp_ids(b);
    check_route_update_dates(b);
    check_pattern_ids(b);
    if (pattern_jp_present) check_trip_patterns(b);
  }
  if (!rec.translations.empty()) check_reading_references(b);
  if (not_v4 && !rec.office_jp.empty()) check_office_contacts(b);
  if (!rec.translations.empty()) check_reading_contents(b);

  // Stamping comes last, so every JPN_ notice from every block above carries the profile.
  stamp_profile(notices, start, b.texts.stamp);
}

}  // namespace gtfs_pipeline::k4_cross_ref
