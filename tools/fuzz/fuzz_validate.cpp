// Mutation fuzzer for the validation driver and the settings merge.
//
// Built by CMake in a sanitizer build (the asan preset; see README.md).
// Every input is derived from (seed, iteration), so one failing iteration can
// be replayed with `--seed S --from N --count 1`. A crash, a sanitizer report,
// an escaping exception, a hang (alarm) or a slow or memory-hungry input is
// written to the findings directory before the process dies.
//
//   fuzz_validate zip    [opts] SEED.zip...   byte-level mutations of archives
//   fuzz_validate text   [opts] SEED.zip...   mutated file contents, re-zipped
//   fuzz_validate geo    [opts] SEED.zip...   generated locations.geojson
//   fuzz_validate config [opts] SEED.zip...   mutated settings JSON (merge, then validate)
//   fuzz_validate run    FILE                 replays one saved archive
//   fuzz_validate runcfg FILE [FEED.zip]      replays one saved settings text
// opts: --seed S --from N --count N --seconds T --out DIR --timeout T --slow T
#include <sanitizer/common_interface_defs.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "config/merge_delta.hpp"
#include "config/validator_config.hpp"
#include "core/result_json.hpp"
#include "pipeline/driver/driver.hpp"
#include "platform/zip_archive.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rng = std::mt19937_64;

// ---- failure capture -------------------------------------------------------

std::string g_out_dir = "/tmp/fuzz-findings";
// Mode, seed and iteration name the file a finding is saved under, so it can be matched to the
// replay options.
std::string g_mode = "none";
std::uint64_t g_seed = 1;
std::uint64_t g_iter = 0;
// Points at the input being run, or is null between inputs, in which case save_current writes
// nothing; set_current stores only a pointer, so the data must stay alive while it is current.
const std::uint8_t* g_cur = nullptr;
std::size_t g_cur_size = 0;
char g_path[512];
// Inputs whose exception escaped the driver; any makes the run fail at its end.
std::uint64_t g_exceptions = 0;

// Writes the current input to <out>/<kind>-<mode>-s<seed>-i<iter>.bin and prints where it went; if
// the file cannot be opened nothing is written but the message is still printed. Exceptions are
// counted here so fuzz can fail the run at its end.
void save_current(const char* kind) {
  if (g_cur == nullptr) return;
  if (std::strcmp(kind, "exception") == 0) ++g_exceptions;
  std::snprintf(g_path, sizeof g_path, "%s/%s-%s-s%llu-i%llu.bin", g_out_dir.c_str(), kind,
                g_mode.c_str(), static_cast<unsigned long long>(g_seed),
                static_cast<unsigned long long>(g_iter));
  FILE* f = std::fopen(g_path, "wb");
  if (f != nullptr) {
    std::fwrite(g_cur, 1, g_cur_size, f);
    std::fclose(f);
  }
  std::fprintf(stderr, "\n*** fuzz: %s at mode=%s seed=%llu iter=%llu (%zu bytes) saved to %s\n",
               kind, g_mode.c_str(), static_cast<unsigned long long>(g_seed),
               static_cast<unsigned long long>(g_iter), g_cur_size, g_path);
}

// Registered in main as the sanitizer death callback, so the input behind a sanitizer report is
// saved before the process exits.
void on_death() { save_current("crash"); }

