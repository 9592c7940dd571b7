#pragma once
// What the GTFS-JP checks read and where their notices go, shared by every block.
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/validator_config.hpp"
#include "core/notice.hpp"
#include "pipeline/common/notice_factory.hpp"
#include "pipeline/common/recovery.hpp"
#include "pipeline/k2/frame/entity_records.hpp"
#include "pipeline/k3_entity_graph/entity_map.hpp"

namespace gtfs_pipeline::k4_cross_ref {

struct GtfsJpInput {
  const k2::EntityRecords& records;
  const k3_entity_graph::EntityMap& entity_map;
  const recovery::FileAvailability& availability;
};

// Texts that depend on the configured profile.
struct JpProfileTexts {
  std::string_view stamp;          // details "jp_profile"
  std::string_view reading_word;   // how strongly a kana reading is asked for
  std::string_view file_suffix;    // reserved custom file-name suffix
  std::string_view column_prefix;  // reserved custom column prefix
};

JpProfileTexts jp_profile_texts(gtfs_config::GtfsJpProfile profile);

// One run of the GTFS-JP checks: its input, profile and output.
struct JpBlock {
  const GtfsJpInput& input;
  gtfs_config::GtfsJpProfile profile;
  JpProfileTexts texts;
  std::vector<gtfs_core::Notice>& notices;
  std::uint32_t& counter;

  const k2::EntityRecords& records() const { return input.records; }
  bool v3() const { return profile == gtfs_config::GtfsJpProfile::V3; }
  bool v4() const { return profile == gtfs_config::GtfsJpProfile::V4; }
  bool is_auto() const { return profile == gtfs_config::GtfsJpProfile::Auto; }

  // Makes the notice through the stage's notice function and appends it.
  gtfs_core::Notice& emit(notice_factory::Finding finding);
};

// Japanese script: kana (U+3040-U+30FF, U+FF66-U+FF9D) or CJK ideographs (U+4E00-U+9FFF).
bool has_japanese_script(std::string_view text);
// Kana only (U+3040-U+30FF, U+FF66-U+FF9D): ideographs alone do not count.
bool has_reading_kana(std::string_view text);
// Exactly "ja-Hrkt" / "ja", ASCII letters in any case.
bool is_ja_hrkt(std::string_view language);
bool is_ja(std::string_view language);
// An unsigned 32-bit decimal: one optional leading '+', digits only, no overflow.
std::optional<std::uint32_t> parse_jp_u32(std::string_view text);

// The blocks, in the order the GTFS-JP step runs them.
void check_gtfs_jp_namespace(JpBlock& block);         // JPN_033
void check_name_readings(JpBlock& block);             // JPN_001, JPN_008, JPN_009, JPN_010
void check_office_references(JpBlock& block);         // JPN_002
void check_agency_jp_references(JpBlock& block);      // JPN_003
void check_translations_present(JpBlock& block);      // JPN_004
void check_agency_ids_present(JpBlock& block);        // JPN_011
void check_corporate_numbers(JpBlock& block);         // JPN_032
void check_v4_required_fields(JpBlock& block);        // JPN_022
void check_feed_lang(JpBlock& block);                 // JPN_023
void check_agency_language_and_zone(JpBlock& block);  // JPN_024, JPN_025
void check_currency(JpBlock& block);                  // JPN_026
void check_route_types(JpBlock& block);               // JPN_027
void check_missing_translations(JpBlock& block);      // JPN_028, JPN_029, JPN_030
void check_office_names(JpBlock& block);              // JPN_005
void check_jp_fare_coverage(JpBlock& block);          // JPN_006
void check_feed_info_present(JpBlock& block);         // JPN_007
void check_agency_jp_rows(JpBlock& block);            // JPN_012, JPN_013
void check_office_ids(JpBlock& block);                // JPN_014
void check_routes_jp_ids(JpBlock& block);             // JPN_015
void check_route_update_dates(JpBlock& block);        // JPN_016
void check_pattern_ids(JpBlock& block);               // JPN_017
void check_trip_patterns(JpBlock& block);             // JPN_018
void check_reading_references(JpBlock& block);        // JPN_019
void check_office_contacts(JpBlock& block);           // JPN_020
void check_reading_contents(JpBlock& block);          // JPN_021

// YYYYMMDD of a real Gregorian date, any year 0000-9999.
bool valid_gtfs_jp_date(std::string_view text);

// JPN_031: stops served by zone-fare routes without zone_id; nothing under auto.
void check_jp_fare_zones(JpBlock& block);

}  // namespace gtfs_pipeline::k4_cross_ref
