// PTH_002, PTH_003, ARS_002, CAL_025, FMD_004, NET_004, RCT_008, XFL_032, XFL_033, XFL_034,
// SAR_003, SAR_004, TFR_008, PTH_030, PTH_031, PTH_026
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k4_cross_ref/cross_file_groups.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/row_field.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using OptText = std::optional<std::string>;

// These values are compared against a stop's location_type (kStation, kBoardingArea) and
// stop_access (kStreetAccess); the messages below name location_type=1 as a station,
// location_type=4 as a boarding area, and stop_access=1 as direct street access.
constexpr std::uint32_t kStation = 1;
constexpr std::uint32_t kBoardingArea = 4;
constexpr std::uint32_t kStreetAccess = 1;  // stop_access

// An empty identifier becomes nullopt, so a notice for a row with no id carries no entity id
// instead of an empty one.
OptText id_or_none(const std::string& id) { return id.empty() ? std::nullopt : OptText(id); }

// A required cell that is present but blank, with the per-file stage's tag.
void require(const k2::common::RowMap& row, std::string_view column, std::string_view code,
             OptText entity_id, std::string_view file, std::uint64_t line, std::string message,
             std::string_view remediation, K4State& state) {
  // require_nonempty decides whether the cell is reported and, when it is, adds the notice to
  // state.notices, using state.counter.
  k2::common::require_nonempty(row,
                               {.code = code,
                                .entity_type = EntityType::Row,
                                .entity_id = std::move(entity_id),
                                .file = std::string(file),
                                .line = line,
                                .field = std::string(column),
                                .message = std::move(message),
                                .remediation = remediation},
                               state.notices, state.counter);
}

// A blank identifier of the location-group files.
void require_flagged(bool blank, std::string_view code, std::string_view file,
                     std::string_view field, std::uint64_t line, std::string_view message,
                     std::string_view remediation, K4State& state) {
  // A non-blank value returns at once, so only blank identifiers reach state.emit; the observed
  // value is always an empty string.
  if (!blank) return;
  state.emit({.code = code,
              .entity_type = EntityType::Row,
              .file = std::string(file),
              .line = line,
              .field = std::string(field),
              .observed = std::string(),
              .expected = "(dolu)",
              .message = std::string(message),
              .remediation = remediation});
}

// Whitespace-only text counts as blank, so "  " trims to empty and is reported like a missing
// value.
bool blank(std::string_view text) { return gtfs_platform::trim_white_space(text).empty(); }

// True when require() would report the column: present in the row and blank.
// Lets a caller skip building a message that is rarely needed.
bool present_and_blank(const k2::common::RowMap& row, std::string_view column) {
  // A missing column gives nullopt and so false; a column holding "  " gives an empty trimmed
  // value and so true.
  const auto value = k2::common::get_trimmed_field(row, column);
  return value && value->empty();
}

using Found = std::vector<notice_factory::Finding>;

// Builds one pathway finding, using pathway_id as both the entity id and the scope key; file and
// line point at the pathway's own row in pathways.txt.
void emit_endpoint(Found& out, std::string_view code, EntityType type,
                   const k2::pathways::PathwayRecord& p, std::string_view field,
                   std::string_view endpoint, OptText expected, std::string message,
                   std::string_view remediation) {
  out.push_back({.code = code,
                 .entity_type = type,
                 .entity_id = std::string(p.pathway_id),
                 .scope_key = std::string(p.pathway_id),
                 .file = std::string(kPathwaysFile),
                 .line = p.line,
                 .field = std::string(field),
                 .observed = std::string(endpoint),
                 .expected = std::move(expected),
                 .message = std::move(message),
                 .remediation = remediation});
}

}  // namespace

void check_pathway_endpoint_stops(const K4Input& in, K4State& state) {
  // With stops.txt unreadable no stop can be known to be undeclared.
  if (unavailable(in, kStopsFile)) return;
  // Each pathway yields at most two findings: PTH_002 for from_stop_id, then PTH_003 for
  // to_stop_id.
  const auto& pathways = in.records.pathways;
  // The rows are checked on their own, block by block on the pool.
  state.emit_by_blocks(pathways.size(), [&](std::size_t first, std::size_t last, Found& out) {
    for (std::size_t i = first; i < last; ++i) {
      const auto& p = pathways[i];
      const auto test = [&](std::string_view code, std::string_view field,
                            std::string_view endpoint) {
        // An empty endpoint is skipped here, so a blank from_stop_id or to_stop_id is never
        // reported as undeclared.
        if (endpoint.empty() || in.entity_map.stop_ids.contains(endpoint)) return;
        emit_endpoint(out, code, EntityType::Pathway, p, field, endpoint, std::nullopt,
                      fmt::format("{} '{}' stops.txt'te tanımlı değil.", field, endpoint),
                      "Geçerli bir stop_id kullanın.");
      };
      test("PTH_002", "from_stop_id", p.from_stop_id);
      test("PTH_003", "to_stop_id", p.to_stop_id);
    }
  });
}

