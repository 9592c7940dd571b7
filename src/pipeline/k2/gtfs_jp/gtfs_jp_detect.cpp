/*
 * Decides from the parsed records whether a feed is GTFS-JP. The flag and language tests run
 * first, and the scans of agency and stop names for kana run last. has_kana walks UTF-8 text one
 * code point at a time and stops at the first kana.
 */
#include "pipeline/k2/gtfs_jp/gtfs_jp_detect.hpp"

#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "pipeline/k2/small_files/translations.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2 {
namespace gtfs_jp {
namespace {

constexpr std::string_view kTokyo = "Asia/Tokyo";
constexpr char32_t kKanaFirst = 0x3040;
constexpr char32_t kKanaLast = 0x30FF;
constexpr char32_t kHalfWidthKanaFirst = 0xFF66;
constexpr char32_t kHalfWidthKanaLast = 0xFF9F;

bool is_kana(char32_t c) {
  return (c >= kKanaFirst && c <= kKanaLast) ||
         (c >= kHalfWidthKanaFirst && c <= kHalfWidthKanaLast);
}

}  // namespace

bool has_kana(std::string_view text) {
  // i advances by the byte length that decode_utf8 reports for the code point at i.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (is_kana(gtfs_platform::decode_utf8(text, i, len))) return true;
    i += len;
  }
  return false;
}

}  // namespace gtfs_jp

bool detect_gtfs_jp(const EntityRecords& records, bool forced) {
  using common::is_japanese_language_tag;
  if (forced || records.jp_signal) return true;
  // Only the first feed_info record is consulted.
  if (!records.feed_info.empty() && is_japanese_language_tag(records.feed_info.front().feed_lang))
    return true;
  for (const auto& t : records.translations)
    if (translations::is_reading_language(t.language)) return true;
  // Both conditions must hold for one and the same agency, so a Japanese agency_lang alone is not
  // enough.
  for (const auto& a : records.agency) {
    if (a.agency_lang && is_japanese_language_tag(*a.agency_lang) &&
        gtfs_platform::ascii_iequals(a.agency_timezone, gtfs_jp::kTokyo))
      return true;
  }
  for (const auto& a : records.agency)
    if (gtfs_jp::has_kana(a.agency_name)) return true;
  for (const auto& s : records.stops)
    if (s.stop_name && gtfs_jp::has_kana(*s.stop_name)) return true;
  return false;
}

}  // namespace gtfs_pipeline::k2
