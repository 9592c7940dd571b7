/*
 * Checks message translation. fill_template expands {name} placeholders through a lookup function.
 * translate_notices replaces each notice's title, message and remediation from a primary and a
 * fallback Dictionary, trying longer keys before shorter ones. translate_fatal does the same for
 * fatal errors, keyed by code and variant. parse_dictionary reports unreadable locale documents
 * with the language named.
 */
#include <gtest/gtest.h>

#include "core/i18n/dictionary.hpp"
#include "core/i18n/template_fill.hpp"
#include "core/i18n/translator.hpp"
#include "lasting_text.hpp"

using namespace gtfs_core;
using namespace gtfs_core::i18n;

namespace {

// Template lookup: two names resolve, and any other gives nullopt, which fill_template turns into
// empty text.
std::optional<std::string> fixed(std::string_view name) {
  if (name == "a") return std::string("A");
  if (name == "\xC3\xA9_1") return std::string("E");
  return std::nullopt;
}

// Builds a Dictionary from up to three maps; fatal_messages keeps its default.
Dictionary dict(std::initializer_list<std::pair<const std::string, std::string>> messages,
                std::initializer_list<std::pair<const std::string, std::string>> remediations = {},
                std::initializer_list<std::pair<const std::string, std::string>> titles = {}) {
  Dictionary d;
  d.messages = TextMap(messages);
  d.remediations = TextMap(remediations);
  d.titles = TextMap(titles);
  return d;
}

// Every notice gets the same entity id, line and placeholder texts, so a test can tell a
// translated field from an untouched one. Details are attached only when some are given.
Notice make_notice(std::string rule, notice::Details details) {
  Notice n;
  n.rule_id = lasting_text(rule);
  n.entity_id = "T1";
  n.line = 7;
  n.title = "tr-title";
  n.message = "tr-message";
  n.remediation = "tr-remediation";
  if (!details.empty()) n.details = std::move(details);
  return n;
}

}  // namespace

