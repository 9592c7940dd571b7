/*
 * Checks the archive stage end to end. Each case builds a ZIP in memory from named entries and
 * runs parse_archive with a row limit. It then checks either the fatal error or the K1Result:
 * notices written as "code file", tables with their record numbers, present and unavailable files,
 * the layout errors and the sizes. Helpers start from a minimal feed of the five required files
 * plus calendar.txt, then replace entries by name, add new ones or remove one. Very large deflated
 * entries are built cheaply by repeating independent deflate blocks, to check that big files are
 * read only to their head and that their stored size saturates.
 */
#include <gtest/gtest.h>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/k1_parse/archive/archive_layout.hpp"
#include "pipeline/k1_parse/k1_parse.hpp"
#include "zip_test_builder.hpp"

namespace {

using namespace gtfs_pipeline::k1_parse;
using gtfs_core::Notice;
using TestEntry = zip_test::Entry;

// Only name and data are set; tests change crc, method or attributes on the returned entry when a
// case needs them.
TestEntry stored(std::string name, std::string data) {
  return TestEntry{.name = std::move(name), .data = std::move(data)};
}

// The row limit passed as max_file_rows unless a test gives its own.
constexpr std::uint32_t kRows = 1000;

const std::string kAgency = "agency_name,agency_url,agency_timezone\nA,http://a,Europe/Paris\n";
const std::string kStops = "stop_id,stop_name\ns1,One\n";
const std::string kRoutes = "route_id,route_type\nr1,3\n";
const std::string kTrips = "route_id,service_id,trip_id\nr1,c1,t1\n";
const std::string kStopTimes = "trip_id,stop_sequence,stop_id\nt1,1,s1\n";
const std::string kCalendar =
    "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
    "c1,1,1,1,1,1,0,0,20240101,20241231\n";

// The five required files and calendar.txt, at the root or below prefix.
std::vector<TestEntry> feed(const std::string& prefix = "") {
  return {
      stored(prefix + "agency.txt", kAgency),        stored(prefix + "stops.txt", kStops),
      stored(prefix + "routes.txt", kRoutes),        stored(prefix + "trips.txt", kTrips),
      stored(prefix + "stop_times.txt", kStopTimes), stored(prefix + "calendar.txt", kCalendar)};
}

// An entry whose name is already present replaces the old one in place, keeping archive order. New
// names go at the end, which matters because notices follow archive order.
std::vector<TestEntry> with(std::vector<TestEntry> entries, const std::vector<TestEntry>& more) {
  for (const auto& e : more) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const TestEntry& x) { return x.name == e.name; });
    if (it != entries.end())
      *it = e;
    else
      entries.push_back(e);
  }
  return entries;
}

std::vector<TestEntry> without(std::vector<TestEntry> entries, const std::string& name) {
  std::erase_if(entries, [&](const TestEntry& e) { return e.name == name; });
  return entries;
}

// Builds the archive and parses it; the outcome holds either a FatalError or a K1Result.
K1Outcome run(const std::vector<TestEntry>& entries, std::uint32_t rows = kRows) {
  const auto zip = zip_test::build(entries);
  return parse_archive({.archive = zip_test::view(zip), .max_file_rows = rows});
}

// On a fatal error the test is marked failed and an empty result is returned, instead of letting
// std::get throw.
K1Result parse_ok(const std::vector<TestEntry>& entries, std::uint32_t rows = kRows) {
  auto out = run(entries, rows);
  if (auto* fatal = std::get_if<gtfs_core::result::FatalError>(&out)) {
    ADD_FAILURE() << "fatal: " << fatal->message;
    return {};
  }
  return std::get<K1Result>(std::move(out));
}

// "CODE file" for every notice except the size notes, which every file gets.
std::vector<std::string> findings(const K1Result& r) {
  std::vector<std::string> out;
  for (const auto& n : r.notices)
    if (n.rule_id != "ARC_011") out.push_back(std::string(n.rule_id) + " " + n.file.value_or("-"));
  return out;
}

// Returns the first notice with that code and, when a file is given, that file. An empty file
// matches any notice; nullptr means none was found.
const Notice* find(const K1Result& r, std::string_view code, std::string_view file = {}) {
  for (const auto& n : r.notices)
    if (n.rule_id == code && (file.empty() || n.file == file)) return &n;
  return nullptr;
}

