#pragma once
// The GTFS file names the archive stage knows, their classes and their
// defined and required columns.
#include <array>
#include <span>
#include <string_view>

namespace gtfs_pipeline::k1_parse {

inline constexpr std::size_t kGtfsFileCount = 35;

// File names the stage treats specially.
inline constexpr std::string_view kStopsFile = "stops.txt";
inline constexpr std::string_view kStopTimesFile = "stop_times.txt";
inline constexpr std::string_view kCalendarFile = "calendar.txt";
inline constexpr std::string_view kCalendarDatesFile = "calendar_dates.txt";
inline constexpr std::string_view kTranslationsFile = "translations.txt";
inline constexpr std::string_view kFeedInfoFile = "feed_info.txt";
// The file suffix of a CSV text file.
inline constexpr std::string_view kTextSuffix = ".txt";

// The 35 GTFS file names in table order.
const std::array<std::string_view, kGtfsFileCount>& gtfs_file_names();

// The five required files, in the order of their completion notices.
inline constexpr std::array<std::string_view, 5> kRequiredFiles = {
    "agency.txt", "stops.txt", "routes.txt", "trips.txt", "stop_times.txt"};

// Files read only up to their header here; their rows are streamed later.
inline constexpr std::array<std::string_view, 4> kLargeFiles = {
    "trips.txt", "shapes.txt", "stop_times.txt", "calendar_dates.txt"};

bool is_gtfs_file_name(std::string_view name);
bool is_required_file(std::string_view name);
bool is_large_file(std::string_view name);

// Columns defined for the file, in table order; empty for other names.
std::span<const std::string_view> known_columns(std::string_view file);
// Required columns of the file, in table order; empty for other names.
std::span<const std::string_view> required_fields(std::string_view file);

}  // namespace gtfs_pipeline::k1_parse