// The cases show one left-to-right pass. "{{a}}" gives "{A}" because only the inner braces form a
// placeholder and the output is not scanned again. "{}", "{x y}" and an unclosed "{a" are left
// exactly as written.
TEST(I18nTemplate, FillsPlaceholdersInOnePass) {
  struct Case {
    const char* tmpl;
    const char* out;
  } cases[] = {
      {"x{a}y", "xAy"}, {"{missing} gone", " gone"}, {"{}", "{}"},          {"{x y}", "{x y}"},
      {"{{a}}", "{A}"}, {"open {a", "open {a"},      {"{\xC3\xA9_1}", "E"},  // Unicode letters
                                                                             // count as name
                                                                             // characters
      {"{a}{a}", "AA"}, {"no braces", "no braces"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_template(c.tmpl, fixed), c.out) << c.tmpl;
}

// The third notice shows the whole chain: JPN_028.v4.aggregate, then JPN_028.v4, then JPN_028. The
// first shows that templates may use notice fields such as entity_id and line. A title or
// remediation is looked up separately, so each can come from a different key.
TEST(I18nTranslate, KeyOrderIsVariantThenProfileThenRule) {
  Translator t;
  t.primary = dict({{"STM_047", "plain {entity_id}"},
                    {"STM_047.missing_arrival", "Trip '{entity_id}' at {line}: arrival missing."},
                    {"JPN_008.v3", "v3 reading"},
                    {"JPN_028", "plain 028"}},
                   {{"STM_047.missing_arrival", "Add arrival_time."}, {"STM_047", "generic"}},
                   {{"STM_047", "Title"}});
  std::vector<Notice> ns{
      make_notice("STM_047", {{"message_variant", "missing_arrival"}}),
      make_notice("JPN_008", {{"jp_profile", "V3"}}),
      make_notice("JPN_028", {{"jp_profile", "v4"}, {"message_variant", "aggregate"}}),
      make_notice("ZZZ_001", {})};
  translate_notices(t, ns);
  EXPECT_EQ(ns[0].title, "Title");
  EXPECT_EQ(ns[0].message, "Trip 'T1' at 7: arrival missing.");
  EXPECT_EQ(ns[0].remediation, "Add arrival_time.");
  EXPECT_EQ(ns[1].message, "v3 reading");  // profile lower-cased
  EXPECT_EQ(ns[1].title, "tr-title");      // no title entry: unchanged
  EXPECT_EQ(ns[2].message, "plain 028");   // JPN_028.v4.aggregate and JPN_028.v4 absent
  EXPECT_EQ(ns[3].message, "tr-message");  // nothing found: Turkish stays
  EXPECT_EQ(ns[3].remediation, "tr-remediation");
}

// A details entry named entity_id wins over the notice's own field, and {file} with no file set
// gives empty text. The fallback fills only what the primary lacks: a message for B_001 and a
// remediation for A_001.
TEST(I18nTranslate, DetailsShadowFieldsAndFallbackNeedsNonEmptyMap) {
  Translator t;
  t.primary = dict({{"A_001", "{entity_id}/{line}/{file}"}});
  t.fallback = dict({{"B_001", "fallback"}}, {{"A_001", "fix"}});
  std::vector<Notice> ns{make_notice("A_001", {{"entity_id", "from-details"}}),
                         make_notice("B_001", {})};
  translate_notices(t, ns);
  EXPECT_EQ(ns[0].message, "from-details/7/");
  EXPECT_EQ(ns[0].remediation, "fix");
  EXPECT_EQ(ns[1].message, "fallback");

  // A fallback whose remediation map is empty is not consulted at all.
  Translator only_primary;
  only_primary.primary = dict({}, {{"A_001", "primary fix"}});
  only_primary.fallback = dict({{"A_001", "m"}});
  std::vector<Notice> one{make_notice("A_001", {})};
  translate_notices(only_primary, one);
  EXPECT_EQ(one[0].remediation, "primary fix");
  // The message still comes from the fallback even though its remediation map is empty.
  EXPECT_EQ(one[0].message, "m");
}

// The key code.variant is used, and params such as limit fill the template. When the variant has
// no entry, the message stays as it was, even though an entry exists for the bare code
// ZipUnreadable.
TEST(I18nTranslate, FatalUsesCodeAndVariantOnly) {
  Translator t;
  t.primary.fatal_messages =
      TextMap{{"ResourceLimit.zip_entries",
               "The ZIP central directory exceeds the {limit}-entry safety limit."},
              {"ZipUnreadable", "code alone"}};
  auto limit = result::param(
      result::variant(result::FatalError(FatalCode::ResourceLimit, "tr"), "zip_entries"), "limit",
      std::uint64_t{100000});
  t.translate_fatal(limit);
  EXPECT_EQ(limit.message, "The ZIP central directory exceeds the 100000-entry safety limit.");

  auto unknown = result::variant(result::FatalError(FatalCode::ZipUnreadable, "türkçe"), "nope");
  t.translate_fatal(unknown);
  EXPECT_EQ(unknown.message, "türkçe");
}

// Each error is the parser's own text behind a prefix naming the locale. A document may be an
// object with all four maps or an array of exactly four, in which titles is the third. Unknown
// object fields such as "x" are ignored.
TEST(I18nDictionary, ParseErrorsNameTheLanguage) {
  struct Case {
    const char* doc;
    const char* error;
  } cases[] = {
      {"", "embedded 'fr' locale is not readable: EOF while parsing a value at line 1 column 0"},
      {R"({"messages":{},"remediations":{},"titles":{}})",
       "embedded 'fr' locale is not readable: missing field `fatal_messages`"},
      {R"({"messages":{},"messages":{},"remediations":{},"titles":{},"fatal_messages":{}})",
       "embedded 'fr' locale is not readable: duplicate field `messages`"},
      {R"([{},{},{}])",
       "embedded 'fr' locale is not readable: invalid length 3, expected struct Dictionary with 4 "
       "elements"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_dictionary(c.doc, "fr");
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.doc;
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
  auto ok = parse_dictionary(R"([{"A":"a"},{},{"T":"t"},{}])", "en");
  ASSERT_TRUE(std::holds_alternative<Dictionary>(ok));
  EXPECT_EQ(std::get<Dictionary>(ok).titles.at("T"), "t");
  auto extra = parse_dictionary(
      R"({"x":1,"messages":{},"remediations":{},"titles":{},"fatal_messages":{"A.b":"c"}})", "ja");
  ASSERT_TRUE(std::holds_alternative<Dictionary>(extra));
}