using Strings = std::vector<std::string>;

// A clean feed gives one finding besides the size notes: ARC_006 for calendar.txt. stops.txt has
// no entry_path because it sits at the root. Its first data record is number 2, since the header
// is record 1.
TEST(K1Archive, CleanFeedAtTheRoot) {
  const K1Result r = parse_ok(feed());
  EXPECT_EQ(findings(r), Strings{"ARC_006 calendar.txt"});
  EXPECT_FALSE(r.partial.any());
  EXPECT_EQ(r.files.size(), 6u);
  const RawFile& stops = r.files.at("stops.txt");
  EXPECT_EQ(stops.headers, (Strings{"stop_id", "stop_name"}));
  ASSERT_EQ(stops.rows.size(), 1u);
  EXPECT_EQ(stops.rows[0][1], "One");
  EXPECT_EQ(stops.rows.line(0), 2u);
  EXPECT_EQ(stops.size, kStops.size());
  EXPECT_FALSE(stops.entry_path);
  // The large files keep their header only; their size is the directory's.
  const RawFile& st = r.files.at("stop_times.txt");
  EXPECT_EQ(st.headers, (Strings{"trip_id", "stop_sequence", "stop_id"}));
  EXPECT_TRUE(st.rows.empty());
  EXPECT_EQ(st.size, kStopTimes.size());
  // One counter for the stage, in the order made.
  for (std::size_t i = 0; i < r.notices.size(); ++i)
    EXPECT_EQ(r.notices[i].id,
              "k1/" + std::string(r.notices[i].rule_id) + "#" + std::to_string(i + 1));
  // The size note gives the raw byte count both in its observed value and in its Turkish message.
  const Notice* size = find(r, "ARC_011", "agency.txt");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->observed_value, std::to_string(kAgency.size()) + " bytes");
  EXPECT_EQ(size->message, "'agency.txt' boyutu: " + std::to_string(kAgency.size()) + " bayt.");
  EXPECT_EQ(r.present_files.size(), 6u);
}

// A full feed below one folder sets the root prefix. Each file is reported with ARC_024 under its
// full path, but its table is stored under the short name, with entry_path keeping the full path.
// The folder entry and the __MACOSX entry raise nothing.
TEST(K1Archive, FilesBelowOneFolderAreReadUnderTheirShortNames) {
  const K1Result r = parse_ok(
      with(feed("feed/"), {stored("feed/", ""), stored("__MACOSX/feed/._stops.txt", "x")}));
  EXPECT_EQ(r.partial.root_structural_errors,
            Strings{"GTFS dosyaları ZIP kökünde değil; kök öneki 'feed/'"});
  EXPECT_EQ(findings(r),
            (Strings{"ARC_024 feed/agency.txt", "ARC_024 feed/stops.txt", "ARC_024 feed/routes.txt",
                     "ARC_024 feed/trips.txt", "ARC_024 feed/stop_times.txt",
                     "ARC_024 feed/calendar.txt", "ARC_006 calendar.txt"}));
  const Notice* moved = find(r, "ARC_024", "feed/stops.txt");
  EXPECT_EQ(moved->entity_id, "feed/stops.txt");
  EXPECT_EQ(moved->observed_value, "feed/stops.txt");
  EXPECT_EQ(moved->message,
            "'feed/stops.txt' alt dizinde bulunuyor — GTFS dosyaları ZIP kök dizininde düz "
            "olmalıdır.");
  ASSERT_TRUE(r.files.contains("stops.txt"));
  EXPECT_EQ(r.files.at("stops.txt").entry_path, "feed/stops.txt");
  EXPECT_TRUE(r.present_files.contains("stop_times.txt"));
}

