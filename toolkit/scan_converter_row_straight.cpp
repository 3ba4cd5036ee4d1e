// The exact row of straight pieces: the winding left of each piece at its
// top, the heights where it changes, and the ramps of its parts, summed
// into the pixels' values.

#include "toolkit/scan_converter_row_straight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/scan_converter_buffer.h"
#include "toolkit/scan_converter_minmax.h"
#include "toolkit/scan_converter_sort.h"
#include "toolkit/scan_converter_winding.h"


namespace LV::ScanConverter {

namespace {

// Pieces beginning or ending within the row are each tested against every
// other piece near them; past this many the exact row sweep serves.
constexpr size_t kMaxPartial = 64;

// A piece running less than this in x per row height is taken as upright
// at its middle (its area moves by at most 1/2048 of a pixel): its ramps'
// weights, one over its slope, would grow without bound, and with them the
// rounding of the sums the values are differences of.
constexpr float kUpright = 1.0f / 1024;

// The widest row taken: the ramps' sums grow with the square of the width,
// and the values are their differences.
constexpr int64_t kMaxWidth = int64_t(1) << 13;

// The ramps of a row, by the first whole u from the row's left side past
// the x where each begins (a ramp is 0 at its own x, so one beginning at a
// whole u may start at the next). Those beginning beyond the row's right
// side go to the slot after the last, which is never read.
struct Ramps {
  RampTerms *terms;
  double end;  // the row's width plus one

