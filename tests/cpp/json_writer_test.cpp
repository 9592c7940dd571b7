#include "platform/json_writer.hpp"

#include <gtest/gtest.h>

using gtfs_platform::append_json_string;
using gtfs_platform::JsonWriter;

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
      {"a/b\x7f", "\"a/b\x7f\""},                            // '/' and DEL unchanged
      {"İstanbul — ş 東京", "\"İstanbul — ş 東京\""},         // non-ASCII unchanged
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(JsonWriter, SeparatorsInNestedContainers) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("a").begin_array().uint(1).begin_object().end_object().begin_array().end_array().null().end_array();
  w.key("b").boolean(true);
  w.key("c").optional_string(std::nullopt);
  w.key("d").optional_uint(18446744073709551615ULL);
  w.key("e").number(3.0);
  w.key("f").begin_object().key("x").string("y").end_object();
  w.end_object();
  EXPECT_EQ(out,
            R"({"a":[1,{},[],null],"b":true,"c":null,"d":18446744073709551615,"e":3.0,"f":{"x":"y"}})");
}
