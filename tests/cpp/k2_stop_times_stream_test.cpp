#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "k2_stop_times_support.hpp"
#include "pipeline/k2/stop_times/stop_times_stream.hpp"
#include "platform/page_buffer.hpp"

using namespace st_test;

namespace {

// Every record's bounds as scan_record gives them over the whole text.
std::vector<st::RecordBounds> bounds_of_whole(std::string_view text) {
  std::vector<st::RecordBounds> out;
  for (std::size_t p = 0; p < text.size();) {
    out.push_back(st::scan_record(text, p));
    p = out.back().next;
  }
  return out;
}

// The bounds the cursor finds when the text arrives in pieces cut at `cuts`.
std::vector<st::RecordBounds> bounds_in_pieces(std::string_view text,
                                               const std::vector<std::size_t>& cuts) {
  std::vector<st::RecordBounds> out;
  st::RecordCursor cursor;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(text.size());
  for (const std::size_t end : ends) {
    const bool at_end = end == text.size();
    st::RecordBounds r;
    while (cursor.bound(text.substr(0, end), at_end, r)) {
      out.push_back(r);
      cursor.advance(r);
    }
  }
  return out;
}

bool same(const std::vector<st::RecordBounds>& a, const std::vector<st::RecordBounds>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].next != b[i].next || a[i].blank != b[i].blank) return false;
  return true;
}

}  // namespace

// However the text arrives, the cursor bounds the records as one scan over
// the whole text does: line ends split from their CR, quoted line breaks,
// blank records of every form, a final record without a line break.
TEST(StopTimesStream, CursorBoundsRecordsAsOneScanWhateverThePieces) {
  const std::vector<std::string> texts = {
      "a,b\nc,d\n",
      "a,b\r\nc,d\r\n\r\n\n,\n",
      "a\rb\rc",
      "\"x\ny\",1\n\"\"\n\"\n",
      "a,\"q\"\"\r\n\",b\r\nlast",
      "a\"b,c\nd,\"e\"f\n\"open\n",
      "\n\n\r\n\"\"\r\n",
      "t,1\r",
      // Wholly quoted fields, and lines whose quotes only look paired.
      "\"a\",\"b\"\n\"\",x\r\n\"c\"\n\"\"\r\n,\"\"\n",
      "a\"b,\"c\nd\"\n\"x\"y,\"z\nw\"\n",
      "\"a,b\",\"\"\"\"\n\"q\",\"r\ns\"\n\"t\"\r\"u\"\n",
      // A quote at the start of the second 16-byte block, after a comma (a
      // field opens) and after other text (it is data).
      "ppppppppppppppp,\"x\"\npppppppppppppppx\",y,\"\nz\"\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto whole = bounds_of_whole(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
      EXPECT_TRUE(same(bounds_in_pieces(text, {cut}), whole)) << "cut at " << cut;
    std::vector<std::size_t> every;
    for (std::size_t k = 1; k < text.size(); ++k) every.push_back(k);
    EXPECT_TRUE(same(bounds_in_pieces(text, every), whole)) << "a byte at a time";
  }
}

// Lines of wholly quoted fields of every length, so that quotes and commas
// fall anywhere in the 16-byte blocks, mixed with near misses (a quote inside
// a field, text after a closing quote, a field left open, a quoted line
// break or CR): bounded as one scan bounds them, however the text arrives.
TEST(StopTimesStream, CursorBoundsQuotedLinesAsOneScan) {
  const std::vector<std::string> cells = {"",
                                          "a",
                                          "\"\"",
                                          "\"x\"",
                                          "\"a,b\"",
                                          "\"" + std::string(17, 'q') + "\"",
                                          "\"" + std::string(14, 'w') + ",\"",
                                          std::string(15, 'p'),
                                          "\"q\"\"r\"",
                                          "\"x\"y",
                                          "a\"b",
                                          "\"open",
                                          "\"l\nm\"",
                                          "\"c\rd\"",
                                          "\"",
                                          "bb",
                                          "ccc"};
  const std::vector<std::string> breaks = {"\n", "\r\n", "\r"};
  std::mt19937 rng(17);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 8);
    for (int l = 0; l < lines; ++l) {
      const int fields = 1 + static_cast<int>(rng() % 6);
      for (int f = 0; f < fields; ++f) {
        if (f > 0) text += ',';
        text += cells[rng() % cells.size()];
      }
      text += breaks[rng() % breaks.size()];
    }
    SCOPED_TRACE(testing::PrintToString(text));
    const auto whole = bounds_of_whole(text);
    EXPECT_TRUE(same(bounds_in_pieces(text, {}), whole));
    std::vector<std::size_t> cuts;
    for (std::size_t k = 1; k < text.size(); ++k)
      if (rng() % 7 == 0) cuts.push_back(k);
    EXPECT_TRUE(same(bounds_in_pieces(text, cuts), whole));
  }
}

