// FPD_004, FPD_005, FLG_001, FLG_002, FLG_003, FLG_004, FLG_005, FLG_006, FLG_008,
// FTR_002, FTR_003, FTR_004, SAR_001, SAR_002, XFL_022, XFL_023, TFR_002
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/block_emits.hpp"
#include "pipeline/k4_cross_ref/declaring_files.hpp"
#include "pipeline/k4_cross_ref/fares/fares_v2_checks.hpp"
#include "pipeline/k4_cross_ref/k4_notice.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using OptText = std::optional<std::string>;
using Found = std::vector<notice_factory::Finding>;

// One reference test: the file, the column, the message template and the
// remediation of its notice, and the files that declare the identifiers.
struct Reference {
  std::string_view code;
  std::string_view file;
  std::string_view field;
  std::string_view message;  // one {} for the tested value
  std::string_view remediation;
  // Up to three files that can declare the identifier; a reference that names fewer leaves the
  // rest of the slots value-initialised, and all three are always handed to
  // declarations_incomplete.
  std::string_view declared_in[3];
};

// Findings hold owned strings, so a present view is copied into a std::string and an absent one
// stays nullopt.
OptText owned(std::optional<std::string_view> text) {
  return text ? OptText(std::string(*text)) : std::nullopt;
}

// Collects findings instead of notices, so a caller can gather them (on a worker, for a block of
// rows) and number them into notices afterwards with the shared counter.
class ReferenceReporter {
 public:
  // Both are held by reference, so the availability table and the findings list must outlive the
  // reporter.
  ReferenceReporter(const recovery::FileAvailability& availability, Found& found)
      : availability_(availability), found_(found) {}

  // Reports `value` when `declared` lacks it and every declaring file was read.
  template <typename Table>
  void check(const Reference& ref, std::string_view value, const Table& declared,
             std::optional<std::string_view> entity, std::uint64_t line) {
    // A declared value returns here without consulting file availability; only a missing value
    // goes on to the availability test.
    if (declared.contains(value)) return;
    const auto& in = ref.declared_in;
    // Keeps the FaresInput rule: a missing identifier is not reported while a file that could
    // declare it failed to load.
    if (declarations_incomplete(availability_, {in[0], in[1], in[2]})) return;
    // The row's entity serves as both entity_id and scope_key. The message template is a runtime
    // string_view, so fmt::runtime is needed, and a placeholder mismatch would surface as
    // fmt::format_error at run time rather than at compile time.
    found_.push_back({.code = ref.code,
                      .entity_type = gtfs_core::EntityType::Row,
                      .entity_id = owned(entity),
                      .scope_key = owned(entity),
                      .file = std::string(ref.file),
                      .line = line,
                      .field = std::string(ref.field),
                      .observed = std::string(value),
                      .message = fmt::format(fmt::runtime(ref.message), value),
                      .remediation = ref.remediation});
  }

  // Tested when the optional value is present.
  template <typename Table>
  void check_present(const Reference& ref, std::optional<std::string_view> value,
                     const Table& declared, std::optional<std::string_view> entity,
                     std::uint64_t line) {
    // An absent value is skipped, but a present empty one is still looked up; for example
    // fare_media_id present as "" is tested against fare_media_ids.
    if (value) check(ref, *value, declared, entity, line);
  }

  // Tested when the value is not empty (a blank value is tested).
  template <typename Table>
  void check_non_empty(const Reference& ref, std::string_view value, const Table& declared,
                       std::optional<std::string_view> entity, std::uint64_t line) {
    if (!value.empty()) check(ref, value, declared, entity, line);
  }

  const recovery::FileAvailability& availability_;
  Found& found_;
};

// Runs section(report) and makes its findings into notices in their order.
template <typename Section>
void in_turn(const FaresInput& input, std::vector<gtfs_core::Notice>& notices,
             std::uint32_t& counter, Section section) {
  // The section fills a local list first; only after it returns are the findings turned into
  // notices, in the order found, each through notice() with the shared counter.
  Found found;
  ReferenceReporter report(input.availability, found);
  section(report);
  for (auto& finding : found) notices.push_back(notice(counter, std::move(finding)));
}

// File names shared by several references below.
constexpr std::string_view kFareProducts = "fare_products.txt";
constexpr std::string_view kFareLegRules = "fare_leg_rules.txt";
constexpr std::string_view kFareTransferRules = "fare_transfer_rules.txt";

// Each reference pairs a code with the file and column it tests, a message whose single {}
// receives the tested value, and its declaring files; here one file declares the identifier.
constexpr Reference kFareMedia{"FPD_004",
                               kFareProducts,
                               "fare_media_id",
                               "'{}' odeme araci fare_media.txt te tanimli degil.",
                               "Gecerli bir fare_media_id kullanin.",
                               {"fare_media.txt"}};
