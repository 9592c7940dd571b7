/*
 * Fills the titles, messages and remediations of notices, and the messages of fatal errors, from
 * the embedded dictionaries. load_translator loads the requested language as the primary
 * dictionary and, for languages other than English, English as a fallback; each lookup tries the
 * primary before the fallback. NoticeTranslation builds keys from a notice's rule id, extended by
 * a profile and a message variant taken from its details. It caches plain rule-id lookups across
 * consecutive notices of the same rule. Templates draw placeholder values from a notice's details
 * first, then from its own fields.
 */
#include "core/i18n/translator.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/embedded_files.hpp"
#include "core/i18n/template_fill.hpp"
#include "core/kept_text.hpp"
#include "platform/unicode.hpp"

namespace gtfs_core::i18n {
namespace {

using MapOf = const TextMap Dictionary::*;

// The primary dictionary first; the fallback only when its map is not empty.
const std::string* find_text(const Translator& t, MapOf map, const std::string& key) {
  const TextMap& primary = t.primary.*map;
  if (auto it = primary.find(key); it != primary.end()) return &it->second;
  if (t.fallback && !((*t.fallback).*map).empty()) {
    const TextMap& fallback = (*t.fallback).*map;
    if (auto it = fallback.find(key); it != fallback.end()) return &it->second;
  }
  return nullptr;
}

// The first of the keys (absent ones skipped) found in the map.
const std::string* find_first(const Translator& t, MapOf map,
                              std::initializer_list<const std::optional<std::string>*> keys) {
  // Keys are tried in the order given, and callers pass the most specific first.
  for (const auto* key : keys)
    if (key->has_value())
      if (const auto* text = find_text(t, map, **key)) return text;
  return nullptr;
}

// Appends the notice's value of a placeholder, if it has one.
void write_notice_value(const Notice& n, std::string_view name, std::string& out) {
  if (n.details) {
    // A detail takes precedence over the notice's own fields, even for names such as "line" or
    // "file".
    if (auto it = n.details->find(std::string(name)); it != n.details->end()) {
      out += notice::kept_text(it->second);
      return;
    }
  }
  if (name == "line") {
    if (!n.line) return;
    // digits10 + 1 is 20, enough for the largest 64-bit value. to_chars writes no terminator, so
    // only the range up to ptr is appended.
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, *n.line).ptr);
    return;
  }
  // Any other name appends nothing.
  std::optional<std::string_view> text;
  if (name == "file") text = notice::text_view(n.file);
  if (name == "field") text = notice::text_view(n.field);
  if (name == "entity_id") text = notice::text_view(n.entity_id);
  if (name == "observed_value") text = notice::text_view(n.observed_value);
  if (name == "expected_value") text = notice::text_view(n.expected_value);
  if (text) out += *text;
}

bool selects_variant(const Notice& n) {
  return n.details && (n.details->contains(std::string(notice::kJpProfileDetail)) ||
                       n.details->contains(std::string(notice::kMessageVariantDetail)));
}

void apply(Notice& n, const std::string* title, const std::string* tmpl,
           const std::string* remediation) {
  if (title) n.title = *title;
  // Written over the old message: its room is reused.
  if (tmpl) {
    // No placeholder reads n.message, so clearing it before filling loses no value.
    n.message.clear();
    fill_template_into(n.message, *tmpl, [&n](std::string_view name, std::string& out) {
      write_notice_value(n, name, out);
    });
  }
  // A text not found leaves the notice's existing title, message or remediation as it was.
  if (remediation) n.remediation = *remediation;
}

std::optional<Dictionary> load_dictionary(std::string_view lang, std::string& error) {
  const std::string file = std::string(lang) + ".json";
  auto parsed = parse_dictionary(embedded::find(file), lang);
  if (auto* text = std::get_if<std::string>(&parsed)) {
    error = std::move(*text);
    return std::nullopt;
  }
  return std::move(std::get<Dictionary>(parsed));
}

}  // namespace

void Translator::translate_fatal(result::FatalError& error) const {
  std::string key(enums::name(error.code));
  // For example, code ZipUnreadable with variant "x" looks up "ZipUnreadable.x" only. If that key
  // is absent, the message stays unchanged; it does not fall back to the plain code.
  if (auto it = error.params.find(std::string(result::kVariantParam)); it != error.params.end())
    key += "." + it->second;
  const auto* tmpl = find_text(*this, &Dictionary::fatal_messages, key);
  if (tmpl == nullptr) return;
  error.message =
      fill_template(*tmpl, [&error](std::string_view name) -> std::optional<std::string> {
        if (auto it = error.params.find(std::string(name)); it != error.params.end())
          return it->second;
        return std::nullopt;
      });
}

LoadedTranslator load_translator(std::string_view lang) {
  // "tr" yields an empty optional, with nothing loaded and no error text.
  if (lang == "tr") return std::optional<Translator>();
  std::string error;
  Translator t;
  auto primary = load_dictionary(lang, error);
  if (!primary) return error;
  t.primary = std::move(*primary);
  if (lang != "en") {
    // Every language other than English loads English as its fallback. If the fallback cannot be
    // read, the whole load fails, even after the primary loaded.
    t.fallback = load_dictionary("en", error);
    if (!t.fallback) return error;
  }
  return std::optional<Translator>(std::move(t));
}

void NoticeTranslation::translate(Notice& n) {
  const Translator& t = translator_;
  if (!selects_variant(n)) {
    // Without a variant or profile the texts depend on the rule code alone.
    if (!filled_ || rule_id_ != n.rule_id) {
      // find_first takes pointers to optional keys, so the rule id is wrapped in an optional.
      const std::optional<std::string> rule_key{n.rule_id};
      filled_ = true;
      rule_id_ = n.rule_id;
      title_ = find_text(t, &Dictionary::titles, *rule_key);
      message_ = find_first(t, &Dictionary::messages, {&rule_key});
      remediation_ = find_first(t, &Dictionary::remediations, {&rule_key});
    }
    apply(n, title_, message_, remediation_);
    return;
  }

  std::optional<std::string> profile_key;
  std::optional<std::string> variant_key;
  if (auto it = n.details->find(std::string(notice::kJpProfileDetail)); it != n.details->end())
    profile_key = std::string(n.rule_id) + "." + gtfs_platform::to_lower_full(it->second);
  if (auto it = n.details->find(std::string(notice::kMessageVariantDetail)); it != n.details->end())
    variant_key = profile_key.value_or(std::string(n.rule_id)) + "." + it->second;
  const std::optional<std::string> rule_key{n.rule_id};
  // Titles always use the plain rule id, while messages and remediations try the variant, then the
  // profile, then the rule key. These lookups depend on the notice, so they are not cached.
  apply(n, find_text(t, &Dictionary::titles, *rule_key),
        find_first(t, &Dictionary::messages, {&variant_key, &profile_key, &rule_key}),
        find_first(t, &Dictionary::remediations, {&variant_key, &profile_key, &rule_key}));
}

void translate_notices(const Translator& translator, std::vector<Notice>& notices) {
  // Sharing one NoticeTranslation across the vector lets runs of notices with the same rule reuse
  // its cached lookups.
  NoticeTranslation translation(translator);
  for (auto& n : notices) translation.translate(n);
}

}  // namespace gtfs_core::i18n
