// TRF_003, TRF_006, TRF_007, TRF_008, TRF_009, TRF_010, TRF_012, TRF_013, TRF_014, TRF_015,
// TRF_016, TRF_017, TRF_018, TRF_019, TRF_020, TRF_021, XFL_020, XFL_021
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <fmt/format.h>

#include "pipeline/common/hash_shards.hpp"
#include "pipeline/k4_cross_ref/endpoint_ids.hpp"
#include "pipeline/k4_cross_ref/input_files.hpp"
#include "pipeline/k4_cross_ref/steps.hpp"
#include "platform/haversine.hpp"
#include "platform/unicode.hpp"
#include "platform/worker_pool.hpp"

namespace gtfs_pipeline::k4_cross_ref {
namespace {

using gtfs_core::EntityType;
using k2::transfers::TransferRecord;
using k2::trips::pooled;

// A transfer longer than this (seconds) is implausible.
constexpr std::uint32_t kMaxTransferSeconds = 3600;
// Used only to show the transfer time in minutes in the TRF_010 message. For example, 5400 s is
// shown as "90 dakika", because {:.0f} rounds 5400 / 60.0.
constexpr double kSecondsPerMinute = 60.0;
// Fastest plausible walk between two transfer stops (metres per second).
constexpr double kMaxWalkingSpeed = 2.0;
// This is twice the earth radius. With it, D·atan2(√a, √(1−a)) gives the great-circle distance in
// metres without a separate factor of two.
constexpr double kEarthDiameterMetres = 12742000.0;
constexpr double kMetresPerKm = 1000.0;
// These transfer_type values make a row a linked-trip transfer in check_row. Only those rows get
// TRF_013, TRF_014, TRF_019 and TRF_015.
constexpr std::uint32_t kLinkedInSeat = 4;
constexpr std::uint32_t kLinkedReboard = 5;
// These are location_type values. wrong_stop_kind refuses any type from kEntrance to kBoardingArea
// inclusive. station_in_linked refuses kStation, but only on linked rows.
constexpr std::uint32_t kStation = 1;
constexpr std::uint32_t kEntrance = 2;
constexpr std::uint32_t kBoardingArea = 4;
// Distinct stop ids one job of the worker pool looks up.
constexpr std::size_t kStopsPerJob = 4096;

using OptText = std::optional<std::string>;
using Found = std::vector<notice_factory::Finding>;

// An absent cell and a cell holding an empty text both count as not present. check_conflicts uses
// this, so such a row only joins the conflict search through a trip or route id with text.
bool present(const OptText& value) { return value && !value->empty(); }

// A stop id named by transfers, looked up once per distinct id.
struct TransferStop {
  // Set whenever the entity map holds the id, even if its record index falls outside the stops
  // records. So TRF_003 stays quiet while record stays null and the record-based checks skip the
  // stop.
  bool declared = false;                          // in stops.txt
  const k2::stops::StopRecord* record = nullptr;  // its record, when within range
  // Left default-constructed when the record lacks stop_lat or stop_lon. fast_walk tests the
  // record's coordinates itself before reading point.
  gtfs_platform::GeoPoint point;                  // the record's position, when it has one
};

// One side of a transfer: its column names and values.
struct Side {
  std::string_view stop_field;
  std::string_view trip_field;
  std::string_view route_field;
  const std::string& stop_id;
  const OptText& trip_id;
  const OptText& route_id;
  const TransferStop& stop;
};

Side from_side(const TransferRecord& t, const TransferStop& stop) {
  return {"from_stop_id",
          "from_trip_id",
          "from_route_id",
          t.from_stop_id,
          t.from_trip_id,
          t.from_route_id,
          stop};
}
Side to_side(const TransferRecord& t, const TransferStop& stop) {
  return {"to_stop_id", "to_trip_id",  "to_route_id", t.to_stop_id,
          t.to_trip_id, t.to_route_id, stop};
}

// run must fill ends_ and stops_ before any row is checked. check_row and every check it calls are
// const, so the pool's blocks only read this shared state.
class TransferCheck {
 public:
  TransferCheck(const K4Input& in, const StopTimesTables& tables, K4State& state)
      : in_(in), tables_(tables), state_(state) {}

