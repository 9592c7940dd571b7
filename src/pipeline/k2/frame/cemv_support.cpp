/*
 * Parses the cemv_support cell and reports the caller's notice code through RowFindings when the
 * text fails to parse or the value exceeds 2.
 */
#include "pipeline/k2/frame/cemv_support.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "pipeline/k2/parsers/field_parsers_numbers.hpp"

namespace gtfs_pipeline::k2::common {
namespace {

constexpr std::string_view kColumn = "cemv_support";
constexpr std::uint32_t kMaxCemvSupport = 2;  // 0 no information, 1 supported, 2 not supported
constexpr std::string_view kExpected = "0, 1 or 2";
constexpr std::string_view kRemediation =
    "cemv_support alanını 0 (bilgi yok), 1 (destekleniyor) veya 2 (desteklenmiyor) olarak "
    "ayarlayın.";

}  // namespace

std::optional<std::uint32_t> read_cemv_support(RowFindings& r, std::string_view code) {
  auto parsed = parse_u32(r.row, kColumn);
  // The observed text is the trimmed cell as written, since an unparsable cell has no number to
  // show.
  if (parsed.error) {
    r.report({.code = code,
              .field = std::string(kColumn),
              .observed = get_trimmed_text(r.row, kColumn),
              .expected = std::string(kExpected),
              .message = std::move(*parsed.error),
              .remediation = kRemediation});
    // Unparsable text gives the caller nothing, so a bad cell cannot be told apart from a blank
    // one afterwards.
    return std::nullopt;
  }
  // A 3 is reported with observed "3", and reading goes on; 0, 1 and 2 pass silently.
  if (parsed.value && *parsed.value > kMaxCemvSupport) {
    r.report({.code = code,
              .field = std::string(kColumn),
              .observed = fmt::format("{}", *parsed.value),
              .expected = std::string(kExpected),
              .message = "cemv_support 0, 1 veya 2 olmalıdır.",
              .remediation = kRemediation});
  }
  // Above-range values reach the caller too, after their notice.
  return parsed.value;
}

}  // namespace gtfs_pipeline::k2::common
