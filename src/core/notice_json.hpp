#pragma once
// JSON form of one notice.
#include "core/notice.hpp"
#include "platform/json_writer.hpp"

namespace gtfs_core::notice {

// Writes the notice object; the whitespace flags and agency counts are never written,
// "service_id" only when present.
void write_notice(gtfs_platform::JsonWriter& w, const Notice& n);

}  // namespace gtfs_core::notice