  void run() {
    const auto& transfers = in_.records.transfers;
    // Each distinct stop text from both columns gets one interned id. ends_.rows[row] then holds
    // the row's from and to ids, which index stops_ and are packed in check_duplicates.
    ends_ = intern_endpoints(transfers.size(), [&](std::size_t row) {
      return std::pair<std::string_view, std::string_view>(transfers[row].from_stop_id,
                                                           transfers[row].to_stop_id);
    });
    stops_.resize(ends_.ids.size());
    // Ceiling division: 10000 distinct ids give (10000 + 4095) / 4096 = 3 jobs, covering 0–4095,
    // 4096–8191 and 8192–9999. Each job writes only its own slice of stops_, so no two jobs touch
    // the same element.
    const std::size_t jobs = (stops_.size() + kStopsPerJob - 1) / kStopsPerJob;
    gtfs_platform::worker_pool::for_each_index(jobs, [&](std::size_t job) {
      const std::size_t end = std::min(stops_.size(), (job + 1) * kStopsPerJob);
      for (std::size_t id = job * kStopsPerJob; id < end; ++id)
        stops_[id] = resolve(ends_.ids.text(static_cast<std::uint32_t>(id)));
    });
    // The rows are checked on their own, block by block on the pool.
    state_.emit_by_blocks(transfers.size(), [&](std::size_t first, std::size_t last, Found& out) {
      for (std::size_t i = first; i < last; ++i) check_row(out, transfers[i], ends_.rows[i]);
    });
    // The conflict and duplicate checks compare rows with each other, so they run after the
    // per-row pass on a single collected list. Their findings follow all per-row findings.
    Found found;
    check_conflicts(found);
    check_duplicates(found);
    state_.emit_all(std::move(found));
  }

 private:
  const K4Input& in_;
  const StopTimesTables& tables_;
  K4State& state_;
  EndpointIds ends_;                 // the stop ids of the rows, both columns
  std::vector<TransferStop> stops_;  // per interned stop id

  // Every finding from this file is tied to transfers.txt and the row's line. entity_id is set
  // only where a caller passes it: the trip and route checks TRF_018 and TRF_006 to TRF_009.
  static void emit(Found& out, const TransferRecord& t, std::string_view code, std::string field,
                   OptText observed, OptText expected, OptText scope, std::string message,
                   std::string_view remediation, OptText entity_id = std::nullopt) {
    out.push_back({.code = code,
                   .entity_type = EntityType::Transfer,
                   .entity_id = std::move(entity_id),
                   .scope_key = std::move(scope),
                   .file = std::string(kTransfersFile),
                   .line = t.line,
                   .field = std::move(field),
                   .observed = std::move(observed),
                   .expected = std::move(expected),
                   .message = std::move(message),
                   .remediation = remediation});
  }

  // There are three outcomes. An undeclared id gives all defaults. A declared id whose index is
  // beyond the stops records gives declared with no record. Otherwise the record is set, plus its
  // point when both coordinates exist.
  TransferStop resolve(std::string_view id) const {
    TransferStop out;
    const auto it = in_.entity_map.stop_ids.find(id);
    if (it == in_.entity_map.stop_ids.end()) return out;
    out.declared = true;
    // The map's index is bounds-checked before use. An index past the stops vector leaves record
    // null instead of reading out of range.
    if (it->second >= in_.records.stops.size()) return out;
    out.record = &in_.records.stops[it->second];
    if (out.record->stop_lat && out.record->stop_lon)
      out.point = gtfs_platform::geo_point(*out.record->stop_lat, *out.record->stop_lon);
    return out;
  }
  // Returns null for an absent column, an id unknown to the entity map, or an index beyond the
  // trip records. Callers treat null as an unknown trip and skip any check that needs the trip.
  const k2::trips::TripRecord* trip(const OptText& id) const {
    if (!id) return nullptr;
    const auto it = in_.entity_map.trip_ids.find(*id);
    if (it == in_.entity_map.trip_ids.end() || it->second >= in_.records.trips.size())
      return nullptr;
    return &in_.records.trips[it->second];
  }
  const k2::routes::RouteRecord* route(std::string_view id) const {
    const auto it = in_.entity_map.route_ids.find(id);
    if (it == in_.entity_map.route_ids.end() || it->second >= in_.records.routes.size())
      return nullptr;
    return &in_.records.routes[it->second];
  }
  // A trip stores its route id only as an index into the trip intern pool; pooled turns that index
  // back into the text.
  std::string_view route_of(const k2::trips::TripRecord& t) const {
    return pooled(in_.records.trip_intern.route_id_pool, t.route_id_idx);
  }

