/*
 * Checks the text each enum value is written as in JSON: severities, classes and statuses in upper
 * case, entity types, fatal codes and report ids as spelled, and R9 labels in lower case with
 * hyphens.
 */
#include "core/enums.hpp"

#include <gtest/gtest.h>

using namespace gtfs_core;

TEST(Enums, NamesWrittenToJson) {
  EXPECT_EQ(enums::name(Severity::Critical), "CRITICAL");
  EXPECT_EQ(enums::name(RuleClass::Analytics), "ANALYTICS");
  EXPECT_EQ(enums::name(EntityType::Row), "Row");
  EXPECT_EQ(enums::name(FatalCode::InvalidInput), "InvalidInput");
  EXPECT_EQ(enums::name(ReportId::R7), "R7");
  EXPECT_EQ(enums::name(R9Label::QuickWin), "quick-win");
  EXPECT_EQ(enums::name(ValidationStatus::Partial), "PARTIAL");
}
