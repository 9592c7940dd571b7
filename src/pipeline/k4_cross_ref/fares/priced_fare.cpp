// The priced-fare test shared by the fare checks.
#include <cmath>

#include "pipeline/k2/parsers/field_parsers_currency.hpp"
#include "pipeline/k4_cross_ref/fares/fares_input.hpp"

namespace gtfs_pipeline::k4_cross_ref {

bool is_priced_fare(const k2::fare_attributes::FareAttributeRecord& fare) {
  return fare.price && std::isfinite(*fare.price) && !(*fare.price < 0.0) &&
         k2::common::iso4217_minor_unit(fare.currency_type).has_value();
}

}  // namespace gtfs_pipeline::k4_cross_ref