  // The scope key trims white space around each stop id. For example, from " A" and to "B " give
  // "A|B", so padded and unpadded spellings share a scope.
  static std::string pair_key(const TransferRecord& t) {
    return fmt::format("{}|{}", gtfs_platform::trim_white_space(t.from_stop_id),
                       gtfs_platform::trim_white_space(t.to_stop_id));
  }

  // Checks run in a fixed order and all append to the same out. A row's findings therefore come in
  // this order, with TRF_017 for both sides before XFL_021 and XFL_020 last among the trip checks.
  void check_row(Found& out, const TransferRecord& t, const EndIds& ids) const {
    const bool linked = t.transfer_type == kLinkedInSeat || t.transfer_type == kLinkedReboard;
    const Side from = from_side(t, stops_[ids.from]);
    const Side to = to_side(t, stops_[ids.to]);
    unknown_stop(out, t, from);
    unknown_stop(out, t, to);
    long_transfer(out, t);
    fast_walk(out, t, from.stop, to.stop);
    trip_and_route_ids(out, t);
    if (linked) {
      // Only a trip id column without a value raises TRF_013 here. One finding covers both
      // columns, whichever is absent.
      if (!t.from_trip_id || !t.to_trip_id)
        emit(out, t, "TRF_013", "from_trip_id|to_trip_id", std::nullopt,
             "both trip_id values are required for type 4/5", std::nullopt,
             fmt::format("transfer_type={} için from_trip_id ve to_trip_id zorunludur.",
                         *t.transfer_type),
             "Linked-trip transfer için her iki trip_id alanını doldurun.");
      trip_without_stop_times(out, t, from);
      trip_without_stop_times(out, t, to);
      route_types_differ(out, t);
    }
    // The same condition is checked twice with different codes. So a trip whose route differs from
    // the given route id yields both TRF_017 and XFL_020, differing only in message and
    // remediation.
    route_mismatch(out, t, from, "TRF_017");
    route_mismatch(out, t, to, "TRF_017");
    stop_not_on_trip(out, t, from);
    stop_not_on_trip(out, t, to);
    route_mismatch(out, t, from, "XFL_020");
    route_mismatch(out, t, to, "XFL_020");
    // The stop-kind checks run only when stops.txt declared at least one id.
    if (!in_.entity_map.stop_ids.empty()) {
      wrong_stop_kind(out, t, from);
      wrong_stop_kind(out, t, to);
      if (linked) {
        station_in_linked(out, t, from);
        station_in_linked(out, t, to);
      }
    }
  }

  // An empty stop id is skipped. A declared id passes even when its record could not be reached.
  void unknown_stop(Found& out, const TransferRecord& t, const Side& s) const {
    if (s.stop_id.empty() || s.stop.declared) return;
    emit(out, t, "TRF_003", std::string(s.stop_field), s.stop_id, std::nullopt, pair_key(t),
         fmt::format("{} '{}' stops.txt'te tanımlı değil.", s.stop_field, s.stop_id),
         "Geçerli bir stop_id kullanın veya eksik durağı stops.txt'e ekleyin.");
  }