// Without trips.txt, the folder is not taken as a root, so nothing below it is read. Every
// required file, trips.txt included, gets ARC_004 and is listed as unavailable, and the layout
// error is the deep-folder one.
TEST(K1Archive, IncompleteFolderIsNotARoot) {
  const K1Result r = parse_ok(without(feed("feed/"), "feed/trips.txt"));
  EXPECT_EQ(r.partial.root_structural_errors,
            Strings{"GTFS .txt dosyaları birden fazla/derin alt dizinde bulundu; kök keşfi güvenli "
                    "değil"});
  EXPECT_EQ(findings(r),
            (Strings{"ARC_024 feed/agency.txt", "ARC_024 feed/stops.txt", "ARC_024 feed/routes.txt",
                     "ARC_024 feed/stop_times.txt", "ARC_024 feed/calendar.txt",
                     "ARC_004 agency.txt", "ARC_004 stops.txt", "ARC_004 routes.txt",
                     "ARC_004 trips.txt", "ARC_004 stop_times.txt", "ARC_008 -"}));
  EXPECT_TRUE(r.files.empty());
  EXPECT_EQ(r.partial.unavailable_files,
            (Strings{"agency.txt", "stops.txt", "routes.txt", "trips.txt", "stop_times.txt"}));
  const Notice* missing = find(r, "ARC_004", "stops.txt");
  EXPECT_EQ(missing->entity_type, gtfs_core::EntityType::Feed);
  EXPECT_EQ(missing->message, "Zorunlu GTFS dosyası eksik: 'stops.txt'.");
}

// Names decide how other entries are handled: .TXT and .CSV in other letter cases, a nested zip
// and a text file in a subfolder. An entry whose Unix mode lacks read permission gets ARC_027
// before its ARC_007.
TEST(K1Archive, OtherEntriesByName) {
  TestEntry unreadable = stored("notes_only_owner_write.txt", "a\n");
  unreadable.version_made_by = zip_test::kHostUnix;
  unreadable.external_attributes = (0100000u | 0200u) << 16;  // regular file, -w-------
  const K1Result r = parse_ok(with(feed(), {stored("Notes.TXT", "x"), stored("docs/readme.md", "x"),
                                            stored("docs/Stops.CSV", "x"), stored("inner.zip", "x"),
                                            stored("sub/shapes.txt", "x"), unreadable}));
  EXPECT_EQ(findings(r),
            (Strings{"ARC_006 calendar.txt", "ARC_007 Notes.TXT", "ARC_007 docs/Stops.CSV",
                     "ARC_023 inner.zip", "ARC_024 sub/shapes.txt",
                     "ARC_027 notes_only_owner_write.txt", "ARC_007 notes_only_owner_write.txt"}));
  // The observed value is the permission bits in octal, here owner write only.
  EXPECT_EQ(find(r, "ARC_027")->observed_value, "200");
  // A text file in a folder beside a root feed is a layout finding too.
  EXPECT_EQ(r.partial.root_structural_errors,
            Strings{"GTFS .txt dosyaları birden fazla/derin alt dizinde bulundu; kök keşfi güvenli "
                    "değil"});
  EXPECT_FALSE(r.files.contains("shapes.txt"));
}

// analyse_layout works on names alone. A folder becomes the root prefix when it holds all five
// required files and no other .txt file lies outside it. __MACOSX entries, folder entries and
// non-.txt files are ignored. A stray .txt in another or deeper folder leaves no prefix and gives
// the deep-layout error, as does an incomplete folder.
TEST(K1Archive, LayoutAnalysis) {
  struct Case {
    Strings names;
    std::optional<std::string> prefix;
    std::optional<std::string> error;
  };
  const std::string deep =
      "GTFS .txt dosyaları birden fazla/derin alt dizinde bulundu; kök keşfi güvenli değil";
  const Strings required = {"agency.txt", "stops.txt", "routes.txt", "trips.txt", "stop_times.txt"};
  auto below = [&](const std::string& folder, Strings more = {}) {
    for (const auto& f : required) more.push_back(folder + f);
    return more;
  };
  const std::vector<Case> cases = {
      {required, {}, {}},
      {below("", {"docs/readme.md", "__MACOSX/._stops.txt", "__MACOSX"}), {}, {}},
      {below("", {"docs/notes.txt"}), {}, deep},
      {below("feed/", {"feed/", "docs/readme.md", "__MACOSX/feed/._stops.txt"}), "feed/",
       "GTFS dosyaları ZIP kökünde değil; kök öneki 'feed/'"},
      {below("feed/", {"feed/extra/notes.txt"}), {}, deep},
      {below("feed/", {"other/notes.txt"}), {}, deep},
      {Strings{"feed/agency.txt", "feed/stops.txt"}, {}, deep},
      {Strings{"readme.md"}, {}, {}},
  };
  for (const auto& c : cases) {
    const ArchiveLayout layout = analyse_layout(c.names);
    EXPECT_EQ(layout.root_prefix, c.prefix) << c.names.back();
    EXPECT_EQ(layout.structural_error, c.error) << c.names.back();
  }
}

