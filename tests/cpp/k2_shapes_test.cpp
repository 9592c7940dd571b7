// shapes.txt: points with interned shape ids, the row findings SHP_001 to
// SHP_021 and the file's end-of-file findings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "k2_streamed_support.hpp"
#include "pipeline/k2/streamed/shape_sequence_set.hpp"
#include "pipeline/k2/streamed/shapes.hpp"

using gtfs_core::Severity;
using gtfs_pipeline::k2::shapes::kNoSequence;
using gtfs_pipeline::k2::shapes::ShapesResult;
using gtfs_pipeline::k2::shapes::validate_shapes;
using k2_streamed_support::codes_at;
using k2_streamed_support::one_file_feed;
using Strings = std::vector<std::string>;

namespace {

// Column names handed to the feed builder. kHeaderLine is the same header as raw text, and a test
// that drops a column passes its own pair of both.
const Strings kHeader = {"shape_id", "shape_pt_lat", "shape_pt_lon", "shape_pt_sequence",
                         "shape_dist_traveled"};
const std::string kHeaderLine =
    "shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence,shape_dist_traveled\n";

// Puts the header line before body, so the first body line is record 2. Builds a feed holding only
// shapes.txt and runs validate_shapes on it with a null last argument.
ShapesResult validate(const std::string& body, const Strings& header = kHeader,
                      const std::string& header_line = kHeaderLine) {
  const auto feed = one_file_feed("shapes.txt", header, header_line + body);
  return validate_shapes(feed.file, feed.bytes(), nullptr);
}

}  // namespace

TEST(K2Shapes, PointsAndInternedShapeIds) {
  const auto r = validate(
      "A,1.5,2.5,1,0\n"
      "B,-90,180,1,\n"
      "\n"
      "A,0,0,2,-0\n"
      " A,1,1,1,3.25\n");
  // Slot 0 of shape_ids holds the empty id, as the header-only case below also shows. The other
  // ids follow in first appearance, so "A" is 1, "B" is 2 and the padded " A" is 3, a shape of its
  // own.
  EXPECT_EQ(r.shape_ids, (Strings{"", "A", "B", " A"}));
  // Four rows give four points: the blank line is skipped, and the repeated "A" reuses index 1.
  ASSERT_EQ(r.points.size(), 4U);
  EXPECT_EQ(r.points[0].shape_index, 1U);
  EXPECT_EQ(r.points[1].shape_index, 2U);
  EXPECT_EQ(r.points[2].shape_index, 1U);
  EXPECT_EQ(r.points[3].shape_index, 3U);
  EXPECT_EQ(r.points[0].shape_pt_lat, 1.5);
  EXPECT_EQ(r.points[0].shape_pt_lon, 2.5);
  EXPECT_EQ(r.points[0].shape_dist_traveled, 0.0);
  // An empty shape_dist_traveled cell is stored as NaN, not as 0.
  EXPECT_TRUE(std::isnan(r.points[1].shape_dist_traveled));
  EXPECT_EQ(r.points[2].line, 4U);  // the blank line takes no number
  EXPECT_EQ(r.points[2].shape_pt_sequence, 2U);
  // Only the padded id is a finding (DQ_016); " A" and "A" are two shapes.
  EXPECT_EQ(codes_at(r.notices), (Strings{"DQ_016@5"}));
  // unavailable stays false because the entry was read.
  EXPECT_FALSE(r.unavailable);
}

