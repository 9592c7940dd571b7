/*
 * Returns a default-built calendar_dates result, reading neither the file nor the feed bytes it is
 * given.
 */
#include "pipeline/k2/calendar_dates.hpp"

namespace gtfs_pipeline::k2::calendar_dates {

CalendarDatesResult validate_calendar_dates_with_limits(const k1_parse::RawFile& /*file*/,
                                                        std::span<const std::uint8_t> /*feed*/) {
  return {};
}

}  // namespace gtfs_pipeline::k2::calendar_dates
