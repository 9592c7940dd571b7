/*
 * Decides whether a text is a syntactically well-formed BCP 47 language tag by the RFC 5646
 * grammar only; no subtag is looked up in a registry. looks_like_bcp47 limits the length and
 * splits the text on "-" into fixed-size storage with split_subtags. It then accepts private-use
 * tags that start with "x", accepts the grandfathered list by a case-insensitive binary search,
 * and refuses every other tag that starts with "i". Everything else is walked through the langtag
 * grammar by well_formed_langtag. is_japanese_language_tag runs the same check and then compares
 * the primary subtag with "ja", ignoring case.
 */
#include <algorithm>
#include <array>
#include <optional>

#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "platform/ascii.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

using gtfs_platform::ascii_lower;
using gtfs_platform::is_ascii_alpha;
using gtfs_platform::is_ascii_digit;

constexpr std::size_t kMaxTagBytes = 100;
constexpr std::size_t kMaxSubtagLength = 8;
constexpr std::size_t kMinLanguageLength = 2;
constexpr std::size_t kMaxExtlangLanguageLength = 3;
constexpr std::size_t kExtlangLength = 3;
constexpr std::size_t kMaxExtlangs = 3;
constexpr std::size_t kScriptLength = 4;
constexpr std::size_t kRegionAlphaLength = 2;
constexpr std::size_t kRegionDigitLength = 3;
constexpr std::size_t kMinVariantLength = 5;
constexpr std::size_t kDigitVariantLength = 4;
constexpr std::size_t kMinExtensionSubtagLength = 2;
constexpr std::size_t kAsciiCount = 128;  // singletons are ASCII letters or digits

// The grandfathered tags of RFC 5646 section 2.2.8, lower-case and sorted.
constexpr std::array<std::string_view, 26> kGrandfathered = {
    "art-lojban", "cel-gaulish", "en-gb-oed", "i-ami",      "i-bnn",     "i-default", "i-enochian",
    "i-hak",      "i-klingon",   "i-lux",     "i-mingo",    "i-navajo",  "i-pwn",     "i-tao",
    "i-tay",      "i-tsu",       "no-bok",    "no-nyn",     "sgn-be-fr", "sgn-be-nl", "sgn-ch-de",
    "zh-guoyu",   "zh-hakka",    "zh-min",    "zh-min-nan", "zh-xiang"};
// lower_bound in is_grandfathered needs this order. Every entry is lower case, so plain byte order
// here matches ascii_lower_less.
static_assert(std::is_sorted(kGrandfathered.begin(), kGrandfathered.end()));

bool all_of(std::string_view s, bool (*pred)(char)) {
  return std::all_of(s.begin(), s.end(), [pred](char c) { return pred(c); });
}
bool alpha(char c) { return is_ascii_alpha(c); }
bool digit(char c) { return is_ascii_digit(c); }
bool alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }

// A lone "x" in either case opens private use, both as the whole tag's start and after the
// language part.
bool is_private_use_singleton(std::string_view s) { return s == "x" || s == "X"; }

// Byte order of the ASCII-lower-cased texts.
bool ascii_lower_less(std::string_view a, std::string_view b) {
  // Lower-casing both sides lets "ZH-Min" search the lower-case array as if it were "zh-min".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return ascii_lower(x) < ascii_lower(y);
  });
}

// lower_bound lands on the first entry not below the tag, ignoring case. ascii_iequals then
// requires an exact match. "ZH-Min" lands on "zh-min" and matches, while "zh-mi" also lands on
// "zh-min" and fails.
bool is_grandfathered(std::string_view tag) {
  const auto it =
      std::lower_bound(kGrandfathered.begin(), kGrandfathered.end(), tag, ascii_lower_less);
  return it != kGrandfathered.end() && gtfs_platform::ascii_iequals(*it, tag);
}

// A tag of at most kMaxTagBytes has at most this many one-character subtags.
constexpr std::size_t kMaxSubtags = kMaxTagBytes / 2 + 1;

struct Subtags {
  std::array<std::string_view, kMaxSubtags> items;
  std::size_t count = 0;
};