  size_t cell(double x) const {
    double u = x + 1;
    u = u > 0 ? u : 0;
    u = u < end ? u : end;
    return size_t(static_cast<int32_t>(u));
  }
  RampTerms &at(double x) const { return terms[cell(x)]; }
  // k times Q(u - x), Q(z) = z^2 / 2 beyond 0.
  inline __attribute__((always_inline)) void quadratic(double x, double k) const {
    RampTerms &r = at(x);
    r.q2 += k;
    r.q1 -= k * x;
    r.q0 += k * x * x * 0.5;
  }
  // k times max(u - x, 0).
  void line(double x, double k) const {
    RampTerms &r = at(x);
    r.q1 += k;
    r.q0 -= k * x;
  }
};

}  // namespace

struct StraightRow::Event {
  uint32_t next;  // the piece's spilled event before it
  float t;     // height
  int32_t dw;  // change of the winding just left of the piece below t
};

struct StraightRow::End {
  float t, x;
  uint32_t piece;
  int32_t dw;  // change of the winding right of it below t
  bool begins;
  // The spanning pieces, in order at the row's bottom, from the first not
  // wholly left of it to the first wholly right of it.
  uint32_t from, to;
};

StraightRow::~StraightRow() {
  std::free(xa_);
  std::free(xe_);
  std::free(keys_);
  std::free(span_);
  std::free(span_before_);
  std::free(ya_);
  std::free(yb_);
  std::free(slope_);
  std::free(d_);
  std::free(w0_);
  std::free(partial_);
  std::free(count_);
  std::free(slots_);
  std::free(gather_);
  std::free(bucket_);
  std::free(ends_);
  std::free(spill_);
  std::free(ramps_);
  std::free(crossed_);
  std::free(index_);
  std::free(spill_head_);
}

bool StraightRow::reserve(size_t pieces, size_t events, size_t width) {
  if (pieces > piece_capacity_) {
    size_t n = piece_capacity_ ? piece_capacity_ : 64;
    while (n < pieces) n *= 2;
    if (!grow(xa_, n) || !grow(xe_, n) || !grow(ya_, n) || !grow(yb_, n) || !grow(slope_, n) ||
        !grow(d_, n) || !grow(w0_, n) || !grow(keys_, n) ||
        !grow(span_, n) || !grow(span_before_, n + 1) || !grow(partial_, n) ||
        !grow(count_, n) || !grow(index_, n) || !grow(spill_head_, n) || !grow(slots_, n * kSlots) ||
        !grow(ends_, 2 * kMaxPartial))
      return false;
    piece_capacity_ = n;
  }
  if (!reserve_doubling(spill_, event_capacity_, events, 256)) return false;
  if (width > cell_capacity_) {
    if (!grow(ramps_, width) || !grow(crossed_, 2 * width)) return false;
    cell_capacity_ = width;
  }
  return true;
}

// Event c of a piece (c >= kSlots) to the spill list, linked to the
// piece's spilled events before it.
bool StraightRow::spill(uint32_t piece, uint32_t c, float t, int32_t dw) {
  if (spill_count_ == event_capacity_) {
    if (spill_count_ >= event_limit_ || !reserve(0, spill_count_ + 1, 0)) return false;
  }
  const uint32_t at = uint32_t(spill_count_++);
  spill_[at] = {c == kSlots ? UINT32_MAX : spill_head_[piece], t, dw};
  spill_head_[piece] = at;
  return true;
}

// The first kSlots events of a piece go to its own slots, the others to
// the spill list.
[[gnu::always_inline]] inline bool StraightRow::add_event(uint32_t piece, float t, int32_t dw) {
  const uint32_t c = count_[piece]++;
  if (c < kSlots) {
    slots_[size_t(piece) * kSlots + c] = {t, dw};
    return true;
  }
  return spill(piece, c, t, dw);
}

// Whether q lies left of r just below height t (or just above it): by x at
// t, where they meet there by the way they go from it, and where they run
// together by their place in the row. One answer for each pair and
// height, whichever of the two asks, keeps every count of the windings
// consistent with every other.
bool StraightRow::left_of(uint32_t q, uint32_t r, float t, bool below) const {
  const float dx = x_at(q, t) - x_at(r, t);
  if (dx != 0) return dx < 0;
  if (slope_[q] != slope_[r]) return below ? slope_[q] < slope_[r] : slope_[q] > slope_[r];
  return q < r;
}

bool StraightRow::render(const RowPiece *pieces, size_t n, uint8_t *bytes, int32_t x0, int32_t x1, int32_t y,
                         bool even_odd) {
  if (n == 0) {
    event_count_ = 0;
    spanning_ = partial_count_ = 0;
    return true;
  }
  Feed feed = begin(n, x0, x1, y);
  if (!feed.taken) return false;
  // The direction of each is read from its curve, wherever that lies:
  // asked for some pieces ahead.
  constexpr size_t kAhead = 12;
  for (size_t i = 0; i < n; i++) {
    const RowPiece &p = pieces[i];
    if (i + kAhead < n) __builtin_prefetch(pieces[i + kAhead].curve);
    if (p.curved) return false;
    feed.add(uint32_t(i), p.ya, p.yb, p.xa, p.xb, p.curve->direction);
  }
  return finish(feed, n, bytes, even_odd);
}

StraightRow::Feed StraightRow::begin(size_t capacity, int32_t x0, int32_t x1, int32_t y) {
  Feed feed;
  event_count_ = 0;
  spanning_ = partial_count_ = 0;
  if (capacity > (size_t(1) << 24) || x1 <= x0 || int64_t(x1) - x0 > kMaxWidth) return feed;
  const float fy = float(y);
  bottom_ = fy + 1;
  const size_t width = size_t(int64_t(x1) - x0);
  if (!reserve(capacity, 2 * capacity + 64, width + 2)) return feed;
  feed.xa_to = xa_;
  feed.xe_to = xe_;
  feed.ya_to = ya_;
  feed.yb_to = yb_;
  feed.slope_to = slope_;
  feed.d_to = d_;
  feed.keys = keys_;
  feed.partial_to = partial_;
  feed.count_to = count_;
  feed.index_to = index_;
  feed.cells = width + 2;
  feed.fx0 = float(x0);
  feed.fy = fy;
  feed.fy1 = fy + 1;
  feed.last = float(width);
  feed.width = int32_t(width);
  std::memset(crossed_, 0, 2 * feed.cells * sizeof(int32_t));
  feed.taken = true;
  return feed;
}

bool StraightRow::finish(Feed feed, size_t n, uint8_t *bytes, bool even_odd) {
  if (!feed.taken || !(feed.unfinite == 0) || feed.partial > kMaxPartial || n > (size_t(1) << 24)) return false;
  const float fy = feed.fy, fy1 = feed.fy1;
  const size_t width = size_t(feed.width), cells = feed.cells;
  const float last = feed.last;
  int32_t *const crossed = crossed_;
  const size_t m = feed.m, at_top = feed.at_top, partial = feed.partial;
  const float magnitude = feed.magnitude, spread = feed.spread, farthest = feed.farthest;
  // Beyond the pieces' own slots: at most 64 events a piece, and 4096.
  event_limit_ = (64 - kSlots) * n + 4096;
  spill_count_ = 0;
  // How far any piece's extent (lo_x, hi_x) reaches right or left of its
  // x at the row's bottom: its width and its margin at most.
  const float reach = spread + (2 * farthest + 1) * 1e-6f;
  const float *const xa_of = xa_, *const xe_of = xe_;
  const int32_t *const d_of = d_;
  // The pixels each piece crosses, for writing them whatever their value:
  // in a pass of their own, where the marks of one piece need not wait
  // for the x the piece set-up finds last. Two banks, the pieces in turn:
  // pieces next to each other in the order given mostly mark the same
  // pixel, and each would wait for the mark before it.
  {
    int32_t *const even = crossed, *const odd = crossed + cells;
    const int32_t right = int32_t(width) - 1;
    for (size_t k = 0; k < m; k++) {
      const float lo = lesser(xa_of[k], xe_of[k]), hi = greater(xa_of[k], xe_of[k]);
      if (hi >= 0 && lo < last) {
        int32_t *const bank = k & 1 ? odd : even;
        bank[lo > 0 ? static_cast<int32_t>(lo) : 0]++;
        bank[(hi < last ? static_cast<int32_t>(hi) : right) + 1]--;
      }
    }
  }

  // The order at the row's top gives the winding left of every piece
  // there; the given order (by least x) is close to it.
  {
    Key *const keys = keys_;
    for (size_t k = 1; k < at_top; k++) {
      const Key c = keys[k];
      // Mostly each is right of the one before: one comparison.
      if (keys[k - 1].x < c.x) continue;
      size_t j = k;
      while (j > 0 && (keys[j - 1].x > c.x || (keys[j - 1].x == c.x && left_of(c.i, keys[j - 1].i, fy, true)))) {
        keys[j] = keys[j - 1];
        j--;
      }
      keys[j] = c;
    }
  }
  size_t spanning = 0;
  {
    int32_t w = 0;
    int32_t *const w0 = w0_;
    const float *const yb = yb_;
    Key *const span = span_;
    for (size_t k = 0; k < at_top; k++) {
      const uint32_t i = keys_[k].i;
      w0[i] = w;
      w += d_of[i];
      // (Written whether or not it spans: the next takes its place if not.)
      span[spanning] = {xe_of[i], i};
      spanning += yb[i] >= fy1;
    }
  }
  // Pieces spanning the row cross where their order at the bottom differs
  // from that at the top: each move of the insertion into the bottom order
  // passes one such pair.
  {
    // (The arrays as locals: no store to the slots can move them.)
    Key *const span = span_;
    uint32_t *const counts = count_;
    Slot *const slots = slots_;
    for (size_t k = 1; k < spanning; k++) {
      const Key c = span[k];
      // Most pieces pass none: their count stays 0 and they stay in place.
      if (span[k - 1].x < c.x) continue;
      size_t j = k;
      // c has no events yet: it counts its own here.
      uint32_t own = 0;
      Slot *const own_slots = slots + size_t(c.i) * kSlots;
      const float c_xa = xa_of[c.i];
      const int32_t c_d = d_of[c.i];
      while (j > 0 && (span[j - 1].x > c.x || (span[j - 1].x == c.x && left_of(c.i, span[j - 1].i, fy1, false)))) {
        const uint32_t e = span[j - 1].i;
        // c comes from e's right to its left.
        const float u0 = c_xa - xa_of[e], u1 = c.x - span[j - 1].x;
        const float den = u0 - u1;
        float t = den > 0 ? fy + u0 / den : fy;
        if (!(t >= fy)) t = fy;
        if (t > fy1) t = fy1;
        const uint32_t at = counts[e]++;
        if (at < kSlots)
          slots[size_t(e) * kSlots + at] = {t, c_d};
        else if (!spill(e, at, t, c_d))
          return false;
        if (own < kSlots)
          own_slots[own] = {t, -d_of[e]};
        else if (!spill(c.i, own, t, -d_of[e]))
          return false;
        own++;
        span[j] = span[j - 1];
        j--;
      }
      counts[c.i] = own;
      span[j] = c;
    }
  }

  // A piece beginning or ending within the row against every other over
  // the heights both span: the winding left of it where it begins, and
  // where the two cross. The spanning pieces wholly apart from it in x are
  // passed over at once.
  size_t end_count = 0;
  // The spanning pieces are now in order of x at the bottom, and each
  // reaches no further than reach either way from that x: those
  // far enough left or right of a place are found by binary search, and
  // the directions of the pieces before each in that order are summed.
  int32_t *const before = span_before_;
  if (partial > 0) {
    int32_t w = 0;
    for (size_t k = 0; k < spanning; k++) {
      before[k] = w;
      w += d_of[span_[k].i];
    }
    before[spanning] = w;
  }
  // The first spanning piece whose x at the bottom is not below x (is above
  // x, with `above`).
  auto first_at = [this, spanning](float x, bool above) -> size_t {
    const Key *const span = span_;
    size_t lo = 0, hi = spanning;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (above ? !(span[mid].x > x) : span[mid].x < x)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  // Room for the rounding of the bounds below, whatever their size.
  auto slack_of = [reach](float a, float b) {
    return 1 + (std::fabs(a) + std::fabs(b) + reach + reach) * 1e-5f;
  };
  for (size_t a = 0; a < partial; a++) {
    const uint32_t r = partial_[a];
    const float top = ya_[r], bottom = yb_[r];
    const float r_lo = lo_x(r), r_hi = hi_x(r);
    const bool begins = top > fy;
    int32_t w = 0;
    auto meet = [&](uint32_t q) -> bool {
      const float lo = top > ya_[q] ? top : ya_[q];
      const float hi = bottom < yb_[q] ? bottom : yb_[q];
      // Pieces only touching r are not beside it where it begins.
      if (!(lo < hi)) return true;
      if (hi_x(q) < r_lo) {
        if (begins && ya_[q] <= top) w += d_of[q];
        return true;
      }
      if (lo_x(q) > r_hi) return true;
      const bool left_lo = left_of(q, r, lo, true);
      if (begins && ya_[q] <= top && left_lo) w += d_of[q];
      const bool left_hi = left_of(q, r, hi, false);
      if (left_lo == left_hi) return true;
      const float u0 = x_at(q, lo) - x_at(r, lo), u1 = x_at(q, hi) - x_at(r, hi);
      const float den = u0 - u1;
      float t = den != 0 ? lo + (hi - lo) * (u0 / den) : lo;
      if (!(t >= lo)) t = lo;
      if (t > hi) t = hi;
      // q passes r one way, r passes q the other.
      return add_event(r, t, left_lo ? -d_of[q] : d_of[q]) && add_event(q, t, left_lo ? d_of[r] : -d_of[r]);
    };
    {
      // Wholly left of r, wholly right of it, and between those the ones
      // to compare.
      const float slack = slack_of(r_lo, r_hi);
      const size_t from = first_at(r_lo - reach - slack, false);
      const size_t to = std::max(from, first_at(r_hi + reach + slack, true));
      const Key *const span = span_;
      int32_t left = before[from];
      for (size_t k = from; k < to; k++) {
        const uint32_t q = span[k].i;
        if (hi_x(q) < r_lo) {
          left += d_of[q];
        } else if (!(lo_x(q) > r_hi)) {
          if (!meet(q)) return false;
        }
      }
      // Spanning pieces wholly left of r are beside it where it begins.
      if (begins) w += left;
    }
    for (size_t b = 0; b < partial; b++) {
      const uint32_t q = partial_[b];
      if (q == r) continue;
      if (b > a) {
        if (!meet(q)) return false;
      } else if (begins && ya_[q] <= top && top < yb_[q] && left_of(q, r, top, true)) {
        // Met already; only the count where r begins.
        w += d_of[q];
      }
    }
    if (begins) {
      w0_[r] = w;
      ends_[end_count++] = {top, 0, r, d_of[r], true, 0, 0};
    }
    if (bottom < fy1) ends_[end_count++] = {bottom, 0, r, -d_of[r], false, 0, 0};
  }
  // The ends within the row change the winding right of them for the
  // pieces passing there. Ends at one height (two pieces meeting at a
  // vertex) mostly cancel: only the pieces passing between them, or all
  // right of them where they do not, take the change.
  insertion_sort_by_t(ends_, end_count);
  for (size_t g = 0; g < end_count;) {
    size_t h = g;
    const float t = ends_[g].t;
    int32_t total = 0;
    float lo = INFINITY, hi = -INFINITY;
    while (h < end_count && ends_[h].t == t) {
      const float x = x_at(ends_[h].piece, t);
      ends_[h].x = x;
      total += ends_[h].dw;
      if (x < lo) lo = x;
      if (x > hi) hi = x;
      h++;
    }
    const float margin = (std::fabs(lo) + std::fabs(hi) + 1) * 1e-6f;
    // The change a piece passing at xq takes: from the ends clearly left
    // of it, and those at it by the way they go.
    auto change = [&](uint32_t q, float xq) -> int32_t {
      if (xq > hi + margin) return total;
      int32_t dw = 0;
      for (size_t e = g; e < h; e++) {
        const float xe = ends_[e].x;
        if (xe < xq - margin)
          dw += ends_[e].dw;
        else if (!(xe > xq + margin) && left_of(ends_[e].piece, q, t, ends_[e].begins))
          dw += ends_[e].dw;
      }
      return dw;
    };
    {
      // Ends at one height may lie far apart (the vertices of a shape
      // level with each other). Each end's spanning pieces near enough to
      // need the comparison are found by binary search; those left of
      // every end pass them by, those between two ends' pieces take the
      // changes of the ends left of them and those right of all the whole
      // change.
      const Key *const span = span_;
      const float *const xa_at = xa_, *const slope_at = slope_;
      const float dt = t - fy, from = lo - margin;
      const float slack = slack_of(from, hi + margin);
      for (size_t e = g + 1; e < h; e++) {
        const End c = ends_[e];
        size_t j = e;
        for (; j > g && ends_[j - 1].x > c.x; j--) ends_[j] = ends_[j - 1];
        ends_[j] = c;
      }
      for (size_t e = g; e < h; e++) {
        ends_[e].from = uint32_t(first_at(ends_[e].x - margin - reach - slack, false));
        const size_t to = first_at(ends_[e].x + margin + reach + slack, true);
        ends_[e].to = uint32_t(std::max(size_t(ends_[e].from), to));
      }
      size_t e = g, k = ends_[g].from;
      int32_t passed = 0;  // the changes of the ends wholly left of piece k
      while (k < spanning) {
        while (e < h && ends_[e].to <= k) passed += ends_[e++].dw;
        if (e < h && k >= ends_[e].from) {
          const uint32_t q = span[k++].i;
          const float xq = xa_at[q] + dt * slope_at[q];
          if (xq < from) continue;
          const int32_t dw = change(q, xq);
          if (dw != 0 && !add_event(q, t, dw)) return false;
        } else {
          const size_t stop = e < h ? ends_[e].from : spanning;
          if (passed != 0)
            for (; k < stop; k++)
              if (!add_event(span[k].i, t, passed)) return false;
          k = stop;
        }
      }
    }
    for (size_t b = 0; b < partial; b++) {
      const uint32_t q = partial_[b];
      if (!(ya_[q] < t && t < yb_[q])) continue;
      const float xq = x_at(q, t);
      if (xq < lo - margin) continue;
      const int32_t dw = change(q, xq);
      if (dw != 0 && !add_event(q, t, dw)) return false;
    }
    g = h;
  }

  // Each piece cut where the winding left of it changes. The value of
  // pixel x is H(x + 1) - H(x), where H(u) sums, over the parts, the step
  // times the integral over the part's heights of max(u - x(y), 0). Along
  // a straight part from x = a to x = b that is the step over the slope
  // times Q(u - a) - Q(u - b), with Q(z) = z^2 / 2 beyond 0 and 0 before:
  // so each piece adds a ramp Q where it begins, one wherever its step
  // changes and one where it ends, whatever the columns it crosses. Each
  // ramp's terms in 1, u and u^2 are added at the first whole u it reaches;
  // running sums over u then give H.
  std::memset(static_cast<void *>(ramps_), 0, cells * sizeof(RampTerms));
  const float *const ya_of = ya_, *const yb_of = yb_, *const slope_of = slope_;
  const int32_t *const w0_of = w0_;
  const uint32_t *const count_of = count_;
  Slot *const slots = slots_;
  size_t events = 0;
  // The step a piece makes in the fill rule's value over the winding w
  // just left of it.
  auto step_of = [even_odd](int32_t w, int32_t d) {
    return int32_t(inside(w + d, even_odd)) - int32_t(inside(w, even_odd));
  };
  const Ramps ramps{ramps_, double(width) + 1};
  // A piece's events with those spilled, in a buffer of their own, by
  // height (those at one height in the order they were found); null if
  // the buffer could not be had.
  auto gather_sorted = [&](size_t i, size_t count, float top, float bottom) __attribute__((noinline)) -> Slot * {
    if (count > gather_capacity_) {
      if (!grow(gather_, 2 * count) || !grow(bucket_, count + 1)) return nullptr;
      gather_capacity_ = count;
    }
    Slot *const gathered = gather_, *const sorted = gather_ + count;
    std::memcpy(gathered, slots + i * kSlots, kSlots * sizeof(Slot));
    size_t g = kSlots;
    for (uint32_t at = spill_head_[i]; g < count; at = spill_[at].next)
      gathered[g++] = {spill_[at].t, spill_[at].dw};
    // Many: the pieces crossing most others, whose changes lie spread
    // along their height. By height in count bands first (in the order
    // they are found within a band), then the few out of place moved.
    uint32_t *const bucket = bucket_;
    std::memset(bucket, 0, (count + 1) * sizeof(uint32_t));
    const float scale = float(count) / (bottom - top);
    const float band_limit = float(count - 1);
    auto band_of = [&](float t) {
      float b = (t - top) * scale;
      b = b > 0 ? b : 0;
      b = b < band_limit ? b : band_limit;
      return static_cast<uint32_t>(b);
    };
    for (size_t e = 0; e < count; e++) bucket[band_of(gathered[e].t) + 1]++;
    for (size_t b = 1; b <= count; b++) bucket[b] += bucket[b - 1];
    for (size_t e = 0; e < count; e++) sorted[bucket[band_of(gathered[e].t)]++] = gathered[e];
    insertion_sort_by_t(sorted, count);
    return sorted;
  };
  // Under the even-odd rule every piece's step is 1 over an even winding
  // and -1 over an odd one, whatever its direction: it changes sign at
  // each odd change of the winding.
  auto sweep = [&](auto even_odd_rule) __attribute__((flatten)) -> bool {
    for (size_t i = 0; i < m; i++) {
      const size_t count = count_of[i];
      events += count;
      const int32_t d = d_of[i];
      const float top = ya_of[i], bottom = yb_of[i];
      const float slope = slope_of[i];
      int32_t w = w0_of[i];
      // Where the piece is along x, in doubles: the ramps' weights, one over
      // the slope, stay true to the runs between them however short. A piece
      // wholly left of the row covers all of it, as if upright at its left
      // side; one wholly right of it covers none.
      const double xa = xa_of[i], sd = slope;
      const float x_top = xa_of[i], x_bottom = xe_of[i];
      const bool upright = (std::fabs(slope) < kUpright) | !((x_top > 0) | (x_bottom > 0)) |
                           !((x_top < last) | (x_bottom < last));
      Slot *ev = slots + i * kSlots;
      if (count > kSlots) {
        ev = gather_sorted(i, count, top, bottom);
        if (!ev) return false;
      } else {
        // A few, in its own slots: by height, those at one height in the
        // order they were found.
        insertion_sort_by_t(ev, count);
      }
      // Each change of the winding, in turn, makes a ramp of the change in
      // the step; changes above the piece's top or below its bottom are
      // taken there (their ramps then sum with those of its ends).
      int32_t step = step_of(w, d);
      // An event's height, taken within the piece, and the step below it.
      auto height_of = [top, bottom](const Slot &event) {
        const float t = event.t;
        return t > top ? (t < bottom ? t : bottom) : top;
      };
      auto step_after = [&](const Slot &event) {
        if constexpr (decltype(even_odd_rule)::value) {
          return event.dw & 1 ? -step : step;
        } else {
          w += event.dw;
          return step_of(w, d);
        }
      };
      if (upright) {
        const double x_upright = !((x_top > 0) | (x_bottom > 0)) ? 0 : 0.5 * (double(x_top) + double(x_bottom));
        float from = top;
        double sum = 0;  // the steps times their heights
        for (size_t e = 0; e < count; e++) {
          const float t = height_of(ev[e]);
          sum += double(step) * (double(t) - from);
          w += ev[e].dw;
          step = step_of(w, d);
          from = t;
        }
        sum += double(step) * (double(bottom) - from);
        if (sum != 0) ramps.line(x_upright, sum);
        continue;
      }
      const double h = double(bottom) - top;
      const double xb = xa + h * sd;
      const size_t first_cell = ramps.cell(xa);
      if (first_cell == ramps.cell(xb)) {
        // All its ramps reach the same first whole u: their weights, k
        // times the changes w of the step, sum to nothing, and at heights
        // tau from its top (x = xa + tau * slope) their terms in u and 1
        // sum to -(sum of w tau) and xa (sum of w tau) + slope / 2 (sum of
        // w tau^2), with no division.
        double t1 = 0, t2 = 0;
        for (size_t e = 0; e < count; e++) {
          const float t = height_of(ev[e]);
          const int32_t s = step_after(ev[e]);
          const double tau = double(t - top), change = double(s - step);
          t1 += change * tau;
          t2 += change * tau * tau;
          step = s;
        }
        t1 -= double(step) * h;
        t2 -= double(step) * h * h;
        RampTerms &r = ramps.terms[first_cell];
        r.q1 -= t1;
        r.q0 += xa * t1 + 0.5 * sd * t2;
        continue;
      }
      const double k = 1 / sd;
      ramps.quadratic(xa, double(step) * k);
      for (size_t e = 0; e < count; e++) {
        const float t = height_of(ev[e]);
        const int32_t s = step_after(ev[e]);
        ramps.quadratic(xa + double(t - top) * sd, double(s - step) * k);
        step = s;
      }
      ramps.quadratic(xb, -double(step) * k);
    }
    return true;
  };
  if (!(even_odd ? sweep(std::true_type{}) : sweep(std::false_type{}))) return false;
  event_count_ = events;
  // H at each whole u from the running sums of the terms (kept in
  // registers: the loop is the row's last pass over its pixels), the
  // bytes first to a row of their own.
  const RampTerms *const terms = ramps_;
  double a2 = terms[0].q2, a1 = terms[0].q1, a0 = terms[0].q0;
  double h = a0;
  int32_t crossing = 0;
  const int32_t *const crossed_too = crossed + cells;
  uint8_t row[kMaxWidth];
  for (size_t c = 0; c < width; c++) {
    const RampTerms &r = terms[c + 1];
    a2 += r.q2;
    a1 += r.q1;
    a0 += r.q0;
    const double ud = double(c + 1);
    const double next = (a2 * 0.5 * ud + a1) * ud + a0;
    crossing += crossed[c] + crossed_too[c];
    const uint8_t b = coverage_byte(float(next - h));
    row[c] = ((b != 0) | (crossing > 0)) ? b : bytes[c];
    h = next;
  }
  // Right of every piece the winding of a closed outline is 0 again, so
  // the steps times their heights add up to nothing; where they do not
  // (an outline left open, or orders that rounding made inconsistent),
  // another sweep serves and the row is left as it was. That sum is the
  // ramps' terms in u summed (each piece's terms in u^2 sum to 0), in
  // their order: the last running sum and the cell past the row's right
  // side.
  const double total = a1 + terms[width + 1].q1;
  if (!(std::fabs(total) <= 1e-4 * (1 + double(magnitude)))) return false;
  std::memcpy(bytes, row, width);
  spanning_ = spanning;
  partial_count_ = partial;
  return true;
}

size_t StraightRow::late_at_bottom() {
  // The pieces beginning within the row and reaching its bottom, by x
  // there (a few), for merging into the spanning pieces' order at the
  // bottom.
  const float fy1 = bottom_;
  size_t late = 0;
  for (size_t a = 0; a < partial_count_; a++) {
    const uint32_t r = partial_[a];
    if (!(yb_[r] >= fy1)) continue;
    const Key c{xe_[r], r};
    size_t j = late++;
    while (j > 0 && keys_[j - 1].x > c.x) {
      keys_[j] = keys_[j - 1];
      j--;
    }
    keys_[j] = c;
  }
  return late;
}

size_t StraightRow::bottom_order(uint32_t *out) {
  size_t n = 0;
  return each_at_bottom([out, &n](uint32_t i) { out[n++] = i; });
}

}  // namespace LV::ScanConverter
