/*
 * Checks currency codes against the table through find_currency, and checks an amount's count of
 * fraction digits against the code's minor unit.
 */
#include "pipeline/k2/parsers/field_parsers_currency.hpp"

#include "pipeline/k2/parsers/currency_table.hpp"
#include "pipeline/k2/parsers/field_parsers_numbers.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

constexpr std::size_t kCurrencyCodeLength = 3;

}  // namespace

bool is_iso4217(std::string_view code) { return find_currency(code) != nullptr; }

std::optional<std::uint8_t> iso4217_minor_unit(std::string_view code) {
  // The code is trimmed here, unlike in is_iso4217, which matches the code exactly as given.
  const CurrencyEntry* entry = find_currency(gtfs_platform::trim_white_space(code));
  if (entry == nullptr || entry->minor_unit == kNoMinorUnit) return std::nullopt;
  return entry->minor_unit;
}

bool amount_has_iso4217_decimals(std::string_view amount, std::string_view currency) {
  const std::string_view value = gtfs_platform::trim_white_space(amount);
  if (value.empty()) return true;
  // The length is tested on the trimmed code, so " EUR " counts as three bytes.
  if (gtfs_platform::trim_white_space(currency).size() != kCurrencyCodeLength) return true;
  if (!parse_decimal_number(value)) return true;
  const std::size_t dot = value.find('.');
  // Counts every byte after the dot, so "12" gives 0 and "1.50" gives 2. With a minor unit of 2,
  // "1.50" passes and "1.5" fails.
  const std::size_t decimals = dot == std::string_view::npos ? 0 : value.size() - dot - 1;
  const auto minor = iso4217_minor_unit(currency);
  if (!minor) return true;
  return decimals == *minor;
}

}  // namespace gtfs_pipeline::k2::common
