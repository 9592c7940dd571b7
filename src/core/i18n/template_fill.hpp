#pragma once
// Fills {name} placeholders of a message template.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <absl/functional/function_ref.h>

namespace gtfs_core::i18n {

// Value of a placeholder name, or nothing (the placeholder then disappears).
using PlaceholderLookup = std::function<std::optional<std::string>(std::string_view name)>;
// Appends the value of a placeholder name to `out`, or nothing.
using PlaceholderWriter = absl::FunctionRef<void(std::string_view name, std::string& out)>;

// One pass from left to right. A brace pair whose name is empty or holds a
// character that is neither alphanumeric nor "_" is not a placeholder: its
// "{" is copied and scanning resumes right after it, so "{{a}}" fills the inner
// one. An unclosed "{" is copied with the rest of the text.
std::string fill_template(std::string_view tmpl, const PlaceholderLookup& lookup);
// The same, appended to `out`, each value written in place.
void fill_template_into(std::string& out, std::string_view tmpl, PlaceholderWriter write);

}  // namespace gtfs_core::i18n
