/*
 * Gives each GtfsJpProfile its settings name; a value outside the three enumerators yields "auto".
 */
#include "config/validator_config.hpp"

namespace gtfs_config {

std::string_view gtfs_jp_profile_name(GtfsJpProfile profile) {
  switch (profile) {
    case GtfsJpProfile::Auto:
      return "auto";
    case GtfsJpProfile::V3:
      return "v3";
    case GtfsJpProfile::V4:
      return "v4";
  }
  return "auto";
}

}  // namespace gtfs_config