// SIGALRM handler for the per-input alarm: the input is saved as a hang, SIGABRT is reset to its
// default action and abort ends the process.
void on_alarm(int) {
  save_current("hang");
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void set_current(const std::string& s) {
  g_cur = reinterpret_cast<const std::uint8_t*>(s.data());
  g_cur_size = s.size();
}
void set_current(const Bytes& b) {
  g_cur = b.data();
  g_cur_size = b.size();
}

// On Linux ru_maxrss is the peak resident size so far in kilobytes, so this is the peak in MB,
// which never goes down within a process.
long peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// ---- ZIP writing -----------------------------------------------------------

struct Entry {
  std::string name;
  std::string data;
  // Entries are deflated by default, and mode 0100644 is written into the high 16 bits of the
  // external attributes.
  bool deflate = true;
  std::uint16_t flags = 0;
  std::uint32_t unix_mode = 0100644;
};

// Little-endian writers; put16 keeps only the low 16 bits of its value.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Stateless level-0 deflate into a buffer of 1.5 times the input plus 4 KiB; any failure returns
// an empty string, which write_zip takes as a reason to store the entry instead.
std::string deflate_raw(const std::string& in) {
  std::string out(in.size() + in.size() / 2 + 4096, '\0');
  isal_zstream s;
  isal_deflate_stateless_init(&s);
  s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<std::uint32_t>(in.size());
  s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  s.avail_out = static_cast<std::uint32_t>(out.size());
  s.end_of_stream = 1;
  s.flush = NO_FLUSH;
  s.level = 0;
  s.gzip_flag = IGZIP_DEFLATE;
  if (isal_deflate_stateless(&s) != COMP_OK) return {};
  out.resize(s.total_out);
  return out;
}

// Writes a plain ZIP without Zip64 records, comment or descriptors: local headers and data are
// appended to b while the matching central entries collect in cd, which is appended afterwards and
// followed by the end record. Offsets and sizes are cast to 32 bits and the entry counts written
// with put16.
Bytes write_zip(const std::vector<Entry>& entries) {
  Bytes b;
  Bytes cd;
  for (const Entry& e : entries) {
    const std::uint32_t crc =
        crc32_gzip_refl(0, reinterpret_cast<const std::uint8_t*>(e.data.data()), e.data.size());
    std::string body = e.deflate ? deflate_raw(e.data) : e.data;
    // A failed deflate gives an empty body for non-empty data, and such an entry falls back to
    // stored: data "abc" with an empty body is written as method 0 with body "abc", while empty
    // data with an empty body stays method 8.
    const bool deflated = e.deflate && !(body.empty() && !e.data.empty());
    if (!deflated) body = e.data;
    const std::uint16_t method = deflated ? 8 : 0;
    // Recorded before the header, for the central entry's local-header offset.
    const std::uint32_t offset = static_cast<std::uint32_t>(b.size());
    put32(b, 0x04034b50);
    put16(b, 20);
    put16(b, e.flags);
    put16(b, method);
    put32(b, 0);
    put32(b, crc);
    put32(b, static_cast<std::uint32_t>(body.size()));
    put32(b, static_cast<std::uint32_t>(e.data.size()));
    put16(b, static_cast<std::uint32_t>(e.name.size()));
    put16(b, 0);
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), body.begin(), body.end());

    put32(cd, 0x02014b50);
    put16(cd, 0x031E);  // made by Unix
    put16(cd, 20);
    put16(cd, e.flags);
    put16(cd, method);
    put32(cd, 0);
    put32(cd, crc);
    put32(cd, static_cast<std::uint32_t>(body.size()));
    put32(cd, static_cast<std::uint32_t>(e.data.size()));
    put16(cd, static_cast<std::uint32_t>(e.name.size()));
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    // The mode goes into the high 16 bits of the external attributes, where a Unix-made entry
    // keeps it.
    put32(cd, e.unix_mode << 16);
    put32(cd, offset);
    cd.insert(cd.end(), e.name.begin(), e.name.end());
  }
  // The central directory starts right after the last entry's data.
  const std::uint32_t cd_offset = static_cast<std::uint32_t>(b.size());
  b.insert(b.end(), cd.begin(), cd.end());
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  put16(b, static_cast<std::uint32_t>(entries.size()));
  put16(b, static_cast<std::uint32_t>(entries.size()));
  put32(b, static_cast<std::uint32_t>(cd.size()));
  put32(b, cd_offset);
  put16(b, 0);
  return b;
}

// Entries of a seed archive, read with the library's own reader.
std::vector<Entry> read_entries(const Bytes& zip) {
  std::vector<Entry> out;
  auto opened = gtfs_platform::open_zip(zip);
  auto* archive = std::get_if<gtfs_platform::ZipArchive>(&opened);
  if (archive == nullptr) return out;
  for (std::size_t i = 0; i < archive->entries.size(); ++i) {
    // Entries above 4 MiB uncompressed are left out, as are entries the reader refuses to open or
    // fails to read to the end, so a seed yields only entries that decode without error.
    if (archive->entries[i].uncompressed_size > (4u << 20)) continue;  // keep runs fast
    auto r = gtfs_platform::open_entry(*archive, i);
    auto* reader = std::get_if<gtfs_platform::ZipEntryReader>(&r);
    if (reader == nullptr) continue;
    Entry e;
    e.name = archive->entries[i].name;
    char buf[65536];
    bool ok = true;
    for (;;) {
      auto got = reader->read(std::span<char>(buf, sizeof buf));
      if (got.error) {
        ok = false;
        break;
      }
      if (got.bytes == 0) break;
      e.data.append(buf, got.bytes);
    }
    if (ok) out.push_back(std::move(e));
  }
  return out;
}

// ---- mutation helpers ------------------------------------------------------

std::uint64_t pick(Rng& r, std::uint64_t n) { return n == 0 ? 0 : r() % n; }
// pick returns 0 for n = 0 instead of dividing by zero; coin(r, 3) is true about one time in
// three.
bool coin(Rng& r, int one_in) { return pick(r, one_in) == 0; }

// Candidate values for the first strategy of mutate_zip_field; write_le keeps only as many low
// bytes as the field is wide.
const std::uint32_t kInteresting32[] = {0,       1,          2,          0x7F,       0x80,
                                        0xFF,    0x100,      0x7FFF,     0x8000,     0xFFFF,
                                        0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

// Offsets inside ZIP records of the fields worth overwriting, with widths.
struct Field {
  unsigned offset;
  unsigned width;
};
// Offsets follow the layout write_zip produces: in a local header 6 and 8 are flags and method,
// 14, 18 and 22 the CRC and two sizes, 26 and 28 the name and extra lengths.
const Field kLocalFields[] = {{6, 2}, {8, 2}, {14, 4}, {18, 4}, {22, 4}, {26, 2}, {28, 2}};
// In a central entry: 4 version made by, 8 flags, 10 method, 16 to 24 the CRC and two sizes, 28 to
// 32 the three lengths, 38 the external attributes and 42 the local-header offset.
const Field kCentralFields[] = {{4, 2},  {8, 2},  {10, 2}, {16, 4}, {20, 4}, {24, 4},
                                {28, 2}, {30, 2}, {32, 2}, {38, 4}, {42, 4}};
// In the end record: 4 to 10 the two disk numbers and both entry counts, 12 and 16 the directory
// size and offset, 20 the comment length.
const Field kEocdFields[] = {{4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 4}, {16, 4}, {20, 2}};

// Every offset where the 4 little-endian signature bytes appear, including matches that fall
// inside entry data or names.
std::vector<std::size_t> find_sig(const Bytes& b, std::uint32_t sig) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i + 4 <= b.size(); ++i)
    if (b[i] == (sig & 0xFF) && b[i + 1] == ((sig >> 8) & 0xFF) &&
        b[i + 2] == ((sig >> 16) & 0xFF) && b[i + 3] == (sig >> 24))
      at.push_back(i);
  return at;
}

