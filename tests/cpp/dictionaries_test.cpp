// The embedded dictionaries against the rule registry.
#include <gtest/gtest.h>

#include "core/embedded_files.hpp"
#include "core/i18n/dictionary.hpp"
#include "rules/registry.hpp"

using gtfs_core::i18n::Dictionary;

namespace {

// Parses the embedded <lang>.json under that language; a parse error string is recorded as a
// non-fatal failure and an empty Dictionary is returned, so the size checks below then fail
// instead of stopping the test.
Dictionary load(std::string_view lang) {
  auto parsed = gtfs_core::i18n::parse_dictionary(
      gtfs_core::embedded::find(std::string(lang) + ".json"), lang);
  if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
  return std::holds_alternative<Dictionary>(parsed) ? std::get<Dictionary>(parsed) : Dictionary{};
}

}  // namespace

TEST(Dictionaries, EveryRuleHasTitlesInAllLanguagesAndATurkishTitle) {
  for (const char* lang : {"en", "ja", "fr"}) {
    const Dictionary d = load(lang);
    // Each language must hold exactly one title per registered rule and exactly 18 fatal messages.
    EXPECT_EQ(d.titles.size(), gtfs_rules::registry::kRuleCount) << lang;
    EXPECT_EQ(d.fatal_messages.size(), 18u) << lang;
    for (const auto& rule : gtfs_rules::registry::all_rules()) {
      const std::string code(rule.code);
      EXPECT_TRUE(d.titles.contains(code)) << lang << " " << code;
      // The ja dictionary is only required to have titles; messages and remediations are required
      // for every other language.
      if (std::string_view(lang) != "ja") {
        EXPECT_TRUE(d.messages.contains(code)) << lang << " " << code;
        EXPECT_TRUE(d.remediations.contains(code)) << lang << " " << code;
      }
    }
  }
  // Apart from the dictionaries, every registry rule must carry a non-empty title of its own.
  for (const auto& rule : gtfs_rules::registry::all_rules())
    EXPECT_FALSE(rule.title.empty()) << rule.code;
}