constexpr Reference kRiderCategory{"FPD_005",
                                   kFareProducts,
                                   "rider_category_id",
                                   "'{}' yolcu kategorisi rider_categories.txt te tanimli degil.",
                                   "Gecerli bir rider_category_id kullanin.",
                                   {"rider_categories.txt"}};
constexpr Reference kLegProduct{"FLG_001",
                                kFareLegRules,
                                "fare_product_id",
                                "'{}' ucret urunu fare_products.txt te tanimli degil.",
                                "Gecerli bir fare_product_id kullanin.",
                                {"fare_products.txt"}};
// Networks can be declared in any of three files, and all three go to the availability test.
constexpr Reference kLegNetwork{
    "FLG_002",
    kFareLegRules,
    "network_id",
    "'{}' ag kodu networks.txt/routes.txt/route_networks.txt te tanimli degil.",
    "Gecerli bir network_id kullanin (networks.txt, routes.txt veya route_networks.txt).",
    {"networks.txt", "routes.txt", "route_networks.txt"}};
constexpr Reference kLegFromArea{"FLG_003",
                                 kFareLegRules,
                                 "from_area_id",
                                 "'{}' alan kodu areas.txt te tanimli degil.",
                                 "Gecerli bir from_area_id kullanin.",
                                 {"areas.txt"}};
constexpr Reference kLegToArea{"FLG_004",
                               kFareLegRules,
                               "to_area_id",
                               "'{}' alan kodu areas.txt te tanimli degil.",
                               "Gecerli bir to_area_id kullanin.",
                               {"areas.txt"}};
constexpr Reference kLegFromTimeframe{"FLG_005",
                                      kFareLegRules,
                                      "from_timeframe_group_id",
                                      "'{}' zaman dilimi timeframes.txt te tanimli degil.",
                                      "Gecerli bir from_timeframe_group_id kullanin.",
                                      {"timeframes.txt"}};
constexpr Reference kLegToTimeframe{"FLG_006",
                                    kFareLegRules,
                                    "to_timeframe_group_id",
                                    "'{}' zaman dilimi timeframes.txt te tanimli degil.",
                                    "Gecerli bir to_timeframe_group_id kullanin.",
                                    {"timeframes.txt"}};
constexpr Reference kTransferFrom{"FTR_002",
                                  kFareTransferRules,
                                  "from_leg_group_id",
                                  "'{}' bacak grubu fare_leg_rules.txt te tanimli degil.",
                                  "Gecerli bir from_leg_group_id kullanin.",
                                  {"fare_leg_rules.txt"}};
constexpr Reference kTransferTo{"FTR_003",
                                kFareTransferRules,
                                "to_leg_group_id",
                                "'{}' bacak grubu fare_leg_rules.txt te tanimli degil.",
                                "Gecerli bir to_leg_group_id kullanin.",
                                {"fare_leg_rules.txt"}};
constexpr Reference kTransferProduct{"FTR_004",
                                     kFareTransferRules,
                                     "fare_product_id",
                                     "'{}' ucret urunu fare_products.txt te tanimli degil.",
                                     "Gecerli bir fare_product_id kullanin.",
                                     {"fare_products.txt"}};
constexpr Reference kStopAreaArea{"SAR_001",
                                  "stop_areas.txt",
                                  "area_id",
                                  "'{}' alan kodu areas.txt te tanimli degil.",
                                  "Gecerli bir area_id kullanin.",
                                  {"areas.txt"}};
constexpr Reference kStopAreaStop{"SAR_002",
                                  "stop_areas.txt",
                                  "stop_id",
                                  "'{}' durak stops.txt te tanimli degil.",
                                  "Gecerli bir stop_id kullanin.",
                                  {"stops.txt"}};
constexpr Reference kGroupStopGroup{
    "XFL_022",
    "location_group_stops.txt",
    "location_group_id",
    "'{}' konum grubu location_groups.txt'te tanimli degil.",
    "Gecerli bir location_group_id kullanin veya grubu location_groups.txt'te tanimlayin.",
    {"location_groups.txt"}};
constexpr Reference kGroupStopStop{"XFL_023",
                                   "location_group_stops.txt",
                                   "stop_id",
                                   "'{}' durak stops.txt'te tanimli degil.",
                                   "Gecerli bir stop_id kullanin.",
                                   {"stops.txt"}};
// Service ids may come from either calendar file, so both are listed and the third slot is left
// empty.
constexpr Reference kTimeframeService{"TFR_002",
                                      "timeframes.txt",
                                      "service_id",
                                      "'{}' servis takvimi tanimli degil.",
                                      "Gecerli bir service_id kullanin.",
                                      {"calendar.txt", "calendar_dates.txt"}};

}  // namespace

