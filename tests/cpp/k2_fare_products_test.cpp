// rider_categories.txt, fare_media.txt and fare_products.txt: records and the
// row findings RCT_002 ... RCT_007, FMD_002, FMD_003, FPD_002, FPD_003 and the
// file-level FPD_007.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/small_files/rider_categories.hpp"
#include "pipeline/k2/tables/fare_media.hpp"
#include "pipeline/k2/tables/fare_products.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::fare_media::validate_fare_media;
using gtfs_pipeline::k2::fare_products::validate_fare_products;
using gtfs_pipeline::k2::rider_categories::validate_rider_categories;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using OptText = std::optional<std::string>;
using Strings = std::vector<std::string>;

namespace {

// Six columns; every row in the category tests gives its cells in this order.
const Strings kCategoryHeader = {
    "rider_category_id", "rider_category_name", "is_default_fare_category", "min_age",
    "max_age",           "eligibility_url"};

}  // namespace

// Each case is a one-row file. A blank name gives RCT_002 with no observed value.
// is_default_fare_category gets RCT_003 both when out of range (2) and when unparsable (abc), with
// different messages. Ages: equal values pass, max below min gives RCT_005 with ">= min", and an
// unparsable age gives RCT_004 and no RCT_005. The URL is checked on the raw cell, so padding
// alone fails it.
TEST(K2RiderCategories, RowFindings) {
  struct Case {
    const char* what;
    Strings row;
    Strings codes;
    // Defaulted to nullopt so cases without findings stop after codes.
    OptText field = {}, observed = {}, expected = {}, message = {};
  };
  const Case cases[] = {
      {"valid", {"RC1", "Adult", "1", "18", "64", "https://example.com/a"}, {}},
      {"equal ages", {"RC1", "Adult", "0", "18", "18", ""}, {}},
      {"blank name",
       {"RC1", " ", "", "", "", ""},
       {"RCT_002"},
       "rider_category_name",
       std::nullopt,
       "dolu",
       "rider_category_name zorunludur."},
      {"default 2",
       {"RC1", "A", "2", "", "", ""},
       {"RCT_003"},
       "is_default_fare_category",
       "2",
       "0 or 1",
       "is_default_fare_category geçerli bir enum değeri değil."},
      {"default abc",
       {"RC1", "A", "abc", "", "", ""},
       {"RCT_003"},
       "is_default_fare_category",
       "abc",
       "0 or 1",
       "'is_default_fare_category' için u32 bekleniyor, alınan: abc"},
      {"max below min",
       {"RC1", "A", "", "65", "12", ""},
       {"RCT_005"},
       "max_age",
       "12",
       ">= 65",
       "max_age (12) min_age (65) değerinden küçük olamaz."},
      {"unparsable min",
       {"RC1", "A", "", "-1", "12", ""},
       {"RCT_004"},
       "min_age",
       "-1",
       ">= 0",
       "'min_age' için u32 bekleniyor, alınan: -1"},
      {"unparsable max",
       {"RC1", "A", "", "3", "1.5", ""},
       {"RCT_004"},
       "max_age",
       "1.5",
       ">= 0",
       "'max_age' için u32 bekleniyor, alınan: 1.5"},
      {"bad url",
       {"RC1", "A", "", "", "", "ftp://example.com"},
       {"RCT_007"},
       "eligibility_url",
       "ftp://example.com",
       std::nullopt,
       "eligibility_url geçerli bir URL değil."},
      {"padded url is checked raw",
       {"RC1", "A", "", "", "", " https://example.com "},
       {"RCT_007"},
       "eligibility_url",
       " https://example.com ",
       std::nullopt,
       "eligibility_url geçerli bir URL değil."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = validate_rider_categories(
        raw_file_from_cells("rider_categories.txt", kCategoryHeader, {c.row}));
    // ASSERT stops the case on a count mismatch, so notices[0] below is only read when a notice
    // exists. A row with findings still yields its record.
    ASSERT_EQ(rule_ids(result.notices), c.codes);
    ASSERT_EQ(result.records.size(), 1u);
    if (c.codes.empty()) continue;
    const auto& n = result.notices[0];
    EXPECT_EQ(n.entity_type, EntityType::Row);
    EXPECT_EQ(n.entity_id, "RC1");
    EXPECT_EQ(n.scope_key, "RC1");
    EXPECT_EQ(n.file, "rider_categories.txt");
    EXPECT_EQ(n.line, 2u);
    EXPECT_EQ(n.field, c.field);
    EXPECT_EQ(n.observed_value, c.observed);
    EXPECT_EQ(n.expected_value, c.expected);
    EXPECT_EQ(n.message, c.message);
  }
}

TEST(K2RiderCategories, RecordsAndIdentifiers) {
  const auto result = validate_rider_categories(
      raw_file_with_lines("rider_categories.txt", kCategoryHeader,
                          {{"  ", "Senior", "2", "65", "12", ""},
                           {"", "Child", " 1 ", "x", "12", "no url"},
                           {" RC3 ", " Kid ", "", "", "", " http://example.com/x"}},
                          {2, 4, 7}));
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"RCT_003", "RCT_005", "RCT_003", "RCT_004", "RCT_007", "RCT_007"}));
  // An identifier of blanks counts as given.
  EXPECT_EQ(result.notices[0].entity_id, "  ");
  // A blank id keeps its blanks in scope_key, while " RC3 " below and " P1 " in the fare products
  // test get a trimmed scope_key.
  EXPECT_EQ(result.notices[0].scope_key, "  ");
  EXPECT_EQ(result.notices[1].remediation,
            "max_age değerini min_age'e eşit veya daha büyük yapın.");
  // An empty identifier is left out, except by RCT_007.
  EXPECT_EQ(result.notices[2].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[2].line, 4u);
  EXPECT_EQ(result.notices[3].remediation, "min_age için negatif olmayan bir tam sayı girin.");
  // RCT_007 carries the empty id as "" where RCT_003 on the same row leaves it out.
  EXPECT_EQ(result.notices[4].entity_id, "");
  EXPECT_EQ(result.notices[4].scope_key, "");
  EXPECT_EQ(result.notices[5].line, 7u);
  EXPECT_EQ(result.notices[5].scope_key, "RC3");
  // The id is "k2/", the rule id, "#" and the notice's 1-based position in the file's list: the
  // sixth notice gets #6.
  EXPECT_EQ(result.notices[5].id, "k2/RCT_007#6");

  // A padded number fails only because of its padding.
  EXPECT_EQ(result.notices[2].observed_value, "1");
  EXPECT_EQ(result.notices[2].remediation, "0 veya 1 kullanın.");
  EXPECT_TRUE(result.notices[2].whitespace_derived);
  EXPECT_FALSE(result.notices[3].whitespace_derived);

  // Parsed values are kept even when the row had findings (2, 65, 12). An invalid URL is kept as
  // text and an empty one becomes nullopt. The id and URL keep their raw cells, while the name is
  // trimmed.
  ASSERT_EQ(result.records.size(), 3u);
  const auto& a = result.records[0];
  EXPECT_EQ(a.rider_category_id, "  ");
  EXPECT_EQ(a.is_default_fare_category, 2u);  // kept although not 0 or 1
  EXPECT_EQ(a.min_age, 65u);
  EXPECT_EQ(a.max_age, 12u);
  EXPECT_EQ(a.eligibility_url, std::nullopt);
  const auto& b = result.records[1];
  EXPECT_EQ(b.is_default_fare_category, std::nullopt);
  EXPECT_EQ(b.min_age, std::nullopt);
  EXPECT_EQ(b.eligibility_url, "no url");
  const auto& c = result.records[2];
  EXPECT_EQ(c.rider_category_id, " RC3 ");
  EXPECT_EQ(c.rider_category_name, "Kid");
  EXPECT_EQ(c.eligibility_url, " http://example.com/x");
  EXPECT_EQ(c.line, 7u);
}

