/*
 * Tests the ZIP reader end to end on archives written by zip_test::build: open_zip parses the
 * central directory into ZipArchive entries, open_entry checks one entry and returns a
 * ZipEntryReader, read delivers its bytes in caller-sized pieces, and find_entry looks up a name.
 * Failures come back as ZipError values inside variants, and the tests match a part of their text.
 * Builder overrides write deliberately inconsistent fields so each refusal is reached, and the
 * last test feeds truncated and byte-changed archives to check that reading always ends without
 * crashing or hanging.
 */
#include "platform/zip_archive.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "zip_test_builder.hpp"

using gtfs_platform::find_entry;
using gtfs_platform::open_entry;
using gtfs_platform::open_zip;
using gtfs_platform::ZipArchive;
using gtfs_platform::ZipEntryReader;
using gtfs_platform::ZipError;

namespace {

// Records the error text as a test failure; std::get then throws std::bad_variant_access, which
// ends the test.
ZipArchive must_open(const zip_test::Built& built) {
  auto r = open_zip(zip_test::view(built));
  if (auto* e = std::get_if<ZipError>(&r)) ADD_FAILURE() << e->text;
  return std::get<ZipArchive>(std::move(r));
}

// Returns an empty string when the archive opens, so a case that expects an error text fails its
// substring check.
std::string open_error(const zip_test::Built& built) {
  auto r = open_zip(zip_test::view(built));
  if (auto* e = std::get_if<ZipError>(&r)) return e->text;
  return "";
}

struct Drained {
  std::string data;
  std::optional<ZipError> error;
};

// Reads until read reports 0 bytes or an error, keeping every byte delivered before the error; an
// open failure gives empty data with that error. The guard bounds the loop for a reader that never
// reports its end.
Drained drain(const ZipArchive& archive, std::size_t index, std::size_t chunk) {
  auto opened = open_entry(archive, index);
  if (auto* e = std::get_if<ZipError>(&opened)) return {"", *e};
  auto& reader = std::get<ZipEntryReader>(opened);
  Drained out;
  std::string buf(chunk, '\0');
  for (int guard = 0; guard < 100'000'000; ++guard) {
    auto r = reader.read(buf);
    if (r.error) {
      out.error = r.error;
      return out;
    }
    if (r.bytes == 0) return out;
    out.data.append(buf.data(), r.bytes);
  }
  ADD_FAILURE() << "reader never ended";
  return out;
}

// Letters come from a fixed seed, so every run writes the same text.
std::string pseudo_random_text(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>('a' + gen() % 26);
  return s;
}

}  // namespace

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesWithTheirMetadata) {
  // 300,000 bytes of random letters followed by a run of one letter, so the deflated size must
  // come out below the text size.
  const std::string text = pseudo_random_text(200'000, 1) + std::string(100'000, 'x');
  // Entries 0 to 3 are stored, deflated, deflated but empty, and a directory name ending in '/';
  // the checks below address them by these indexes.
  auto built = zip_test::build({{.name = "stops.txt", .data = "stop_id\n1\n"},
                                {.name = "stop_times.txt", .data = text, .deflate = true},
                                {.name = "empty.txt", .data = "", .deflate = true},
                                {.name = "dir/", .data = ""}});
  ZipArchive archive = must_open(built);
  ASSERT_EQ(archive.entries.size(), 4u);
  const auto& e = archive.entries[1];
  EXPECT_EQ(e.name, "stop_times.txt");
  EXPECT_EQ(e.method, gtfs_platform::kZipMethodDeflate);
  EXPECT_EQ(e.uncompressed_size, text.size());
  EXPECT_LT(e.compressed_size, text.size());
  EXPECT_EQ(e.crc32, zip_test::crc32_of(text));
  EXPECT_EQ(e.local_header_offset, built.local_offsets[1]);
  // The builder writes a 30-byte fixed local header and no local extra field, so the data starts
  // right after the name: local offset + 30 + 14 for stop_times.txt.
  EXPECT_EQ(e.data_offset, built.local_offsets[1] + 30 + e.name.size());

  // One byte, an odd 7, 64 KiB and 1 MiB, the last larger than any entry here, so both many small
  // reads and a single read are covered.
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{7}, std::size_t{65'536}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    auto stored = drain(archive, 0, chunk);
    EXPECT_FALSE(stored.error);
    EXPECT_EQ(stored.data, "stop_id\n1\n");
    auto deflated = drain(archive, 1, chunk);
    // The streamed message is built only when the expectation fails, that is when error holds a
    // value, so the dereference is reached only then.
    EXPECT_FALSE(deflated.error) << deflated.error->text;
    EXPECT_EQ(deflated.data, text);
    auto empty = drain(archive, 2, chunk);
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.data, "");
  }
  // The directory entry yields no data.
  EXPECT_EQ(drain(archive, 3, 16).data, "");
}

