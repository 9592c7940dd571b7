#include "pipeline/driver/service_day_normalize.hpp"

namespace gtfs_pipeline::service_day_normalize {

void normalize_service_day(k2::stop_times::StopTimesIndex& /*index*/, std::uint32_t /*start_hour*/) {}

}  // namespace gtfs_pipeline::service_day_normalize