  void long_transfer(Found& out, const TransferRecord& t) const {
    // The bound is inclusive. 3600 passes, while 3601 gives TRF_010 with observed "3601s" and the
    // message showing 60 minutes.
    if (!t.min_transfer_time || *t.min_transfer_time <= kMaxTransferSeconds) return;
    const auto seconds = *t.min_transfer_time;
    emit(out, t, "TRF_010", "min_transfer_time", fmt::format("{}s", seconds),
         fmt::format("≤ {}s", kMaxTransferSeconds), pair_key(t),
         fmt::format("'{}' → '{}' aktarmasının min_transfer_time değeri {}s ({:.0f} dakika) "
                     "çok uzun.",
                     t.from_stop_id, t.to_stop_id, seconds, seconds / kSecondsPerMinute),
         "min_transfer_time değerini gözden geçirin; gerçekçi bir aktarma süresi girin.");
  }

  void fast_walk(Found& out, const TransferRecord& t, const TransferStop& from_stop,
                 const TransferStop& to_stop) const {
    // A zero time is skipped because speed divides by it below.
    if (!t.min_transfer_time || *t.min_transfer_time == 0) return;
    const auto* from = from_stop.record;
    const auto* to = to_stop.record;
    if (from == nullptr || to == nullptr) return;
    if (!from->stop_lat || !from->stop_lon || !to->stop_lat || !to->stop_lon) return;
    constexpr double r = gtfs_platform::kRadiansPerDegree;
    const double lat1 = *from->stop_lat * r;
    const double lat2 = *to->stop_lat * r;
    // When even a bound of the distance fits the walking speed, the distance is not needed.
    const double most_metres =
        gtfs_platform::max_distance_km(from_stop.point, to_stop.point) * kMetresPerKm;
    // For example, a bound of 500 m with min_transfer_time 300 gives 500 < 600, so the row passes
    // without trigonometry. Because the test is strict, a bound equal to the limit goes on to the
    // exact distance.
    if (most_metres < kMaxWalkingSpeed * *t.min_transfer_time) return;
    const double half_dlat = std::sin((lat2 - lat1) / 2.0);
    const double half_dlon = std::sin((*to->stop_lon * r - *from->stop_lon * r) / 2.0);
    const double cos_product = from_stop.point.cos_lat * to_stop.point.cos_lat;
    // This is the haversine term. The cos_lat values stored in the two points take the place of
    // cos φ1·cos φ2, so no cosine is computed per row.
    const double a = half_dlat * half_dlat + cos_product * half_dlon * half_dlon;
    // Worked example: stops 1000 m apart with min_transfer_time 300 give speed 3.33 > 2.00, so
    // TRF_020 reports "3.33 m/s" and "1000m".
    const double metres = kEarthDiameterMetres * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
    const double speed = metres / *t.min_transfer_time;
    // Written as a negated greater-than, so a NaN speed returns without a notice.
    if (!(speed > kMaxWalkingSpeed)) return;
    emit(out, t, "TRF_020", "min_transfer_time", fmt::format("{:.2f} m/s", speed), "≤ 2.00 m/s",
         std::nullopt,
         fmt::format("'{}' → '{}' aktarması {:.0f}m mesafeyi {}s içinde yürümeyi gerektiriyor "
                     "({:.2f} m/s).",
                     t.from_stop_id, t.to_stop_id, metres, *t.min_transfer_time, speed),
         "min_transfer_time değerini artırın veya aktarma duraklarını doğrulayın.");
  }