// Both stop at the end of the buffer, so a field cut short by truncation is written or read only
// in part.
void write_le(Bytes& b, std::size_t at, unsigned width, std::uint64_t v) {
  for (unsigned k = 0; k < width && at + k < b.size(); ++k) b[at + k] = (v >> (8 * k)) & 0xFF;
}

std::uint64_t read_le(const Bytes& b, std::size_t at, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned k = 0; k < width && at + k < b.size(); ++k)
    v |= std::uint64_t{b[at + k]} << (8 * k);
  return v;
}

// Overwrites one field of one record: chooses local header, central entry or end record, a random
// occurrence of its signature and a random field, then writes an interesting constant, the old
// value moved by -16..16, a value near the archive size, or random bits. Nothing happens if the
// signature no longer occurs.
void mutate_zip_field(Rng& r, Bytes& b) {
  static const std::uint32_t sigs[] = {0x04034b50, 0x02014b50, 0x06054b50};
  const unsigned which = pick(r, 3);
  const auto at = find_sig(b, sigs[which]);
  if (at.empty()) return;
  const std::size_t base = at[pick(r, at.size())];
  const Field* fields = which == 0 ? kLocalFields : which == 1 ? kCentralFields : kEocdFields;
  const std::size_t nf = which == 0   ? std::size(kLocalFields)
                         : which == 1 ? std::size(kCentralFields)
                                      : std::size(kEocdFields);
  const Field f = fields[pick(r, nf)];
  std::uint64_t v;
  switch (pick(r, 4)) {
    case 0:
      v = kInteresting32[pick(r, std::size(kInteresting32))];
      break;
    case 1:
      // pick - 16 wraps for small picks and the sum wraps back modulo 2^64, so the effect is
      // adding -16..16; write_le then keeps the field's low bytes. Example: a 2-byte field holding
      // 0 with pick 15 becomes 0xFFFF.
      v = read_le(b, base + f.offset, f.width) + (pick(r, 33) - 16);
      break;
    case 2:
      // Sizes and offsets that point just inside the end of the archive.
      v = b.size() - pick(r, 64);
      break;
    default:
      v = r();
      break;
  }
  write_le(b, base + f.offset, f.width, v);
}

// Applies 1 to 8 mutations in a row; three of the nine choices go to mutate_zip_field, each raw
// kind gets one.
void mutate_bytes(Rng& r, Bytes& b, const std::vector<Bytes>& pool) {
  const int rounds = 1 + pick(r, 8);
  for (int k = 0; k < rounds; ++k) {
    switch (pick(r, 9)) {
      case 0:
        if (!b.empty()) b[pick(r, b.size())] ^= 1u << pick(r, 8);
        break;
      case 1:
        if (!b.empty()) b[pick(r, b.size())] = r();
        break;
      case 2:
        // Truncates to a random shorter length, possibly empty.
        if (!b.empty()) b.resize(pick(r, b.size()));
        break;
      case 3: {  // insert random run
        const std::size_t at = pick(r, b.size() + 1);
        Bytes run(1 + pick(r, 32));
        for (auto& x : run) x = r();
        b.insert(b.begin() + at, run.begin(), run.end());
        break;
      }
      case 4: {  // erase a run
        if (b.empty()) break;
        const std::size_t at = pick(r, b.size());
        const std::size_t n = std::min<std::size_t>(1 + pick(r, 64), b.size() - at);
        b.erase(b.begin() + at, b.begin() + at + n);
        break;
      }
      // Keeps b up to cut and appends the tail of another archive from a random point; the pool
      // also holds b's own seed.
      case 5: {  // splice with another seed
        const Bytes& o = pool[pick(r, pool.size())];
        if (o.empty() || b.empty()) break;
        const std::size_t cut = pick(r, b.size());
        const std::size_t from = pick(r, o.size());
        b.resize(cut);
        b.insert(b.end(), o.begin() + from, o.end());
        break;
      }
      default:
        mutate_zip_field(r, b);
        break;
    }
  }
}

// Names the text mode gives to added or renamed entries.
const char* const kGtfsNames[] = {"agency.txt",          "stops.txt",
                                  "routes.txt",          "trips.txt",
                                  "stop_times.txt",      "calendar.txt",
                                  "calendar_dates.txt",  "shapes.txt",
                                  "frequencies.txt",     "transfers.txt",
                                  "feed_info.txt",       "translations.txt",
                                  "locations.geojson",   "areas.txt",
                                  "fare_products.txt",   "booking_rules.txt",
                                  "pathways.txt",        "levels.txt",
                                  "attributions.txt",    "office_jp.txt",
                                  "agency_jp.txt",       "pattern_jp.txt",
                                  "fare_attributes.txt", "fare_leg_rules.txt",
                                  "location_groups.txt", "location_group_stops.txt",
                                  "timeframes.txt",      "networks.txt"};