// The CRC written differs from the data's, for a stored and a deflated entry; the error must come
// only at the end of the entry, after all bytes were delivered in 4-byte reads.
TEST(ZipArchive, ChecksCrcAtTheEndOfTheEntry) {
  for (bool deflate : {false, true}) {
    SCOPED_TRACE(deflate);
    auto built = zip_test::build(
        {{.name = "a.txt", .data = "hello world", .deflate = deflate, .crc = 0x12345678}});
    ZipArchive archive = must_open(built);
    auto r = drain(archive, 0, 4);
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->text.find("CRC-32 mismatch"), std::string::npos) << r.error->text;
    EXPECT_EQ(r.data, "hello world");  // every byte was delivered before the check
  }
}

TEST(ZipArchive, ErrorsAreStickyAndTheEndIsFinal) {
  // a.txt is written with CRC 1 and fails at its end, b.txt is sound. A failed reader must repeat
  // the same error on every later read, and a finished reader must keep returning 0 bytes without
  // an error.
  auto built = zip_test::build(
      {{.name = "a.txt", .data = "abc", .crc = 1}, {.name = "b.txt", .data = "abc"}});
  ZipArchive archive = must_open(built);
  auto bad = std::get<ZipEntryReader>(open_entry(archive, 0));
  std::string buf(16, '\0');
  EXPECT_EQ(bad.read(buf).bytes, 3u);
  auto first = bad.read(buf);
  ASSERT_TRUE(first.error);
  auto again = bad.read(buf);
  ASSERT_TRUE(again.error);
  EXPECT_EQ(again.error->text, first.error->text);

  auto good = std::get<ZipEntryReader>(open_entry(archive, 1));
  EXPECT_EQ(good.read(buf).bytes, 3u);
  EXPECT_EQ(good.read(buf).bytes, 0u);
  auto after = good.read(buf);
  EXPECT_FALSE(after.error);
  EXPECT_EQ(after.bytes, 0u);
}

TEST(ZipArchive, RejectsCorruptOrTruncatedDeflateData) {
  const std::string text = pseudo_random_text(50'000, 2);
  const std::string good = zip_test::deflate_raw(text);
  struct Case {
    const char* what;
    std::string payload;
    const char* expected;
  };
  // Each payload replaces the compressed bytes while the CRC and sizes still describe text, so
  // only the deflate decoder can reject the entry; an empty payload counts as a stream that ends
  // early.
  const Case cases[] = {
      {"truncated stream", good.substr(0, good.size() / 2),
       "compressed data ends before the end of the deflate stream"},
      {"reserved block type", std::string("\x07\x00\x00", 3), "invalid deflate data"},
      {"stored block with bad length complement", std::string("\x01\x05\x00\x00\x00hello", 10),
       "invalid deflate data"},
      {"empty data", "", "compressed data ends before the end of the deflate stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto built = zip_test::build(
        {{.name = "a.txt", .data = text, .deflate = true, .raw_compressed = c.payload}});
    ZipArchive archive = must_open(built);
    auto r = drain(archive, 0, 4096);
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->text.find(c.expected), std::string::npos) << r.error->text;
  }
}

// Both entries keep their sizes and offset only in the Zip64 extra field, and the end record is
// reached through the Zip64 locator, so the offsets checked come from the 64-bit fields.
TEST(ZipArchive, ReadsZip64RecordsAndExtraFields) {
  auto built =
      zip_test::build({{.name = "a.txt", .data = "alpha", .zip64 = true},
                       {.name = "b.txt", .data = "beta beta beta", .deflate = true, .zip64 = true}},
                      {.zip64_eocd = true});
  ZipArchive archive = must_open(built);
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[1].local_header_offset, built.local_offsets[1]);
  EXPECT_EQ(drain(archive, 0, 3).data, "alpha");
  EXPECT_EQ(drain(archive, 1, 3).data, "beta beta beta");
}

