/*
 * Declares the enumerations used across stages, each with explicit numeric values that enums.cpp
 * uses as indices into its name tables, and one name overload per enumeration. The
 * using-declarations at the end make the types reachable directly in gtfs_core.
 */
#pragma once
// Enumerations shared by every stage, with the names written to JSON.
#include <cstdint>
#include <string_view>

namespace gtfs_core::enums {

// These values are table indices in enums.cpp; changing one changes the JSON name that value gets.
enum class Severity : std::uint8_t { Critical = 0, High = 1, Medium = 2, Low = 3, Info = 4 };
enum class RuleClass : std::uint8_t { Spec = 0, Interop = 1, Quality = 2, Analytics = 3 };
enum class EntityType : std::uint8_t {
  Feed = 0,
  File = 1,
  Agency = 2,
  Stop = 3,
  Route = 4,
  Trip = 5,
  Shape = 6,
  Service = 7,
  Fare = 8,
  Transfer = 9,
  Pathway = 10,
  Level = 11,
  Translation = 12,
  Attribution = 13,
  Row = 14
};
enum class FatalCode : std::uint8_t {
  ZipUnreadable = 0,
  Utf8Critical = 1,
  NoRequiredFiles = 2,
  CsvMalformed = 3,
  DecompressionLimit = 4,
  ResourceLimit = 5,
  InvalidInput = 6
};
// Report sets; there is no R6.
enum class ReportId : std::uint8_t {
  // R7 takes 5 right after R5, so the values stay consecutive for the table lookup.
  R1 = 0,
  R2 = 1,
  R3 = 2,
  R4 = 3,
  R5 = 4,
  R7 = 5,
  R8 = 6,
  R9 = 7
};
enum class R9Label : std::uint8_t {
  Blocker = 0,
  Interop = 1,
  Propagation = 2,
  QuickWin = 3,
  Quality = 4,
  Widespread = 5,
  Analytics = 6,
  Hard = 7,
  Single = 8,
  HighImpact = 9
};
enum class ValidationStatus : std::uint8_t { Complete = 0, Partial = 1 };

std::string_view name(Severity v);
std::string_view name(RuleClass v);
std::string_view name(EntityType v);
std::string_view name(FatalCode v);
std::string_view name(ReportId v);
std::string_view name(R9Label v);
std::string_view name(ValidationStatus v);

}  // namespace gtfs_core::enums

namespace gtfs_core {
using enums::EntityType;
using enums::FatalCode;
using enums::R9Label;
using enums::ReportId;
using enums::RuleClass;
using enums::Severity;
using enums::ValidationStatus;
}  // namespace gtfs_core
