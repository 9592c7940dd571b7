#include "pipeline/k6_analytics/k6_analytics.hpp"

namespace gtfs_pipeline::k6_analytics {

K6Result analyze_with_files(const k2::EntityRecords& /*records*/,
                            const k5_derived::DerivedData& /*derived*/,
                            const gtfs_config::ValidatorConfig& /*config*/, std::uint32_t /*today*/,
                            const recovery::FileAvailability& /*availability*/) {
  return {};
}

}  // namespace gtfs_pipeline::k6_analytics