TEST(ZipArchive, RefusesBrokenContainers) {
  zip_test::Entry entry{.name = "a.txt", .data = "abc"};
  struct Case {
    const char* what;
    zip_test::Built built;
    const char* expected;
  };
  auto tiny = zip_test::build({entry});
  // 21 bytes is one short of the 22-byte end record the builder writes (signature, two disk
  // numbers, two counts, size, offset, comment length), so no record fits.
  tiny.bytes.resize(21);
  auto huge_data = entry;
  // A compressed size of 1,000,000 in the central directory points far past the end of this small
  // archive.
  huge_data.cd_compressed = 1'000'000;
  auto zip64_no_extra = entry;
  // Without zip64 set, low32 writes 0xFFFFFFFF unchanged, a Zip64 marker with no extra field to
  // resolve it.
  zip64_no_extra.cd_uncompressed = 0xFFFFFFFF;
  auto bad_local = entry;
  // Offset 5 lands inside the first local header, where no local header signature starts.
  bad_local.local_offset = 5;
  auto far_local = entry;
  far_local.local_offset = 0xFFFFFFF0;
  // Each case names the first check that must fail: with three entries announced and one written,
  // entry 1 is missing, and cd_offset 1 << 30 is the byte 1073741824 that the message names.
  const Case cases[] = {
      {"shorter than an end record", tiny, "end of central directory record not found"},
      {"no end record", zip_test::Built{zip_test::Bytes(1000, 'x')},
       "end of central directory record not found"},
      {"three entries announced, one present", zip_test::build({entry}, {.entry_count = 3}),
       "central directory entry 1 not found"},
      {"directory offset past the end", zip_test::build({entry}, {.cd_offset = 1u << 30}),
       "central directory entry 0 not found at byte 1073741824"},
      {"data past the end", zip_test::build({huge_data}), "data of 'a.txt' runs past the end"},
      {"zip64 marker without extra field", zip_test::build({zip64_no_extra}),
       "Zip64 extended information missing"},
      {"local header missing", zip_test::build({bad_local}),
       "local header of 'a.txt' not found at byte 5"},
      {"local header beyond the archive", zip_test::build({far_local}),
       "local header of 'a.txt' not found"},
      {"zip64 markers without locator",
       zip_test::build({entry}, {.zip64_eocd = true, .zip64_locator = false}),
       "Zip64 end of central directory locator not found"},
      {"entry count far beyond the data",
       zip_test::build({entry}, {.entry_count = std::uint64_t{1} << 60, .zip64_eocd = true}),
       "central directory entry 1 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = open_error(c.built);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

// A comment of 65,535 bytes, the largest a 16-bit length allows, puts the record's start 22 +
// 65,535 = 65,557 bytes before the end, which must still be found; one more trailing byte makes it
// 65,558.
TEST(ZipArchive, FindsTheEndRecordWithinTheCommentWindow) {
  zip_test::Entry entry{.name = "a.txt", .data = "abc"};
  auto longest = zip_test::build({entry}, {.comment = std::string(65'535, 'c')});
  EXPECT_EQ(must_open(longest).entries.size(), 1u);
  // One byte of trailing data beyond the longest comment puts the record out of reach.
  longest.bytes.push_back('c');
  EXPECT_EQ(open_error(longest), "end of central directory record not found");
}

// Both refusals come from open_entry, not open_zip, which still lists all three entries; flag bit
// 0 marks encryption and method 12 is not one the reader decodes.
TEST(ZipArchive, RefusesEntriesItCannotRead) {
  auto built = zip_test::build({{.name = "enc.txt", .data = "x", .flags = 1},
                                {.name = "bz.txt", .data = "x", .method = 12},
                                {.name = "ok.txt", .data = "x"}});
  ZipArchive archive = must_open(built);
  auto text = [&](std::size_t i) {
    auto r = open_entry(archive, i);
    auto* e = std::get_if<ZipError>(&r);
    return e ? e->text : std::string();
  };
  EXPECT_EQ(text(0), "'enc.txt' is encrypted");
  EXPECT_EQ(text(1), "'bz.txt' uses unsupported compression method 12");
  EXPECT_EQ(text(2), "");
  // Index 3 equals the entry count and is refused with the count in the message.
  EXPECT_EQ(text(3), "entry index 3 out of range (3 entries)");
}

// Entry 1 sets flag 0x0800 and is read as UTF-8, entry 0 does not and is read as CP437. Two
// entries share the name stops.txt and find_entry must return the later index, 3; lookups match
// case exactly.
TEST(ZipArchive, DecodesNamesAndFindsTheLastOfEqualNames) {
  auto built = zip_test::build({{.name = "st\x80ps.txt", .data = "cp437"},
                                {.name = "\xC3\xA7\xFF.txt", .data = "utf8", .flags = 0x0800},
                                {.name = "stops.txt", .data = "first"},
                                {.name = "stops.txt", .data = "second"}});
  ZipArchive archive = must_open(built);
  EXPECT_EQ(archive.entries[0].name, "st\xC3\x87ps.txt");          // CP437 0x80 is U+00C7
  EXPECT_EQ(archive.entries[1].name, "\xC3\xA7\xEF\xBF\xBD.txt");  // invalid byte as U+FFFD
  EXPECT_EQ(find_entry(archive, "stops.txt"), 3u);
  EXPECT_EQ(find_entry(archive, "STOPS.TXT"), std::nullopt);
}

// Only entries made on a Unix host report a mode, taken from the high 16 bits of the external
// attributes with the file-type bits dropped: 0100644 gives 0644 and 0100000 gives 0, while
// all-zero attributes and a DOS host give none.
TEST(ZipArchive, ReportsUnixPermissionBitsOnlyFromUnixHosts) {
  auto built = zip_test::build(
      {{.name = "a", .version_made_by = zip_test::kHostUnix, .external_attributes = 0100644u << 16},
       {.name = "b", .version_made_by = zip_test::kHostUnix, .external_attributes = 0100000u << 16},
       {.name = "c", .version_made_by = zip_test::kHostUnix, .external_attributes = 0},
       {.name = "d",
        .version_made_by = zip_test::kHostDos,
        .external_attributes = 0100644u << 16}});
  ZipArchive archive = must_open(built);
  EXPECT_EQ(archive.entries[0].unix_mode, 0644u);
  EXPECT_EQ(archive.entries[1].unix_mode, 0u);
  EXPECT_EQ(archive.entries[2].unix_mode, std::nullopt);
  EXPECT_EQ(archive.entries[3].unix_mode, std::nullopt);
}

// Every truncation and many single-byte changes of a small archive must be
// refused or read without crashing or hanging.
TEST(ZipArchive, SurvivesMutatedArchives) {
  // A deflated entry, a Zip64 entry and a long run, so mutations reach the decoder, the
  // extra-field parser and the central directory.
  auto built =
      zip_test::build({{.name = "a.txt", .data = pseudo_random_text(300, 3), .deflate = true},
                       {.name = "b.txt", .data = "plain text", .zip64 = true},
                       {.name = "c.txt", .data = std::string(500, 'z'), .deflate = true}});
  // Opens the bytes and drains every entry of an archive that opens; results are not checked, only
  // that each call returns.
  auto try_all = [](const zip_test::Bytes& bytes) {
    auto r = open_zip(bytes);
    if (auto* archive = std::get_if<ZipArchive>(&r))
      for (std::size_t i = 0; i < archive->entries.size(); ++i) (void)drain(*archive, i, 64);
  };
  // Every prefix, from empty to one byte short of the whole archive.
  for (std::size_t len = 0; len < built.bytes.size(); ++len)
    try_all(zip_test::Bytes(built.bytes.begin(), built.bytes.begin() + len));
  for (std::size_t pos = 0; pos < built.bytes.size(); ++pos) {
    // Each byte position is set in turn to 0x00, 0xFF and 0x80 on a fresh copy.
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
      auto copy = built.bytes;
      copy[pos] = v;
      try_all(copy);
    }
  }
}