void check_required_small_file_ids(const K4Input& in, K4State& state) {
  // Each small file is checked on its own, and the notices come out in this order: areas,
  // calendar, fare media, networks, rider categories.
  const auto& r = in.records;
  for (const auto& area : r.areas)
    require(area.row_map, "area_id", "ARS_002", id_or_none(area.area_id), "areas.txt", area.line,
            "areas.txt'te area_id zorunludur.", "Her alana benzersiz bir area_id verin.", state);
  static constexpr std::array<std::string_view, 7> kDays = {
      "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  // present_and_blank guards the call so the formatted message is built only for cells that will
  // be reported; the other files pass constant messages and need no guard. A calendar row with
  // blank monday and sunday cells gives two CAL_025 notices.
  for (const auto& service : r.calendar)
    for (const auto day : kDays)
      if (present_and_blank(service.row_map, day))
        require(service.row_map, day, "CAL_025", id_or_none(service.service_id), "calendar.txt",
                service.line,
                fmt::format("service_id '{}' için '{}' alanı boş; gün alanları zorunludur (0 "
                            "veya 1).",
                            service.service_id, day),
                "Haftanın her günü için 0 ya da 1 girin.", state);
  for (const auto& medium : r.fare_media)
    require(medium.row_map, "fare_media_id", "FMD_004", id_or_none(medium.fare_media_id),
            "fare_media.txt", medium.line, "fare_media_id zorunludur.",
            "Her ücret aracına benzersiz bir fare_media_id verin.", state);
  for (const auto& network : r.networks)
    require(network.row_map, "network_id", "NET_004", id_or_none(network.network_id),
            "networks.txt", network.line, "networks.txt'te network_id zorunludur.",
            "Her ağa benzersiz bir network_id verin.", state);
  for (const auto& category : r.rider_categories)
    require(category.row_map, "rider_category_id", "RCT_008",
            id_or_none(category.rider_category_id), "rider_categories.txt", category.line,
            "rider_category_id zorunludur.",
            "Her yolcu kategorisine benzersiz bir rider_category_id verin.", state);
}

void check_location_group_ids(const K4Input& in, K4State& state) {
  const auto& r = in.records;
  // value_or(false) treats an unknown header like a missing column, so no XFL_032 is raised when
  // the column is absent.
  if (r.location_groups_has_group_id.value_or(false))
    for (const auto& group : r.location_groups)
      require_flagged(blank(group.location_group_id), "XFL_032", "location_groups.txt",
                      "location_group_id", group.line,
                      "location_groups.txt'te location_group_id zorunludur.",
                      "Her konum grubuna benzersiz bir location_group_id verin.", state);
  const bool has_group_id = r.location_group_stops_has_group_id.value_or(false);
  const bool has_stop_id = r.location_group_stops_has_stop_id.value_or(false);
  // The two checks are independent, so a row blank in both location_group_id and stop_id gives
  // XFL_033 and XFL_034 on the same line.
  for (const auto& entry : r.location_group_stops) {
    if (has_group_id)
      require_flagged(blank(entry.location_group_id), "XFL_033", "location_group_stops.txt",
                      "location_group_id", entry.line,
                      "location_group_stops.txt'te location_group_id zorunludur.",
                      "Satırı bir location_group_id'ye bağlayın.", state);
    if (has_stop_id)
      require_flagged(blank(entry.stop_id), "XFL_034", "location_group_stops.txt", "stop_id",
                      entry.line, "location_group_stops.txt'te stop_id zorunludur.",
                      "Satırı bir stop_id'ye bağlayın.", state);
  }
}

void check_stop_area_ids(const K4Input& in, K4State& state) {
  for (const auto& sa : in.records.stop_areas) {
    // A stop_areas row has no identifier of its own, so neither notice carries an entity id.
    require(sa.row_map, "area_id", "SAR_003", std::nullopt, "stop_areas.txt", sa.line,
            "stop_areas.txt'te area_id zorunludur.", "Satırı bir area_id'ye bağlayın.", state);
    require(sa.row_map, "stop_id", "SAR_004", std::nullopt, "stop_areas.txt", sa.line,
            "stop_areas.txt'te stop_id zorunludur.", "Satırı bir stop_id'ye bağlayın.", state);
  }
}

void check_timeframe_services(const K4Input& in, K4State& state) {
  // The notice is keyed by timeframe_group_id, not by the service_id being checked, because that
  // service_id is the blank cell.
  for (const auto& tf : in.records.timeframes)
    require(tf.row_map, "service_id", "TFR_008", id_or_none(tf.timeframe_group_id),
            "timeframes.txt", tf.line, "timeframes.txt'te service_id zorunludur.",
            "Her zaman dilimini calendar'da tanımlı bir service_id'ye bağlayın.", state);
}

void check_pathways_to_platforms_with_boarding_areas(const K4Input& in, K4State& state) {
  // Collects each platform that has boarding areas: a stop with location_type 4 and parent_station
  // P1 puts P1 in the set. The views point into stops' row maps, which outlive the parallel run
  // below.
  absl::flat_hash_set<std::string_view> platforms;
  for (const auto& stop : in.records.stops) {
    if (stop.location_type != kBoardingArea) continue;
    const std::string_view parent = row_field(stop.row_map, "parent_station");
    if (!parent.empty()) platforms.insert(parent);
  }
  // With no such platform, or no pathways, there is nothing to find, and the pool is not started.
  if (platforms.empty() || in.records.pathways.empty()) return;
  const auto& pathways = in.records.pathways;
  // The rows are checked on their own, block by block on the pool.
  state.emit_by_blocks(pathways.size(), [&](std::size_t first, std::size_t last, Found& out) {
    for (std::size_t i = first; i < last; ++i) {
      const auto& p = pathways[i];
      const auto test = [&](std::string_view field, std::string_view endpoint) {
        // Empty parents are never inserted, so an empty endpoint never matches.
        if (!platforms.contains(endpoint)) return;
        emit_endpoint(out, "PTH_030", EntityType::Row, p, field, endpoint, std::nullopt,
                      fmt::format("pathway '{}' {}='{}' platformuna bağlanıyor ama o platformun "
                                  "boarding area'ları tanımlı — pathway'ler boarding area'lara "
                                  "bağlanmalıdır.",
                                  p.pathway_id, field, endpoint),
                      "Pathway'i platformun boarding area'sına (location_type=4) bağlayın.");
      };
      test("from_stop_id", p.from_stop_id);
      test("to_stop_id", p.to_stop_id);
    }
  });
}

void check_forbidden_pathway_endpoints(const K4Input& in, K4State& state) {
  // With no pathways, or no known stop ids, no endpoint can resolve to a stop, so the pool is not
  // started.
  if (in.records.pathways.empty() || in.entity_map.stop_ids.empty()) return;
  const auto& pathways = in.records.pathways;
  // The rows are checked on their own, block by block on the pool.
  state.emit_by_blocks(pathways.size(), [&](std::size_t first, std::size_t last, Found& out) {
    for (std::size_t i = first; i < last; ++i) {
      const auto& p = pathways[i];
      const auto test = [&](std::string_view field, std::string_view endpoint) {
        const auto it = in.entity_map.stop_ids.find(endpoint);
        // An endpoint that is not a known stop, or whose recorded index lies outside the stops
        // records, is left alone; undeclared stops are reported by check_pathway_endpoint_stops.
        if (it == in.entity_map.stop_ids.end() || it->second >= in.records.stops.size()) return;
        const auto& stop = in.records.stops[it->second];
        // A missing location_type counts as 0. A stop with no location_type and stop_access=1
        // gives PTH_031; a station gives PTH_026. The else makes each endpoint yield at most one
        // notice.
        if (stop.location_type.value_or(0) == 0 && stop.stop_access == kStreetAccess)
          emit_endpoint(out, "PTH_031", EntityType::Pathway, p, field, endpoint, "stop_access ≠ 1",
                        fmt::format("{} '{}' stop_access=1 ile işaretli (sokaktan doğrudan "
                                    "erişilir); böyle bir durak pathway uç noktası olamaz.",
                                    field, endpoint),
                        "Durağın stop_access değerini 0 yapın ya da bu pathway kaydını kaldırın.");
        else if (stop.location_type == kStation)
          emit_endpoint(out, "PTH_026", EntityType::Pathway, p, field, endpoint,
                        "location_type 0, 2, 3 or 4",
                        fmt::format("{} '{}' bir istasyon (location_type=1); pathway uç noktası "
                                    "peron, giriş/çıkış, ara düğüm veya biniş alanı olmalıdır.",
                                    field, endpoint),
                        "pathways.txt'te istasyon yerine peron (location_type=0), giriş/çıkış "
                        "(2), ara düğüm (3) veya biniş alanı (4) referansı kullanın.");
      };
      test("from_stop_id", p.from_stop_id);
      test("to_stop_id", p.to_stop_id);
    }
  });
}

}  // namespace gtfs_pipeline::k4_cross_ref