std::string random_cell(Rng& r) {
  static const char* const cells[] = {"",
                                      "\"",
                                      "\"\"",
                                      "\"a\"b",
                                      "a\"b",
                                      "\xEF\xBB\xBF",
                                      "\xC3",
                                      "\xFF\xFE",
                                      "\xED\xA0\x80",
                                      std::string_view("\0", 1).data(),
                                      "\r",
                                      "\n",
                                      "\r\n",
                                      ",",
                                      "-1",
                                      "99999999999999999999",
                                      "1e308",
                                      "NaN",
                                      "25:61:61",
                                      "99991231",
                                      "20250101",
                                      "0",
                                      " x ",
                                      "\xE2\x80\xA8",
                                      "https://e.x/",
                                      "stop_id",
                                      "trip_id"};
  std::string c = cells[pick(r, std::size(cells))];
  // Entries are read through const char*, so each stops at its first NUL; an empty result becomes
  // a single NUL byte one time in three.
  if (c.empty() && coin(r, 3)) c.assign(1, '\0');
  return c;
}

// Applies 1 to 6 edits at random positions of t, capping t at 16 MiB after each; others supplies
// headers for the header swap and may include t's own entry.
void mutate_text(Rng& r, std::string& t, const std::vector<Entry>& others) {
  const int rounds = 1 + pick(r, 6);
  for (int k = 0; k < rounds; ++k) {
    const std::size_t at = pick(r, t.size() + 1);
    switch (pick(r, 16)) {
      case 0:
        t.insert(at, 1, '"');
        break;
      case 1:
        t.insert(at, coin(r, 2) ? "\r" : "\r\n");
        break;
      case 2:
        t.insert(0, "\xEF\xBB\xBF");
        break;
      case 3:
        t.insert(at, random_cell(r));
        break;
      case 4:
        t.insert(at, 1, '\0');
        break;
      case 5:
        // A run of up to 2^21 'a' bytes, with the limit itself drawn at random so short and long
        // runs both occur.
        t.insert(at, std::string(1 + pick(r, 1 << (4 + pick(r, 18))), 'a'));
        break;  // huge field
      case 6:
        // Up to 2^17 commas.
        t.insert(at, std::string(1 + pick(r, 1 << (4 + pick(r, 14))), ','));
        break;  // many columns
      case 7:
        if (!t.empty()) t.resize(pick(r, t.size()));
        break;
      case 8: {  // duplicate a line many times
        const std::size_t nl = t.find('\n', at);
        // The line around at runs from just after the previous newline to just past the next one,
        // or to the ends of t.
        const std::size_t start = t.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t s = start == std::string::npos ? 0 : start + 1;
        const std::size_t e = nl == std::string::npos ? t.size() : nl + 1;
        if (e <= s) break;
        const std::string line = t.substr(s, e - s);
        // Copies are capped at 2000 and at 4 MiB in total: a 10,000-byte line allows 1 + pick(419)
        // copies.
        const std::size_t n = 1 + pick(r, std::min<std::size_t>(2000, (4u << 20) / line.size()));
        std::string rep;
        for (std::size_t i = 0; i < n; ++i) rep += line;
        t.insert(e, rep);
        break;
      }
      case 9:
        // About a third of the line feeds become lone carriage returns.
        for (char& c : t)
          if (c == '\n' && coin(r, 3)) c = '\r';
        break;
      case 10:
        if (!t.empty()) t[pick(r, t.size())] = static_cast<char>(0x80 + pick(r, 128));
        break;
      case 11: {  // swap in another file's header
        if (others.empty()) break;
        const std::string& o = others[pick(r, others.size())].data;
        const std::size_t nl = o.find('\n');
        t.insert(0, o.substr(0, nl == std::string::npos ? o.size() : nl + 1));
        break;
      }
      case 12:
        // An opening quote followed by up to 2999 'q' and no closing quote.
        t.insert(at, "\"" + std::string(pick(r, 3000), 'q'));
        break;  // unclosed quote
      case 13:
        if (!t.empty()) t.erase(pick(r, t.size()), 1 + pick(r, 40));
        break;
      case 14: {  // repeated header line
        const std::size_t nl = t.find('\n');
        if (nl != std::string::npos) t.insert(at, t.substr(0, nl + 1));
        break;
      }
      default:
        t.insert(at, "\n\n  \n\r\n");
        break;
    }
    if (t.size() > (16u << 20)) t.resize(16u << 20);
  }
  // Already reported: a header of millions of cells makes one notice per
  // cell. Keep headers below that so the run can look for other faults.
  const std::size_t nl = t.find('\n');
  const std::size_t head = nl == std::string::npos ? t.size() : nl;
  // Drops the first line when it holds more than 100,000 commas; head ends at the first newline or
  // at the end of t.
  if (std::count(t.begin(), t.begin() + head, ',') > 100000) t.erase(0, head);
}

// ---- GeoJSON generation ----------------------------------------------------

bool g_weird_numbers = false;  // per document: allow numbers that are not valid JSON
bool g_deep = false;           // per document: allow deeply nested coordinates