// The BOM is stripped before the header is read. The table size leaves out its three bytes, while
// the size note reports the entry's raw size with them.
TEST(K1Archive, ByteOrderMarkIsRemovedAndReported) {
  const K1Result r = parse_ok(with(feed(), {stored("stops.txt", "\xEF\xBB\xBF" + kStops)}));
  EXPECT_EQ(findings(r), (Strings{"ARC_010 stops.txt", "ARC_006 calendar.txt"}));
  EXPECT_EQ(find(r, "ARC_010")->observed_value, "UTF-8 BOM (EF BB BF)");
  EXPECT_EQ(r.files.at("stops.txt").headers[0], "stop_id");
  EXPECT_EQ(r.files.at("stops.txt").size, kStops.size());
  EXPECT_EQ(find(r, "ARC_011", "stops.txt")->observed_value,
            std::to_string(kStops.size() + 3) + " bytes");
}

// Invalid UTF-8 drops the whole table, but the file still counts as present. In levels.txt the BOM
// note comes before ARC_002 and ARC_003.
TEST(K1Archive, InvalidUtf8MakesTheFileUnavailable) {
  K1Result r = parse_ok(with(feed(), {stored("stops.txt", "stop_id\n\xC3(\n"),
                                      stored("levels.txt", "\xEF\xBB\xBFlevel_id\n\xFF\n")}));
  EXPECT_EQ(findings(r),
            (Strings{"ARC_002 stops.txt", "ARC_006 calendar.txt", "ARC_006 levels.txt",
                     "ARC_010 levels.txt", "ARC_002 levels.txt", "ARC_003 levels.txt"}));
  EXPECT_EQ(r.partial.unavailable_files, (Strings{"stops.txt", "levels.txt"}));
  EXPECT_FALSE(r.files.contains("stops.txt"));
  EXPECT_TRUE(r.present_files.contains("stops.txt"));
  EXPECT_EQ(find(r, "ARC_002")->message, "'stops.txt' UTF-8 kodlamasıyla okunamıyor.");
  EXPECT_EQ(find(r, "ARC_003")->message, "'levels.txt' UTF-8 dışı olduğu için dosya atlandı.");
}

// In stops.txt the final lone CR still ends the last record, giving two rows. routes.txt, with
// CRLF throughout, raises nothing. agency.txt, whose header ends in a lone CR, gets ARC_026
// followed by two ARC_025.
TEST(K1Archive, LoneCarriageReturns) {
  const K1Result r = parse_ok(with(feed(), {stored("stops.txt", "stop_id\r\ns1\r\ns2\r"),
                                            stored("routes.txt", "route_id,route_type\r\nr1,3\r\n"),
                                            stored("agency.txt", "agency_name\rA\n")}));
  EXPECT_EQ(findings(r), (Strings{"ARC_026 agency.txt", "ARC_025 agency.txt", "ARC_025 agency.txt",
                                  "ARC_026 stops.txt", "ARC_006 calendar.txt"}));
  const Notice* cr = find(r, "ARC_026", "stops.txt");
  EXPECT_EQ(cr->observed_value, "CR not followed by LF");
  EXPECT_EQ(cr->message, "'stops.txt' CRLF veya LF dışında satır sonu içeriyor.");
  EXPECT_EQ(r.files.at("stops.txt").rows.size(), 2u);
}

// In a file read in full, an unclosed quote makes the file unavailable. The observed value is the
// tokenizer's own message.
TEST(K1Archive, UnclosedQuoteMakesTheFileUnavailable) {
  const K1Result r =
      parse_ok(with(feed(), {stored("routes.txt", "route_id,route_type\n\"r1,3\n")}));
  EXPECT_EQ(findings(r), (Strings{"ARC_013 routes.txt", "ARC_006 calendar.txt"}));
  const Notice* n = find(r, "ARC_013");
  EXPECT_EQ(n->observed_value, "Kapanmamış tırnak işareti (unclosed quote)");
  EXPECT_EQ(n->message,
            "'routes.txt' CSV tokenization hatası: Kapanmamış tırnak işareti (unclosed quote)");
  EXPECT_EQ(r.partial.unavailable_files, Strings{"routes.txt"});
  EXPECT_FALSE(r.files.contains("routes.txt"));
}

