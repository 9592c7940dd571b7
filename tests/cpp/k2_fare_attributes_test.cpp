// fare_attributes.txt: records, row findings, the FAR_013 decimals summary and
// the findings counted instead of reported in a whitespace-root file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "k2_small_file_support.hpp"
#include "pipeline/k2/tables/fare_attributes.hpp"

using gtfs_core::EntityType;
using gtfs_pipeline::k1_parse::raw_file_from_cells;
using gtfs_pipeline::k2::fare_attributes::validate_fare_attributes_inner;
using k2_small_file_support::messages;
using k2_small_file_support::raw_file_with_lines;
using k2_small_file_support::rule_ids;
using Strings = std::vector<std::string>;

namespace {

// Column order of every fare_attributes.txt file built below; the k-constants index into it, and
// row_with's baseline has one cell per column.
const Strings kHeader = {"fare_id",   "price",     "currency_type",     "payment_method",
                         "transfers", "agency_id", "transfer_duration", "ic_price"};

// A valid row with one column replaced.
Strings row_with(std::size_t column, std::string value) {
  // Baseline cells; the "-0.00" case shows that changing only the price to an accepted value
  // leaves no finding, so each case's notices come from its one replaced cell.
  Strings cells = {"F1", "2.50", "EUR", "0", "1", "A", "3600", ""};
  // at() throws std::out_of_range for an index past the eighth column, so a wrong constant fails
  // the test instead of writing past the vector.
  cells.at(column) = std::move(value);
  return cells;
}

// fare_id (0) and agency_id (5) have no constant because no case replaces them alone.
constexpr std::size_t kPrice = 1, kCurrency = 2, kPayment = 3, kTransfers = 4, kDuration = 6,
                      kIcPrice = 7;

}  // namespace

// Each case changes one cell of the valid row and lists the rule ids and observed values it must
// give, in order. "-0.00" gives nothing because negative zero is not below zero. "-2.00" is
// observed as "-2", so the parsed value is shown rather than the raw cell. "-0.0000001" and "inf"
// also add the FAR_013 summary as "1 rows". An empty payment_method gives FAR_011 rather than
// FAR_004, and an empty transfers gives nothing.
TEST(K2FareAttributes, RowFindings) {
  struct Case {
    Strings cells;
    Strings rules;
    Strings observed;
  };
  const Case cases[] = {
      {row_with(kPrice, "-0.00"), {}, {}},
      {row_with(kPrice, "-2.00"), {"FAR_002"}, {"-2"}},
      {row_with(kPrice, "-0.0000001"), {"FAR_002", "FAR_013"}, {"-0.0000001", "1 rows"}},
      {row_with(kPrice, "abc"), {"FAR_002"}, {"abc"}},
      {row_with(kPrice, "inf"), {"FAR_002", "FAR_013"}, {"inf", "1 rows"}},
      {row_with(kPrice, " "), {"FAR_002"}, {""}},
      {row_with(kIcPrice, "-1"), {}, {}},
      {row_with(kIcPrice, "-1.0000000001"), {}, {}},
      {row_with(kIcPrice, "0"), {}, {}},
      {row_with(kIcPrice, "-0.5"), {"GGL_002"}, {"-0.5"}},
      {row_with(kIcPrice, "-inf"), {"GGL_002"}, {"-inf"}},
      {row_with(kIcPrice, "abc"), {"GGL_002"}, {"abc"}},
      {row_with(kCurrency, "eur"), {"FAR_003"}, {"eur"}},
      {row_with(kCurrency, "XXX"), {}, {}},
      {row_with(kCurrency, ""), {"FAR_003"}, {""}},
      {row_with(kPayment, "2"), {"FAR_004"}, {"2"}},
      {row_with(kPayment, "1.0"), {"FAR_004"}, {"1.0"}},
      {row_with(kPayment, ""), {"FAR_011"}, {""}},
      {row_with(kTransfers, ""), {}, {}},
      {row_with(kTransfers, "3"), {"FAR_005"}, {"3"}},
      {row_with(kDuration, "-5"), {"FAR_006"}, {"-5"}},
  };
  // Every case is a one-row file read with the whitespace root off (false), so whitespace.counts
  // must stay empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cells));
    const auto result = validate_fare_attributes_inner(
        raw_file_from_cells("fare_attributes.txt", kHeader, {c.cells}), false);
    EXPECT_EQ(rule_ids(result.notices), c.rules);
    Strings observed;
    for (const auto& n : result.notices) observed.push_back(n.observed_value.value_or("<none>"));
    EXPECT_EQ(observed, c.observed);
    EXPECT_TRUE(result.whitespace.counts.empty());
  }
}