// A quarter of the numbers come from the fixed list, restricted to its first 11 entries unless the
// document allows weird numbers; the rest are uniform in -200..200 printed with 1 to 17
// significant digits, so values outside longitude and latitude ranges appear too.
std::string random_number(Rng& r) {
  static const char* const weird[] = {"1e-400",
                                      "-0",
                                      "0.0",
                                      "1E+2",
                                      "123456789012345678901234567890",
                                      "-180.0000000000001",
                                      "90",
                                      "-90.5",
                                      "181",
                                      "4.9e-324",
                                      "1.7976931348623157e308",
                                      "1e999",
                                      "-1e999",
                                      "NaN",
                                      "Infinity",
                                      "01",
                                      "1.",
                                      ".5",
                                      "-",
                                      "+1",
                                      "0x10",
                                      "true",
                                      "null",
                                      "\"1\"",
                                      "[]",
                                      "{}"};
  if (coin(r, 4)) {
    const std::size_t valid = 11;  // the first entries are valid JSON numbers
    return weird[pick(r, g_weird_numbers ? std::size(weird) : valid)];
  }
  std::uniform_real_distribution<double> d(-200, 200);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", static_cast<int>(1 + pick(r, 17)), d(r));
  return buf;
}

// Usually up to 11 points, one time in 40 up to 99,999; closed repeats the first point at the end,
// and an empty ring stays empty.
std::string random_ring(Rng& r, bool closed) {
  const std::size_t n = coin(r, 40) ? pick(r, 100000) : pick(r, 12);
  std::string s = "[";
  std::string first;
  const bool grid = coin(r, 3);
  for (std::size_t i = 0; i < n; ++i) {
    std::string pt;
    if (grid) {  // small integer grid: many collinear, duplicate and crossing points
      pt = "[" + std::to_string(static_cast<int>(pick(r, 5))) + "," +
           std::to_string(static_cast<int>(pick(r, 5))) + "]";
    } else if (coin(r, 30)) {
      pt = "[" + random_number(r) + "]";
    } else {
      pt = "[" + random_number(r) + "," + random_number(r) + (coin(r, 20) ? ",1" : "") + "]";
    }
    if (i == 0) first = pt;
    if (i) s += ",";
    s += pt;
  }
  if (closed && !first.empty()) s += "," + first;
  return s + "]";
}

// Picks one of eight shapes; depth limits nested GeometryCollections to three levels, after which
// that choice yields a bare empty array.
std::string random_geometry(Rng& r, int depth) {
  switch (pick(r, 8)) {
    case 0: {
      std::string s = "{\"type\":\"Polygon\",\"coordinates\":[";
      const int rings = pick(r, 4);
      for (int i = 0; i < rings; ++i) s += (i ? "," : "") + random_ring(r, !coin(r, 8));
      return s + "]}";
    }
    case 1: {
      std::string s = "{\"type\":\"MultiPolygon\",\"coordinates\":[";
      const int polys = pick(r, 4);
      for (int p = 0; p < polys; ++p) {
        s += p ? ",[" : "[";
        const int rings = pick(r, 3);
        for (int i = 0; i < rings; ++i) s += (i ? "," : "") + random_ring(r, !coin(r, 8));
        s += "]";
      }
      return s + "]}";
    }
    case 2: {
      if (!g_deep) return "{\"type\":\"Polygon\",\"coordinates\":[" + random_ring(r, true) + "]}";
      // Only when the document allows deep nesting: half the time 100 to 159 levels of empty
      // brackets, otherwise 1 to 2000.
      const int d = coin(r, 2) ? 100 + pick(r, 60) : 1 + pick(r, 2000);
      return "{\"type\":\"Polygon\",\"coordinates\":" + std::string(d, '[') + std::string(d, ']') +
             "}";
    }
    case 3:
      return "{\"type\":\"Point\",\"coordinates\":[1,2]}";
    case 4:
      return "null";
    case 5:
      // Values from random_number stand where a type string and a coordinate array belong.
      return "{\"type\":" + random_number(r) + ",\"coordinates\":" + random_number(r) + "}";
    case 6:
      if (depth < 3)
        return "{\"type\":\"GeometryCollection\",\"geometries\":[" + random_geometry(r, depth + 1) +
               "]}";
      return "[]";
    default:
      return "{\"type\":\"Polygon\",\"coordinates\":[" + random_ring(r, true) + "]}";
  }
}

// Sets the two per-document switches first; random_number and random_geometry read them while this
// document is built.
std::string random_geojson(Rng& r) {
  std::string s;
  g_weird_numbers = coin(r, 4);
  g_deep = coin(r, 6);
  // One time in 30 the whole document is only a run of up to 4999 '[' characters.
  if (coin(r, 30)) return std::string(pick(r, 5000), '[');
  if (coin(r, 20)) s += "\xEF\xBB\xBF";
  s += "{\"type\":\"FeatureCollection\",\"features\":[";
  // Usually up to 5 features, one time in 15 up to 19,999; generation stops once the text passes 8
  // MiB.
  const std::size_t n = coin(r, 15) ? pick(r, 20000) : pick(r, 6);
  for (std::size_t i = 0; i < n && s.size() < (8u << 20); ++i) {
    if (i) s += ",";
    // One feature in 25 is replaced by a bare number.
    if (coin(r, 25)) {
      s += random_number(r);
      continue;
    }
    s += "{\"type\":\"Feature\",";
    switch (pick(r, 5)) {
      case 0:
        break;
      case 1:
        // Ids from a set of four, so duplicate ids occur.
        s += "\"id\":\"z" + std::to_string(pick(r, 4)) + "\",";
        break;
      case 2:
        s += "\"id\":" + random_number(r) + ",";
        break;
      case 3:
        s += "\"id\":{\"a\":[1,2,{\"b\":null}]},";
        break;
      default:
        s += "\"id\":\"loc" + std::to_string(i) + "\",";
        break;
    }
    if (!coin(r, 6))
      s += "\"properties\":" + std::string(coin(r, 5) ? "[]" : "{\"stop_name\":\"x\"}") + ",";
    s += "\"geometry\":" + random_geometry(r, 0) + "}";
  }
  s += "]";
  // A second features key in the same object.
  if (coin(r, 10)) s += ",\"features\":[]";
  s += "}";
  // One document in 10 is cut at a random length.
  if (coin(r, 10) && !s.empty()) s.resize(pick(r, s.size()));
  return s;
}