// An empty required file gets ARC_035 and no table. A required file with only a blank line after
// its header keeps an empty table, also with ARC_035. An optional header-only file keeps an empty
// table with ARC_009. None of them is listed as unavailable.
TEST(K1Archive, EmptyAndHeaderOnlyFiles) {
  K1Result r = parse_ok(
      with(feed(), {stored("stops.txt", ""), stored("routes.txt", "route_id,route_type\n\n"),
                    stored("fare_rules.txt", "fare_id\n")}));
  EXPECT_EQ(findings(r),
            (Strings{"ARC_006 calendar.txt", "ARC_006 fare_rules.txt", "ARC_009 fare_rules.txt",
                     "ARC_035 stops.txt", "ARC_035 routes.txt"}));
  EXPECT_FALSE(r.files.contains("stops.txt"));
  EXPECT_TRUE(r.files.at("routes.txt").rows.empty());
  EXPECT_TRUE(r.files.at("fare_rules.txt").rows.empty());
  EXPECT_EQ(find(r, "ARC_009")->message,
            "'fare_rules.txt' dosyasında başlık satırı var ama veri satırı yok.");
  EXPECT_EQ(find(r, "ARC_035", "stops.txt")->message,
            "Zorunlu GTFS dosyası 'stops.txt' hiç veri satırı içermiyor.");
  EXPECT_TRUE(r.partial.unavailable_files.empty());

  // A file whose only data records are dropped is header-only too.
  r = parse_ok(with(feed(), {stored("levels.txt", "level_id,level_index\n,\n")}));
  // ARC_018 for the dropped record comes before the ARC_009 it leads to.
  EXPECT_EQ(findings(r), (Strings{"ARC_006 calendar.txt", "ARC_006 levels.txt",
                                  "ARC_018 levels.txt", "ARC_009 levels.txt"}));
}

TEST(K1Archive, CalendarPairExemption) {
  // Empty calendar_dates.txt next to a non-empty calendar.txt: only notes.
  K1Result r = parse_ok(with(feed(), {stored("calendar_dates.txt", "")}));
  EXPECT_EQ(findings(r), (Strings{"ARC_006 calendar.txt", "ARC_006 calendar_dates.txt"}));
  EXPECT_EQ(find(r, "ARC_011", "calendar_dates.txt")->observed_value, "0 bytes");
  EXPECT_FALSE(r.files.contains("calendar_dates.txt"));

  // Without calendar.txt, the same empty calendar_dates.txt is no longer exempt and gets ARC_009.
  r = parse_ok(with(without(feed(), "calendar.txt"), {stored("calendar_dates.txt", "")}));
  EXPECT_EQ(findings(r), (Strings{"ARC_006 calendar_dates.txt", "ARC_009 calendar_dates.txt"}));
  EXPECT_EQ(find(r, "ARC_009")->message,
            "'calendar_dates.txt' dosyası boş veya yalnızca başlık satırı içeriyor.");

  // calendar_dates.txt is header-only by the lines of its head.
  const std::string header = "service_id,date,exception_type\n";
  // Lines holding only spaces and line ends after the header still count as header-only, yet the
  // table is kept.
  r = parse_ok(
      with(without(feed(), "calendar.txt"), {stored("calendar_dates.txt", header + "  \r\n\n")}));
  EXPECT_TRUE(find(r, "ARC_009", "calendar_dates.txt"));
  EXPECT_TRUE(r.files.contains("calendar_dates.txt"));
  // Data lines after LF, CRLF or CR line ends: not header-only.
  const std::string names = "service_id,date,exception_type";
  // Each line-end style, a lone CR included, separates the header from a real data record.
  for (const std::string_view data :
       {"\nc1,20240101,1\n", "\r\nc1,20240101,1", "\rc1,20240101,1\r"}) {
    r = parse_ok(with(without(feed(), "calendar.txt"),
                      {stored("calendar_dates.txt", names + std::string(data))}));
    EXPECT_FALSE(find(r, "ARC_009")) << data;
  }
}

