// AGN_010, STP_001, RTS_001, TRP_001, CAL_001, PTH_001, LVL_001, FAR_001,
// ARS_001, NET_001, RCT_001, FMD_001, FPD_001
#include "pipeline/k3_entity_graph/duplicate_keys.hpp"

#include <string>

#include <fmt/format.h>

#include "pipeline/common/notice_factory.hpp"

namespace gtfs_pipeline::k3_entity_graph {

using gtfs_core::EntityType;

// The stage given to notice_factory for every notice built here.
constexpr notice_factory::Stage kK3Stage{.name = "K3", .tag = "k3"};
// Expected value put on every duplicate-key notice.
constexpr std::string_view kExpectedUnique = "unique";

// A before_id that repeats the field name puts it ahead of the id: id A1 reads "agency_id 'A1'
// tekrarlanıyor", then the first-line suffix or a period.
const DuplicateKeyRule kDuplicateAgency{"AGN_010",
                                        EntityType::Agency,
                                        "agency.txt",
                                        "agency_id",
                                        "agency_id ",
                                        " tekrarlanıyor",
                                        "Her işleticiye benzersiz bir agency_id atayın."};
const DuplicateKeyRule kDuplicateStop{"STP_001",
                                      EntityType::Stop,
                                      "stops.txt",
                                      "stop_id",
                                      "",
                                      " durağı tekrarlanıyor",
                                      "Her durağa benzersiz bir stop_id atayın."};
const DuplicateKeyRule kDuplicateRoute{"RTS_001",
                                       EntityType::Route,
                                       "routes.txt",
                                       "route_id",
                                       "",
                                       " hattı tekrarlanıyor",
                                       "Her rotaya benzersiz bir route_id atayın."};
const DuplicateKeyRule kDuplicateTrip{"TRP_001",
                                      EntityType::Trip,
                                      "trips.txt",
                                      "trip_id",
                                      "",
                                      " sefer kodu tekrarlanıyor",
                                      "Her sefere benzersiz bir trip_id atayın."};
const DuplicateKeyRule kDuplicateService{"CAL_001",
                                         EntityType::Service,
                                         "calendar.txt",
                                         "service_id",
                                         "",
                                         " takvim kodu tekrarlanıyor",
                                         "Her hizmet kaydına benzersiz bir service_id atayın."};
// Worded like the agency rule, with the field name ahead of the quoted id.
const DuplicateKeyRule kDuplicatePathway{"PTH_001",
                                         EntityType::Pathway,
                                         "pathways.txt",
                                         "pathway_id",
                                         "pathway_id ",
                                         " tekrarlanıyor",
                                         "Her geçide benzersiz bir pathway_id atayın."};
const DuplicateKeyRule kDuplicateLevel{"LVL_001",
                                       EntityType::Level,
                                       "levels.txt",
                                       "level_id",
                                       "level_id ",
                                       " tekrarlanıyor",
                                       "Her katmana benzersiz bir level_id atayın."};
const DuplicateKeyRule kDuplicateFare{"FAR_001",
                                      EntityType::Fare,
                                      "fare_attributes.txt",
                                      "fare_id",
                                      "",
                                      " ücret tarifesi tekrarlanıyor",
                                      "Her tarife kaydına benzersiz bir fare_id atayın."};
// This rule, like the network, rider-category, fare-media and fare-product rules, uses
// EntityType::Row as its entity type.
const DuplicateKeyRule kDuplicateArea{"ARS_001",
                                      EntityType::Row,
                                      "areas.txt",
                                      "area_id",
                                      "",
                                      " alan kodu tekrarlanıyor",
                                      "Her alana benzersiz bir area_id atayın."};
const DuplicateKeyRule kDuplicateNetwork{"NET_001",
                                         EntityType::Row,
                                         "networks.txt",
                                         "network_id",
                                         "",
                                         " ağ kodu tekrarlanıyor",
                                         "Her ağa benzersiz bir network_id atayın."};
const DuplicateKeyRule kDuplicateRiderCategory{
    "RCT_001",
    EntityType::Row,
    "rider_categories.txt",
    "rider_category_id",
    "",
    " yolcu kategorisi tekrarlanıyor",
    "Her yolcu kategorisine benzersiz bir rider_category_id atayın."};
const DuplicateKeyRule kDuplicateFareMedia{"FMD_001",
                                           EntityType::Row,
                                           "fare_media.txt",
                                           "fare_media_id",
                                           "",
                                           " ödeme aracı tekrarlanıyor",
                                           "Her ödeme aracına benzersiz bir fare_media_id atayın."};
// The field joins three column names with '|' because the key is the triple. The message, entity
// id and scope key carry only the id the caller passes in.
const DuplicateKeyRule kDuplicateFareProduct{
    "FPD_001",
    EntityType::Row,
    "fare_products.txt",
    "fare_product_id|rider_category_id|fare_media_id",
    "",
    " ücret ürünü aynı (rider_category_id, fare_media_id) kombinasyonuyla tekrarlanıyor",
    "Her (fare_product_id, rider_category_id, fare_media_id) kombinasyonu benzersiz olmalıdır."};

// The counter is handed by reference to make_notice along with the K3 stage, so notices built in
// turn from one counter share it.
gtfs_core::Notice duplicate_key_notice(std::uint32_t& counter, const DuplicateKeyRule& rule,
                                       std::string_view id, std::uint64_t line,
                                       std::optional<std::uint64_t> first_line) {
  // With kDuplicatePathway, id P7 and first_line 12, the message is "pathway_id 'P7' tekrarlanıyor
  // (ilk görünüm: satır 12)."; without a first_line it ends in a plain period.
  std::string message = fmt::format("{}'{}'{}", rule.before_id, id, rule.after_id);
  message += first_line ? fmt::format(" (ilk görünüm: satır {}).", *first_line) : ".";
  // The rule's string views are copied into owned strings here, so the notice does not depend on
  // the lifetime of the views.
  return notice_factory::make_notice(kK3Stage, counter,
                                     {.code = rule.code,
                                      .entity_type = rule.entity_type,
                                      .entity_id = std::string(id),
                                      .scope_key = std::string(id),
                                      .file = std::string(rule.file),
                                      .line = line,
                                      .field = std::string(rule.field),
                                      .observed = std::string(id),
                                      .expected = std::string(kExpectedUnique),
                                      .message = std::move(message),
                                      .remediation = rule.remediation});
}

}  // namespace gtfs_pipeline::k3_entity_graph