// ---- settings JSON ---------------------------------------------------------

const char* const kConfigSeeds[] = {
    "{}",
    "{\"max_speed_bus_kmh\": 80.5, \"min_transfer_time_sec\": 120}",
    "{\"disabled_rule_ids\": [\"ARC_011\", \" ARC_006 \"], \"disabled_rule_ids_gtfs_jp\": []}",
    "{\"source_url\": \"https://example.org/feed.zip\", \"stop_name_best_practices\": true}",
    "{\"gtfs_jp_profile\": \"v4\", \"rural_route_ids\": [\"R1\", \"R2\"]}",
    "{\"calendar_override_rules\": [{\"route_id\": \"R1\", \"base_service_ids\": [\"WD\"], "
    "\"override_service_ids\": [\"HOL\"], \"start_date\": \"20250101\", \"end_date\": "
    "\"20251231\"}]}",
    "{\"service_day_start_hour\": 0, \"max_calendar_future_years\": 99, \"max_file_rows\": 1}",
    "{\"duration_outlier_sigma\": 1e-300, \"headway_outlier_sigma\": 1e300, "
    "\"max_trips_per_route\": 4294967295}",
    "{\"max_shape_points\": 1, \"max_stops_per_trip\": 1, \"max_total_stop_times\": 1}",
    "{\"service_gap_days\": 0, \"big_gap_days\": 4294967295, \"upcoming_service_days\": "
    "4294967295}",
    "{\"feed_expiry_warning_days\": 4294967295, \"feed_info_expiry_warning_days\": 0}",
    "{\"max_trip_duration_hours\": 0, \"stop_too_close_m\": 1e308, \"rail_stop_distance_km\": 0}",
};

// Tokens mutate_config inserts at random positions: structure, escapes, edge-case numbers,
// encoding bytes, comment openers, deep nesting and known setting keys.
const char* const kJsonTokens[] = {"{",
                                   "}",
                                   "[",
                                   "]",
                                   ",",
                                   ":",
                                   "\"",
                                   "\\u0000",
                                   "\\ud800",
                                   "\\udc00\\ud800",
                                   "null",
                                   "true",
                                   "false",
                                   "-0",
                                   "1e999",
                                   "-1e-999",
                                   "18446744073709551616",
                                   "4294967296",
                                   "1.5",
                                   "\"\"",
                                   "\"x\"",
                                   "\xEF\xBB\xBF",
                                   "\xC3\x28",
                                   "\t",
                                   "\n",
                                   "//",
                                   "/*",
                                   "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                   "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                                   "\"max_file_rows\":",
                                   "\"disabled_rule_ids\":",
                                   "\"calendar_override_rules\":",
                                   "\"service_day_start_hour\":",
                                   "\"gtfs_jp_profile\":",
                                   "\"source_url\":"};

// Starts from a seed settings text and applies 0 to 5 edits, so unedited seeds are run too.
std::string mutate_config(Rng& r) {
  std::string s = kConfigSeeds[pick(r, std::size(kConfigSeeds))];
  const int rounds = pick(r, 6);
  for (int k = 0; k < rounds; ++k) {
    const std::size_t at = pick(r, s.size() + 1);
    switch (pick(r, 6)) {
      case 0:
        s.insert(at, kJsonTokens[pick(r, std::size(kJsonTokens))]);
        break;
      case 1:
        if (!s.empty()) s.erase(pick(r, s.size()), 1 + pick(r, 8));
        break;
      case 2:
        if (!s.empty()) s[pick(r, s.size())] = static_cast<char>(r());
        break;
      // Replaces the whole text with one list of up to 149,999 strings; the ids repeat every 700,
      // so long lists are mostly duplicates.
      case 3: {  // big list of rule ids / service ids
        const std::size_t n = pick(r, 150000);
        std::string list = "[";
        for (std::size_t i = 0; i < n; ++i)
          list += (i ? ",\"" : "\"") + std::to_string(i % 700) + "\"";
        s = "{\"" + std::string(coin(r, 2) ? "disabled_rule_ids" : "rural_route_ids") +
            "\":" + list + "]}";
        break;
      }
      case 4:
        // Up to 299 opening brackets or braces, all of one kind.
        s.insert(at, std::string(pick(r, 300), coin(r, 2) ? '[' : '{'));
        break;
      default:
        if (!s.empty()) s.resize(pick(r, s.size()));
        break;
    }
  }
  return s;
}

// ---- running ---------------------------------------------------------------

