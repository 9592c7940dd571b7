#pragma once
// Translation of notices and fatal errors into the output language.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/i18n/dictionary.hpp"
#include "core/notice.hpp"
#include "core/result.hpp"

namespace gtfs_core::i18n {

struct Translator {
  Dictionary primary;
  std::optional<Dictionary> fallback;  // English, for "ja" and "fr"

  // Rewrites the message of a fatal error from "fatal_messages".
  void translate_fatal(result::FatalError& error) const;
};

// The translator for an output language: none for "tr", English alone for
// "en", the language with English as fallback for "ja" and "fr". The embedded
// documents are parsed on every call; an unreadable one gives its error text.
using LoadedTranslator = std::variant<std::optional<Translator>, std::string>;
LoadedTranslator load_translator(std::string_view lang);

// Rewrites title, message and remediation of notices one at a time. Notices
// of one rule come in runs: the texts of a run are looked up once.
class NoticeTranslation {
 public:
  explicit NoticeTranslation(const Translator& translator) : translator_(translator) {}
  void translate(Notice& n);

 private:
  const Translator& translator_;
  std::string rule_id_;
  bool filled_ = false;
  const std::string* title_ = nullptr;
  const std::string* message_ = nullptr;
  const std::string* remediation_ = nullptr;
};

// Rewrites title, message and remediation of every notice, in list order.
void translate_notices(const Translator& translator, std::vector<Notice>& notices);

}  // namespace gtfs_core::i18n
