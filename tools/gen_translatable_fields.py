#!/usr/bin/env python3
"""Writes src/pipeline/k2/small_files/translatable_fields_generated.cpp: the GTFS tables a
translations.txt row may name, and every column of those tables with a flag
that says whether its content is translatable (text, URL, e-mail, phone).

Both lists are written sorted in byte order so that lookups can halve them.
Run from the repository root:

    python3 tools/gen_translatable_fields.py
"""
import pathlib

# table -> (translatable columns, other columns)
TABLES = {
    "agency": (
        "agency_email agency_fare_url agency_name agency_phone agency_url",
        "agency_id agency_lang agency_timezone cemv_support",
    ),
    "areas": ("area_name", "area_id"),
    "attributions": (
        "attribution_email attribution_phone attribution_url organization_name",
        "agency_id attribution_id is_authority is_operator is_producer route_id trip_id",
    ),
    "booking_rules": (
        "booking_url drop_off_message info_url message phone_number pickup_message",
        "booking_rule_id booking_type prior_notice_duration_max prior_notice_duration_min "
        "prior_notice_last_day prior_notice_last_time prior_notice_service_id "
        "prior_notice_start_day prior_notice_start_time",
    ),
    "calendar": (
        "",
        "end_date friday monday saturday service_id start_date sunday thursday tuesday wednesday",
    ),
    "calendar_dates": ("", "date exception_type service_id"),
    "fare_attributes": (
        "",
        "agency_id currency_type fare_id payment_method price transfer_duration transfers",
    ),
    "fare_leg_join_rules": ("", "from_network_id from_stop_id to_network_id to_stop_id"),
    "fare_leg_rules": (
        "",
        "fare_product_id from_area_id from_timeframe_group_id leg_group_id network_id "
        "rule_priority to_area_id to_timeframe_group_id",
    ),
    "fare_media": ("fare_media_name", "fare_media_id fare_media_type"),
    "fare_products": (
        "fare_product_name",
        "amount currency fare_media_id fare_product_id rider_category_id",
    ),
    "fare_rules": ("", "contains_id destination_id fare_id origin_id route_id"),
    "fare_transfer_rules": (
        "",
        "duration_limit duration_limit_type fare_product_id fare_transfer_type "
        "from_leg_group_id to_leg_group_id transfer_count",
    ),
    "feed_info": (
        "feed_contact_email feed_contact_url feed_publisher_name feed_publisher_url feed_version",
        "default_lang feed_end_date feed_lang feed_start_date",
    ),
    "frequencies": ("", "end_time exact_times headway_secs start_time trip_id"),
    "levels": ("level_name", "level_id level_index"),
    "location_group_stops": ("", "location_group_id stop_id"),
    "location_groups": ("location_group_name", "location_group_id"),
    "networks": ("network_name", "network_id"),
    "pathways": (
        "reversed_signposted_as signposted_as",
        "from_stop_id is_bidirectional length max_slope min_width pathway_id pathway_mode "
        "stair_count to_stop_id traversal_time",
    ),
    "rider_categories": (
        "eligibility_url rider_category_name",
        "is_default_fare_category rider_category_id",
    ),
    "route_networks": ("", "network_id route_id"),
    "routes": (
        "route_desc route_long_name route_short_name route_url",
        "agency_id cemv_support continuous_drop_off continuous_pickup network_id route_color "
        "route_id route_sort_order route_text_color route_type",
    ),
    "shapes": (
        "",
        "shape_dist_traveled shape_id shape_pt_lat shape_pt_lon shape_pt_sequence",
    ),
    "stop_areas": ("", "area_id stop_id"),
    "stop_times": (
        "stop_headsign",
        "arrival_time continuous_drop_off continuous_pickup departure_time "
        "drop_off_booking_rule_id drop_off_type end_pickup_drop_off_window location_group_id "
        "location_id pickup_booking_rule_id pickup_type shape_dist_traveled "
        "start_pickup_drop_off_window stop_id stop_sequence timepoint trip_id",
    ),
    "stops": (
        "platform_code stop_code stop_desc stop_name stop_url tts_stop_name",
        "level_id location_type parent_station stop_access stop_id stop_lat stop_lon "
        "stop_timezone wheelchair_boarding zone_id",
    ),
    "timeframes": ("", "end_time service_id start_time timeframe_group_id"),
    "transfers": (
        "",
        "from_route_id from_stop_id from_trip_id min_transfer_time to_route_id to_stop_id "
        "to_trip_id transfer_type",
    ),
    "trips": (
        "trip_headsign trip_short_name",
        "bikes_allowed block_id cars_allowed direction_id route_id safe_duration_factor "
        "safe_duration_offset service_id shape_id trip_id wheelchair_accessible",
    ),
}

TABLE_COUNT = 30
FIELD_COUNT = 211
TRANSLATABLE_COUNT = 43

OUT = pathlib.Path("src/pipeline/k2/small_files/translatable_fields_generated.cpp")


def byte_key(text):
    return text.encode("utf-8")


def main():
    tables = sorted(TABLES, key=byte_key)
    entries = []
    for table, (translatable, other) in TABLES.items():
        entries += [(table, field, True) for field in translatable.split()]
        entries += [(table, field, False) for field in other.split()]
    entries.sort(key=lambda e: (byte_key(e[0]), byte_key(e[1])))
    pairs = [(t, f) for t, f, _ in entries]
    assert len(set(pairs)) == len(pairs), "repeated column"
    assert len(tables) == TABLE_COUNT, len(tables)
    assert len(entries) == FIELD_COUNT, len(entries)
    assert sum(1 for e in entries if e[2]) == TRANSLATABLE_COUNT

    table_lines = "\n".join(f'    "{t}",' for t in tables)
    field_lines = "\n".join(
        f'    {{"{t}", "{f}", {"true" if flag else "false"}}},' for t, f, flag in entries
    )
    body = f"""// Generated by tools/gen_translatable_fields.py; do not edit.
#include "pipeline/k2/small_files/translatable_fields_generated.hpp"

namespace gtfs_pipeline::k2::translatable_fields_generated {{
namespace {{

constexpr std::string_view kTables[kTableCount] = {{
{table_lines}
}};

constexpr TranslatableField kFields[kFieldCount] = {{
{field_lines}
}};

}}  // namespace

std::span<const std::string_view> translation_tables() {{ return kTables; }}

std::span<const TranslatableField> translatable_fields() {{ return kFields; }}

}}  // namespace gtfs_pipeline::k2::translatable_fields_generated
"""
    OUT.write_text(body, encoding="utf-8")


if __name__ == "__main__":
    main()