TEST(K2Shapes, RowFindingsInStepOrder) {
  const auto r = validate(
      ",,,,\n"               // 2: all blank -> ARC_018, no point
      ",91,-181,x,abc\n"     // 3
      "A,NaN,inf,-1,-0.5\n"  // 4
      "A,1e400,1,3,\n"       // 5
      "A,1,1,+3,\n"          // 6: repeat of 3
      "A,1,1,3,\n"           // 7: another repeat
      ",1,1,4294967296,\n"   // 8
      ",1,1,4294967295,\n"   // 9: the largest value is kept
      "B,1,1,1.5,\n"         // 10
      "B,1,1,1.5,\n"         // 11: invalid twice: no repeat
      ",1,1,7,\n"            // 12
      ",1,1,7,\n"            // 13: empty ids share one set
      "C,1\n");              // 14: short row
  // Each row reports in a fixed order: SHP_001 for the empty shape_id, then SHP_004 for the
  // sequence, SHP_002 for latitude, SHP_003 for longitude and SHP_021 for distance. Row 3 shows
  // the full run, and row 8 shows that 4294967296 is past the accepted range.
  EXPECT_EQ(codes_at(r.notices),
            (Strings{"ARC_018@2",  "SHP_001@3",  "SHP_004@3",  "SHP_002@3",  "SHP_003@3",
                     "SHP_021@3",  "SHP_004@4",  "SHP_002@4",  "SHP_003@4",  "SHP_021@4",
                     "SHP_002@5",  "SHP_008@6",  "SHP_008@7",  "SHP_001@8",  "SHP_004@8",
                     "SHP_001@9",  "SHP_004@10", "SHP_004@11", "SHP_001@12", "SHP_001@13",
                     "SHP_008@13", "ARC_012@14", "SHP_004@14", "SHP_003@14"}));
  // Indices count across the whole list above: n[1] is SHP_001@3, whose empty id gives no
  // entity_id and an empty observed value.
  const auto& n = r.notices;
  EXPECT_FALSE(n[1].entity_id);
  EXPECT_EQ(n[1].observed_value, "");
  EXPECT_EQ(n[2].message, "shape_pt_sequence 'x' geçersiz.");
  EXPECT_EQ(n[3].observed_value, "91");
  EXPECT_EQ(n[3].message, "shape_pt_lat 91 değeri [-90, 90] aralığı dışında.");
  EXPECT_EQ(n[3].expected_value, "[-90, 90]");
  EXPECT_EQ(n[4].message, "shape_pt_lon -181 değeri [-180, 180] aralığı dışında.");
  EXPECT_EQ(n[5].message, "shape_dist_traveled 'abc' sayı olarak okunamıyor.");
  EXPECT_EQ(n[6].entity_id, "A");
  EXPECT_EQ(n[7].message, "shape_pt_lat 'NaN' geçersiz.");
  EXPECT_EQ(n[9].observed_value, "-0.5");
  EXPECT_EQ(n[9].message, "shape_dist_traveled negatif olamaz.");
  // n[11] is row 6: "+3" is read as 3, the sequence row 5 already used for shape A.
  EXPECT_EQ(n[11].observed_value, "3");
  EXPECT_EQ(n[11].message, "shape_id 'A' için shape_pt_sequence 3 yineleniyor.");
  // n[20] is row 13, and the message names the empty id as ''.
  EXPECT_EQ(n[20].message, "shape_id '' için shape_pt_sequence 7 yineleniyor.");
  // n[21] is the short row's ARC_012, reported as Info. The missing sequence and longitude follow
  // it; the latitude "1" was present, so there is no SHP_002.
  EXPECT_EQ(n[21].severity, Severity::Info);
  EXPECT_EQ(n[22].message, "shape_pt_sequence zorunludur.");
  EXPECT_EQ(n[23].message, "shape_pt_lon zorunludur.");

  // Thirteen data rows minus the all-blank row 2 leave twelve points, and the short row 14 still
  // yields one.
  ASSERT_EQ(r.points.size(), 12U);
  EXPECT_EQ(r.points[0].shape_pt_lat, 91.0);  // out of range stays
  EXPECT_EQ(r.points[0].shape_pt_sequence, kNoSequence);
  // points[1] and points[2] are rows 4 and 5: "NaN" and the overflowing "1e400" both end up as
  // NaN, while the negative distance -0.5 is kept as read.
  EXPECT_TRUE(std::isnan(r.points[1].shape_pt_lat));
  EXPECT_EQ(r.points[1].shape_dist_traveled, -0.5);
  EXPECT_TRUE(std::isnan(r.points[2].shape_pt_lat));
  EXPECT_EQ(r.points[4].shape_pt_sequence, 3U);  // repeats are still points
  // points[6] is row 9: 4294967295 raises no SHP_004, yet the stored value equals kNoSequence, the
  // same marker as row 3's unparsed 'x'.
  EXPECT_EQ(r.points[6].shape_pt_sequence, kNoSequence);
}

