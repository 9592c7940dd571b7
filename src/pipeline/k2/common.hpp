#pragma once
// Row access and notice helpers shared by every validator of the per-file
// stage.
#include "pipeline/k2/k2_notice.hpp"
#include "pipeline/k2/row_map.hpp"
#include "pipeline/k2/trimmed_service_date.hpp"