// Absent columns trigger no checks, not even the name's RCT_002; the missing name reads as ""
// rather than nullopt.
TEST(K2RiderCategories, MissingColumnsGiveNoFindings) {
  const auto result = validate_rider_categories(
      raw_file_from_cells("rider_categories.txt", {"rider_category_id"}, {{"RC1"}}));
  EXPECT_TRUE(result.notices.empty());
  EXPECT_EQ(result.records.at(0).rider_category_name, "");
}

// kept is the fare_media_type stored in the record. Type 7 parses and is kept yet gets FMD_002.
// Blank or unparsable types give FMD_002 and nullopt. Types 2 and 4 without a name give FMD_003,
// while type 3 needs none. "+2" parses as 2, and a name of spaces counts as missing.
TEST(K2FareMedia, TypeAndName) {
  struct Case {
    const char* what;
    Strings row;  // fare_media_id, fare_media_type, fare_media_name
    Strings codes;
    OptText observed, message;
    std::optional<std::uint32_t> kept;
  };
  // Message shared by out-of-range types.
  const std::string kBadEnum = "fare_media_type geçerli bir enum değeri değil.";
  const Case cases[] = {
      {"named card", {"M1", "2", "Card"}, {}, std::nullopt, std::nullopt, 2},
      {"cEMV needs no name", {"M1", "3", ""}, {}, std::nullopt, std::nullopt, 3},
      {"type 7 without name", {"M1", "7", ""}, {"FMD_002"}, "7", kBadEnum, 7},
      {"blank type",
       {"M1", " ", "Card"},
       {"FMD_002"},
       std::nullopt,
       "fare_media_type zorunludur.",
       std::nullopt},
      {"unparsable type",
       {"M1", "x", "Card"},
       {"FMD_002"},
       "x",
       "'fare_media_type' için u32 bekleniyor, alınan: x",
       std::nullopt},
      {"app without name",
       {"M1", "4", ""},
       {"FMD_003"},
       std::nullopt,
       "fare_media_type=4 (mobil uygulama) için fare_media_name tavsiye edilir.",
       4},
      {"card with blank name",
       {"M1", "+2", "  "},
       {"FMD_003"},
       std::nullopt,
       "fare_media_type=2 (fiziksel transit kartı) için fare_media_name tavsiye edilir.",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = validate_fare_media(raw_file_from_cells(
        "fare_media.txt", {"fare_media_id", "fare_media_type", "fare_media_name"}, {c.row}));
    ASSERT_EQ(rule_ids(result.notices), c.codes);
    EXPECT_EQ(result.records.at(0).fare_media_type, c.kept);
    if (c.codes.empty()) continue;
    const auto& n = result.notices[0];
    EXPECT_EQ(n.entity_id, "M1");
    EXPECT_EQ(n.scope_key, "M1");
    EXPECT_EQ(n.observed_value, c.observed);
    EXPECT_EQ(n.message, c.message);
    // FMD_002 always names fare_media_type with one expected range; FMD_003 names fare_media_name
    // with no expected value.
    if (c.codes[0] == "FMD_002") {
      EXPECT_EQ(n.field, "fare_media_type");
      EXPECT_EQ(n.expected_value,
                "0\xE2\x80\x93"
                "4");
    } else {
      EXPECT_EQ(n.field, "fare_media_name");
      EXPECT_EQ(n.expected_value, std::nullopt);
      EXPECT_EQ(n.remediation,
                "Kullanıcıların ödeme aracını tanıyabilmesi için fare_media_name ekleyin.");
    }
  }
}

TEST(K2FareMedia, RecordsAndMissingTypeColumn) {
  const auto result = validate_fare_media(
      raw_file_with_lines("fare_media.txt", {"fare_media_id", "fare_media_name"},
                          {{" M1 ", " Pass "}, {"", ""}}, {3, 8}));
  EXPECT_TRUE(result.notices.empty());
  ASSERT_EQ(result.records.size(), 2u);
  EXPECT_EQ(result.records[0].fare_media_id, " M1 ");
  EXPECT_EQ(result.records[0].fare_media_name, "Pass");
  EXPECT_EQ(result.records[0].fare_media_type, std::nullopt);
  EXPECT_EQ(result.records[1].fare_media_name, std::nullopt);
  EXPECT_EQ(result.records[1].line, 8u);

  const auto enum_error = validate_fare_media(raw_file_with_lines(
      "fare_media.txt", {"fare_media_id", "fare_media_type"}, {{"", "9"}}, {5}));
  ASSERT_EQ(enum_error.notices.size(), 1u);
  EXPECT_EQ(enum_error.notices[0].entity_id, std::nullopt);
  EXPECT_EQ(enum_error.notices[0].line, 5u);
  EXPECT_EQ(enum_error.notices[0].remediation,
            "0 (yok), 1 (fiziksel kağıt bilet), 2 (fiziksel transit kartı), 3 (cEMV), 4 (mobil "
            "uygulama) kullanın.");
}

// kept is the parsed amount; it survives a currency finding (1.5 stays). A blank amount has no
// observed value and expects "sayısal değer". "inf", "NaN", the overflowing "1e999" and "1,50" are
// rejected with the raw text observed. A padded amount fails with its trimmed text observed and
// the raw cell in the message. The currency is observed trimmed (" BGN " as "BGN"), and an empty
// one as "".
TEST(K2FareProducts, AmountAndCurrency) {
  struct Case {
    const char* what;
    std::string amount, currency;
    Strings codes;
    OptText observed, expected, message;
    std::optional<double> kept;
    // Only the padded-amount case sets this.
    bool whitespace_derived = false;
  };
  // Non-finite amounts are tried with a currency without minor unit, so that
  // they give no decimal-places summary.
  const Case cases[] = {
      {"valid", "1.50", "EUR", {}, std::nullopt, std::nullopt, std::nullopt, 1.5},
      {"signed exponent", "-1.5e0", "XAU", {}, std::nullopt, std::nullopt, std::nullopt, -1.5},
      {"blank amount",
       "  ",
       "EUR",
       {"FPD_002"},
       std::nullopt,
       "sayısal değer",
       "amount zorunludur.",
       std::nullopt},
      {"inf",
       "inf",
       "XAU",
       {"FPD_002"},
       "inf",
       std::nullopt,
       "'amount' için sonlu bir f64 bekleniyor, alınan: inf",
       std::nullopt},
      {"NaN",
       "NaN",
       "XAU",
       {"FPD_002"},
       "NaN",
       std::nullopt,
       "'amount' için sonlu bir f64 bekleniyor, alınan: NaN",
       std::nullopt},
      {"overflow",
       "1e999",
       "XAU",
       {"FPD_002"},
       "1e999",
       std::nullopt,
       "'amount' için sonlu bir f64 bekleniyor, alınan: 1e999",
       std::nullopt},
      {"padded amount",
       " 1.50 ",
       "EUR",
       {"FPD_002"},
       "1.50",
       std::nullopt,
       "'amount' için sonlu bir f64 bekleniyor, alınan:  1.50 ",
       std::nullopt,
       true},
      {"text amount",
       "1,50",
       "EUR",
       {"FPD_002"},
       "1,50",
       std::nullopt,
       "'amount' için sonlu bir f64 bekleniyor, alınan: 1,50",
       std::nullopt},
      {"lower-case currency",
       "1.50",
       "eur",
       {"FPD_003"},
       "eur",
       "ISO 4217",
       "currency geçerli bir ISO 4217 kodu değil.",
       1.5},
      {"retired currency",
       "1.50",
       " BGN ",
       {"FPD_003"},
       "BGN",
       "ISO 4217",
       "currency geçerli bir ISO 4217 kodu değil.",
       1.5},
      {"blank currency",
       "1.50",
       "",
       {"FPD_003"},
       "",
       "ISO 4217",
       "currency geçerli bir ISO 4217 kodu değil.",
       1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = validate_fare_products(
        raw_file_from_cells("fare_products.txt", {"fare_product_id", "amount", "currency"},
                            {{"P1", c.amount, c.currency}}));
    ASSERT_EQ(rule_ids(result.notices), c.codes);
    EXPECT_EQ(result.records.at(0).amount, c.kept);
    if (c.codes.empty()) continue;
    const auto& n = result.notices[0];
    EXPECT_EQ(n.entity_type, EntityType::Row);
    EXPECT_EQ(n.entity_id, "P1");
    EXPECT_EQ(n.scope_key, "P1");
    EXPECT_EQ(n.line, 2u);
    // The field follows the rule, so one loop checks both amount and currency findings.
    EXPECT_EQ(n.field, c.codes[0] == "FPD_002" ? "amount" : "currency");
    EXPECT_EQ(n.observed_value, c.observed);
    EXPECT_EQ(n.expected_value, c.expected);
    EXPECT_EQ(n.message, c.message);
    EXPECT_EQ(n.whitespace_derived, c.whitespace_derived);
  }
}

TEST(K2FareProducts, RecordsAndMissingColumns) {
  const auto result = validate_fare_products(raw_file_with_lines(
      "fare_products.txt",
      {"fare_product_id", "fare_product_name", "rider_category_id", "fare_media_id"},
      {{" P1 ", " Day pass ", " RC1 ", "  "}, {"", "", "", "M1"}}, {2, 9}));
  // No currency column: FPD_003 on every row with an empty observed value;
  // no amount column: no FPD_002.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"FPD_003", "FPD_003"}));
  EXPECT_EQ(result.notices[0].observed_value, "");
  EXPECT_EQ(result.notices[0].entity_id, " P1 ");
  // entity_id keeps " P1 " raw, scope_key trims it.
  EXPECT_EQ(result.notices[0].scope_key, "P1");
  EXPECT_EQ(result.notices[1].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[1].line, 9u);
  EXPECT_EQ(result.notices[1].id, "k2/FPD_003#2");

  ASSERT_EQ(result.records.size(), 2u);
  // Name trimmed, rider_category_id kept raw, a fare_media_id of spaces becomes nullopt. The
  // absent currency reads as "" and the absent amount as nullopt.
  const auto& a = result.records[0];
  EXPECT_EQ(a.fare_product_id, " P1 ");
  EXPECT_EQ(a.fare_product_name, "Day pass");
  EXPECT_EQ(a.rider_category_id, " RC1 ");
  EXPECT_EQ(a.fare_media_id, std::nullopt);
  EXPECT_EQ(a.currency, "");
  EXPECT_EQ(a.amount, std::nullopt);
  const auto& b = result.records[1];
  EXPECT_EQ(b.fare_product_name, std::nullopt);
  EXPECT_EQ(b.rider_category_id, std::nullopt);
  EXPECT_EQ(b.fare_media_id, "M1");
  EXPECT_EQ(b.line, 9u);
}

TEST(K2FareProducts, DecimalPlacesSummarisedOncePerFile) {
  const Strings header = {"fare_product_id", "amount", "currency"};
  const auto result = validate_fare_products(raw_file_with_lines("fare_products.txt", header,
                                                                 {{"P1", "3.00", "EUR"},
                                                                  {"P2", " 1 ", "EUR"},
                                                                  {"P3", "2.5", "EUR"},
                                                                  {"P4", "100", "JPY"},
                                                                  {"P5", "100.0", "XAU"}},
                                                                 {2, 4, 5, 6, 7}));
  // The padded amount also gets its row finding, before the summary.
  ASSERT_EQ(rule_ids(result.notices), (Strings{"FPD_002", "FPD_007"}));
  const auto& n = result.notices[1];
  EXPECT_EQ(n.id, "k2/FPD_007#2");
  EXPECT_EQ(n.entity_type, EntityType::File);
  EXPECT_EQ(n.entity_id, std::nullopt);
  EXPECT_EQ(n.scope_key, std::nullopt);
  EXPECT_EQ(n.file, "fare_products.txt");
  EXPECT_EQ(n.line, 4u);  // the first offending row
  EXPECT_EQ(n.field, "amount");
  EXPECT_EQ(n.observed_value, "2 rows");
  EXPECT_EQ(n.expected_value, "2 decimal places");
  // Here the example shows amount then currency, the reverse of the fare_attributes summary.
  EXPECT_EQ(n.message,
            "fare_products.txt dosyasında 2 tutar, para biriminin ISO 4217 ondalık basamak "
            "sayısını taşımıyor (ör. satır 4: 1 EUR — 2 basamak beklenir).");
  EXPECT_EQ(n.remediation,
            "Tutarları para biriminin ondalık basamak sayısıyla yazın (ör. EUR için 0.90, JPY "
            "için 150).");
  EXPECT_FALSE(n.whitespace_derived);

  const auto jpy = validate_fare_products(
      raw_file_from_cells("fare_products.txt", header, {{"P1", "150.0", " JPY"}}));
  // The padded currency gives no FPD_003 on its own; " BGN " above fails because BGN itself is
  // rejected. "150.0" has one decimal where JPY expects 0.
  ASSERT_EQ(rule_ids(jpy.notices), (Strings{"FPD_007"}));  // the currency is read trimmed
  EXPECT_EQ(jpy.notices[0].expected_value, "0 decimal places");
  EXPECT_EQ(jpy.notices[0].message,
            "fare_products.txt dosyasında 1 tutar, para biriminin ISO 4217 ondalık basamak "
            "sayısını taşımıyor (ör. satır 2: 150.0 JPY — 0 basamak beklenir).");

  // "0.90" has EUR's two decimals and "1.500" has KWD's three, so neither is counted.
  const auto fitting = validate_fare_products(raw_file_from_cells(
      "fare_products.txt", header, {{"P1", "0.90", "EUR"}, {"P2", "1.500", "KWD"}}));
  EXPECT_TRUE(fitting.notices.empty());
}