  void trip_and_route_ids(Found& out, const TransferRecord& t) const {
    // Compares the raw texts. TRF_006 and TRF_007 below can still fire on the same row for the
    // same unknown trip.
    if (t.from_trip_id && t.to_trip_id && *t.from_trip_id == *t.to_trip_id)
      emit(out, t, "TRF_018", "from_trip_id", *t.from_trip_id, std::nullopt, std::nullopt,
           fmt::format("from_trip_id ve to_trip_id aynı sefer ('{}'); aktarmanın bir anlamı "
                       "yok.",
                       *t.from_trip_id),
           "from_trip_id ve to_trip_id farklı seferler olmalıdır.", *t.from_trip_id);
    if (t.from_trip_id && trip(t.from_trip_id) == nullptr)
      emit(out, t, "TRF_006", "from_trip_id", *t.from_trip_id, std::nullopt, *t.from_trip_id,
           fmt::format("from_trip_id '{}' trips.txt'te tanımlı değil.", *t.from_trip_id),
           "Geçerli bir trip_id kullanın.");
    if (t.to_trip_id && trip(t.to_trip_id) == nullptr)
      emit(out, t, "TRF_007", "to_trip_id", *t.to_trip_id, std::nullopt, *t.to_trip_id,
           fmt::format("to_trip_id '{}' trips.txt'te tanımlı değil.", *t.to_trip_id),
           "Geçerli bir trip_id kullanın.");
    // Routes can only be known to be undeclared when routes.txt was read.
    if (unavailable(in_, kRoutesFile)) return;
    if (t.from_route_id && route(*t.from_route_id) == nullptr)
      emit(out, t, "TRF_008", "from_route_id", *t.from_route_id, std::nullopt, *t.from_route_id,
           fmt::format("from_route_id '{}' routes.txt'te tanımlı değil.", *t.from_route_id),
           "Geçerli bir route_id kullanın.");
    if (t.to_route_id && route(*t.to_route_id) == nullptr)
      emit(out, t, "TRF_009", "to_route_id", *t.to_route_id, std::nullopt, *t.to_route_id,
           fmt::format("to_route_id '{}' routes.txt'te tanımlı değil.", *t.to_route_id),
           "Geçerli bir route_id kullanın.");
  }

  void trip_without_stop_times(Found& out, const TransferRecord& t, const Side& s) const {
    // Only trips declared in trips.txt are considered here, since unknown trips already got
    // TRF_006 or TRF_007. has_trip decides whether stop_times.txt has rows for the trip.
    if (!s.trip_id || trip(s.trip_id) == nullptr || tables_.has_trip(*s.trip_id)) return;
    emit(out, t, "TRF_014", std::string(s.trip_field), *s.trip_id, std::nullopt, std::nullopt,
         fmt::format("{} '{}' trips.txt'te mevcut ancak stop_times.txt'te hiç kaydı yok; "
                     "in-seat aktarma gerçekleşemez.",
                     s.trip_field, *s.trip_id),
         "İlgili seferin stop_times.txt kayıtlarını ekleyin.");
  }

  // Returns nullopt when the trip or its route cannot be resolved. So TRF_019 needs both sides
  // fully resolvable.
  std::optional<std::uint32_t> route_type_of(const OptText& trip_id) const {
    const auto* tr = trip(trip_id);
    if (tr == nullptr) return std::nullopt;
    const auto* r = route(route_of(*tr));
    if (r == nullptr) return std::nullopt;
    return r->route_type;
  }

  void route_types_differ(Found& out, const TransferRecord& t) const {
    if (!t.from_trip_id || !t.to_trip_id) return;
    const auto from = route_type_of(t.from_trip_id);
    const auto to = route_type_of(t.to_trip_id);
    // For example, a from trip on a route with type 3 and a to trip on a route with type 0 give
    // observed "from=3, to=0".
    if (!from || !to || *from == *to) return;
    emit(out, t, "TRF_019", "from_trip_id", fmt::format("from={}, to={}", *from, *to), std::nullopt,
         std::nullopt,
         fmt::format("In-seat aktarma: from_trip_id '{}' route_type={}, to_trip_id '{}' "
                     "route_type={} — uyumsuz.",
                     *t.from_trip_id, *from, *t.to_trip_id, *to),
         "In-seat aktarma yapan seferler aynı route_type'a sahip olmalıdır.");
  }

