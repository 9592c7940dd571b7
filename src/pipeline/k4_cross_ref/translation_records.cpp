/*
 * Answers whether a translation's record_id names an existing record of its table. Tables held by
 * the entity map are looked up there. Other translatable tables are first collected by
 * translation_extra_record_ids into id sets keyed by table name. A lookup can give Found, Missing,
 * or NotCovered for a table that neither source knows. translation_target_unreadable lets callers
 * drop a Missing answer when the table's file could not be read. The sets view the records' own
 * strings, so the records must outlive them.
 */
#include "pipeline/k4_cross_ref/translation_records.hpp"

#include <string>

#include "pipeline/k4_cross_ref/input_files.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

// Empty ids are skipped and duplicates collapse. A table with no non-empty id gets no entry, so
// later lookups for it give NotCovered rather than Missing.
template <typename Records, typename Id>
void add_ids(ExtraRecordIds& out, std::string_view table, const Records& records, Id id) {
  absl::flat_hash_set<std::string_view> ids;
  for (const auto& record : records) {
    const std::string_view value = id(record);
    if (!value.empty()) ids.insert(value);
  }
  if (!ids.empty()) out.emplace(table, std::move(ids));
}

}  // namespace

ExtraRecordIds translation_extra_record_ids(const k2::EntityRecords& records) {
  ExtraRecordIds out;
  // operator[] creates the entry even when no attribution has an id. So attributions lookups give
  // Found or Missing, never NotCovered.
  auto& attributions = out["attributions"];
  for (const auto& a : records.attributions)
    if (a.attribution_id && !a.attribution_id->empty()) attributions.insert(*a.attribution_id);
  add_ids(out, "location_groups", records.location_groups,
          [](const auto& r) -> std::string_view { return r.location_group_id; });
  add_ids(out, "booking_rules", records.booking_rules,
          [](const auto& r) -> std::string_view { return r.booking_rule_id; });
  add_ids(out, "areas", records.areas, [](const auto& r) -> std::string_view { return r.area_id; });
  add_ids(out, "networks", records.networks,
          [](const auto& r) -> std::string_view { return r.network_id; });
  add_ids(out, "fare_media", records.fare_media,
          [](const auto& r) -> std::string_view { return r.fare_media_id; });
  add_ids(out, "rider_categories", records.rider_categories,
          [](const auto& r) -> std::string_view { return r.rider_category_id; });
  return out;
}

RecordLookup translation_record_exists(const k3_entity_graph::EntityMap& map,
                                       const ExtraRecordIds& extra, std::string_view table,
                                       std::string_view id) {
  const auto found = [](bool yes) { return yes ? RecordLookup::Found : RecordLookup::Missing; };
  if (table == "agency") return found(map.agency_ids.contains(id));
  if (table == "stops") return found(map.stop_ids.contains(id));
  if (table == "routes") return found(map.route_ids.contains(id));
  if (table == "trips") return found(map.trip_ids.contains(id));
  // Both calendar tables are checked against the same service ids.
  if (table == "calendar" || table == "calendar_dates") return found(map.service_ids.contains(id));
  if (table == "pathways") return found(map.pathway_ids.contains(id));
  if (table == "levels") return found(map.level_ids.contains(id));
  if (table == "fare_attributes") return found(map.fare_ids.contains(id));
  const auto ids = extra.find(table);
  if (ids == extra.end()) return RecordLookup::NotCovered;
  return found(ids->second.contains(id));
}

bool translation_target_unreadable(const K4Input& in, std::string_view table_name) {
  // Services come from both calendar files.
  if (table_name == "calendar" || table_name == "calendar_dates")
    return unavailable(in, kCalendarFile) || unavailable(in, kCalendarDatesFile);
  // For example, "levels" is checked as "levels.txt".
  return unavailable(in, std::string(table_name) + ".txt");
}

}  // namespace gtfs_pipeline::k4_cross_ref
