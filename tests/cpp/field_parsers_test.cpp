/*
 * Drives the pipeline's text and cell parsers through table-driven cases. Each test lists inputs
 * with the value or error text wanted, loops over them, and streams the input so a failure names
 * its case. The number readers are checked for exact syntax and range first. Then come the
 * RowMap-based cell parsers, which return no value for blank or missing cells and an error message
 * for bad ones, and the calendar, time, currency, e-mail, phone, BCP 47 and colour checks. Last
 * come the two notice-emitting parsers, which append to a caller's vector and number each notice
 * from a counter the caller owns.
 */
#include "pipeline/k2/parsers/field_parsers.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/k2/parsers/field_parsers_attributions.hpp"
#include "pipeline/k2/parsers/field_parsers_feed_info.hpp"
#include "platform/calendar_date.hpp"

namespace {

using namespace gtfs_pipeline::k2::common;

// Expected value for readings that overflow or spell infinity; EXPECT_EQ treats equal infinities
// as equal, unlike NaN, which is checked separately below.
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- numbers

TEST(FieldParsersNumbers, UnsignedInteger) {
  // An empty want means the text must be rejected; these readers return an optional, not an error
  // message.
  struct Case {
    const char* text;
    std::optional<std::uint32_t> want;
  };
  // Leading zeros and one plus sign are accepted and don't count toward the range. Any minus sign
  // (even on zero), white space, fraction, exponent or non-ASCII digit rejects the whole text.
  // 4294967295 is the uint32 maximum, so 4294967296 fails.
  const Case cases[] = {
      {"0", 0},
      {"+7", 7},
      {"0007", 7},
      {"4294967295", 4294967295u},
      {"00000000000000000004294967295", 4294967295u},
      {"4294967296", {}},
      {"99999999999999999999", {}},
      {"-0", {}},
      {"-1", {}},
      {"+", {}},
      {"", {}},
      {" 1", {}},
      {"1 ", {}},
      {"1.0", {}},
      {"++1", {}},
      {"1e3", {}},
      {"\xd9\xa3", {}},  // ARABIC-INDIC DIGIT THREE is not an ASCII digit
  };
  // Streaming c.text names the failing input, because every case fails on this same line.
  for (const auto& c : cases) EXPECT_EQ(parse_unsigned_integer(c.text), c.want) << c.text;
}

TEST(FieldParsersNumbers, SignedInteger) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> want;
  };
  // Unlike the unsigned reader, a minus sign is allowed and -0 reads as 0. The range is exactly
  // int32, so -2147483648 passes while 2147483648 does not.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+12", 12},
      {"-12", -12},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", {}},
      {"-2147483649", {}},
      {"-", {}},
      {"", {}},
      {"1.5", {}},
      {"--1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signed_integer(c.text), c.want) << c.text;
}