// Subtags between "-", or nothing when one is empty, too long or not ASCII
// letters and digits. The caller has bounded the tag to kMaxTagBytes.
std::optional<Subtags> split_subtags(std::string_view tag) {
  Subtags subtags;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = tag.find('-', start);
    const std::size_t end = dash == std::string_view::npos ? tag.size() : dash;
    const std::string_view s = tag.substr(start, end - start);
    // An empty piece comes from a leading, trailing or doubled dash, as in "en--US" or "en-". Any
    // subtag longer than 8 characters is refused here, which sets the upper limit for every later
    // length rule.
    if (s.empty() || s.size() > kMaxSubtagLength || !all_of(s, alnum)) return std::nullopt;
    // Keeps the write inside items whatever length the caller passes.
    if (subtags.count == kMaxSubtags) return std::nullopt;
    subtags.items[subtags.count++] = s;
    if (dash == std::string_view::npos) return subtags;
    start = dash + 1;
  }
}

// A variant is 5 to 8 alphanumerics, or 4 characters that start with a digit, such as "1901".
bool is_variant(std::string_view s) {
  return s.size() >= kMinVariantLength ||
         (s.size() == kDigitVariantLength && is_ascii_digit(s.front()));
}

// The language-tag production (language, extlang, script, region, variants,
// extensions, private use) over the split subtags.
bool well_formed_langtag(const Subtags& subtags) {
  std::size_t i = 0;
  const std::size_t n = subtags.count;
  // Past the end, at gives an empty view, so every length test fails instead of reading out of
  // range.
  const auto at = [&](std::size_t k) { return k < n ? subtags.items[k] : std::string_view(); };

  const std::string_view language = at(i);
  if (language.size() < kMinLanguageLength || !all_of(language, alpha)) return false;
  ++i;
  // Extlangs may follow only a 2- or 3-letter language. Up to three 3-letter alphabetic subtags
  // are taken, so "zh-yue-HK" reads "yue" as an extlang.
  if (language.size() <= kMaxExtlangLanguageLength) {
    for (std::size_t taken = 0; taken < kMaxExtlangs && i < n; ++taken) {
      if (at(i).size() != kExtlangLength || !all_of(at(i), alpha)) break;
      ++i;
    }
  }
  if (i < n && at(i).size() == kScriptLength && all_of(at(i), alpha)) ++i;
  // The region is two letters ("US") or three digits ("419").
  if (i < n && ((at(i).size() == kRegionAlphaLength && all_of(at(i), alpha)) ||
                (at(i).size() == kRegionDigitLength && all_of(at(i), digit)))) {
    ++i;
  }
  while (i < n && is_variant(at(i))) ++i;

  // Indexed by the lower-cased singleton. Every subtag has already passed the alphanumeric check,
  // so the index stays below 128.
  std::array<bool, kAsciiCount> singleton_seen{};
  while (i < n && at(i).size() == 1 && !is_private_use_singleton(at(i))) {
    const auto singleton = static_cast<unsigned char>(ascii_lower(at(i).front()));
    // Repeated singletons are refused regardless of case, so "en-a-bbb-A-ccc" fails.
    if (singleton_seen[singleton]) return false;
    singleton_seen[singleton] = true;
    ++i;
    const std::size_t first = i;
    while (i < n && at(i).size() >= kMinExtensionSubtagLength) ++i;
    // Each extension needs at least one subtag of 2 or more characters, so "en-a" and "en-a-b-ccc"
    // fail.
    if (i == first) return false;
  }
  // After "x", at least one subtag must follow. Any alphanumeric subtags of 1 to 8 characters are
  // then accepted.
  if (i < n && is_private_use_singleton(at(i))) return i + 1 < n;
  // Any subtag left over fails the tag, for example a second script after the region.
  return i == n;
}

}  // namespace

bool looks_like_bcp47(std::string_view text) {
  if (text.empty() || text.size() > kMaxTagBytes) return false;
  const auto subtags = split_subtags(text);
  if (!subtags) return false;
  const std::string_view first = subtags->items[0];
  if (is_private_use_singleton(first)) return subtags->count > 1;
  // Grandfathered tags such as "i-ami" do not follow the grammar, so the whole text is matched
  // before the grammar walk.
  if (is_grandfathered(text)) return true;
  if (first == "i" || first == "I") return false;
  return well_formed_langtag(*subtags);
}

bool is_japanese_language_tag(std::string_view text) {
  if (!looks_like_bcp47(text)) return false;
  // The primary subtag is the text up to the first dash, or all of it when there is no dash, so
  // "JA-jp" and "ja" both match.
  const std::string_view primary = text.substr(0, text.find('-'));
  return gtfs_platform::ascii_iequals(primary, "ja");
}

}  // namespace gtfs_pipeline::k2::common
