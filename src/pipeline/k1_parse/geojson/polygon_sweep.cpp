#include "pipeline/k1_parse/geojson/polygon_sweep.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace gtfs_pipeline::k1_parse {
namespace {

using gtfs_platform::orient2d_sign;

bool lex_less(Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// A segment with `a` lexicographically before `b`.
struct Directed {
  Point a;
  Point b;
};

// The side of t against the line of s, judged where t starts (t starts no
// earlier than s and before s ends): +1 above, -1 below, 0 on one line.
// When t starts on s, t's direction decides.
int side_at_start(const Directed& s, const Directed& t) {
  const int side = orient2d_sign(s.a, s.b, t.a);
  return side != 0 ? side : orient2d_sign(s.a, s.b, t.b);
}

struct QueryPoint {
  Point p;
};

// Below-to-above order of segments active at the same time, and the
// position of a query point among them. It needs no sweep position: of two
// active segments, the one that started later is placed against the other
// at its start, and that placement holds as long as both are active and do
// not cross.
class BelowOrder {
 public:
  using is_transparent = void;

  explicit BelowOrder(const std::vector<Directed>& segments) : segments_(&segments) {}

  bool operator()(std::uint32_t x, std::uint32_t y) const {
    if (x == y) return false;
    const Directed& sx = (*segments_)[x];
    const Directed& sy = (*segments_)[y];
    if (lex_less(sy.a, sx.a)) {
      const int side = side_at_start(sy, sx);
      return side != 0 ? side < 0 : x < y;
    }
    const int side = side_at_start(sx, sy);
    return side != 0 ? side > 0 : x < y;
  }
  // Segment s lies below the query point.
  bool operator()(std::uint32_t s, const QueryPoint& q) const { return side(s, q.p) > 0; }
  // The query point lies below segment s.
  bool operator()(const QueryPoint& q, std::uint32_t s) const { return side(s, q.p) < 0; }

  int side(std::uint32_t s, Point p) const {
    const Directed& d = (*segments_)[s];
    return orient2d_sign(d.a, d.b, p);
  }

 private:
  const std::vector<Directed>* segments_;
};

// At one point, segments that end there leave first, then the point is
// queried, then segments that start there enter.
enum class EventKind : std::uint8_t { kEnd = 0, kQuery = 1, kStart = 2 };

struct Event {
  Point p;
  EventKind kind;
  std::uint32_t id;
};

bool event_less(const Event& l, const Event& r) {
  if (lex_less(l.p, r.p)) return true;
  if (lex_less(r.p, l.p)) return false;
  if (l.kind != r.kind) return l.kind < r.kind;
  return l.id < r.id;
}

}  // namespace

SweepOutcome sweep_segments(std::span<const SweepSegment> segments, std::span<const Point> queries,
                            const SweepCallbacks& callbacks) {
  std::vector<Directed> directed;
  directed.reserve(segments.size());
  for (const SweepSegment& s : segments) {
    directed.push_back(lex_less(s.b, s.a) ? Directed{s.b, s.a} : Directed{s.a, s.b});
  }
  std::vector<Event> events;
  events.reserve(2 * directed.size() + (callbacks.on_incidence ? queries.size() : 0));
  for (std::size_t i = 0; i < directed.size(); ++i) {
    const auto id = static_cast<std::uint32_t>(i);
    events.push_back({directed[i].a, EventKind::kStart, id});
    events.push_back({directed[i].b, EventKind::kEnd, id});
  }
  if (callbacks.on_incidence) {
    for (std::size_t q = 0; q < queries.size(); ++q) {
      events.push_back({queries[q], EventKind::kQuery, static_cast<std::uint32_t>(q)});
    }
  }
  std::sort(events.begin(), events.end(), event_less);

  const BelowOrder order(directed);
  using Status = std::set<std::uint32_t, BelowOrder>;
  Status status(order);
  std::vector<Status::iterator> where(directed.size(), status.end());

  // Reports the new neighbours; true when they cross.
  auto neighbours_cross = [&](std::uint32_t lower, std::uint32_t upper) {
    if (callbacks.on_neighbours) callbacks.on_neighbours(lower, upper);
    const Directed& l = directed[lower];
    const Directed& u = directed[upper];
    return segments_cross(l.a, l.b, u.a, u.b);
  };
  auto crossing = [](std::uint32_t lower, std::uint32_t upper) {
    return SweepOutcome{SweepOutcome::Kind::kCrossing, lower, upper};
  };

  for (const Event& e : events) {
    switch (e.kind) {
      case EventKind::kEnd: {
        const auto it = where[e.id];
        const auto next = std::next(it);
        const bool has_prev = it != status.begin();
        const std::uint32_t prev = has_prev ? *std::prev(it) : 0;
        status.erase(it);
        if (has_prev && next != status.end() && neighbours_cross(prev, *next))
          return crossing(prev, *next);
        break;
      }
      case EventKind::kQuery: {
        // The segments holding the point form one run: all lie on one line
        // through it, since no two active segments cross.
        for (auto it = status.lower_bound(QueryPoint{e.p});
             it != status.end() && order.side(*it, e.p) == 0; ++it) {
          if (callbacks.on_incidence(e.id, *it))
            return SweepOutcome{SweepOutcome::Kind::kStopped, e.id, *it};
        }
        break;
      }
      case EventKind::kStart: {
        const auto it = status.insert(e.id).first;
        where[e.id] = it;
        if (it != status.begin()) {
          const std::uint32_t prev = *std::prev(it);
          if (neighbours_cross(prev, e.id)) return crossing(prev, e.id);
        }
        const auto next = std::next(it);
        if (next != status.end() && neighbours_cross(e.id, *next)) return crossing(e.id, *next);
        break;
      }
    }
  }
  return SweepOutcome{};
}

SetAsideOutcome sweep_setting_aside(
    std::span<const std::uint32_t> ids, std::span<const SweepSegment> segments,
    std::span<const Point> queries, const SweepCallbacks& callbacks,
    const std::function<bool(std::uint32_t, std::uint32_t)>& set_aside) {
  SetAsideOutcome result;
  std::vector<char> out(ids.size(), 0);
  std::vector<std::uint32_t> kept;  // positions in ids of the segments swept
  std::vector<SweepSegment> swept;
  for (;;) {
    kept.clear();
    swept.clear();
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (out[k] != 0) continue;
      kept.push_back(static_cast<std::uint32_t>(k));
      swept.push_back(segments[k]);
    }
    SweepCallbacks mapped;
    if (callbacks.on_neighbours) {
      mapped.on_neighbours = [&](std::uint32_t lower, std::uint32_t upper) {
        callbacks.on_neighbours(ids[kept[lower]], ids[kept[upper]]);
      };
    }
    if (callbacks.on_incidence) {
      mapped.on_incidence = [&](std::uint32_t query, std::uint32_t segment) {
        return callbacks.on_incidence(query, ids[kept[segment]]);
      };
    }
    SweepOutcome outcome = sweep_segments(swept, queries, mapped);
    if (outcome.kind == SweepOutcome::Kind::kStopped) outcome.second = ids[kept[outcome.second]];
    result.outcome = outcome;
    if (outcome.kind != SweepOutcome::Kind::kCrossing) return result;
    const std::uint32_t first_pos = kept[outcome.first];
    const std::uint32_t second_pos = kept[outcome.second];
    result.outcome.first = ids[first_pos];
    result.outcome.second = ids[second_pos];
    if (!set_aside(result.outcome.first, result.outcome.second)) return result;
    if (result.aside.size() + 2 > kMaxSetAsideSegments) {
      result.gave_up = true;
      return result;
    }
    out[first_pos] = 1;
    out[second_pos] = 1;
    result.aside.push_back(result.outcome.first);
    result.aside.push_back(result.outcome.second);
  }
}

}  // namespace gtfs_pipeline::k1_parse
