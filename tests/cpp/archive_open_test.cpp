/*
 * Tests how k1::open_archive turns a refused ZIP buffer into a FatalError whose variant names the
 * broken part: the end record, the central directory, a local header or the entry data. It also
 * covers the entry-count and name-byte limits, how count_stream_header_conflicts counts entries
 * whose data-descriptor flag has no matching descriptor behind the data, and how read_fatal and
 * entry_index_fatal word their errors. Each archive comes from zip_test::build, whose options and
 * Built offsets let a case damage a single structure. The last test truncates the bytes and
 * overwrites them one byte at a time, to check that every refusal still carries a variant.
 */
#include "pipeline/k1_parse/archive/archive_open.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "zip_test_builder.hpp"

namespace k1 = gtfs_pipeline::k1_parse;
namespace dg = gtfs_pipeline::decompress_guard;
using gtfs_core::FatalCode;
using gtfs_core::result::FatalError;
using gtfs_platform::ZipArchive;
using Params = std::map<std::string, std::string>;

namespace {

// Returns the fatal result for bytes that must be refused. If they open instead, the test is
// marked failed and an empty FatalError comes back, so the caller's checks fail rather than crash.
FatalError fatal_of(const zip_test::Bytes& bytes) {
  auto r = k1::open_archive(bytes);
  if (auto* f = std::get_if<FatalError>(&r)) return *f;
  ADD_FAILURE() << "archive opened";
  return {};
}

// The archive views built's bytes: keep built alive while it is used.
ZipArchive opened(const zip_test::Built& built) {
  // A refusal is recorded with its message first; std::get then throws bad_variant_access, which
  // ends the test.
  auto r = k1::open_archive(built.bytes);
  if (auto* f = std::get_if<FatalError>(&r)) ADD_FAILURE() << f->message;
  return std::get<ZipArchive>(std::move(r));
}

// Writes v little-endian at byte at, the order ZIP header fields use. at() throws on an offset
// past the buffer instead of writing outside it.
void patch16(zip_test::Bytes& b, std::uint64_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// An entry with only name and data set; every other builder option keeps its default.
zip_test::Entry stored(std::string name, std::string data = "x") {
  return {.name = std::move(name), .data = std::move(data)};
}

}  // namespace

TEST(ArchiveOpen, DiagnosesWhichPartOfARefusedArchiveIsBroken) {
  const auto two = std::vector<zip_test::Entry>{stored("a.txt"), stored("b.txt")};

  {
    // 21 zero bytes are one short of the 22-byte fixed end-of-central-directory record, so only
    // the bare "archive" variant with the library's detail is expected.
    SCOPED_TRACE("21 bytes");
    const FatalError f = fatal_of(zip_test::Bytes(21, 0));
    EXPECT_EQ(f.code, FatalCode::ZipUnreadable);
    EXPECT_EQ(f.message, "ZIP arşivi açılamadı: end of central directory record not found");
    EXPECT_EQ(f.params, (Params{{"detail", "end of central directory record not found"},
                                {"variant", "archive"}}));
  }
  {
    SCOPED_TRACE("directory offset beyond the end");
    // cd_offset 5000 points past this small buffer while the end record itself reads fine, so the
    // message quotes both the bad offset and built.eocd, where the record was found.
    auto built = zip_test::build(two, {.cd_offset = 5000});
    const FatalError f = fatal_of(built.bytes);
    const std::string eocd = std::to_string(built.eocd);
    EXPECT_EQ(f.code, FatalCode::ZipUnreadable);
    EXPECT_EQ(f.message,
              "ZIP arşivi açılamadı: merkez dizin 5000. bayta işaret ediyor ama orada merkez dizin "
              "imzası yok (EOCD " +
                  eocd + ". baytta okunabildi). Kütüphane hatası: " + f.params.at("detail"));
    EXPECT_EQ(f.params.at("variant"), "archive.cd_signature");
    EXPECT_EQ(f.params.at("cd_offset"), "5000");
    EXPECT_EQ(f.params.at("eocd"), eocd);
    // Exactly four params (detail, variant, cd_offset and eocd), so any extra key fails here.
    EXPECT_EQ(f.params.size(), 4u);
  }
  {
    SCOPED_TRACE("three entries announced, two present");
    // The end record announces 3 entries but only 2 headers follow, so reading stops at
    // built.cd_end, the byte after the last real header. The detail counts from 0, so the missing
    // third entry is "entry 2".
    auto built = zip_test::build(two, {.entry_count = 3});
    const FatalError f = fatal_of(built.bytes);
    const std::string cursor = std::to_string(built.cd_end);
    EXPECT_EQ(f.params, (Params{{"cursor", cursor},
                                {"detail", "central directory entry 2 not found at byte " + cursor},
                                {"entry_count", "3"},
                                {"variant", "archive.cd_truncated"}}));
    EXPECT_EQ(f.message, "ZIP arşivi açılamadı: merkez dizin " + cursor +
                             ". bayttan sonra okunamıyor (beklenen girdi sayısı: 3). Kütüphane "
                             "hatası: central directory entry 2 not found at byte " +
                             cursor);
  }
  {
    SCOPED_TRACE("local header without its signature");
    auto entries = two;
    // b.txt's local header is pointed at byte 3, where no local signature starts. The end record
    // and the directory both parse, so the message blames overflowing data of the entry before it.
    entries[1].local_offset = 3;
    const FatalError f = fatal_of(zip_test::build(entries).bytes);
    EXPECT_EQ(f.params.at("variant"), "archive.local_header");
    EXPECT_EQ(f.params.at("name"), "b.txt");
    EXPECT_EQ(f.params.at("local_offset"), "3");
    EXPECT_EQ(f.message,
              "ZIP arşivi açılamadı: 'b.txt' yerel başlığı 3. bayta göre bozuk (imza yok); EOCD ve "
              "merkez dizin sağlam, bir önceki girdinin sıkıştırılmış verisi taşmış olabilir. "
              "Kütüphane hatası: local header of 'b.txt' not found at byte 3");
  }
  {
    SCOPED_TRACE("everything in place but the data");
    auto entries = two;
    // The directory claims 1,000,000 compressed bytes for a.txt, far past the buffer, while every
    // header stays where it belongs; the diagnosis then points at entry data.
    entries[0].cd_compressed = 1'000'000;
    const FatalError f = fatal_of(zip_test::build(entries).bytes);
    const std::string diagnosis =
        "EOCD, merkez dizin ve tüm yerel başlıklar yerinde; bozukluk girdilerin sıkıştırılmış "
        "verisinde olabilir";
    // Pins the byte length of the diagnosis text, so a change to its wording also shows up here.
    EXPECT_EQ(diagnosis.size(), 113u);
    EXPECT_EQ(f.params, (Params{{"detail", "data of 'a.txt' runs past the end of the archive"},
                                {"variant", "archive.entry_data"}}));
    EXPECT_EQ(f.message,
              "ZIP arşivi açılamadı: " + diagnosis +
                  ". Kütüphane hatası: data of 'a.txt' runs past the end of the archive");
  }
  {
    SCOPED_TRACE("Zip64 markers are left to the generic result");
    // A Zip64 end record without its locator is refused, but no Zip64-specific diagnosis is
    // attempted: the variant stays generic.
    auto built = zip_test::build(two, {.zip64_eocd = true, .zip64_locator = false});
    EXPECT_EQ(fatal_of(built.bytes).params.at("variant"), "archive");
  }
  {
    SCOPED_TRACE("a name that runs past the end is shown as ?");
    auto built = zip_test::build({stored("a.txt")}, {.comment = "zz"});
    patch16(built.bytes, built.central_offsets[0] + 28, 0xFFFF);  // name length
    patch16(built.bytes, built.central_offsets[0] + 42, 1);       // local header offset
    // Name length 0xFFFF runs past the buffer end and offset 1 holds no local signature, so the
    // local-header variant is chosen and the unreadable name is shown as ?.
    const FatalError f = fatal_of(built.bytes);
    EXPECT_EQ(f.params.at("variant"), "archive.local_header");
    EXPECT_EQ(f.params.at("name"), "?");
  }
  {
    SCOPED_TRACE("names are decoded leniently for the message");
    auto entries = two;
    // A lone 0xFF byte is never valid UTF-8. The message replaces it with U+FFFD (EF BF BD in
    // UTF-8) instead of refusing the name.
    entries[0].name = "bad\xFF";
    entries[0].local_offset = 1;
    EXPECT_EQ(fatal_of(zip_test::build(entries).bytes).params.at("name"), "bad\xEF\xBF\xBD");
  }
}

TEST(ArchiveOpen, EntryCountLimit) {
  std::vector<zip_test::Entry> entries;
  // 100,000 empty entries sit exactly at the limit and open; the 100,001st is refused with
  // ResourceLimit, so only counts above the limit are rejected.
  for (int i = 0; i < 100'000; ++i) entries.push_back(stored(std::to_string(i), ""));
  EXPECT_EQ(opened(zip_test::build(entries)).entries.size(), 100'000u);

  entries.push_back(stored("one more", ""));
  const FatalError f = fatal_of(zip_test::build(entries).bytes);
  EXPECT_EQ(f.code, FatalCode::ResourceLimit);
  EXPECT_EQ(f.message, "ZIP merkezi dizini 100000 girdilik güvenlik sınırını aşıyor.");
  EXPECT_EQ(f.params, (Params{{"limit", "100000"}, {"variant", "zip_entries"}}));
}

TEST(ArchiveOpen, NameBytesLimit) {
  // 256 names of 65,535 bytes and one of 256 bytes: exactly 16,777,216 bytes.
  std::vector<zip_test::Entry> entries;
  for (int i = 0; i < 256; ++i) {
    std::string name(65'535, 'n');
    // The prefixes 100 to 355 all have three digits, so the names stay distinct and each stays
    // 65,535 bytes long.
    name.replace(0, 3, std::to_string(100 + i));
    entries.push_back(stored(std::move(name), ""));
  }
  entries.push_back(stored(std::string(256, 'm'), ""));
  EXPECT_EQ(opened(zip_test::build(entries)).entries.size(), 257u);

  // One more byte makes 16,777,217 name bytes, one over the limit.
  entries.back().name += 'm';
  const FatalError f = fatal_of(zip_test::build(entries).bytes);
  EXPECT_EQ(f.code, FatalCode::ResourceLimit);
  EXPECT_EQ(f.message, "ZIP merkezi dizini 16777216 bayt metadata sınırını aşıyor.");
  EXPECT_EQ(f.params, (Params{{"limit", "16777216"}, {"variant", "zip_metadata"}}));
}

TEST(ArchiveOpen, StreamHeaderCensus) {
  using zip_test::Descriptor;
  // General-purpose flag bit 3: the CRC and sizes follow the data in a data descriptor.
  const std::uint16_t dd = 0x0008;
  struct Case {
    const char* what;
    zip_test::Entry entry;
    std::uint64_t expected;
  };
  // A conflict is a flagged entry whose data is not followed by a descriptor matching the
  // directory's CRC and compressed size. A descriptor without the flag is ignored, and a local
  // compressed size of 0xFFFFFFFF, the Zip64 marker, is left unjudged.
  const Case cases[] = {
      {"no descriptor flag", {.name = "a", .data = "abc"}, 0},
      {"no flag even with a stray descriptor",
       {.name = "a", .data = "abc", .descriptor = Descriptor::WithSignature},
       0},
      {"flag with a matching signed descriptor",
       {.name = "a",
        .data = "abc",
        .deflate = true,
        .flags = dd,
        .descriptor = Descriptor::WithSignature},
       0},
      {"flag with a matching unsigned descriptor",
       {.name = "a", .data = "abc", .flags = dd, .descriptor = Descriptor::WithoutSignature},
       0},
      {"flag without any descriptor", {.name = "a", .data = "abc", .flags = dd}, 1},
      {"descriptor with a wrong CRC",
       {.name = "a",
        .data = "abc",
        .flags = dd,
        .descriptor = Descriptor::WithSignature,
        .descriptor_crc = 1},
       1},
      {"descriptor with a wrong size",
       {.name = "a",
        .data = "abc",
        .flags = dd,
        .descriptor = Descriptor::WithoutSignature,
        .descriptor_compressed = 9},
       1},
      {"Zip64 sizes in the local header are not judged",
       {.name = "a", .data = "abc", .flags = dd, .local_compressed = 0xFFFFFFFF},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A second, ordinary entry follows so that a missing descriptor reads
    // into the next local header.
    const auto built = zip_test::build({c.entry, stored("next")});
    EXPECT_EQ(k1::count_stream_header_conflicts(opened(built)), c.expected);
  }
  const auto two = zip_test::build(
      {{.name = "a", .data = "1", .flags = dd}, {.name = "b", .data = "2", .flags = dd}});
  // Both entries set the flag with no descriptor, so each one counts: the census counts entries,
  // not archives.
  EXPECT_EQ(k1::count_stream_header_conflicts(opened(two)), 2u);
}

// A forged compressed size moves the spot where the descriptor is looked for. Whether that spot
// lands near the end or far past it, the entry counts as one conflict and nothing is read beyond
// the buffer.
TEST(ArchiveOpen, CensusStaysInsideTheBufferForDataThatRunsOut) {
  auto built = zip_test::build({{.name = "a", .data = "abc", .flags = 0x0008}});
  ZipArchive archive = opened(built);
  archive.entries[0].compressed_size = built.bytes.size() - 40;  // d lands near the end
  EXPECT_EQ(k1::count_stream_header_conflicts(archive), 1u);
  archive.entries[0].compressed_size = 0xFFFFFFFE;  // far beyond the end
  EXPECT_EQ(k1::count_stream_header_conflicts(archive), 1u);
}

TEST(ArchiveOpen, ReadFatalNamesTheTripOrTheReaderError) {
  struct Case {
    const char* what;
    dg::GuardState state;
    FatalCode code;
    std::string message;
    Params params;
  };
  // Each trip picks its own variant and params, with got before cap. Only NotTripped uses the
  // reader error, so the same "CRC-32 mismatch" is passed in every case.
  const Case cases[] = {
      {"entry cap",
       dg::EntryCapTrip{12'884'901'889, 12'884'901'888},
       FatalCode::DecompressionLimit,
       "'stop_times.txt' sıkıştırma koruması sınırını aştı: girdi başına açılmış-boyut sınırı "
       "aşıldı (12884901889 > 12884901888 bayt)",
       {{"cap", "12884901888"},
        {"file", "stop_times.txt"},
        {"got", "12884901889"},
        {"variant", "entry_cap"}}},
      {"archive total",
       dg::ArchiveTotalTrip{17'179'869'190, 17'179'869'184},
       FatalCode::DecompressionLimit,
       "'stop_times.txt' sıkıştırma koruması sınırını aştı: arşiv geneli açılmış-boyut sınırı "
       "aşıldı (17179869190 > 17179869184 bayt)",
       {{"cap", "17179869184"},
        {"file", "stop_times.txt"},
        {"got", "17179869190"},
        {"variant", "total_cap"}}},
      {"ratio",
       dg::RatioTrip{16'842'752, 102'400, 100},
       FatalCode::DecompressionLimit,
       "'stop_times.txt' sıkıştırma koruması sınırını aştı: sıkıştırma oranı 100:1 sınırını aştı "
       "(açılmış 16842752, sıkıştırılmış 102400 bayt)",
       {{"cap", "100"},
        {"compressed", "102400"},
        {"decompressed", "16842752"},
        {"file", "stop_times.txt"},
        {"variant", "ratio"}}},
      {"reader error",
       dg::NotTripped{},
       FatalCode::ZipUnreadable,
       "'stop_times.txt' okunamadı: CRC-32 mismatch",
       {{"detail", "CRC-32 mismatch"}, {"file", "stop_times.txt"}, {"variant", "entry_read"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FatalError f = k1::read_fatal(c.state, "stop_times.txt", {"CRC-32 mismatch"});
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.message, c.message);
    EXPECT_EQ(f.params, c.params);
  }
}

TEST(ArchiveOpen, ReadFatalOfAGuardedEntryWithAWrongCrc) {
  auto built = zip_test::build(
      {{.name = "stops.txt", .data = "stop_id\n", .deflate = true, .crc = 0xDEADBEEF}});
  ZipArchive archive = opened(built);
  std::uint64_t total = 0;
  auto guard = dg::make_guarded_reader(
      std::get<gtfs_platform::ZipEntryReader>(gtfs_platform::open_entry(archive, 0)), total,
      dg::kTxtEntryCap, archive.entries[0].compressed_size);
  std::string out;
  // The stored CRC differs from the data's, so the read fails after 8 bytes without a trip, and
  // read_fatal must report it as a reader error.
  auto err = dg::read_to_end(guard, out, 8);
  ASSERT_TRUE(err);
  const FatalError f = k1::read_fatal(guard, "stops.txt", *err);
  EXPECT_EQ(f.code, FatalCode::ZipUnreadable);
  EXPECT_EQ(f.params.at("variant"), "entry_read");
  EXPECT_EQ(f.params.at("detail"), err->text);
  EXPECT_EQ(f.message, "'stops.txt' okunamadı: " + err->text);
}

TEST(ArchiveOpen, EntryIndexFatal) {
  // The index and the reader's detail appear in both the message and the params.
  const FatalError f = k1::entry_index_fatal(7, {"'x.txt' is encrypted"});
  EXPECT_EQ(f.code, FatalCode::ZipUnreadable);
  EXPECT_EQ(f.message, "ZIP dosyası okunamadı (index 7): 'x.txt' is encrypted");
  EXPECT_EQ(
      f.params,
      (Params{{"detail", "'x.txt' is encrypted"}, {"index", "7"}, {"variant", "entry_index"}}));
}

// Truncated and altered archives end in a fatal result or an archive whose
// census stays inside the buffer; the diagnosis never reads out of bounds.
TEST(ArchiveOpen, SurvivesMutatedArchives) {
  // One entry of each kind the census inspects (deflated with a signed descriptor, Zip64, flagged
  // without a descriptor), plus a Zip64 end record, so cuts and overwrites reach every structure.
  const auto built = zip_test::build({{.name = "a.txt",
                                       .data = std::string(200, 'q'),
                                       .deflate = true,
                                       .flags = 0x0008,
                                       .descriptor = zip_test::Descriptor::WithSignature},
                                      {.name = "b.txt", .data = "plain", .zip64 = true},
                                      {.name = "c.txt", .data = "zz", .flags = 0x0008}},
                                     {.zip64_eocd = true});
  // Either outcome passes: an opened archive must survive a census, and a refusal must carry a
  // non-empty variant.
  auto try_one = [](const zip_test::Bytes& bytes) {
    auto r = k1::open_archive(bytes);
    if (auto* archive = std::get_if<ZipArchive>(&r)) {
      (void)k1::count_stream_header_conflicts(*archive);
    } else {
      EXPECT_FALSE(std::get<FatalError>(r).params.at("variant").empty());
    }
  };
  // Every prefix length from 0 to size-1, so a cut falls inside each structure once.
  for (std::size_t len = 0; len < built.bytes.size(); ++len)
    try_one(zip_test::Bytes(built.bytes.begin(), built.bytes.begin() + len));
  for (std::size_t pos = 0; pos < built.bytes.size(); ++pos) {
    // 0x00 and 0xFF clear fields, while 0x50 is 'P', the first byte of every ZIP signature, so an
    // overwrite can also forge a signature start.
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x50}}) {
      auto copy = built.bytes;
      copy[pos] = v;
      try_one(copy);
    }
  }
}