TEST(K2Shapes, MissingColumnsAndCharacterChecks) {
  // No shape_pt_lat column: NaN latitudes without SHP_002.
  const auto r =
      validate("A,1,1\x01,x\tq\nA\x02\n", {"shape_id", "shape_pt_lon", "shape_pt_sequence", "note"},
               "shape_id,shape_pt_lon,shape_pt_sequence,note\n");
  // In row 2 the \x01 in the sequence cell gives ARC_021 and the tab in note gives ARC_030, both
  // before the row's own SHP_004. Row 3's \x02 adds no second ARC_021, and that short row reports
  // the missing sequence and longitude.
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_021@2", "ARC_030@2", "SHP_004@2", "ARC_012@3",
                                          "SHP_004@3", "SHP_003@3"}));
  EXPECT_TRUE(std::isnan(r.points.at(0).shape_pt_lat));
}

TEST(K2Shapes, EndOfFileFindingsInOrder) {
  auto r = validate(
      "A,1,1,1,0\n"
      " shape_id,shape_pt_lat,shape_pt_lon,shape_pt_sequence, shape_dist_traveled\n"
      "A ,1,1,2,x\"y\n"
      "A,1,1,3,\"open");
  EXPECT_EQ(codes_at(r.notices),
            (Strings{"ARC_034@3", "SHP_021@4", "SHP_021@5", "ARC_013", "ARC_033@4", "DQ_016@4"}));

  // Header only, or only blank lines after it: an INFO ARC_009 without a line.
  for (const std::string body : {"", "\n\n\r\n"}) {
    r = validate(body);
    EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009"})) << body;
    EXPECT_EQ(r.notices[0].severity, Severity::Info);
    EXPECT_EQ(r.notices[0].message,
              "'shapes.txt' dosyasında başlık satırı var ama veri satırı yok.");
    // Even without data rows the empty id keeps slot 0.
    EXPECT_EQ(r.shape_ids, (Strings{""}));
  }
}

TEST(K2Shapes, UnreadableEntries) {
  // Missing entry: no notice of its own, the file then has no data rows.
  const auto other = one_file_feed("stops.txt", {"stop_id"}, "stop_id\nS\n");
  auto file = other.file;
  // Renaming the file makes validate_shapes look up shapes.txt in an archive that holds only
  // stops.txt.
  file.name = "shapes.txt";
  auto r = validate_shapes(file, other.bytes(), nullptr);
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009"}));
  EXPECT_EQ(r.notices[0].message, "'shapes.txt' dosyasında başlık satırı var ama veri satırı yok.");
  // A missing entry is reported the same way as an empty file and leaves unavailable false.
  EXPECT_FALSE(r.unavailable);

  // A read failure is reported and the file is not called empty.
  const auto bad = k2_streamed_support::crc_mismatch_feed("shapes.txt", kHeader, kHeaderLine);
  r = validate_shapes(bad.file, bad.bytes(), nullptr);
  EXPECT_EQ(codes_at(r.notices), (Strings{"ARC_009"}));
  // rfind with position 0 returns 0 only when the message starts with the read-failure text.
  EXPECT_EQ(r.notices[0].message.rfind("'shapes.txt' ZIP girdisi okunamadı: CRC-32 mismatch", 0),
            0U);
  EXPECT_EQ(r.notices[0].severity, Severity::Info);  // the rule's own severity
  // Only a failed read sets unavailable.
  EXPECT_TRUE(r.unavailable);
}

TEST(K2Shapes, SequenceSetStaysExactInAnyOrder) {
  gtfs_pipeline::k2::shapes::SequenceSet set;
  // Values come out of order and with repeats. insert_sequence returns true only the first time a
  // value enters the set, so 1, 5, 9, 3, 2 and 10 are new and the later 5, 9, 3 and 1 return
  // false.
  const std::vector<std::uint32_t> values = {1, 5, 9, 5, 3, 9, 3, 2, 10, 1};
  std::vector<bool> inserted;
  for (const auto v : values)
    inserted.push_back(gtfs_pipeline::k2::shapes::insert_sequence(set, v));
  EXPECT_EQ(inserted,
            (std::vector<bool>{true, true, true, false, true, false, false, true, true, false}));
}
