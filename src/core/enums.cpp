/*
 * Maps each enumeration in enums.hpp to the text written in JSON by indexing a name table with the
 * enumerator's numeric value. Each table's order must follow its enumerators' values, so adding or
 * reordering enumerators means editing the matching table.
 */
#include "core/enums.hpp"

#include <array>

namespace gtfs_core::enums {
namespace {

template <std::size_t N, typename E>
std::string_view lookup(const std::array<std::string_view, N>& names, E v) {
  // A value at or beyond the table size, such as one cast from an out-of-range integer, yields an
  // empty view instead of reading past the array.
  const auto i = static_cast<std::size_t>(v);
  return i < N ? names[i] : std::string_view();
}

constexpr std::array<std::string_view, 5> kSeverity{"CRITICAL", "HIGH", "MEDIUM", "LOW", "INFO"};
constexpr std::array<std::string_view, 4> kRuleClass{"SPEC", "INTEROP", "QUALITY", "ANALYTICS"};
constexpr std::array<std::string_view, 15> kEntityType{
    "Feed", "File",     "Agency",  "Stop",  "Route",       "Trip",        "Shape", "Service",
    "Fare", "Transfer", "Pathway", "Level", "Translation", "Attribution", "Row"};
constexpr std::array<std::string_view, 7> kFatalCode{
    "ZipUnreadable",      "Utf8Critical",  "NoRequiredFiles", "CsvMalformed",
    "DecompressionLimit", "ResourceLimit", "InvalidInput"};
// Indexed by ReportId's values 0 to 7, so "R7" sits at index 5, matching ReportId::R7 = 5.
constexpr std::array<std::string_view, 8> kReportId{"R1", "R2", "R3", "R4", "R5", "R7", "R8", "R9"};
constexpr std::array<std::string_view, 10> kR9Label{
    "blocker",    "interop",   "propagation", "quick-win", "quality",
    "widespread", "analytics", "hard",        "single",    "high-impact"};
constexpr std::array<std::string_view, 2> kStatus{"COMPLETE", "PARTIAL"};

}  // namespace

std::string_view name(Severity v) { return lookup(kSeverity, v); }
std::string_view name(RuleClass v) { return lookup(kRuleClass, v); }
std::string_view name(EntityType v) { return lookup(kEntityType, v); }
std::string_view name(FatalCode v) { return lookup(kFatalCode, v); }
std::string_view name(ReportId v) { return lookup(kReportId, v); }
std::string_view name(R9Label v) { return lookup(kR9Label, v); }
std::string_view name(ValidationStatus v) { return lookup(kStatus, v); }

}  // namespace gtfs_core::enums