  void route_mismatch(Found& out, const TransferRecord& t, const Side& s,
                      std::string_view code) const {
    if (!s.trip_id || !s.route_id) return;
    const auto* tr = trip(s.trip_id);
    if (tr == nullptr) return;
    const std::string_view actual = route_of(*tr);
    if (actual == *s.route_id) return;
    // The side is told apart by its trip column name, only to pick the remediation text.
    const bool from = s.trip_field == "from_trip_id";
    std::string message;
    std::string_view remediation;
    if (code == "TRF_017") {
      message = fmt::format("{} '{}' route_id '{}' ile ilişkili, ancak {} '{}' belirtilmiş.",
                            s.trip_field, *s.trip_id, actual, s.route_field, *s.route_id);
      remediation = from ? "from_route_id'yi ilgili seferin route_id'siyle eşleştirin."
                         : "to_route_id'yi ilgili seferin route_id'siyle eşleştirin.";
    } else {
      message = fmt::format("{} '{}' seferinin gerçek hattı '{}', ancak {} '{}' belirtilmiş.",
                            s.trip_field, *s.trip_id, actual, s.route_field, *s.route_id);
      remediation =
          "Aktarma kaydındaki route_id'yi ilgili seferin gerçek hat kodu ile güncelleyin.";
    }
    // The route id given in the transfer is the observed value. The trip's actual route from
    // trips.txt is the expected one.
    emit(out, t, code, std::string(s.route_field), *s.route_id, std::string(actual), std::nullopt,
         std::move(message), remediation);
  }

  void stop_not_on_trip(Found& out, const TransferRecord& t, const Side& s) const {
    // Unknown trips are left to TRF_006 and TRF_007.
    if (!s.trip_id || s.stop_id.empty() || trip(s.trip_id) == nullptr) return;
    const auto& index = in_.records.stop_times_index;
    const auto stop_idx = index.stop_index.find(s.stop_id);
    const auto stops = index.trip_stop_set.find(*s.trip_id);
    // The stop counts as served only when it is in the stop_times stop index and the trip's stop
    // set holds that index. Missing from either index means XFL_021.
    if (stop_idx != index.stop_index.end() && stops != index.trip_stop_set.end() &&
        stops->second.contains(stop_idx->second))
      return;
    const bool from = s.stop_field == "from_stop_id";
    emit(out, t, "XFL_021", std::string(s.stop_field), s.stop_id, std::nullopt, std::nullopt,
         fmt::format("{} '{}', {} '{}' seferinin stop_times kayıtlarında yer almıyor.",
                     s.stop_field, s.stop_id, s.trip_field, *s.trip_id),
         from ? "from_stop_id'yi from_trip_id'nin gerçekten geçtiği bir durak ile değiştirin."
              : "to_stop_id'yi to_trip_id'nin gerçekten geçtiği bir durak ile değiştirin.");
  }

  void wrong_stop_kind(Found& out, const TransferRecord& t, const Side& s) const {
    const auto* st = s.stop.record;
    // An absent location_type passes. Only kEntrance through kBoardingArea inclusive is refused.
    if (st == nullptr || !st->location_type || *st->location_type < kEntrance ||
        *st->location_type > kBoardingArea)
      return;
    emit(out, t, "TRF_021", std::string(s.stop_field), s.stop_id, "location_type 0 or 1",
         std::nullopt,
         fmt::format("{} '{}' location_type={}; aktarma yalnızca durak (0) veya istasyon (1) "
                     "referansı alabilir.",
                     s.stop_field, s.stop_id, *st->location_type),
         "transfers.txt'te giriş/çıkış, ara düğüm veya biniş alanı yerine durak ya da istasyon "
         "referansı kullanın.");
  }

  void station_in_linked(Found& out, const TransferRecord& t, const Side& s) const {
    const auto* st = s.stop.record;
    // Only a location_type holding kStation raises TRF_015. An absent one is not equal to it.
    if (st == nullptr || st->location_type != kStation) return;
    emit(out, t, "TRF_015", std::string(s.stop_field), s.stop_id, "location_type != 1",
         std::nullopt,
         fmt::format("{} '{}' bir istasyon (location_type=1); linked-trip transfer'da durak (0) "
                     "olmalı.",
                     s.stop_field, s.stop_id),
         "Linked-trip transfer için durak (location_type=0) referansı kullanın.");
  }

