// FAR_008, FIN_013
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/unicode.hpp"

namespace gtfs_pipeline::k4_cross_ref {

// Walks fare_attributes twice: first to count the fares without an agency_id, then to report them
// at most once as FIN_013 and to report each undeclared agency_id as FAR_008.
void check_fare_attribute_references(const K4Input& in, K4State& state) {
  // A padded agency_id of a file already flagged for padding is counted
  // rather than reported when its trimmed form is declared.
  const bool padded_root = in.whitespace_roots.contains(kFareAttributesFile);
  // With agency.txt unreadable no agency can be known to be undeclared.
  const bool agencies_known = !unavailable(in, kAgencyFile);
  const auto& agencies = in.entity_map.agency_ids;
  // Counted up front so the single FIN_013 notice can give the total; for example 3 such fares
  // produce one notice observing "3 missing records".
  std::uint64_t without_agency = 0;
  for (const auto& fare : in.records.fare_attributes)
    if (!fare.agency_id) ++without_agency;
  bool first_without_agency = true;

  for (const auto& fare : in.records.fare_attributes) {
    if (!fare.agency_id) {
      // Only the first fare without an agency_id can emit, and only when agency.txt holds at most
      // one record; with two or more agencies these rows are skipped silently.
      if (first_without_agency && in.records.agency.size() <= 1)
        state.emit({.code = "FIN_013",
                    .entity_type = gtfs_core::EntityType::Feed,
                    .file = std::string(kFareAttributesFile),
                    .field = "agency_id",
                    .observed = fmt::format("{} missing records", without_agency),
                    .expected = "dolu",
                    .message = fmt::format("{} ücret tarifesinde agency_id eksik; tek kuruluşta "
                                           "önerilir.",
                                           without_agency),
                    .remediation = "agency_id sütununu ücret tarifeleri için doldurun."});
      // Cleared even when nothing was emitted, so no later row without an agency_id ever reports.
      first_without_agency = false;
      continue;
    }
    const std::string& agency_id = *fare.agency_id;
    // With no declared agencies both lookups are skipped, so every agency_id reaches the
    // availability test and is reported unless agency.txt failed to load.
    if (!agencies.empty()) {
      if (agencies.contains(agency_id)) continue;
      // For example " A1" with "A1" declared adds one to the FAR_008 whitespace tally and produces
      // no notice.
      if (padded_root && agencies.contains(gtfs_platform::trim_white_space(agency_id))) {
        state.whitespace.record_n(kFareAttributesFile, "FAR_008", 1);
        continue;
      }
    }
    if (!agencies_known) continue;
    state.emit(
        {.code = "FAR_008",
         .entity_type = gtfs_core::EntityType::Fare,
         .entity_id = fare.fare_id,
         .scope_key = fare.fare_id,
         .file = std::string(kFareAttributesFile),
         .line = fare.line,
         .field = "agency_id",
         .observed = agency_id,
         .message = fmt::format("'{}' işletici kodu agency.txt'te tanımlı değil.", agency_id),
         .remediation = "Geçerli bir agency_id kullanın."});
  }
}

}  // namespace gtfs_pipeline::k4_cross_ref