struct Options {
  std::uint64_t seed = 1;
  std::uint64_t from = 0;
  // Defaults this large leave the run unbounded unless --count or --seconds is given.
  std::uint64_t count = UINT64_MAX;
  double seconds = 1e18;
  // Whole seconds passed to alarm for each input; slow is in seconds too.
  unsigned timeout = 30;
  double slow = 8;
  bool verbose = false;  // one line per input, written before it runs
  bool dump = false;     // save each input instead of running it
  std::vector<std::string> files;
};

// An unreadable path yields empty bytes.
Bytes load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the JSON result as well, so the writer sees each result; the size is returned, but both
// callers ignore it.
std::size_t run_validate(const Bytes& feed, const gtfs_config::ValidatorConfig& config) {
  auto result = gtfs_pipeline::validate_bytes_inspected(feed, config, 20250601);
  return gtfs_core::result::write_validate_result(result).size();
}

// One input; exceptions are findings too (hostile input must give JSON).
void exercise(const Bytes& feed, const gtfs_config::ValidatorConfig& config, const Options& o) {
  // Marks the feed as current before anything else, so every save below and both death and alarm
  // handlers write this input.
  set_current(feed);
  if (o.verbose)
    std::fprintf(stderr, "iter %llu: %zu bytes\n", static_cast<unsigned long long>(g_iter),
                 feed.size());
  if (o.dump) {
    save_current("input");
    return;
  }
  // Peak RSS before the run, to tell whether this input raised the peak.
  const long rss_before = peak_rss_mb();
  const auto t0 = std::chrono::steady_clock::now();
  // Armed only around validation and disarmed by alarm(0); a run longer than timeout seconds
  // triggers on_alarm, which saves the input and aborts.
  alarm(o.timeout);
  try {
    run_validate(feed, config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "exception: %s\n", e.what());
    save_current("exception");
  } catch (...) {
    save_current("exception");
  }
  alarm(0);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (secs > o.slow) {
    std::fprintf(stderr, "slow: %.1fs\n", secs);
    save_current("slow");
  }
  const long rss_after = peak_rss_mb();
  if (o.verbose) std::fprintf(stderr, "  %.2fs, peak RSS %ld MB\n", secs, rss_after);
  // The peak never falls, so only an input that lifts it above 1500 MB and by more than 200 MB is
  // saved; a peak reached earlier is not charged to later inputs.
  if (rss_after > 1500 && rss_after > rss_before + 200) {
    std::fprintf(stderr, "memory: peak RSS %ld MB -> %ld MB\n", rss_before, rss_after);
    save_current("memory");
  }
}

// Loads every seed archive with its decoded entries, then for each iteration builds one input in
// the chosen mode and runs it. Returns 2 on a setup error, 1 when any input raised an exception,
// else 0.
int fuzz(const std::string& mode, const Options& o) {
  std::vector<Bytes> pool;
  std::vector<std::vector<Entry>> parsed;
  for (const auto& f : o.files) {
    pool.push_back(load(f));
    // A seed that fails to open gives an empty entry list, but its bytes still join the pool.
    parsed.push_back(read_entries(pool.back()));
  }
  if (pool.empty()) {
    std::fprintf(stderr, "no seed archives\n");
    return 2;
  }
  const gtfs_config::ValidatorConfig defaults{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds);
  std::uint64_t done = 0;
  // Written as a difference so that from + count cannot overflow: with the default count of
  // UINT64_MAX the loop runs until the deadline.
  for (std::uint64_t i = o.from; i - o.from < o.count; ++i) {
    if (std::chrono::steady_clock::now() > deadline) break;
    g_iter = i;
    // No input is current while the next one is generated, so a fault during generation saves
    // nothing.
    g_cur = nullptr;
    // The generator depends only on seed and iteration, so --seed S --from N --count 1 rebuilds
    // iteration N exactly, given the same seed files in the same order.
    Rng r(o.seed * 0x9E3779B97F4A7C15ULL + i);
    const std::size_t s = pick(r, pool.size());
    if (mode == "zip") {
      Bytes b = pool[s];
      mutate_bytes(r, b, pool);
      exercise(b, defaults, o);
    } else if (mode == "text" || mode == "geo") {
      std::vector<Entry> entries = parsed[s];
      if (mode == "geo") {
        Entry e{"locations.geojson", random_geojson(r)};
        entries.push_back(std::move(e));
        // One time in 3 every stops.txt entry is removed as well.
        if (coin(r, 3))
          entries.erase(std::remove_if(entries.begin(), entries.end(),
                                       [](const Entry& x) { return x.name == "stops.txt"; }),
                        entries.end());
      } else {
        const int rounds = 1 + pick(r, 3);
        for (int k = 0; k < rounds; ++k) {
          // With no entries, or one time in 8, adds an entry with a GTFS name whose text is copied
          // from a random entry of the seed.
          if (entries.empty() || coin(r, 8)) {
            entries.push_back({kGtfsNames[pick(r, std::size(kGtfsNames))], ""});
            if (!parsed[s].empty()) entries.back().data = parsed[s][pick(r, parsed[s].size())].data;
          }
          Entry& e = entries[pick(r, entries.size())];
          mutate_text(r, e.data, entries);
          if (coin(r, 6)) e.deflate = !e.deflate;
          if (coin(r, 12)) e.name = kGtfsNames[pick(r, std::size(kGtfsNames))];
          if (coin(r, 20)) e.name = (coin(r, 2) ? "gtfs/" : "__MACOSX/") + e.name;
          // A random permission value from 0 to 0777.
          if (coin(r, 25)) e.unix_mode = pick(r, 01000);
          if (coin(r, 25)) e.flags = 0x0800 | (coin(r, 2) ? 0x0008 : 0);
          // Appends a copy of the edited entry, giving two entries of the same name.
          if (coin(r, 15)) entries.push_back(e);  // duplicate entry name
        }
      }
      // write_zip produces a well-formed container around the mutated texts; one time in 10 its
      // bytes are mutated as well.
      Bytes b = write_zip(entries);
      if (coin(r, 10)) mutate_bytes(r, b, pool);
      exercise(b, defaults, o);
    } else if (mode == "config") {
      // Here the settings text is the generated input: it is made current and, in dump mode, saved
      // instead of run.
      const std::string json = mutate_config(r);
      set_current(json);
      if (o.dump) {
        save_current("input");
        continue;
      }
      alarm(o.timeout);
      // The merge itself runs under the alarm, so a settings text that makes merging hang is saved
      // as a hang; a merge error simply ends the iteration.
      auto merged = gtfs_config::merge_delta(defaults, json);
      alarm(0);
      // Only a merge that yields settings goes on to validation; slow and memory checks do not
      // apply in this mode.
      if (auto* cfg = std::get_if<gtfs_config::ValidatorConfig>(&merged)) {
        // A valid settings record runs over the seed feed; save the settings on failure.
        const std::string keep = json;
        set_current(keep);
        // The seed archive is validated unmutated, so a failure points at the settings.
        const Bytes& feed = pool[s];
        alarm(o.timeout);
        try {
          run_validate(feed, *cfg);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "exception: %s\n", e.what());
          save_current("exception");
        }
        alarm(0);
      }
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 2;
    }
    ++done;
    // A progress line every 200 inputs, with the peak RSS so far.
    if (done % 200 == 0)
      std::fprintf(stderr, "[%s] iter %llu peak RSS %ld MB\n", mode.c_str(),
                   static_cast<unsigned long long>(i), peak_rss_mb());
  }
  std::fprintf(stderr, "[%s] finished: %llu inputs, seed %llu, iterations %llu..%llu\n",
               mode.c_str(), static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(o.from),
               static_cast<unsigned long long>(o.from + done));
  // Exceptions do not stop the run; their count decides the exit status here.
  if (g_exceptions > 0) {
    std::fprintf(stderr, "[%s] %llu inputs raised an exception\n", mode.c_str(),
                 static_cast<unsigned long long>(g_exceptions));
    return 1;
  }
  return 0;
}

}  // namespace

