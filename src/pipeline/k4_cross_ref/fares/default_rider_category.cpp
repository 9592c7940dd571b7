// RCT_006
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k4_cross_ref/fares/fares_v2_checks.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using CategorySet = absl::flat_hash_set<std::string_view>;

// The most product ids listed in example_products of the feed-wide notice.
constexpr std::size_t kExampleProducts = 5;
// Products with fewer applicable categories are never checked, because a default among one choice
// is not required.
constexpr std::size_t kMinCategories = 2;
// The is_default_fare_category value that marks a category as a default.
constexpr std::uint32_t kDefaultFlag = 1;
constexpr std::string_view kRemediation =
    "Bir fare_product_id icin uygun rider_category'lerden yalnizca biri "
    "is_default_fare_category=1 olmali.";

// All rows of one fare_product_id: their file lines, in file order, and the union of known
// categories those rows make applicable.
struct Product {
  std::vector<std::uint64_t> lines;
  CategorySet applicable;
};

// A product whose applicable categories do not hold exactly one default. applicable points into
// the products map, which must outlive the violations.
struct Violation {
  std::string_view product;
  const CategorySet* applicable;
  std::size_t defaults;
};

// Scans the smaller set and probes the larger, so the cost follows the smaller size.
std::size_t intersection_size(const CategorySet& a, const CategorySet& b) {
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  return static_cast<std::size_t>(
      std::count_if(small.begin(), small.end(), [&](auto c) { return large.contains(c); }));
}

// Sorting makes the text independent of hash-set iteration order, e.g. {C, A} gives "A, C".
std::string join_sorted(const CategorySet& set) {
  std::vector<std::string_view> sorted(set.begin(), set.end());
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (const auto c : sorted) {
    if (!out.empty()) out += ", ";
    out += c;
  }
  return out;
}

}  // namespace

// Collects the known and default categories, folds fare_products rows into per-product applicable
// sets, and flags each product with at least two applicable categories but not exactly one
// default. Emits either one feed-wide notice or one notice per product.
void check_default_rider_categories(const FaresInput& input,
                                    std::vector<gtfs_core::Notice>& notices,
                                    std::uint32_t& counter) {
  const auto& rec = input.records;
  CategorySet known;
  CategorySet defaults;
  for (const auto& c : rec.rider_categories) {
    if (!c.rider_category_id.empty()) known.insert(c.rider_category_id);
    // A default with an empty id can enter defaults, but applicable only holds known ids, so it
    // never counts toward a product's defaults.
    if (c.is_default_fare_category == kDefaultFlag) defaults.insert(c.rider_category_id);
  }

  // Keyed by fare_product_id in byte order, which is also the report order.
  std::map<std::string_view, Product> products;
  for (const auto& p : rec.fare_products) {
    if (p.fare_product_id.empty()) continue;
    auto& product = products[p.fare_product_id];
    product.lines.push_back(p.line);
    // A row naming an unknown category adds nothing. A row without rider_category_id makes every
    // known category applicable.
    if (p.rider_category_id) {
      if (known.contains(*p.rider_category_id)) product.applicable.insert(*p.rider_category_id);
    } else {
      product.applicable.insert(known.begin(), known.end());
    }
  }

  std::vector<Violation> violations;
  for (const auto& [id, product] : products) {
    if (product.applicable.size() < kMinCategories) continue;
    const auto count = intersection_size(product.applicable, defaults);
    // Records both failure kinds: 0 defaults, or 2 and more.
    if (count != 1) violations.push_back({id, &product.applicable, count});
  }

  // No default anywhere and two or more failing products give one feed-wide notice in place of the
  // per-product ones. With one failure, the per-product path reports it.
  if (defaults.empty() && violations.size() >= 2) {
    // Intersects the applicable sets of all failing products. For example {A, B} and {B, C} leave
    // {B}, so making B default gives each of them one default.
    CategorySet resolving = *violations.front().applicable;
    for (const auto& v : violations)
      absl::erase_if(resolving, [&](auto c) { return !v.applicable->contains(c); });
    const auto n = std::to_string(violations.size());
    std::string examples;
    // The first five failing products, in map order, which is byte order of the product ids.
    for (std::size_t i = 0; i < violations.size() && i < kExampleProducts; ++i) {
      if (i) examples += ", ";
      examples += violations[i].product;
    }
    const auto resolving_text = join_sorted(resolving);
    auto message =
        resolving.empty()
            ? fmt::format(
                  "Feed'de hicbir rider_category varsayilan degil: {} ucret urununun her "
                  "birinde tam olarak 1 varsayilan kategori olmali. Tek bir kategoriyi "
                  "varsayilan yapmak yetmez; urunlerin uygunluk kumeleri ortusmuyor.",
                  n)
            : fmt::format(
                  "Feed'de hicbir rider_category varsayilan degil: {} ucret urununun her "
                  "birinde tam olarak 1 varsayilan kategori olmali. Su kategorilerden "
                  "BIRINI is_default_fare_category=1 yapmak bulgularin tamamini kapatir: {}.",
                  n, resolving_text);
    auto notice_ = notice(counter, {.code = "RCT_006",
                                    .entity_type = gtfs_core::EntityType::Feed,
                                    .file = "rider_categories.txt",
                                    .field = "is_default_fare_category",
                                    .observed = n,
                                    .message = std::move(message),
                                    .remediation = kRemediation});
    gtfs_core::notice::Details details{{"affected_products", n}, {"example_products", examples}};
    // resolving_categories is added only when some category is common to every failing product.
    if (!resolving.empty()) details.emplace("resolving_categories", resolving_text);
    notice_.details = std::move(details);
    notices.push_back(std::move(notice_));
    return;
  }

  // Each failing product gets its own notice at the line of its first fare_products row. observed
  // is the count of defaults it has.
  for (const auto& v : violations) {
    const auto& product = products.at(v.product);
    auto message =
        v.defaults >= 2
            ? fmt::format(
                  "'{}' ucret urunu {} varsayilan yolcu kategorisine bagli; en fazla 1 olmali.",
                  v.product, v.defaults)
            : fmt::format(
                  "'{}' ucret urununde {} uygun yolcu kategorisi var ancak hicbiri "
                  "varsayilan degil; tam olarak 1 olmali.",
                  v.product, v.applicable->size());
    notices.push_back(notice(counter, {.code = "RCT_006",
                                       .entity_type = gtfs_core::EntityType::Row,
                                       .entity_id = std::string(v.product),
                                       .scope_key = std::string(v.product),
                                       .file = "fare_products.txt",
                                       .line = product.lines.front(),
                                       .observed = std::to_string(v.defaults),
                                       .expected = "1",
                                       .message = std::move(message),
                                       .remediation = kRemediation}));
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
