/*
 * Defines the STP_033 post step declared in its header, with both parameters left unnamed.
 */
#include "pipeline/driver/stp033_post_step.hpp"

namespace gtfs_pipeline::stp033_post_step {

void apply_stp033_post_step(std::vector<gtfs_core::Notice>& /*notices*/,
                            const k2::EntityRecords& /*records*/) {}

}  // namespace gtfs_pipeline::stp033_post_step