// A file the stage does not know gives only its column names, read after the BOM and trimmed, so "
// b" becomes "b". No table is kept. A custom file whose quote never closes is still present, but
// gives no column names and is not listed as unavailable.
TEST(K1Archive, CustomFileGivesItsColumnNames) {
  const K1Result r = parse_ok(with(feed(), {stored("extra.txt",
                                                   "\xEF\xBB\xBF"
                                                   "a, b\n1,2\n"),
                                            stored("broken.txt", "a,\"b\n")}));
  EXPECT_EQ(findings(r),
            (Strings{"ARC_006 calendar.txt", "ARC_007 extra.txt", "ARC_007 broken.txt"}));
  EXPECT_EQ(r.custom_file_headers, (std::map<std::string, Strings>{{"extra.txt", {"a", "b"}}}));
  EXPECT_FALSE(r.files.contains("extra.txt"));
  EXPECT_TRUE(r.present_files.contains("broken.txt"));
  EXPECT_TRUE(r.partial.unavailable_files.empty());
}

TEST(K1Archive, FeedLevelCompletionChecks) {
  const K1Result r = parse_ok(
      with(without(feed(), "calendar.txt"),
           {stored("translations.txt",
                   "table_name,field_name,language,translation\nstops,stop_name,en,One\n")}));
  // ARC_031 is a feed-level notice: no file and no entity id.
  EXPECT_EQ(findings(r), (Strings{"ARC_006 translations.txt", "ARC_008 -", "ARC_031 -"}));
  const Notice* n = find(r, "ARC_031");
  EXPECT_EQ(n->entity_type, gtfs_core::EntityType::Feed);
  EXPECT_FALSE(n->entity_id);
}

// The blank line takes no record number, so s1 is record 2. The all-empty record "," is record 3
// and is dropped with ARC_018. The repeated header is record 4, with ARC_034. s2 keeps record
// number 5 though it is only the second row.
TEST(K1Archive, RecordNumbersSurviveDroppedRecords) {
  const K1Result r = parse_ok(with(feed(), {stored("stops.txt",
                                                   "stop_id,stop_name\n\ns1,One\n,\n"
                                                   "stop_id,stop_name\ns2,Two\n")}));
  const RawFile& stops = r.files.at("stops.txt");
  ASSERT_EQ(stops.rows.size(), 2u);
  EXPECT_EQ(stops.rows.line(0), 2u);
  EXPECT_EQ(stops.rows.line(1), 5u);
  EXPECT_EQ(stops.rows[1][0], "s2");
  EXPECT_EQ(find(r, "ARC_018")->line, 3u);
  EXPECT_EQ(find(r, "ARC_034")->line, 4u);
}

// A CRC off by its lowest bit on a required file ends the run with ZipUnreadable, variant
// entry_read, naming the file.
TEST(K1Archive, ReadFailures) {
  TestEntry bad = stored("stops.txt", kStops);
  bad.crc = zip_test::crc32_of(kStops) ^ 1;
  auto out = run(with(feed(), {bad}));
  ASSERT_TRUE(std::holds_alternative<gtfs_core::result::FatalError>(out));
  const auto& fatal = std::get<gtfs_core::result::FatalError>(out);
  EXPECT_EQ(fatal.code, gtfs_core::FatalCode::ZipUnreadable);
  EXPECT_EQ(fatal.params.at("variant"), "entry_read");
  EXPECT_EQ(fatal.params.at("file"), "stops.txt");

  // locations.geojson never ends the run.
  TestEntry geo = stored("locations.geojson", "{}");
  geo.crc = zip_test::crc32_of("{}") ^ 1;
  // For locations.geojson the same failure becomes LOC_012. The file is listed as unavailable but
  // present, and geojson_ok is false.
  const K1Result r = parse_ok(with(feed(), {geo}));
  const Notice* n = find(r, "LOC_012");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->message, "'locations.geojson' okunamadı: " + *n->observed_value);
  EXPECT_EQ(r.partial.unavailable_files, Strings{"locations.geojson"});
  EXPECT_TRUE(r.present_files.contains("locations.geojson"));
  EXPECT_FALSE(r.geojson_ok);
}

