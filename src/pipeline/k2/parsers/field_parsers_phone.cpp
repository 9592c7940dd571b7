/*
 * Decides whether a cell looks like a phone number in two passes over the trimmed text: the first
 * checks that only ASCII letters, digits and the separators appear and counts them, the second
 * splits the text into runs of letters and digits and checks where letter-only runs stand.
 */
#include "pipeline/k2/parsers/field_parsers_text.hpp"
#include "platform/ascii.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

// Letters and digits count together, so "12 34 5" reaches five and "1234" does not.
constexpr std::size_t kMinAlphanumerics = 5;
// Separators allowed between the groups of a phone number.
constexpr std::string_view kPhoneSeparators = " ()+-.";

using gtfs_platform::is_ascii_alnum;
using gtfs_platform::is_ascii_upper;

}  // namespace

bool looks_like_phone(std::string_view text) {
  const std::string_view s = gtfs_platform::trim_white_space(text);
  if (s.empty()) return false;
  std::size_t digits = 0;
  std::size_t alphanumerics = 0;
  for (const char c : s) {
    if (is_ascii_alnum(c)) {
      ++alphanumerics;
      if (gtfs_platform::is_ascii_digit(c)) ++digits;
    } else if (kPhoneSeparators.find(c) == std::string_view::npos) {
      return false;
    }
  }
  if (digits == 0 || alphanumerics < kMinAlphanumerics) return false;
  // Letter-only groups may only close the number.
  std::size_t letter_groups = 0;
  bool letter_groups_all_upper = true;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_ascii_alnum(s[i])) {
      ++i;
      continue;
    }
    bool has_digit = false;
    bool all_upper = true;
    for (; i < s.size() && is_ascii_alnum(s[i]); ++i) {
      if (gtfs_platform::is_ascii_digit(s[i]))
        has_digit = true;
      else if (!is_ascii_upper(s[i]))
        all_upper = false;
    }
    if (has_digit) {
      // A run holding any digit counts as a digit group, so "12AB" is one, and "EXT 12" fails
      // here.
      if (letter_groups > 0) return false;  // a digit group after a letter group
    } else {
      ++letter_groups;
      letter_groups_all_upper = letter_groups_all_upper && all_upper;
    }
  }
  // One letter-only run may be in any case ("555 1234 ext"); two or more must all be capitals, so
  // "555 1234 EXT A" passes and "555 1234 ext a" fails.
  return letter_groups < 2 || letter_groups_all_upper;
}

}  // namespace gtfs_pipeline::k2::common
