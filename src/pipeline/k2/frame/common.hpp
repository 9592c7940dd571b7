#pragma once
// Row access and notice helpers shared by every validator of the per-file
// stage.
#include "pipeline/k2/frame/k2_notice.hpp"
#include "pipeline/k2/frame/row_map.hpp"
#include "pipeline/k2/frame/trimmed_service_date.hpp"
