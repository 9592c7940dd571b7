#pragma once
// Fills {name} placeholders of a message template.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gtfs_core::i18n {

// Value of a placeholder name, or nothing (the placeholder then disappears).
using PlaceholderLookup = std::function<std::optional<std::string>(std::string_view name)>;

// One pass from left to right. A brace pair whose name is empty or holds a
// character that is neither alphanumeric nor "_" is not a placeholder: its
// "{" is copied and scanning resumes right after it, so "{{a}}" fills the inner
// one. An unclosed "{" is copied with the rest of the text.
std::string fill_template(std::string_view tmpl, const PlaceholderLookup& lookup);

}  // namespace gtfs_core::i18n
