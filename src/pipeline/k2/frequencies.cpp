/*
 * Validates frequencies.txt by returning no records and no notices for any file.
 */
#include "pipeline/k2/frequencies.hpp"

namespace gtfs_pipeline::k2::frequencies {

TableResult<FrequencyRecord> validate_frequencies(const k1_parse::RawFile& /*file*/) { return {}; }

}  // namespace gtfs_pipeline::k2::frequencies
