/*
 * Checks JsonWriter and append_json_string. The tests cover escaping against a byte-by-byte rule,
 * comma and colon placement in nested containers, and member() names mixed with key() names. They
 * also cover a mode where the writer passes finished output to a sink in parts, which must end on
 * token boundaries and join back to the text an unsplit writer makes.
 */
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
      {"a/b\x7f", "\"a/b\x7f\""},                      // '/' and DEL unchanged
      {"İstanbul — ş 東京", "\"İstanbul — ş 東京\""},  // non-ASCII unchanged
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(JsonWriter, EveryByteAtEveryPositionOfLongerTexts) {
  // Texts are scanned a word at a time: each byte value is tried at each
  // place of a 17-byte text, among bytes above 0x7f and below the space
  // threshold's neighbours, against the rule applied byte by byte.
  const auto expected = [](const std::string& in) {
    std::string out = "\"";
    for (const char ch : in) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += ch;
      } else if (c < 0x20) {
        // named is indexed from '\b' (0x08) to '\r' (0x0d). Slot 3 is 0x0b, which has no short
        // form and is excluded by the condition below.
        const std::string named[] = {"b", "t", "n", "", "f", "r"};
        if (c >= '\b' && c <= '\r' && c != 0x0b) {
          out += '\\';
          out += named[c - '\b'];
        } else {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        }
      } else {
        out += ch;
      }
    }
    return out + "\"";
  };
  // The filler mixes high bytes, DEL and printable bytes just above the space, all of which pass
  // through unchanged. Any mis-escaped byte therefore shows up wherever it falls in the word-wide
  // scan.
  const std::string filler = "a\x80 !#[]\xff\x7f~\xe2\x21\x5d\x23Zzq";
  ASSERT_EQ(filler.size(), 17u);
  for (std::size_t pos = 0; pos < filler.size(); ++pos) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string in = filler;
      in[pos] = static_cast<char>(byte);
      std::string out;
      append_json_string(out, in);
      ASSERT_EQ(out, expected(in)) << "byte " << byte << " at " << pos;
    }
  }
}

// Each value or closed container after the first in its parent gets a comma.
// optional_string(nullopt) writes null, the largest 64-bit value is written in full, and
// number(3.0) keeps its ".0".
TEST(JsonWriter, SeparatorsInNestedContainers) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("a")
      .begin_array()
      .uint(1)
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .null()
      .end_array();
  w.key("b").boolean(true);
  w.key("c").optional_string(std::nullopt);
  w.key("d").optional_uint(18446744073709551615ULL);
  w.key("e").number(3.0);
  w.key("f").begin_object().key("x").string("y").end_object();
  w.end_object();
  EXPECT_EQ(
      out,
      R"({"a":[1,{},[],null],"b":true,"c":null,"d":18446744073709551615,"e":3.0,"f":{"x":"y"}})");
}

TEST(JsonWriter, FixedMemberNamesTakeTheSeparatorsOfKeys) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.member("a").uint(1);
  w.member("b").begin_object().member("c").null().key("d").string("e").end_object();
  w.key("f").begin_array().end_array();
  w.member("g_h").boolean(false);
  // Longer than the names written with one append.
  w.member("a_member_name_longer_than_sixty_characters_written_in_several_parts").null();
  w.end_object();
  EXPECT_EQ(out, R"({"a":1,"b":{"c":null,"d":"e"},"f":[],"g_h":false,)"
                 R"("a_member_name_longer_than_sixty_characters_written_in_several_parts":null})");
}

// hand_parts_to(sink, 16) makes the writer pass on its buffer once at least 16 bytes have built
// up, cutting only after a token. What remains stays in out until flush() hands it over as the
// last part and empties out. written() counts every byte, whether sent or still buffered.
TEST(JsonWriter, TextHandedOnInPartsJoinsToTheWholeAndEndsOnTokens) {
  const auto write = [](JsonWriter& w) {
    w.begin_object();
    for (int i = 0; i < 40; ++i) w.key("k\xc3\xa9" + std::to_string(i)).string("v\xe6\x9d\xb1");
    w.member("list").begin_array().uint(7).null().boolean(true).end_array();
    w.end_object();
  };
  std::string whole;
  JsonWriter plain(whole);
  write(plain);

  std::string out;
  std::vector<std::string> parts;
  const JsonWriter::Sink sink = [&](std::string_view part) { parts.emplace_back(part); };
  JsonWriter cut(out);
  cut.hand_parts_to(sink, 16);
  write(cut);
  ASSERT_GT(parts.size(), 10u);
  // Kept before flush so it can be matched against the last part handed to the sink.
  const std::string tail = out;
  cut.flush();
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(parts.back(), tail);
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i];
    if (i + 1 < parts.size()) {
      EXPECT_GE(p.size(), 16u);
    }
    // A part ends where a token ends: never inside a text or a character.
    EXPECT_NE(std::string_view("\":{[]}0123456789el").find(p.back()), std::string_view::npos) << p;
    joined += p;
  }
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(cut.written(), whole.size());
}