// A body large enough for many chunks, with findings, blank records, CR LF
// ends and quoted line breaks all over it: read while inflating and parsed in
// chunks, it gives exactly the result of one pass over the whole text, also
// when the archive claims a smaller or larger size than the entry has.
TEST(StopTimesStream, ChunkedReadingGivesTheResultOfOnePass) {
  const RawFile file = header_file({"trip_id", "stop_id", "arrival_time", "departure_time",
                                    "stop_sequence", "stop_headsign", "timepoint"});
  std::string body;
  std::mt19937 rng(11);
  const std::size_t wanted = 3 * st::kChunkMinBytesCeiling + 12345;
  for (std::uint32_t trip = 0; body.size() < wanted; ++trip) {
    const std::string id = "T" + std::to_string(trip);
    for (std::uint32_t k = 1; k <= 12; ++k) {
      const std::uint32_t pick = rng() % 400;
      std::string seq = std::to_string(pick == 0 ? k - 1 : k);  // order findings now and then
      std::string time = pick == 1 ? "8:0" : "08:" + std::to_string(10 + k) + ":00";
      const std::string headsign = pick == 2 ? "\"Nord\nSud\"" : pick == 3 ? "A*B" : "";
      body += id + ",S" + std::to_string(rng() % 300) + "," + time + "," + time + "," + seq + "," +
              headsign + "," + (pick == 4 ? "7" : "1") + (k % 5 == 0 ? "\r\n" : "\n");
      if (pick == 5) body += "\n";
    }
  }
  const std::string text = entry_text(file, body);
  const auto whole = parse_cut(file, text, {});
  ASSERT_FALSE(of_rule(whole.notices, "STM_036").empty());
  ASSERT_FALSE(of_rule(whole.notices, "STM_003").empty());
  const std::string notices = notices_json(whole.notices);
  const std::string index = index_digest(whole.index);

  for (const std::uint64_t claimed :
       {std::uint64_t{text.size()}, std::uint64_t{1000}, std::uint64_t{text.size()} * 3}) {
    SCOPED_TRACE(claimed);
    zip_test::Entry e;
    e.name = "stop_times.txt";
    e.data = text;
    e.deflate = true;
    e.cd_uncompressed = claimed;
    const zip_test::Bytes zip = zip_test::build({e}).bytes;
    const auto read = st::validate_stop_times(file, zip, false, nullptr);
    EXPECT_FALSE(read.unavailable);
    EXPECT_EQ(notices_json(read.notices), notices);
    EXPECT_EQ(index_digest(read.index), index);
  }

  // A checksum mismatch, known only once every chunk is on its way: the
  // file is unavailable and nothing parsed is kept.
  zip_test::Entry bad;
  bad.name = "stop_times.txt";
  bad.data = text;
  bad.deflate = true;
  bad.crc = 12345;
  const auto unread = st::validate_stop_times(file, zip_test::build({bad}).bytes, false, nullptr);
  EXPECT_TRUE(unread.unavailable);
  EXPECT_EQ(rule_ids(unread.notices), (std::vector<std::string>{"ARC_009"}));
  EXPECT_TRUE(unread.index.rows.empty());
}

// Pages handed back read as zeros; bytes outside the whole pages of the
// range, and everything kept across a growth or a prefault, stay.
TEST(StopTimesStream, PageBufferKeepsBytesAcrossGrowthAndReleasesWholePagesOnly) {
  gtfs_platform::PageBuffer buffer;
  buffer.reserve(100);
  ASSERT_GE(buffer.capacity(), 100u);
  const std::size_t page = buffer.capacity();
  buffer.reserve(3 * page);
  for (std::size_t i = 0; i < 3 * page; ++i) buffer.data()[i] = 'x';
  buffer.reserve(64 * page);
  EXPECT_EQ(buffer.view(3 * page), std::string(3 * page, 'x'));
  buffer.release(10, 2 * page);  // covers only the second page whole
  EXPECT_EQ(buffer.data()[page - 1], 'x');
  EXPECT_EQ(buffer.data()[page], '\0');
  EXPECT_EQ(buffer.data()[2 * page - 1], '\0');
  EXPECT_EQ(buffer.data()[2 * page], 'x');
  buffer.release(64 * page, page);  // outside: ignored
  // Taking pages ahead keeps what is held, released pages included.
  buffer.prefault(page - 1, 4 * page);
  EXPECT_EQ(buffer.data()[page - 1], 'x');
  EXPECT_EQ(buffer.data()[page], '\0');
  EXPECT_EQ(buffer.data()[2 * page], 'x');
  EXPECT_EQ(buffer.data()[5 * page], '\0');
  buffer.prefault(63 * page, 8 * page);  // runs past the end: stops there
  buffer.prefault(64 * page, page);      // outside: ignored
  buffer.reset();
  EXPECT_EQ(buffer.capacity(), 0u);
}

// Chunks of at least the minimum size end where the raw trip_id changes,
// and every chunk numbers its rows as one pass does (blank lines take no
// number).
TEST(StopTimesStream, ChunksEndWhereTheTripChanges) {
  const RawFile file = header_file({"x", "trip_id"});
  // A small file: its chunks take the least minimum.
  const std::string pad(st::kChunkMinBytesFloor / 10 + 1'000, 'p');
  std::string text = "x,trip_id\n";
  // Eleven records of A pass the minimum only with the tenth; the eleventh
  // stays with them. A blank line, then B, C, D.
  for (int i = 0; i < 11; ++i) text += pad + ",A\n";
  text += "\n";
  for (const char* trip : {"B", "B", "C", "D"}) text += pad + "," + trip + "\n";
  const zip_test::Bytes zip = archive_of(file.name, text);
  auto opened = gtfs_pipeline::k2::streamed::reopen_entry(file, zip);
  auto& entry = std::get<gtfs_pipeline::k2::streamed::OpenedEntry>(opened);
  const st::StreamOutput out =
      st::read_and_parse(st::StreamInput{entry, st::find_columns(file), false, std::nullopt});
  ASSERT_FALSE(out.error);
  EXPECT_EQ(out.decompressed, text.size());
  std::vector<std::vector<std::uint32_t>> rows;
  for (const st::StChunk& c : out.chunks) {
    rows.emplace_back();
    for (const auto& r : c.rows) rows.back().push_back(r.row);
  }
  EXPECT_EQ(rows, (std::vector<std::vector<std::uint32_t>>{{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                                           {13, 14, 15, 16}}));
}