TEST(K1Archive, EntriesReadSideBySideAreTakenInArchiveOrder) {
  // Of two unreadable entries the first in the archive ends the run, though
  // the later one is larger and so read first.
  TestEntry bad_agency = stored("agency.txt", kAgency);
  bad_agency.crc = zip_test::crc32_of(kAgency) ^ 1;
  std::string routes = "route_id,route_type\n";
  // 100,000 rows make routes.txt far larger than agency.txt, so it would be read first if size
  // decided the order.
  for (int i = 0; i < 100'000; ++i) routes += "r" + std::to_string(i) + ",3\n";
  TestEntry bad_routes = stored("routes.txt", routes);
  bad_routes.crc = zip_test::crc32_of(routes) ^ 1;
  auto out = run(with(feed(), {bad_agency, bad_routes}));
  ASSERT_TRUE(std::holds_alternative<gtfs_core::result::FatalError>(out));
  EXPECT_EQ(std::get<gtfs_core::result::FatalError>(out).params.at("file"), "agency.txt");

  // A repeated name: both entries are reported in turn, numbered as one pass
  // over the archive, and the later entry's table is kept. Its many notices
  // (unknown columns) join the list made so far, whichever has room.
  std::string more_stops = "stop_id,stop_name";
  // The hundred unknown columns give one ARC_017 each, 100 in all, even with two data rows.
  for (int i = 0; i < 100; ++i) more_stops += ",extra_" + std::to_string(i);
  more_stops += "\ns2,Two\ns3,Three\n";
  auto entries = feed();
  entries.push_back(stored("stops.txt", more_stops));
  const K1Result r = parse_ok(entries);
  Strings sizes;
  // Both entries named stops.txt get their own size note, in archive order.
  for (const auto& n : r.notices)
    if (n.rule_id == "ARC_011" && n.file == "stops.txt") sizes.push_back(*n.observed_value);
  EXPECT_EQ(sizes, (Strings{std::to_string(kStops.size()) + " bytes",
                            std::to_string(more_stops.size()) + " bytes"}));
  for (std::size_t i = 0; i < r.notices.size(); ++i)
    EXPECT_EQ(r.notices[i].id,
              "k1/" + std::string(r.notices[i].rule_id) + "#" + std::to_string(i + 1));
  EXPECT_EQ(r.files.at("stops.txt").rows.size(), 2u);
  EXPECT_EQ(std::count_if(r.notices.begin(), r.notices.end(),
                          [](const Notice& n) { return n.rule_id == "ARC_017"; }),
            100);
}

// A readable locations.geojson with a polygon feature allows stops.txt to be missing: no ARC_004
// is raised, and the feature id z1 is collected.
TEST(K1Archive, UsableLocationsExemptStops) {
  const std::string geojson =
      R"({"type":"FeatureCollection","features":[{"type":"Feature","id":"z1","properties":{},)"
      R"("geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]}}]})";
  const K1Result r =
      parse_ok(with(without(feed(), "stops.txt"), {stored("locations.geojson", geojson)}));
  EXPECT_TRUE(r.geojson_ok);
  EXPECT_FALSE(find(r, "ARC_004"));
  EXPECT_TRUE(r.location_ids.contains("z1"));
}

// Deflate blocks of `data` that end byte-aligned with the history reset, so
// that they can be repeated to make a very large entry cheaply.
std::string independent_deflate_blocks(const std::string& data) {
  isal_zstream z;
  isal_deflate_init(&z);
  z.flush = FULL_FLUSH;
  z.end_of_stream = 0;
  // The buffer is the input size plus 1024 bytes. The checks below confirm that one call took all
  // the input, and the buffer is then cut to what was written.
  std::string out(data.size() + 1024, '\0');
  z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<std::uint32_t>(data.size());
  z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  z.avail_out = static_cast<std::uint32_t>(out.size());
  EXPECT_EQ(isal_deflate(&z), COMP_OK);
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(out.size() - z.avail_out);
  return out;
}