// The sections run in a fixed order on one counter: product references, the default rider category
// test, leg rules, then transfers, stop areas, location group stops and timeframes.
void check_fares_v2(const FaresInput& input, std::vector<gtfs_core::Notice>& notices,
                    std::uint32_t& counter) {
  const auto& rec = input.records;
  const auto& map = input.entity_map;
  in_turn(input, notices, counter, [&](ReferenceReporter& report) {
    for (const auto& p : rec.fare_products) {
      // The product id is the entity and scope key for both tests of the row.
      const OptText product = p.fare_product_id;
      report.check_present(kFareMedia, p.fare_media_id, map.fare_media_ids, product, p.line);
      report.check_present(kRiderCategory, p.rider_category_id, map.rider_category_ids, product,
                           p.line);
    }
  });

  // Runs between the product references and the leg rules, so its notices take counter values
  // between theirs.
  check_default_rider_categories(input, notices, counter);

  // The leg rules are checked on their own, block by block on the pool.
  const auto& legs = rec.fare_leg_rules;
  // Each block gets its own findings list and reporter, so no reporter or list is shared between
  // the pool's workers.
  emit_by_blocks(
      notices, counter, legs.size(), [&](std::size_t first, std::size_t last, Found& found) {
        ReferenceReporter report(input.availability, found);
        for (std::size_t i = first; i < last; ++i) {
          const auto& r = legs[i];
          const auto& group = r.leg_group_id;
          // Blank means empty after trimming white space. A whitespace-only id such as " " draws
          // FLG_008 here and is also looked up as " " by the FLG_001 test below, while an empty id
          // "" draws FLG_008 only.
          if (gtfs_platform::trim_white_space(r.fare_product_id).empty()) {
            // The notice names the row by its leg group and observes an empty value, whatever
            // white space the column held.
            found.push_back({.code = "FLG_008",
                             .entity_type = gtfs_core::EntityType::Row,
                             .entity_id = owned(group),
                             .scope_key = owned(group),
                             .file = std::string(kFareLegRules),
                             .line = r.line,
                             .field = "fare_product_id",
                             .observed = std::string(),
                             .message = "fare_product_id zorunludur.",
                             .remediation =
                                 "fare_leg_rules.txt'teki her satıra fare_products.txt'te "
                                 "tanımlı bir fare_product_id yazın."});
          }
          report.check_non_empty(kLegProduct, r.fare_product_id, map.fare_product_ids, group,
                                 r.line);
          // The network, area and timeframe selectors are optional; an absent one is not tested.
          report.check_present(kLegNetwork, r.network_id, map.network_ids, group, r.line);
          // From and to areas are both tested against the same area ids, under different codes.
          report.check_present(kLegFromArea, r.from_area_id, map.area_ids, group, r.line);
          report.check_present(kLegToArea, r.to_area_id, map.area_ids, group, r.line);
          report.check_present(kLegFromTimeframe, r.from_timeframe_group_id,
                               map.timeframe_group_ids, group, r.line);
          report.check_present(kLegToTimeframe, r.to_timeframe_group_id, map.timeframe_group_ids,
                               group, r.line);
        }
      });

  // These four tables share one section, so their findings are numbered transfers first, then stop
  // areas, location group stops and timeframes.
  in_turn(input, notices, counter, [&](ReferenceReporter& report) {
    for (const auto& r : rec.fare_transfer_rules) {
      // FTR_002 and FTR_004 scope a row by its from_leg_group_id; FTR_003 scopes it by its
      // to_leg_group_id.
      report.check_present(kTransferFrom, r.from_leg_group_id, map.leg_group_ids,
                           r.from_leg_group_id, r.line);
      report.check_present(kTransferTo, r.to_leg_group_id, map.leg_group_ids, r.to_leg_group_id,
                           r.line);
      report.check_present(kTransferProduct, r.fare_product_id, map.fare_product_ids,
                           r.from_leg_group_id, r.line);
    }

    // A stop area row has no id of its own, so each test uses the tested value itself as entity
    // and scope key.
    for (const auto& r : rec.stop_areas) {
      report.check_non_empty(kStopAreaArea, r.area_id, map.area_ids, r.area_id, r.line);
      report.check_non_empty(kStopAreaStop, r.stop_id, map.stop_ids, r.stop_id, r.line);
    }

    // Same pattern as stop areas: an empty column is skipped, and a non-empty one is its own
    // entity.
    for (const auto& r : rec.location_group_stops) {
      report.check_non_empty(kGroupStopGroup, r.location_group_id, map.location_group_ids,
                             r.location_group_id, r.line);
      report.check_non_empty(kGroupStopStop, r.stop_id, map.stop_ids, r.stop_id, r.line);
    }

    // Each timeframe is scoped by its timeframe group, and its service_id is tested against the
    // service ids that either calendar file declares.
    for (const auto& r : rec.timeframes)
      report.check_non_empty(kTimeframeService, r.service_id, map.service_ids, r.timeframe_group_id,
                             r.line);
  });
}

}  // namespace gtfs_pipeline::k4_cross_ref
