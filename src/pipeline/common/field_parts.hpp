#pragma once
// A finding about several columns names them in its field joined with "|"
// ("arrival_time|departure_time"); findings gathered into one name the
// columns of all of them.
#include <string>
#include <string_view>
#include <vector>

namespace gtfs_pipeline::field_parts {

inline constexpr char kSeparator = '|';

// Appends the columns `field` names to `parts`.
void add_parts(std::string_view field, std::vector<std::string_view>& parts);

// The columns sorted, without repeats, joined with "|".
std::string joined(std::vector<std::string_view> parts);

}  // namespace gtfs_pipeline::field_parts