// The first argument is the mode; the rest are options or files, and anything not a known option
// is taken as a file, in order.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s zip|text|geo|config|run|runcfg [opts] FILES...\n", argv[0]);
    return 2;
  }
  std::string mode = argv[1];
  Options o;
  for (int a = 2; a < argc; ++a) {
    const std::string_view arg = argv[a];
    auto next = [&] { return std::string(argv[++a]); };
    if (arg == "--seed")
      o.seed = std::stoull(next());
    else if (arg == "--from")
      o.from = std::stoull(next());
    else if (arg == "--count")
      o.count = std::stoull(next());
    else if (arg == "--seconds")
      o.seconds = std::stod(next());
    else if (arg == "--timeout")
      o.timeout = std::stoul(next());
    else if (arg == "--slow")
      o.slow = std::stod(next());
    else if (arg == "--out")
      g_out_dir = next();
    else if (arg == "--verbose")
      o.verbose = true;
    else if (arg == "--dump")
      o.dump = true;
    else
      o.files.emplace_back(arg);
  }
  g_mode = mode;
  g_seed = o.seed;
  // From here on a sanitizer report saves the current input, and SIGALRM saves it as a hang.
  __sanitizer_set_death_callback(on_death);
  std::signal(SIGALRM, on_alarm);

  // Replay runs one saved input once, without an alarm and without catching exceptions, so any
  // fault surfaces directly.
  if (mode == "run" || mode == "runcfg") {
    const Bytes input = load(o.files.at(0));
    gtfs_config::ValidatorConfig config{};
    Bytes feed = input;
    // runcfg treats the file as settings text merged over the defaults and validates the second
    // file, or an empty feed when none is given; a merge error is printed and the exit status
    // stays 0.
    if (mode == "runcfg") {
      const std::string json(input.begin(), input.end());
      auto merged = gtfs_config::merge_delta(config, json);
      if (auto* err = std::get_if<std::string>(&merged)) {
        std::printf("settings error: %s\n", err->c_str());
        return 0;
      }
      config = std::get<gtfs_config::ValidatorConfig>(merged);
      feed = o.files.size() > 1 ? load(o.files[1]) : Bytes{};
    }
    // A fault during replay is saved under mode replay with the loaded file as the current input.
    g_mode = "replay";
    set_current(input);
    const auto t0 = std::chrono::steady_clock::now();
    auto result = gtfs_pipeline::validate_bytes_inspected(feed, config, 20250601);
    const std::string json = gtfs_core::result::write_validate_result(result);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Only the first 600 characters of the JSON are printed; its size, the time and the peak
    // memory go to stderr.
    std::printf("%s\n", json.substr(0, 600).c_str());
    std::fprintf(stderr, "%zu bytes of JSON in %.2fs, peak RSS %ld MB\n", json.size(), secs,
                 peak_rss_mb());
    return 0;
  }
  return fuzz(mode, o);
}