  // Rows naming a trip or route that repeat all six ids of an earlier row.
  void check_conflicts(Found& out) const {
    // The map keeps each key's first line. The key joins the raw, untrimmed texts, with absent
    // cells written as empty, e.g. "A|B|T1||||".
    absl::flat_hash_map<std::string, std::uint64_t> first_row;
    for (const auto& t : in_.records.transfers) {
      if (!present(t.from_trip_id) && !present(t.to_trip_id) && !present(t.from_route_id) &&
          !present(t.to_route_id))
        continue;
      std::string key = fmt::format("{}|{}|{}|{}|{}|{}", t.from_stop_id, t.to_stop_id,
                                    t.from_trip_id.value_or(""), t.to_trip_id.value_or(""),
                                    t.from_route_id.value_or(""), t.to_route_id.value_or(""));
      // try_emplace never overwrites. A third repeat therefore still cites the first row's line,
      // not the second's.
      const auto [it, inserted] = first_row.try_emplace(key, t.line);
      if (inserted) continue;
      emit(out, t, "TRF_016",
           "from_stop_id|to_stop_id|from_trip_id|to_trip_id|from_route_id|to_route_id",
           std::move(key), std::nullopt, std::nullopt,
           fmt::format("Aynı (from_stop, to_stop, trip, route) kombinasyonunda çakışan transfer "
                       "kaydı (ilk görünüm: satır {}); öncelik belirsiz.",
                       it->second),
           "Çakışan transfer satırlarından birini kaldırın veya alanları farklılaştırın.");
    }
  }

  // Stop-to-stop rows (no trip or route id at all) that repeat an earlier pair,
  // keyed by the pair's interned ids and found in hash shards on the pool.
  void check_duplicates(Found& out) const {
    constexpr unsigned kIdBits = 32;
    const auto& transfers = in_.records.transfers;
    // Packs the from id into the high 32 bits and the to id into the low 32 bits. From 3 and to 7
    // give 0x0000000300000007, so the pair is ordered: A→B and B→A differ.
    const auto pair = [&](std::size_t row) {
      return (std::uint64_t{ends_.rows[row].from} << kIdBits) | ends_.rows[row].to;
    };
    // The arguments are a hash per row, a filter choosing which rows take part, and a factory for
    // the equality test. Each repeat returned names the repeating row and the earlier row it
    // matches.
    const auto repeats = hash_shards::repeated_rows(
        transfers.size(), [&](std::size_t row) { return absl::Hash<std::uint64_t>{}(pair(row)); },
        [&](std::size_t row) {
          const auto& t = transfers[row];
          // Tests absence of the values, unlike check_conflicts, which tests present().
          return !t.from_trip_id && !t.to_trip_id && !t.from_route_id && !t.to_route_id;
        },
        [&] { return [&](std::size_t a, std::size_t b) { return pair(a) == pair(b); }; });
    for (const auto& repeat : repeats) {
      const auto& t = transfers[repeat.row];
      emit(out, t, "TRF_012", "from_stop_id|to_stop_id",
           fmt::format("{}|{}", t.from_stop_id, t.to_stop_id), std::nullopt, std::nullopt,
           fmt::format("'{}' → '{}' aktarma çifti yineleniyor (ilk görünüm: satır {}).",
                       t.from_stop_id, t.to_stop_id, transfers[repeat.first_row].line),
           "Yinelenen aktarma satırını kaldırın.");
    }
  }
};

}  // namespace

void check_transfers(const K4Input& in, const StopTimesTables& tables, K4State& state) {
  // The check is built and run once per call, so its interned ids and resolved stops are not kept
  // between calls.
  TransferCheck(in, tables, state).run();
}

}  // namespace gtfs_pipeline::k4_cross_ref