// One row failing seven checks. The notices follow the checks' order, not the column order: the
// ic_price finding (GGL_002) comes right after price and before currency_type.
TEST(K2FareAttributes, FindingTextsAndOrder) {
  const auto result = validate_fare_attributes_inner(
      raw_file_from_cells("fare_attributes.txt", kHeader,
                          {{"  ", "-3", "eur", "", "9", "", "x", "-0.5"}}),
      false);
  ASSERT_EQ(rule_ids(result.notices),
            (Strings{"FAR_012", "FAR_002", "GGL_002", "FAR_003", "FAR_011", "FAR_005", "FAR_006"}));
  EXPECT_EQ(messages(result.notices),
            (Strings{"fare_id zorunludur.", "price negatif olamaz.",
                     "ic_price '-0.5' geçersiz: -1 veya sıfır/pozitif (>= 0) bir değer olmalıdır.",
                     "currency_type geçerli bir ISO 4217 kodu değil.", "payment_method zorunludur.",
                     "transfers alanı geçerli bir enum değeri değil.",
                     "'transfer_duration' için u32 bekleniyor, alınan: x"}));
  for (const auto& n : result.notices) {
    // GGL_002 is tied to the row; each FAR_ finding is tied to the fare.
    EXPECT_EQ(n.entity_type, n.rule_id == "GGL_002" ? EntityType::Row : EntityType::Fare);
  }
  // fare_id of spaces: no id on FAR_012, the spaces on the other findings.
  EXPECT_EQ(result.notices[0].entity_id, std::nullopt);
  EXPECT_EQ(result.notices[1].entity_id, "  ");
  // The expected values differ per rule: price ">= 0", ic_price "-1 or >= 0", and none for the
  // transfers enum.
  EXPECT_EQ(result.notices[1].expected_value, ">= 0");
  EXPECT_EQ(result.notices[2].expected_value, "-1 or >= 0");
  EXPECT_EQ(result.notices[5].expected_value, std::nullopt);
  EXPECT_EQ(result.notices[5].remediation, "Alanı geçerli bir spec enum değerine ayarlayın.");

  // The record is kept despite the findings. Values that parse are kept even when out of range
  // (price -3, transfers 9, "eur"), while empty or unparsable cells become nullopt.
  const auto& r = result.records.at(0);
  EXPECT_EQ(r.fare_id, "  ");
  EXPECT_EQ(r.price, -3.0);
  EXPECT_EQ(r.currency_type, "eur");
  EXPECT_EQ(r.payment_method, std::nullopt);
  EXPECT_EQ(r.transfers, 9u);
  EXPECT_EQ(r.agency_id, std::nullopt);
  EXPECT_EQ(r.transfer_duration, std::nullopt);
}

TEST(K2FareAttributes, DecimalsSummary) {
  const auto result = validate_fare_attributes_inner(
      raw_file_with_lines("fare_attributes.txt", kHeader,
                          {row_with(kPrice, "2.50"),
                           row_with(kCurrency, "eur"),
                           {"F2", "1.5", "USD", "0", "", "", "", ""},
                           {"F3", "150.00", "JPY", "0", "", "", "", ""},
                           {"F4", "1e3", "USD", "0", "", "", "", ""},
                           {"F5", "abc", "EUR", "0", "", "", "", ""},
                           {"F6", "1.5", "XAU", "0", "", "", "", ""}},
                          {2, 3, 4, 6, 7, 8, 9}),
      false);
  ASSERT_FALSE(result.notices.empty());
  const auto& summary = result.notices.back();
  EXPECT_EQ(summary.rule_id, "FAR_013");
  EXPECT_EQ(summary.entity_type, EntityType::File);
  EXPECT_EQ(summary.entity_id, std::nullopt);
  EXPECT_EQ(summary.line, 4u);
  EXPECT_EQ(summary.field, "price");
  EXPECT_EQ(summary.observed_value, "3 rows");
  EXPECT_EQ(summary.expected_value, "2 decimal places");
  EXPECT_EQ(summary.message,
            "fare_attributes.txt dosyasında 3 tutar, para biriminin ISO 4217 ondalık basamak "
            "sayısını taşımıyor (ör. satır 4: USD 1.5 — 2 basamak beklenir).");
  EXPECT_EQ(rule_ids(result.notices), (Strings{"FAR_003", "FAR_002", "FAR_013"}));
}

// With the whitespace root on, a finding caused only by padding is counted under its rule id
// instead of reported, and that field is left nullopt. Row 1's three padded cells give one count
// each. Row 2's values also fail when trimmed, so they are reported.
TEST(K2FareAttributes, WhitespaceRootCountsPaddedValues) {
  const auto file = raw_file_from_cells("fare_attributes.txt", kHeader,
                                        {{"F1", " 1.50", "EUR", " 1", " 2", "", "", ""},
                                         {"F2", " -1.50", "EUR", " 7", "0", "", "", ""}});

  const auto root = validate_fare_attributes_inner(file, true);
  // Row 2: the negative price and payment method 7 fail once trimmed too.
  EXPECT_EQ(rule_ids(root.notices), (Strings{"FAR_002", "FAR_004"}));
  EXPECT_EQ(root.whitespace.counts.at("fare_attributes.txt"),
            (gtfs_pipeline::whitespace_suppression::KeyCounts{
                {"FAR_002", 1}, {"FAR_004", 1}, {"FAR_005", 1}}));
  EXPECT_EQ(root.records.at(0).price, std::nullopt);
  EXPECT_EQ(root.records.at(0).payment_method, std::nullopt);

  // With it off, all five findings are reported in row order. The message quotes the raw cell,
  // hence the double space after "alınan:". observed_value is trimmed, and whitespace_derived
  // marks the padding cause.
  const auto plain = validate_fare_attributes_inner(file, false);
  EXPECT_TRUE(plain.whitespace.counts.empty());
  EXPECT_EQ(rule_ids(plain.notices),
            (Strings{"FAR_002", "FAR_004", "FAR_005", "FAR_002", "FAR_004"}));
  EXPECT_EQ(plain.notices[0].message, "'price' için sonlu bir f64 bekleniyor, alınan:  1.50");
  EXPECT_EQ(plain.notices[0].observed_value, "1.50");
  EXPECT_TRUE(plain.notices[0].whitespace_derived);
}
