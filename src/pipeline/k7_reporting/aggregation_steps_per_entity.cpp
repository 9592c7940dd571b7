// Aggregation of STM_008, STM_047 and PTH_007: one aggregate per trip or pathway.
#include <algorithm>

#include <fmt/format.h>

#include "pipeline/common/field_parts.hpp"
#include "pipeline/k7_reporting/aggregation_steps.hpp"

namespace gtfs_pipeline::aggregation {
namespace {

using gtfs_core::EntityType;

constexpr std::string_view kUnknownTrip = "unknown trip";

GroupKey entity_or(const Notice& n, std::string_view fallback) {
  return {n.entity_id ? std::string_view(*n.entity_id) : fallback};
}

void rewrite_as_entity(Notice& a, EntityType type, const std::string& key, std::size_t n) {
  a.entity_type = type;
  a.entity_id = key;
  a.scope_key = key;
  a.observed_value = std::to_string(n);
}

// The parts of every member's field split at "|", sorted, without repeats,
// joined with "|"; nothing when no member has a field.
std::optional<std::string> merged_field_parts(const Members& m) {
  // One member whose field has a single part keeps it as it is.
  if (m.size() == 1 &&
      (!m[0].field || m[0].field->find(field_parts::kSeparator) == std::string::npos))
    return m[0].field;
  std::vector<std::string_view> parts;
  bool any = false;
  m.each([&](const Notice& n) {
    if (!n.field) return;
    any = true;
    field_parts::add_parts(*n.field, parts);
  });
  if (!any) return std::nullopt;
  return field_parts::joined(std::move(parts));
}

}  // namespace

Step stm008_step() {
  return {.code = "STM_008",
          .key = [](const Notice& n) { return entity_or(n, kUnknownTrip); },
          .rewrite =
              [](Notice& a, const Members& m, const std::string& trip) {
                // Keeps file, field, line and the first member's details.
                rewrite_as_entity(a, EntityType::Trip, trip, m.size());
                a.expected_value = "monotonic trip chronology";
                set_message(a, "{} zaman geriye gidişi bu seferin kronolojisini bozuyor.",
                            m.size());
                if (!a.details) a.details.emplace();
                a.details->insert_or_assign("affected_segments", std::to_string(m.size()));
              }};
}

Step stm047_step() {
  return {.code = "STM_047",
          .key = [](const Notice& n) { return entity_or(n, {}); },
          .rewrite =
              [](Notice& a, const Members& m, const std::string& trip) {
                // The rows of a trip are mostly folded into its first finding
                // where they are made (its field names the columns of all).
                const std::size_t rows = m.findings();
                auto field = merged_field_parts(m);
                rewrite_as_entity(a, EntityType::Trip, trip, rows);
                a.field = std::move(field);
                a.line.reset();
                a.expected_value = "filled at timepoint=1";
                set_message(a, "trip_id '{}' için {} kesin zaman noktası satırında saat eksik.",
                            trip, rows);
                a.details = count_details("affected_rows", rows, {}, {}, false);
              }};
}

Step pth007_step() {
  return {.code = "PTH_007",
          .key = [](const Notice& n) { return entity_or(n, {}); },
          .rewrite =
              [](Notice& a, const Members& m, const std::string& pathway) {
                rewrite_as_entity(a, EntityType::Pathway, pathway, m.size());
                a.line.reset();
                a.expected_value = "positive integer seconds";
                set_message(a, "pathway_id '{}' için {} satırda traversal_time geçersiz.", pathway,
                            m.size());
                a.details = count_details("affected_rows", m.size(), {}, {}, false);
              },
          .placement = Placement::MergeByPosition};
}

}  // namespace gtfs_pipeline::aggregation