// A deflated large file made of a header and `rows` copies of one row.
TestEntry large(std::string name, const std::string& header, const std::string& row,
                std::uint64_t rows) {
  constexpr std::string_view kFinalEmptyBlock("\x01\x00\x00\xFF\xFF", 5);
  const std::string row_blocks = independent_deflate_blocks(row);
  std::string compressed = independent_deflate_blocks(header);
  std::uint32_t crc = zip_test::crc32_of(header);
  for (std::uint64_t i = 0; i < rows; ++i) {
    compressed += row_blocks;
    // The CRC is extended over each row's uncompressed text, so it matches the inflated data
    // without ever building the whole file.
    crc = crc32_gzip_refl(crc, reinterpret_cast<const std::uint8_t*>(row.data()), row.size());
  }
  compressed += kFinalEmptyBlock;
  // The directory holds the full 64-bit size, while the local header holds only its low 32 bits.
  // ZIP64 is switched on once the size exceeds 0xFFFFFFFE.
  const std::uint64_t size = header.size() + row.size() * rows;
  TestEntry e{.name = std::move(name)};
  e.method = 8;
  e.raw_compressed = std::move(compressed);
  e.crc = crc;
  e.cd_uncompressed = size;
  e.local_uncompressed = zip_test::detail::low32(size);
  e.zip64 = size > 0xFFFFFFFE;
  return e;
}

TEST(K1Archive, LargeFilesAreReadOnlyToTheirHead) {
  // 40 MiB of stop_times: the head gives the header, the directory the size.
  const std::string header = "trip_id,stop_sequence,stop_id\n";
  const std::string row(1024 * 1024 - 1, 'x');
  // Each row is 1,048,575 'x' plus a newline, so the 40 rows add exactly 41,943,040 bytes after
  // the header.
  const K1Result r = parse_ok(with(feed(), {large("stop_times.txt", header, row + "\n", 40)}));
  const RawFile& st = r.files.at("stop_times.txt");
  EXPECT_EQ(st.headers, (Strings{"trip_id", "stop_sequence", "stop_id"}));
  EXPECT_TRUE(st.rows.empty());
  EXPECT_EQ(st.size, header.size() + 40u * 1024 * 1024);
  EXPECT_EQ(find(r, "ARC_011", "stop_times.txt")->observed_value,
            std::to_string(header.size() + 40u * 1024 * 1024) + " bytes");
  // Only the first data record is looked at (its field count is not).
  EXPECT_EQ(findings(r), Strings{"ARC_006 calendar.txt"});
}

// Each row's headsign is a quoted run of 20,000 characters, so a head read that stops inside one
// leaves the quote open. That must not count as ARC_013 or make the file unavailable.
TEST(K1Archive, QuotedFieldOpenWhereTheHeadIsCutIsNotAnError) {
  const std::string header = "trip_id,stop_sequence,stop_id,stop_headsign\n";
  const std::string row = "t1,1,s1,\"" + std::string(20000, 'h') + "\"\n";
  K1Result r = parse_ok(with(feed(), {large("stop_times.txt", header, row, 3)}));
  EXPECT_EQ(findings(r), Strings{"ARC_006 calendar.txt"});
  EXPECT_EQ(r.files.at("stop_times.txt").headers.size(), 4u);
  EXPECT_TRUE(r.partial.unavailable_files.empty());

  // A short large file whose quote really never closes is still an error.
  r = parse_ok(with(feed(), {stored("trips.txt", "route_id,service_id,trip_id\nr1,c1,\"t1\n")}));
  EXPECT_TRUE(find(r, "ARC_013", "trips.txt"));
  EXPECT_EQ(r.partial.unavailable_files, Strings{"trips.txt"});
}

// 5 × 1024 rows of 1 MiB, plus the 53-byte header, give the total in the size note. The table's
// size field stops at 4294967295, the largest 32-bit value.
TEST(K1Archive, LargeFileSizeSaturates) {
  // 5 GiB of shapes rows, read only to 16 MiB; the size no longer wraps.
  const std::string row(1024 * 1024 - 1, '0');
  const K1Result r = parse_ok(
      with(feed(), {large("shapes.txt", "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence\n",
                          row + "\n", 5 * 1024)}));
  EXPECT_EQ(r.files.at("shapes.txt").size, 4294967295u);
  const std::uint64_t total = 53 + 5ull * 1024 * 1024 * 1024;
  EXPECT_EQ(find(r, "ARC_011", "shapes.txt")->observed_value, std::to_string(total) + " bytes");
}

}  // namespace