TEST(FieldParsersNumbers, DecimalNumberSyntaxAndValue) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // At least one digit must appear on one side of the point, so '1.' and '.5' pass while '.' and
  // '-.' fail; an exponent needs digits after its optional sign. Out-of-range exponents saturate
  // instead of failing: a huge positive one gives infinity and a huge negative one gives zero,
  // even when the exponent digits exceed any integer type. Hex, comma decimals, suffixes and a nan
  // payload are rejected, while bare 'inf' and 'Infinity' are accepted.
  const Case cases[] = {
      {"1", 1.0},
      {"1.", 1.0},
      {".5", 0.5},
      {"+1.5", 1.5},
      {"-41.25", -41.25},
      {"0.1", 0.1},  // correctly rounded
      {"1.5e3", 1500.0},
      {"1E-2", 0.01},
      {"2.e+1", 20.0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"1e400", kInf},  // overflow gives an infinity
      {"-1e400", -kInf},
      {"00012e99999999999999999999", kInf},
      {"1e-400", 0.0},  // underflow gives zero
      {"0.000001e-99999999999999999999", 0.0},
      {"4.9e-324", 4.9e-324},
      {"", {}},
      {".", {}},
      {"+", {}},
      {"-.", {}},
      {"1e", {}},
      {"1e+", {}},
      {"e5", {}},
      {"1.2.3", {}},
      {" 1", {}},
      {"1 ", {}},
      {"1,5", {}},
      {"0x10", {}},
      {"infin", {}},
      {"nan(1)", {}},
      {"1.5f", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal_number(c.text), c.want) << c.text;
  // NaN never compares equal to itself, so it is checked with isnan instead of sitting in the
  // table.
  const auto nan = parse_decimal_number("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  // -0.0 == 0.0 holds, so only signbit can show that the sign was kept.
  const auto neg_zero = parse_decimal_number("-0.0");
  ASSERT_TRUE(neg_zero.has_value());
  EXPECT_TRUE(std::signbit(*neg_zero));
  // A negative underflow must give negative zero, so the value and the sign bit are checked
  // separately.
  const auto neg_underflow = parse_decimal_number("-1e-400");
  ASSERT_TRUE(neg_underflow.has_value());
  EXPECT_EQ(*neg_underflow, 0.0);
  EXPECT_TRUE(std::signbit(*neg_underflow));
}

// Plain decimals take a shortcut; it must give the correctly rounded value
// the full reader gives, at the edges of its range and beyond them.
TEST(FieldParsers, PlainDecimalsReadAsTheFullReaderReadsThem) {
  // 2^53 is the largest integer below which every integer is exact in a double. 19- and 20-digit
  // mantissas straddle what a uint64 holds (about 1.8e19). 10^22 is the largest power of ten a
  // double holds exactly, so 22 and 23 fraction digits fall on either side of it.
  std::vector<std::string> texts = {
      "0", "0.0", "7", "19.4326077", "99.1234567891234", "0.1", "0.3", "2.675",
      "9007199254740992",        // 2^53 digits: still exact
      "9007199254740993",        // 2^53 + 1: rounds
      "9007199254.740993",       // the same digits with a fraction
      "1234567890123456789",     // 19 digits
      "12345678901234567890",    // 20 digits
      "0.0000000000000000000001",   // 22 fraction digits
      "0.00000000000000000000001",  // 23 fraction digits
      "123456789012.3456789",    "4503599627370497.5", "5.", "00.5"};
  std::uint64_t x = 88172645463325252ULL;  // xorshift: many digits at every length
  for (int i = 0; i < 2000; ++i) {
    // Fixed xorshift shifts from a fixed seed, so every run generates the same texts.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The prefix length cycles from 1 to 19 with i, capped by the number's own length; i = 20
    // keeps 2 digits.
    std::string digits = std::to_string(x).substr(0, 1 + i % 19);
    // The point goes after digit point + 1, so the integer part is never empty. For example, i = 5
    // with 6 digits gives point 5, which puts all six digits before the point and leaves an empty
    // fraction before the appended 1.
    const std::size_t point = static_cast<std::size_t>(i) % digits.size();
    // The appended 1 makes every fraction non-empty and ending in a nonzero digit, so no generated
    // text ends in a bare point.
    texts.push_back(digits.substr(0, point + 1) + "." + digits.substr(point + 1) + "1");
  }
  for (const std::string& text : texts) {
    double want = 0.0;
    // from_chars serves as the reference reading; its result is not checked, because every text
    // here is a well-formed decimal.
    std::from_chars(text.data(), text.data() + text.size(), want);
    // Each text is also tried with a leading minus, whose reading must be the exact negation.
    for (const std::string& signed_text : {text, "-" + text}) {
      const auto got = parse_decimal_number(signed_text);
      ASSERT_TRUE(got.has_value()) << signed_text;
      EXPECT_EQ(*got, signed_text[0] == '-' ? -want : want) << signed_text;
    }
  }
}

// ---------------------------------------------------------------- cell parsers

// A row map with one column.
RowMap one_cell(std::string column, std::string cell) {
  return RowMap{{std::move(column), std::move(cell)}};
}
// Most cell tests read column c; the error-message tests use one_cell so that a real column name
// appears in the message.
RowMap row_with(std::string cell) { return one_cell("c", std::move(cell)); }

// A blank cell, an empty cell and an absent column all give is_none from all three parsers, with
// no error.
TEST(FieldParsersCells, BlankOrMissingCellIsNoValueNeverAnError) {
  const RowMap blank = row_with(" \t\xc2\xa0");  // tab and NO-BREAK SPACE are white space
  const RowMap empty = row_with("");
  for (const RowMap* row : {&blank, &empty}) {
    EXPECT_TRUE(parse_u32(*row, "c").is_none());
    EXPECT_TRUE(parse_service_date(*row, "c").is_none());
    EXPECT_TRUE(parse_gtfs_time(*row, "c").is_none());
  }
  const RowMap other = row_with("5");
  // A column that is not in the row is treated like a blank cell, not as an error.
  EXPECT_TRUE(parse_u32(other, "missing").is_none());
  EXPECT_TRUE(parse_service_date(other, "missing").is_none());
  EXPECT_TRUE(parse_gtfs_time(other, "missing").is_none());
}

// Only blank detection trims; the number itself is read from the raw cell, so padding around
// digits is an error.
TEST(FieldParsersCells, U32ReadsTheRawCell) {
  EXPECT_EQ(parse_u32(row_with("+7"), "c").value, 7u);
  EXPECT_EQ(parse_u32(row_with("4294967295"), "c").value, 4294967295u);
  for (const char* bad : {"4294967296", "-1", "7.0", " 7", "7 ", "x"}) {
    const auto out = parse_u32(one_cell("transfer_type", bad), "transfer_type");
    EXPECT_FALSE(out.value) << bad;
    // The message quotes the column name and the raw cell verbatim.
    EXPECT_EQ(out.error, "'transfer_type' için u32 bekleniyor, alınan: " + std::string(bad));
  }
}

TEST(FieldParsersCells, FiniteF64) {
  EXPECT_EQ(parse_finite_f64(row_with("-41.5"), "c").value, -41.5);
  EXPECT_EQ(parse_finite_f64(row_with("1e308"), "c").value, 1e308);
  // A lone space is blank, yet ' 1.5' below is an error: blankness is judged after trimming, the
  // number is not.
  EXPECT_TRUE(parse_finite_f64(row_with(" "), "c").is_none());
  // 1e309 and -1e400, which parse_decimal_number reads as infinities, fail the same way as
  // spelled-out inf and NaN.
  for (const char* bad : {"inf", "NaN", "1e309", "-1e400", "1,5", " 1.5", "abc"}) {
    const auto out = parse_finite_f64(one_cell("stop_lat", bad), "stop_lat");
    EXPECT_FALSE(out.value) << bad;
    EXPECT_EQ(out.error, "'stop_lat' için sonlu bir f64 bekleniyor, alınan: " + std::string(bad));
  }
}

TEST(FieldParsersDates, CalendarRule) {
  struct Case {
    std::uint32_t y, m, d;
    bool want;
  };
  // Gregorian leap rule: divisible by 4, except centuries not divisible by 400, so 1900 and 2100
  // fail while 2000 passes. Year 0 counts as a leap year because 0 is divisible by 400. There is
  // no upper bound on the year, as 4294967295 shows.
  const Case cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false},      {2000, 2, 29, true},
      {2100, 2, 29, false}, {0, 2, 29, true},     {2023, 2, 28, true},       {2024, 4, 31, false},
      {2024, 12, 31, true}, {2024, 1, 32, false}, {2024, 0, 1, false},       {2024, 13, 1, false},
      {2024, 1, 0, false},  {9999, 12, 31, true}, {4294967295u, 1, 1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtfs_platform::is_valid_calendar_date(c.y, c.m, c.d), c.want)
        << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(FieldParsersDates, ServiceDate) {
  // The cell must be exactly eight ASCII digits. A wrong shape gives the YYYYMMDD message, while a
  // well-shaped but impossible date gives the calendar message.
  const auto leap = parse_service_date(one_cell("date", "20240229"), "date");
  EXPECT_EQ(leap.value, (ServiceDate{2024, 2, 29}));
  EXPECT_FALSE(leap.error);
  // No plausibility window here: every four-digit year parses.
  EXPECT_EQ(parse_service_date(row_with("99991231"), "c").value, (ServiceDate{9999, 12, 31}));
  EXPECT_EQ(parse_service_date(row_with("00000229"), "c").value, (ServiceDate{0, 2, 29}));
  // The date packs as year * 10000 + month * 100 + day: 2024 * 10000 + 2 * 100 + 9 = 20240209.
  EXPECT_EQ(to_yyyymmdd(ServiceDate{2024, 2, 9}), 20240209u);
  // The month decides the order before the day: Jan 31 sorts before Feb 1.
  EXPECT_LT((ServiceDate{2024, 1, 31}), (ServiceDate{2024, 2, 1}));

  struct Bad {
    const char* raw;
    const char* error;
  };
  // '+2024022' has eight characters but a sign, so the check is for digits, not only length. '
  // 20240229' is quoted raw, hence the two spaces after the colon.
  const Bad bad[] = {
      {"20230229", "'date' takvimde olmayan tarih: 20230229"},
      {"20241301", "'date' takvimde olmayan tarih: 20241301"},
      {"20240100", "'date' takvimde olmayan tarih: 20240100"},
      {"2024-02-29", "'date' için YYYYMMDD bekleniyor, alınan: 2024-02-29"},
      {"240229", "'date' için YYYYMMDD bekleniyor, alınan: 240229"},
      {" 20240229", "'date' için YYYYMMDD bekleniyor, alınan:  20240229"},
      {"2024022a", "'date' için YYYYMMDD bekleniyor, alınan: 2024022a"},
      {"+2024022", "'date' için YYYYMMDD bekleniyor, alınan: +2024022"},
  };
  for (const auto& b : bad) {
    const auto out = parse_service_date(one_cell("date", b.raw), "date");
    EXPECT_FALSE(out.value) << b.raw;
    EXPECT_EQ(out.error, b.error);
  }
}

TEST(FieldParsersTimes, GtfsTime) {
  struct Good {
    const char* raw;
    GtfsTime want;
  };
  // Hours take one or more digits with no limit below uint32, so times past 24:00 for service
  // after midnight parse. Minutes and seconds must each have exactly two digits.
  const Good good[] = {
      {"25:30:00", {25, 30, 0}},
      {"8:05:09", {8, 5, 9}},
      {"00:00:00", {0, 0, 0}},
      {"123:59:59", {123, 59, 59}},
      {"4294967295:00:00", {4294967295u, 0, 0}},
  };
  for (const auto& g : good) {
    EXPECT_EQ(parse_gtfs_time(row_with(g.raw), "c").value, g.want) << g.raw;
  }
  // Huge hour values do not wrap when turned into seconds.
  EXPECT_EQ(to_seconds(GtfsTime{4294967295u, 59, 59}), 4294967295ull * 3600 + 3599);
  // 25 * 3600 + 30 * 60 + 1 = 90000 + 1800 + 1 = 91801.
  EXPECT_EQ(to_seconds(GtfsTime{25, 30, 1}), 91801u);

  // There are four error kinds: the wrong count of colon-separated parts, the wrong digit shape in
  // a part, an hour beyond uint32, and a minute or second of 60 or more.
  const std::string form = "'arrival_time' için HH:MM:SS bekleniyor, alınan: ";
  const std::string digits =
      "'arrival_time' için [H]H:MM:SS bekleniyor (dakika/saniye iki basamaklı), alınan: ";
  const std::string hours = "'arrival_time' saat bölümü geçersiz: ";
  const std::string range = "'arrival_time' için dakika/saniye aralığı geçersiz: ";
  struct Bad {
    const char* raw;
    std::string prefix;
  };
  // A sign, surrounding white space and three-digit minutes fail the digit shape instead of being
  // trimmed or read numerically. Over-long hour digits fail as an hour range error, not as a shape
  // error.
  const Bad bad[] = {
      {"08:05", form},
      {"08:05:00:00", form},
      {"080500", form},
      {"08:5:09", digits},
      {"08:05:9", digits},
      {":05:09", digits},
      {"-1:05:09", digits},
      {"08:05:09 ", digits},
      {" 08:05:09", digits},
      {"+8:05:09", digits},
      {"08:005:09", digits},
      {"4294967296:00:00", hours},
      {"99999999999999999999:00:00", hours},
      {"08:60:00", range},
      {"08:00:60", range},
      {"4294967296:60:00", hours},  // hours are checked first
  };
  for (const auto& b : bad) {
    const auto out = parse_gtfs_time(one_cell("arrival_time", b.raw), "arrival_time");
    EXPECT_FALSE(out.value) << b.raw;
    // Each expected message is its prefix followed by the raw cell.
    EXPECT_EQ(out.error, b.prefix + b.raw);
  }
}

// ---------------------------------------------------------------- currencies

TEST(FieldParsersCurrency, CodesAndMinorUnits) {
  struct Case {
    const char* code;
    bool known;
    std::optional<std::uint8_t> minor;
  };
  // Only current ISO 4217 codes are known; withdrawn codes are unknown. Metals, the testing code
  // and special drawing rights are known but have no minor unit. The lookup is case-sensitive and
  // needs exactly three letters.
  const Case cases[] = {
      {"USD", true, 2},
      {"EUR", true, 2},
      {"JPY", true, 0},
      {"KWD", true, 3},
      {"CLF", true, 4},
      {"UYW", true, 4},
      {"AED", true, 2},
      {"ZWG", true, 2},
      {"XAD", true, 2},
      {"XCG", true, 2},
      {"VED", true, 2},
      {"XAU", true, {}},
      {"XXX", true, {}},
      {"XDR", true, {}},
      // Withdrawn codes are unknown.
      {"BGN", false, {}},
      {"ANG", false, {}},
      {"CUC", false, {}},
      {"HRK", false, {}},
      {"SLL", false, {}},
      {"ZWL", false, {}},
      {"usd", false, {}},
      {"US", false, {}},
      {"USDX", false, {}},
      {"", false, {}},
      {"AAA", false, {}},
      {"ZZZ", false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_iso4217(c.code), c.known) << c.code;
    EXPECT_EQ(iso4217_minor_unit(c.code), c.minor) << c.code;
  }
  // is_iso4217 takes the code as given; the minor-unit lookup trims it.
  EXPECT_FALSE(is_iso4217(" USD"));
  EXPECT_EQ(iso4217_minor_unit(" JPY "), 0);
  EXPECT_EQ(iso4217_minor_unit("\xe3\x80\x80"
                               "EUR\t"),
            2);  // IDEOGRAPHIC SPACE
}

TEST(FieldParsersCurrency, AmountDecimals) {
  struct Case {
    const char* amount;
    const char* currency;
    bool want;
  };
  // The check passes unless it can show a mismatch, so an unreadable amount, an unknown or
  // withdrawn code, and a code without a minor unit all give true. Otherwise the fraction digits
  // must match the currency: '100' for USD and '100.0' for JPY both fail. Both arguments are
  // trimmed first.
  const Case cases[] = {
      {"1.50", "USD", true},   {"1.5", "USD", false},     {"100", "JPY", true},
      {"100.0", "JPY", false}, {"1.500", "KWD", true},    {"1.50", "KWD", false},
      {"100", "USD", false},   {" 1.50 ", " USD ", true}, {"1.5e3", "KWD", true},
      {"1.5e3", "USD", false}, {"abc", "USD", true},      {"", "USD", true},
      {"   ", "USD", true},    {"1.5", "US", true},       {"1.5", "USDX", true},
      {"1.5", "XAU", true},    {"1.5", "BGN", true},      {"1.5", "usd", true},
      {"inf", "JPY", true},    {"inf", "USD", false},     {"1,50", "USD", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(amount_has_iso4217_decimals(c.amount, c.currency), c.want)
        << c.amount << " " << c.currency;
  }
}

// ---------------------------------------------------------------- e-mail, phone, BCP 47

TEST(FieldParsersText, Email) {
  struct Case {
    std::string text;
    bool want;
  };
  // Local part: at most 64 bytes, with no leading, trailing or doubled dot and no white space,
  // control, quote or parenthesis; ASCII specials and non-ASCII letters are allowed. Domain: two
  // or more labels of at most 63 bytes each, no label starting or ending with a hyphen, and no
  // underscore or trailing dot. The last label must have at least two letters and contain no digit
  // or hyphen.
  const Case cases[] = {
      {"info@example.com", true},
      {"first.last+tag@example.co.uk", true},
      {"o'brien!#$%&*/=?^_`{|}~-@example.org", true},
      {"\xc3\xa7\x61\x67@example.com", true},  // non-ASCII local part
      {"info@m\xc3\xbcnchen.de", true},        // non-ASCII domain label
      {"info@xn--mnchen-3ya.de", true},
      {"info@1example.com", true},
      // Cyrillic domain and top-level label
      {"info@\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84", true},
      {"a@@example.com", false},
      {"a@b@example.com", false},
      {"example.com", false},
      {"@example.com", false},
      {std::string(64, 'a') + "@example.com", true},
      {std::string(65, 'a') + "@example.com", false},
      {".a@example.com", false},
      {"a.@example.com", false},
      {"a..b@example.com", false},
      {"a@", false},
      {"a@localhost", false},
      {"a@-example.com", false},
      {"a@example-.com", false},
      {"a@exa_mple.com", false},
      {"a@example..com", false},
      {"a@example.com.", false},
      {"a@example.c", false},
      {"a@example.c0m", false},
      {"a@example.co-m", false},
      {"a b@example.com", false},
      {"a@example.com ", false},
      {"a\x01@example.com", false},
      {"a\xc2\x85@example.com", false},  // NEXT LINE is a control and white space
      {"a\"b@example.com", false},
      {"a(b)@example.com", false},
      {"a@" + std::string(63, 'd') + ".com", true},
      {"a@" + std::string(64, 'd') + ".com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_email(c.text), c.want) << c.text;
  // Domain length bound: 255 bytes pass, 256 do not.
  std::string domain;
  while (domain.size() + 4 < 255) domain += std::string(3, 'a') + ".";
  // The loop stops at 252 bytes (63 'aaa.' labels), so one 'b' plus 'cc' brings the domain to
  // exactly 255 while keeping the last label alphabetic.
  domain += std::string(255 - domain.size() - 2, 'b') + "cc";
  ASSERT_EQ(domain.size(), 255u);
  EXPECT_TRUE(looks_like_email("a@" + domain));
  // Prefixing x only lengthens the first label to four bytes, so the 256-byte total alone is what
  // fails.
  EXPECT_FALSE(looks_like_email("a@x" + domain));
}

TEST(FieldParsersText, Phone) {
  struct Case {
    const char* text;
    bool want;
  };
  // After trimming, the text needs at least five ASCII alphanumerics, including one or more
  // digits, as '1234' and 'ABCDE' show. Only the plain space separates groups; tab, NO-BREAK SPACE
  // and slash fail. Letter-only groups may follow the digits, either one group in any case or
  // several all in capitals, but may not come first.
  const Case cases[] = {
      {"12345", true},
      {"1234", false},         // four alphanumerics
      {"ABCDE", false},        // no digit
      {"0800 flowers", true},  // one trailing letter group, any case
      {"0800 FLOWERS", true},
      {"0800 FLOW ERS", true},   // two capital groups
      {"0800 flow ers", false},  // two groups, not capitals
      {"0800 Flow ERS", false},
      {"CALL 0800 1234", false},  // letters before digits
      {"0800 CALL 1234", false},
      {"0800/1234", false},   // slash not allowed
      {" 0800 1234 ", true},  // trimmed first
      {"+1 (555) 123-4567", true},
      {"+90.212.555.12.12", true},
      {"0800FLOWERS", true},  // a mixed group holds a digit
      {"FLOWERS0800 CALL", true},
      {"0800\t1234", false},  // only the plain space separates
      {"0800\xc2\xa0"
       "1234",
       false},                                              // NO-BREAK SPACE inside
      {"\xd9\xa0\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4", false},  // Arabic-Indic digits
      {"", false},
      {"   ", false},
      {"1-2-3-4-5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_phone(c.text), c.want) << c.text;
}

TEST(FieldParsersText, Bcp47) {
  struct Case {
    std::string text;
    bool want;
  };
  // A primary language of 2 to 8 letters; up to three 3-letter extended subtags, only after a 2-
  // or 3-letter language; a script and a region each at most once; then variants and singleton
  // extensions. Each singleton needs a subtag and may not repeat, ignoring case. Everything after
  // x is private use. Whole grandfathered tags such as i-klingon pass, while other i- tags fail.
  const Case cases[] = {
      {"en", true},
      {"en-US", true},
      {"ja-Hrkt", true},
      {"zh-Hant-TW", true},
      {"sl-rozaj-biske", true},
      {"en-a-bbb-x-private", true},
      {"x-whatever", true},
      {"X-a", true},
      {"i-klingon", true},
      {"EN-GB-OED", true},
      {"zh-min-nan", true},
      {"de-CH-1901", true},
      {"es-419", true},
      {"zh-yue-HK", true},
      {"ar-aao-abc-def", true},       // three extended-language subtags
      {"ar-aao-abc-def-ghi", false},  // a fourth is not taken
      {"abcd", true},                 // 2 to 8 letters
      {"abcdefgh-Latn", true},
      {"abcde-abc", false},  // no extended language after 5 letters
      {"en-a-bbb-b-ccc", true},
      {"en-US-u-ca-gregory", true},
      {"en-x-a-b", true},
      {"", false},
      {"e", false},
      {"x", false},
      {"i-foo", false},
      {"i", false},
      {"en-a", false},
      {"en-a-bbb-a-ccc", false},
      {"en-a-bbb-A-ccc", false},  // singletons compare case-insensitively
      {"en-a-x-y", false},        // singleton without subtag
      {"abcdefghi", false},
      {"en--US", false},
      {"en-", false},
      {"-en", false},
      {"en_US", false},
      {"en-US-x", false},
      {"e1", false},
      {"en-US-US", false},  // region only once
      {"en-Latn-Latn", false},
      {"en-abcdefghi", false},
      {"en-" + std::string(97, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_bcp47(c.text), c.want) << c.text;
  // Length bound: 100 bytes pass, 101 do not.
  std::string tag = "en-x";
  while (tag.size() + 9 <= 100) tag += "-abcdefgh";
  // The loop stops at 94 bytes, so '-aaaaa' brings the tag to exactly 100.
  tag += "-" + std::string(100 - tag.size() - 1, 'a');
  ASSERT_EQ(tag.size(), 100u);
  EXPECT_TRUE(looks_like_bcp47(tag));
  // One more letter leaves a well-shaped six-letter subtag, so only the length fails.
  EXPECT_FALSE(looks_like_bcp47(tag + "a"));
}

TEST(FieldParsersText, JapaneseLanguageTag) {
  // The primary subtag must be 'ja' in any case, alone or followed by a hyphen and more subtags.
  // 'jpn', underscore forms, a trailing hyphen, and ja in a later subtag are rejected.
  for (const char* yes : {"ja", "JA", "ja-JP", "ja-Hrkt", "Ja-jp"}) {
    EXPECT_TRUE(is_japanese_language_tag(yes)) << yes;
  }
  for (const char* no : {"jpn", "ja_JP", "x-ja", "en-ja", "ja-", "", "j"}) {
    EXPECT_FALSE(is_japanese_language_tag(no)) << no;
  }
}

// ---------------------------------------------------------------- colours

TEST(FieldParsersColour, LuminanceAndContrast) {
  EXPECT_EQ(luminance("FFFFFF"), 1.0);
  EXPECT_EQ(luminance("000000"), 0.0);
  EXPECT_EQ(luminance("ffffff"), 1.0);
  // The lighter colour goes on top, so the order doesn't matter: (1 + 0.05) / (0 + 0.05) = 21. Hex
  // case is ignored, and the same colour gives 1.
  EXPECT_EQ(wcag_contrast_ratio("FFFFFF", "000000"), 21.0);
  EXPECT_EQ(wcag_contrast_ratio("000000", "FFFFFF"), 21.0);
  EXPECT_EQ(wcag_contrast_ratio("3A7BD5", "3a7bd5"), 1.0);
  // The classic grey on white: 4.48:1.
  const auto grey = wcag_contrast_ratio("777777", "FFFFFF");
  ASSERT_TRUE(grey.has_value());
  EXPECT_NEAR(*grey, 4.4781, 1e-4);
  // Pure channels weigh 0.2126, 0.7152 and 0.0722.
  EXPECT_NEAR(*luminance("FF0000"), 0.2126, 1e-12);
  EXPECT_NEAR(*luminance("00FF00"), 0.7152, 1e-12);
  EXPECT_NEAR(*luminance("0000FF"), 0.0722, 1e-12);
  // Below the linear threshold (10/255 = 0.0392 <= 0.03928) the channel is c / 12.92.
  EXPECT_NEAR(*luminance("0A0A0A"), 10.0 / 255.0 / 12.92, 1e-15);

  // Anything other than exactly six hex digits, including a leading '#', gives no value, and one
  // bad argument is enough to make the ratio absent.
  for (const char* bad : {"GGGGGG", "12345", "", "#FFFFF", "12 456", "1234 6"}) {
    EXPECT_FALSE(luminance(bad)) << bad;
    EXPECT_FALSE(wcag_contrast_ratio(bad, "FFFFFF")) << bad;
    EXPECT_FALSE(wcag_contrast_ratio("FFFFFF", bad)) << bad;
  }
}

// ------------------------------------------- feed_info dates, attribution roles

using gtfs_core::Notice;

TEST(FieldParsersFeedInfo, DateFieldReportsBadCells) {
  std::vector<Notice> notices;
  std::uint32_t counter = 0;
  const auto parse = [&](const RowMap& row) {
    return gtfs_pipeline::k2::feed_info::parse_date_field(row, notices, counter, "FIN_005",
                                                          "feed_start_date", 4, "feed_info.txt");
  };
  // Blank, missing and valid cells report nothing.
  EXPECT_FALSE(parse(RowMap{{"feed_start_date", "  "}}));
  EXPECT_FALSE(parse(RowMap{{"feed_end_date", "20240101"}}));
  EXPECT_EQ(parse(RowMap{{"feed_start_date", "20240229"}}),
            (gtfs_pipeline::k2::common::ServiceDate{2024, 2, 29}));
  // These calls add no notice and leave counter alone, which is why the third bad cell below gets
  // number 3.
  EXPECT_TRUE(notices.empty());

  struct Bad {
    const char* cell;
    const char* observed;
    const char* message;
    bool whitespace_derived;
  };
  const Bad bad[] = {
      {"20240230", "20240230", "'feed_start_date' takvimde olmayan tarih: 20240230", false},
      {"2024-02-29", "2024-02-29", "'feed_start_date' için YYYYMMDD bekleniyor, alınan: 2024-02-29",
       false},
      // Not retried trimmed: reported with the trimmed cell as observed value,
      // and marked as caused by the padding only.
      {" 20240105 ", "20240105", "'feed_start_date' için YYYYMMDD bekleniyor, alınan:  20240105 ",
       true},
  };
  for (const auto& b : bad) {
    notices.clear();
    EXPECT_FALSE(parse(RowMap{{"feed_start_date", b.cell}})) << b.cell;
    ASSERT_EQ(notices.size(), 1u) << b.cell;
    const Notice& n = notices[0];
    EXPECT_EQ(n.rule_id, "FIN_005");
    EXPECT_EQ(n.entity_type, gtfs_core::EntityType::Feed);
    // Feed-level notices carry no entity id.
    EXPECT_FALSE(n.entity_id);
    EXPECT_EQ(n.file, "feed_info.txt");
    EXPECT_EQ(n.line, 4u);
    EXPECT_EQ(n.field, "feed_start_date");
    // observed_value is the trimmed cell, while message keeps the raw cell, so the padded case
    // differs between the two.
    EXPECT_EQ(n.observed_value, b.observed);
    EXPECT_EQ(n.expected_value, "YYYYMMDD");
    EXPECT_EQ(n.message, b.message);
    EXPECT_EQ(n.remediation,
              "Alanı geçerli bir GTFS servis tarihi formatına (YYYYMMDD) ayarlayın.");
    EXPECT_EQ(n.whitespace_derived, b.whitespace_derived) << b.cell;
  }
  // notices was cleared before each bad cell but counter was not, so the third notice is numbered
  // 3; as ATR_005#1 below shows, numbering starts at 1.
  EXPECT_EQ(notices[0].id, "k2/FIN_005#3");  // the caller's counter numbers the notices
}

TEST(FieldParsersAttributions, RoleEnum) {
  struct Case {
    const char* cell;
    std::optional<std::uint32_t> value;
    const char* observed;  // nullptr: no notice
    const char* message;
  };
  // The cell is read as a u32 first, so leading zeros and a plus sign are fine. Any other number
  // is still returned, with a range notice showing the parsed number ('+002' shows as 2). Text
  // that isn't a u32 returns nothing and reports the trimmed cell with the u32 message.
  const Case cases[] = {
      {"1", 1, nullptr, nullptr},
      {"0", 0, nullptr, nullptr},
      {"01", 1, nullptr, nullptr},
      {"+1", 1, nullptr, nullptr},
      {"", {}, nullptr, nullptr},
      {"2", 2, "2", "is_operator alanı 0 veya 1 olmalıdır."},
      {"+002", 2, "2", "is_operator alanı 0 veya 1 olmalıdır."},
      {"yes", {}, "yes", "'is_operator' için u32 bekleniyor, alınan: yes"},
      {" 1", {}, "1", "'is_operator' için u32 bekleniyor, alınan:  1"},
      {"-1", {}, "-1", "'is_operator' için u32 bekleniyor, alınan: -1"},
  };
  for (const auto& c : cases) {
    std::vector<Notice> notices;
    std::uint32_t counter = 0;
    // Each case gets a fresh vector and counter, so every notice is number 1.
    const RowMap row{{"attribution_id", "A1"}, {"is_operator", c.cell}};
    const auto value = gtfs_pipeline::k2::attributions::parse_role_enum(
        row, notices, counter, "ATR_005", "is_operator", std::string("A1"), 7, "attributions.txt");
    EXPECT_EQ(value, c.value) << c.cell;
    if (c.observed == nullptr) {
      EXPECT_TRUE(notices.empty()) << c.cell;
      continue;
    }
    ASSERT_EQ(notices.size(), 1u) << c.cell;
    const Notice& n = notices[0];
    EXPECT_EQ(n.id, "k2/ATR_005#1");
    EXPECT_EQ(n.entity_type, gtfs_core::EntityType::Attribution);
    EXPECT_EQ(n.entity_id, "A1");
    EXPECT_EQ(n.line, 7u);
    EXPECT_EQ(n.field, "is_operator");
    EXPECT_EQ(n.observed_value, c.observed);
    // The expected value is the same for every bad cell, whether it was out of range or
    // unreadable.
    EXPECT_EQ(n.expected_value, "0 or 1");
    EXPECT_EQ(n.message, c.message);
    EXPECT_EQ(n.remediation, "Her attribution rol alanını 0 veya 1 olarak ayarlayın.");
  }
  // A missing column is no value and no finding.
  std::vector<Notice> notices;
  std::uint32_t counter = 0;
  // With std::nullopt as entity id and the column absent, nothing is returned and no notice is
  // added.
  EXPECT_FALSE(gtfs_pipeline::k2::attributions::parse_role_enum(
      RowMap{}, notices, counter, "ATR_004", "is_producer", std::nullopt, 2, "attributions.txt"));
  EXPECT_TRUE(notices.empty());
}

}  // namespace
