/*
 * Tests BoxedText as an optional text. An unset value equals nullopt but not "", a copy keeps its
 * text after the source is reset, and assigning from a view into its own storage keeps the
 * characters.
 */
#include "core/boxed_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

using gtfs_core::BoxedText;

TEST(BoxedText, HoldsATextLikeAnOptional) {
  BoxedText none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none == std::nullopt);
  EXPECT_FALSE(none == "");
  EXPECT_EQ(none.value_or("fallback"), "fallback");

  const BoxedText empty{std::string()};
  EXPECT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_FALSE(empty == none);

  const std::string long_text(1000, 'x');
  BoxedText text{long_text};
  EXPECT_EQ(*text, long_text);
  EXPECT_EQ(text->size(), 1000u);
  EXPECT_EQ(text.to_optional(), std::optional<std::string>(long_text));
  const BoxedText copy = text;
  EXPECT_TRUE(copy == text);
  text = std::nullopt;
  EXPECT_FALSE(text);
  EXPECT_EQ(*copy, long_text);
}

// A text set from a view of its own block keeps its characters.
TEST(BoxedText, SetFromItsOwnTextKeepsIt) {
  BoxedText text{std::string_view("a text long enough to live on the heap")};
  // The right side is a view into the very text being replaced; the check shows that its
  // characters survive the assignment.
  text = *text;
  EXPECT_EQ(*text, "a text long enough to live on the heap");
  text.emplace(text->substr(2, 4));
  EXPECT_EQ(*text, "text");
}
