// The exact row sweep: strands of chained pieces, the heights where the
// winding to the left of each changes, its parts of one fill-rule step,
// and the sweep over the parts.

#include "toolkit/scan_converter_row_exact.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolkit/scan_converter_area.h"
#include "toolkit/scan_converter_fill.h"
#include "toolkit/scan_converter_math.h"
#include "toolkit/scan_converter_minmax.h"
#include "toolkit/scan_converter_row_straight.h"
#include "toolkit/scan_converter_buffer.h"
#include "toolkit/scan_converter_sort.h"
#include "toolkit/scan_converter_winding.h"


namespace LV::ScanConverter {

namespace {

// A part of a curve whose straight piece strays further than this from
// the curve (in pixels) keeps the curve's own area.
constexpr float kStraightEnough = 1.0f / 64;

// Ends of two pieces that meet within the row this close in x, at the
// same height and running the same way, join one strand.
constexpr float kJoinDistance = 1.0f / 32;

// Sorts n indices by a key of what they index, keeping equal keys in their
// order (few strands move between rows, so insertion is quickest).
template <class Key>
inline void sort_indices(uint32_t *order, size_t n, Key key) {
  for (size_t k = 1; k < n; k++) {
    const uint32_t c = order[k];
    const float v = key(c);
    size_t j = k;
    while (j > 0 && key(order[j - 1]) > v) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = c;
  }
}

// x of a piece at height y within its range: on the curve where it turns,
// along its straight piece otherwise.
inline float piece_x(const RowPiece &p, float y) {
  if (p.curved) return p.curve->x_at(y);
  if (y <= p.ya) return p.xa;
  if (y >= p.yb) return p.xb;
  return p.xa + (y - p.ya) / (p.yb - p.ya) * (p.xb - p.xa);
}

// Where two pieces, each on its parabola or its straight piece, meet
// strictly between a and b, in ascending order: up to two heights.
int meeting_heights(const RowPiece &p, const RowPiece &q, float a, float b, float out[3]) {
  // x = A u^2 + B u + C in u = y - a, for each.
  double A[2], B[2], C[2];
  const RowPiece *r[2] = {&p, &q};
  for (int i = 0; i < 2; i++) {
    const RowPiece &e = *r[i];
    if (e.curved) {
      const Curve &c = *e.curve;
      A[i] = c.a;
      B[i] = 2 * double(c.a) * a + c.b;
      C[i] = (double(c.a) * a + c.b) * a + c.c;
    } else {
      const double h = double(e.yb) - e.ya;
      const double slope = h > 0 ? (double(e.xb) - e.xa) / h : 0;
      A[i] = 0;
      B[i] = slope;
      C[i] = e.xa + (double(a) - e.ya) * slope;
    }
  }
  const double qa = A[1] - A[0], qb = B[1] - B[0], qc = C[1] - C[0];
  const double h = double(b) - a;
  double roots[2];
  int n = 0;
  if (std::fabs(qa) < 1e-12) {
    if (qb != 0) roots[n++] = -qc / qb;
  } else {
    const double disc = qb * qb - 4 * qa * qc;
    if (disc >= 0) {
      const double k = -0.5 * (qb + (qb < 0 ? -1 : 1) * std::sqrt(disc));
      roots[n++] = k / qa;
      if (k != 0) roots[n++] = qc / k;
      if (n == 2 && roots[1] < roots[0]) std::swap(roots[0], roots[1]);
    }
  }
  int m = 0;
  for (int i = 0; i < n; i++)
    if (roots[i] > 0 && roots[i] < h) out[m++] = float(double(a) + roots[i]);
  return m;
}

}  // namespace

struct ExactRow::Strand {
  uint32_t first, count;  // its pieces: chain_[first .. first + count)
  float top, bottom;      // its y range within the row
  float x_top, x_bottom;  // x at top and bottom
  float min_x, max_x;     // its extent in x within the row
  int32_t d;              // +1 towards larger y, else -1
  int32_t w0;             // winding just left of it at its top
  uint32_t rank;          // place in the order at the row's top; UINT32_MAX if not there
  uint32_t brank;         // the same at the row's bottom
  int32_t wb;             // winding just left of it at the bottom
  bool spans;             // spans the whole row as one piece
};

struct ExactRow::End {
  float t, x;  // where a strand begins or ends within the row
  int32_t dw;  // the change it makes to the winding on its right below t
  uint32_t strand;
  bool begins;
};

struct ExactRow::Event {
  uint32_t strand;
  float t;     // height
  int32_t dw;  // change of the winding left of the strand
};

struct ExactRow::Part {
  float weight;  // step of the fill rule's value times the part's height
  float min_x, max_x, inverse_width;
  float ya, yb;
  bool curved;  // turns too much to be taken as straight
  bool passed;  // left of the sweep, its weight counted (curved pieces)
  // The area between the curve and x = area_side on its left.
  float area_side;
  double area_left;
};

// A piece with parts, as the sweep meets it.
struct ExactRow::Item {
  Item *next;           // by min_x
  Item *next_crossing;  // by max_x
  const RowPiece *piece;
  float min_x, max_x;
  uint32_t first, count;  // its parts: parts_[first .. first + count), in y order
  uint32_t cursor;        // straight pieces: parts passed, in x order
  bool reversed;          // x order is the parts' reverse order
  bool curved;            // some part turns within the row
};

ExactRow::~ExactRow() {
  delete straight_;
  std::free(next_);
  std::free(has_prev_);
  std::free(starts_);
  std::free(chain_);
  std::free(strands_);
  std::free(order_);
  std::free(spanning_);
  std::free(bucket_);
  std::free(parts_);
  std::free(items_);
  std::free(events_);
  std::free(sorted_events_);
  std::free(ends_);
  std::free(bottom_order_);
}

bool ExactRow::reserve(size_t pieces, size_t events) {
  if (pieces > piece_capacity_) {
    size_t n = piece_capacity_ ? piece_capacity_ : 64;
    while (n < pieces) n *= 2;
    // A strand's parts: one per piece and one more per event.
    if (!grow(next_, n) || !grow(has_prev_, n) || !grow(starts_, n) || !grow(chain_, n) ||
        !grow(strands_, n) || !grow(order_, n) || !grow(spanning_, n) || !grow(bucket_, n + 1) ||
        !grow(ends_, 2 * n) || !grow(bottom_order_, n))
      return false;
    piece_capacity_ = n;
  }
  return reserve_events(events);
}

bool ExactRow::reserve_events(size_t events) {
  if (events <= event_capacity_) return true;
  size_t n = event_capacity_ ? event_capacity_ : 256;
  while (n < events) n *= 2;
  if (!grow(events_, n) || !grow(sorted_events_, n)) return false;
  event_capacity_ = n;
  return true;
}

bool ExactRow::add_event(uint32_t strand, float t, int32_t dw) {
  if (event_count_ == event_capacity_) {
    if (event_count_ >= event_limit_ || !reserve_events(event_count_ + 1)) return false;
  }
  events_[event_count_++] = {strand, t, dw};
  return true;
}

float ExactRow::x_at(const Strand &s, float y) const {
  uint32_t k = 0;
  while (k + 1 < s.count && !(y < pieces_[chain_[s.first + k]].yb)) k++;
  return piece_x(pieces_[chain_[s.first + k]], y);
}

// Whether q lies left of s just below height y (limit > y) or just above
// it (limit < y), both spanning y to limit: at y, or where they meet there
// (strands beginning or ending at one point) a little way towards limit,
// or else halfway.
bool ExactRow::left_near(const Strand &q, const Strand &s, float y, float limit) const {
  const float xq = x_at(q, y), xs = x_at(s, y);
  if (xq != xs) return xq < xs;
  const float y2 = y + (limit - y) * (1.0f / 1024);  // either way
  const float xq2 = x_at(q, y2), xs2 = x_at(s, y2);
  if (xq2 != xs2) return xq2 < xs2;
  const float ym = (y + limit) * 0.5f;
  return x_at(q, ym) < x_at(s, ym);
}

// Where q passes s between lo and hi, q being left of s at lo as given and
// not at hi: the straight pieces' meeting point, or a bisection.
float ExactRow::crossing(const Strand &s, const Strand &q, float lo, float hi, bool q_left_at_lo) const {
  if (s.count == 1 && q.count == 1) {
    const RowPiece &a = pieces_[chain_[s.first]], &b = pieces_[chain_[q.first]];
    if (!a.curved && !b.curved) {
      const float u0 = piece_x(b, lo) - piece_x(a, lo), u1 = piece_x(b, hi) - piece_x(a, hi);
      const float t = lo + (hi - lo) * (u0 / (u0 - u1));
      return t >= lo ? (t <= hi ? t : hi) : lo;  // NaN at lo
    }
  }
  float a = lo, b = hi;
  for (int i = 0; i < 20; i++) {
    const float m = (a + b) * 0.5f;
    if ((x_at(q, m) < x_at(s, m)) == q_left_at_lo)
      a = m;
    else
      b = m;
  }
  return (a + b) * 0.5f;
}

StraightRow *ExactRow::straight_row() {
  if (!straight_) straight_ = new (std::nothrow) StraightRow;
  return straight_;
}

bool ExactRow::render(const RowPiece *pieces, size_t n, uint8_t *bytes, int32_t x0, int32_t x1, int32_t y,
                      bool even_odd) {
  if (n == 0) return true;
  if (n > (size_t(1) << 28)) return false;
  if (straight_rows_) {
    // A row of straight pieces: each piece on its own (StraightRow refuses
    // a row with a piece that turns).
    if (straight_row() && straight_->render(pieces, n, bytes, x0, x1, y, even_odd)) {
      event_count_ = straight_->crossings();
      return true;
    }
  }
  pieces_ = pieces;
  const float fy = float(y), fy1 = fy + 1;
  top_ = fy;
  bottom_ = fy1;
  event_limit_ = 64 * n + 4096;
  if (!reserve(n, 2 * n + 64)) return false;
  event_count_ = 0;

  // Pieces that meet end to end within the row join one strand.
  size_t starts = 0;
  for (size_t i = 0; i < n; i++) {
    next_[i] = -1;
    has_prev_[i] = 0;
    if (pieces[i].ya > fy) starts_[starts++] = uint32_t(i);
  }
  if (starts) {
    std::sort(starts_, starts_ + starts, [pieces](uint32_t a, uint32_t b) { return pieces[a].ya < pieces[b].ya; });
    for (size_t i = 0; i < n; i++) {
      const RowPiece &p = pieces[i];
      if (!(p.yb < fy1) || !(p.yb > p.ya)) continue;
      size_t k = std::lower_bound(starts_, starts_ + starts, p.yb,
                                  [pieces](uint32_t a, float v) { return pieces[a].ya < v; }) -
                 starts_;
      for (; k < starts && pieces[starts_[k]].ya == p.yb; k++) {
        const uint32_t j = starts_[k];
        const RowPiece &q = pieces[j];
        if (has_prev_[j] || q.curve->direction != p.curve->direction) continue;
        if (!(std::fabs(q.xa - p.xb) <= kJoinDistance)) continue;
        next_[i] = int32_t(j);
        has_prev_[j] = 1;
        break;
      }
    }
  }
  size_t strand_count = 0, chained = 0, partial = 0;
  for (size_t i = 0; i < n; i++) {
    if (has_prev_[i]) continue;
    Strand &s = strands_[strand_count++];
    s.first = uint32_t(chained);
    s.count = 0;
    int32_t last = int32_t(i);
    for (int32_t k = int32_t(i); k >= 0; k = next_[k]) {
      chain_[chained++] = uint32_t(k);
      s.count++;
      last = k;
    }
    s.min_x = INFINITY;
    s.max_x = -INFINITY;
    for (uint32_t k = s.first; k < s.first + s.count; k++) {
      const RowPiece &p = pieces[chain_[k]];
      if (!(p.min_x >= s.min_x)) s.min_x = p.min_x;
      if (!(p.max_x <= s.max_x)) s.max_x = p.max_x;
    }
    s.top = pieces[i].ya;
    s.bottom = pieces[last].yb;
    s.x_top = pieces[i].xa;
    s.x_bottom = pieces[last].xb;
    s.d = pieces[i].curve->direction > 0 ? 1 : -1;
    s.w0 = 0;
    s.rank = UINT32_MAX;
    // A strand of several pieces may cross another twice within the row,
    // which its order at the top and bottom does not show.
    // So may a curve.
    s.spans = s.top <= fy && s.bottom >= fy1 && s.count == 1 && !pieces[i].curved;
    if (!s.spans) partial++;
  }
  // Strands that begin or end within the row are compared with the others
  // near them, each with every strand at worst; past a limit of such
  // strands the caller's sweep serves.
  if (partial * strand_count > 32 * strand_count + (size_t(1) << 20)) return false;

  // The order at the row's top gives the winding left of every strand
  // there.
  size_t at_top = 0;
  for (size_t i = 0; i < strand_count; i++)
    if (strands_[i].top <= fy) order_[at_top++] = uint32_t(i);
  sort_indices(order_, at_top, [this](uint32_t i) { return strands_[i].x_top; });
  int32_t w = 0;
  size_t spanning = 0;
  for (size_t k = 0; k < at_top; k++) {
    Strand &s = strands_[order_[k]];
    s.w0 = w;
    s.rank = uint32_t(k);
    w += s.d;
    if (s.spans) spanning_[spanning++] = order_[k];
  }
  // Strands spanning the row cross where their order at the bottom differs
  // from that at the top: each move of the insertion into the bottom order
  // passes one such pair.
  for (size_t k = 1; k < spanning; k++) {
    const uint32_t c = spanning_[k];
    const float key = strands_[c].x_bottom;
    size_t j = k;
    while (j > 0 && strands_[spanning_[j - 1]].x_bottom > key) {
      const uint32_t e = spanning_[j - 1];
      // c comes from e's right to its left.
      const float t = crossing(strands_[e], strands_[c], fy, fy1, false);
      if (!add_event(e, t, strands_[c].d) || !add_event(c, t, -strands_[e].d)) return false;
      spanning_[j] = e;
      j--;
    }
    spanning_[j] = c;
  }
  // The order at the row's bottom, of every strand there, gives the
  // winding left of those that begin within the row at the bottom.
  size_t at_bottom = 0;
  float widest = 0;
  for (size_t k = 0; k < strand_count; k++) {
    Strand &s = strands_[k];
    const float width = s.max_x - s.min_x;
    if (width > widest) widest = width;
    s.brank = UINT32_MAX;
  }
  if (partial) {
    for (size_t k = 0; k < at_top; k++)
      if (strands_[order_[k]].bottom >= fy1) bottom_order_[at_bottom++] = order_[k];
    for (size_t i = 0; i < strand_count; i++)
      if (strands_[i].top > fy && strands_[i].bottom >= fy1) bottom_order_[at_bottom++] = uint32_t(i);
    sort_indices(bottom_order_, at_bottom, [this](uint32_t i) { return strands_[i].x_bottom; });
    int32_t wb = 0;
    for (size_t k = 0; k < at_bottom; k++) {
      Strand &s = strands_[bottom_order_[k]];
      s.brank = uint32_t(k);
      s.wb = wb;
      wb += s.d;
    }
  }
  // A strand that begins or ends within the row against every other: the
  // winding left of it where it begins, the heights where others cross it
  // or begin or end to its left; and, for the strands spanning the row,
  // where it crosses them or begins or ends to their left.
  size_t end_count = 0;
  if (partial) {
    for (size_t si = 0; si < strand_count; si++) {
      Strand &s = strands_[si];
      if (s.spans) continue;
      const bool at_top_line = s.top <= fy, at_bottom_line = s.bottom >= fy1;
      const bool interior = !at_top_line && !at_bottom_line;
      const RowPiece &head = pieces[chain_[s.first]];
      const float yr = (head.ya + head.yb) * 0.5f;
      const float xr = interior ? x_at(s, yr) : 0;
      int32_t wr = 0;
      const size_t first_event = event_count_;
      // s against q over the heights both span: crossings, for s and,
      // where q spans the row, for q.
      auto meet = [&](uint32_t qi) -> bool {
        const Strand &q = strands_[qi];
        if (interior && q.top <= yr && yr < q.bottom && x_at(q, yr) < xr) wr += q.d;
        const float lo = s.top > q.top ? s.top : q.top;
        const float hi = s.bottom < q.bottom ? s.bottom : q.bottom;
        if (!(lo < hi)) return true;
        const bool ranks_lo = lo <= fy, ranks_hi = hi >= fy1;
        bool q_left = ranks_lo ? q.rank < s.rank : left_near(q, s, lo, hi);
        bool s_left = ranks_lo ? s.rank < q.rank : left_near(s, q, lo, hi);
        // From joint to joint of either strand, where each is one piece.
        uint32_t ks = 0, kq = 0;
        float a = lo;
        while (a < hi) {
          while (ks + 1 < s.count && !(pieces_[chain_[s.first + ks]].yb > a)) ks++;
          while (kq + 1 < q.count && !(pieces_[chain_[q.first + kq]].yb > a)) kq++;
          float b = hi;
          if (ks + 1 < s.count && pieces_[chain_[s.first + ks]].yb < b) b = pieces_[chain_[s.first + ks]].yb;
          if (kq + 1 < q.count && pieces_[chain_[q.first + kq]].yb < b) b = pieces_[chain_[q.first + kq]].yb;
          if (!(b > a)) break;
          bool q_left_b, s_left_b;
          if (b >= hi && ranks_hi) {
            q_left_b = q.brank < s.brank;
            s_left_b = s.brank < q.brank;
          } else if (b >= hi) {
            q_left_b = left_near(q, s, b, a);
            s_left_b = left_near(s, q, b, a);
          } else {
            const float xs = x_at(s, b), xq = x_at(q, b);
            q_left_b = xq < xs;
            s_left_b = xs < xq;
          }
          const RowPiece &ps = pieces_[chain_[s.first + ks]], &pq = pieces_[chain_[q.first + kq]];
          if (ps.curved || pq.curved) {
            // A curve may cross the other twice between a and b: the
            // heights where they meet, and between them the side each
            // holds.
            float cuts[3];
            const int m = meeting_heights(ps, pq, a, b, cuts);
            float from = a;
            for (int c = 0; c <= m; c++) {
              const float to = c < m ? cuts[c] : b;
              if (!(to > from)) continue;
              const float mid = (from + to) * 0.5f;
              const float xs = piece_x(ps, mid), xq = piece_x(pq, mid);
              const bool ql = xq < xs, sl = xs < xq;
              if (ql != q_left && !add_event(uint32_t(si), from, q_left ? -q.d : q.d)) return false;
              if (q.spans && sl != s_left && !add_event(qi, from, s_left ? -s.d : s.d)) return false;
              q_left = ql;
              s_left = sl;
              from = to;
            }
            if (q_left != q_left_b && !add_event(uint32_t(si), b, q_left ? -q.d : q.d)) return false;
            if (q.spans && s_left != s_left_b && !add_event(qi, b, s_left ? -s.d : s.d)) return false;
          } else {
            float t = NAN;
            if (q_left != q_left_b) {
              t = crossing(s, q, a, b, q_left);
              if (!add_event(uint32_t(si), t, q_left ? -q.d : q.d)) return false;
            }
            if (q.spans && s_left != s_left_b) {
              if (t != t) t = crossing(q, s, a, b, s_left);
              if (!add_event(qi, t, s_left ? -s.d : s.d)) return false;
            }
          }
          q_left = q_left_b;
          s_left = s_left_b;
          a = b;
        }
        return true;
      };
      // q beginning or ending within s's heights, to its left.
      auto ends_of = [&](const Strand &q) -> bool {
        if (q.top > fy && q.top > s.top && q.top < s.bottom &&
            (q.max_x < s.min_x ||
             (!(q.min_x > s.max_x) && left_near(q, s, q.top, q.bottom < s.bottom ? q.bottom : s.bottom))))
          if (!add_event(uint32_t(si), q.top, q.d)) return false;
        if (q.bottom < fy1 && q.bottom > s.top && q.bottom < s.bottom &&
            (q.max_x < s.min_x ||
             (!(q.min_x > s.max_x) && left_near(q, s, q.bottom, q.top > s.top ? q.top : s.top))))
          if (!add_event(uint32_t(si), q.bottom, -q.d)) return false;
        return true;
      };
      if (interior) {
        // Neither at the top nor at the bottom: against every strand.
        for (size_t qi = 0; qi < strand_count; qi++) {
          if (qi == si) continue;
          const Strand &q = strands_[qi];
          if (q.max_x < s.min_x) {
            if (q.top <= yr && yr < q.bottom) wr += q.d;
          } else if (!(q.min_x > s.max_x) && !meet(uint32_t(qi))) {
            return false;
          }
          if (!q.spans && !ends_of(q)) return false;
        }
      } else {
        // Other strands that begin or end within the row, then the strands
        // spanning it that come near s in x, found from s's place in the
        // order at the line it reaches.
        for (size_t qi = 0; qi < strand_count; qi++) {
          if (qi == si || strands_[qi].spans) continue;
          const Strand &q = strands_[qi];
          if (!(q.max_x < s.min_x || q.min_x > s.max_x) && !meet(uint32_t(qi))) return false;
          if (!ends_of(q)) return false;
        }
        const uint32_t *line = at_bottom_line ? bottom_order_ : order_;
        const size_t count = at_bottom_line ? at_bottom : at_top;
        const size_t place = at_bottom_line ? s.brank : s.rank;
        for (size_t k = place + 1; k < count; k++) {
          const Strand &q = strands_[line[k]];
          const float key = at_bottom_line ? q.x_bottom : q.x_top;
          if (key - widest > s.max_x) break;
          if (q.spans && !(q.max_x < s.min_x || q.min_x > s.max_x) && !meet(line[k])) return false;
        }
        for (size_t k = place; k > 0; k--) {
          const Strand &q = strands_[line[k - 1]];
          const float key = at_bottom_line ? q.x_bottom : q.x_top;
          if (key + widest < s.min_x) break;
          if (q.spans && !(q.max_x < s.min_x || q.min_x > s.max_x) && !meet(line[k - 1])) return false;
        }
      }
      if (!at_top_line) {
        // Back to the winding at the strand's top: from that at yr, or at
        // the bottom.
        int32_t w_known = interior ? wr : s.wb;
        for (size_t k = first_event; k < event_count_; k++)
          if (events_[k].strand == si && (!interior || !(events_[k].t > yr))) w_known -= events_[k].dw;
        s.w0 = w_known;
      }
      if (!at_top_line) ends_[end_count++] = {s.top, x_at(s, s.top), s.d, uint32_t(si), true};
      if (!at_bottom_line) ends_[end_count++] = {s.bottom, x_at(s, s.bottom), -s.d, uint32_t(si), false};
    }
  }

  // The ends within the row change the winding to their right for the
  // strands spanning the row. Ends at one height mostly cancel (pieces
  // turning back at a point, or joined by a level stretch): there only the
  // strands passing between them take the change.
  for (size_t k = 1; k < end_count; k++) {
    const End e = ends_[k];
    size_t j = k;
    while (j > 0 && (ends_[j - 1].t > e.t || (ends_[j - 1].t == e.t && ends_[j - 1].x > e.x))) {
      ends_[j] = ends_[j - 1];
      j--;
    }
    ends_[j] = e;
  }
  for (size_t g = 0; g < end_count;) {
    size_t h = g;
    int32_t total = 0;
    float lo_x = ends_[g].x, hi_x = ends_[g].x;
    while (h < end_count && ends_[h].t == ends_[g].t) {
      total += ends_[h].dw;
      if (!(ends_[h].x >= lo_x)) lo_x = ends_[h].x;
      if (!(ends_[h].x <= hi_x)) hi_x = ends_[h].x;
      h++;
    }
    const float t = ends_[g].t;
    for (size_t k = 0; k < spanning; k++) {
      const uint32_t qi = spanning_[k];
      const Strand &q = strands_[qi];
      if (q.max_x < lo_x) continue;  // left of every end
      int32_t dw = total;
      if (!(q.min_x > hi_x)) {
        const float xq = x_at(q, t);
        dw = 0;
        for (size_t e = g; e < h; e++) {
          const Strand &es = strands_[ends_[e].strand];
          if (ends_[e].x < xq || (ends_[e].x == xq && left_near(es, q, t, ends_[e].begins ? es.bottom : es.top)))
            dw += ends_[e].dw;
        }
      }
      if (dw != 0 && !add_event(qi, t, dw)) return false;
    }
    g = h;
  }

  // Events by strand, each strand's by height.
  for (size_t i = 0; i <= strand_count; i++) bucket_[i] = 0;
  for (size_t k = 0; k < event_count_; k++) bucket_[events_[k].strand + 1]++;
  for (size_t i = 0; i < strand_count; i++) bucket_[i + 1] += bucket_[i];
  for (size_t k = 0; k < event_count_; k++) {
    const Event &e = events_[k];
    sorted_events_[bucket_[e.strand]++] = e;
  }
  for (size_t i = strand_count; i > 0; i--) bucket_[i] = bucket_[i - 1];
  bucket_[0] = 0;
  for (size_t i = 0; i < strand_count; i++) {
    Event *ev = sorted_events_ + bucket_[i];
    const size_t m = bucket_[i + 1] - bucket_[i];
    insertion_sort_by_t(ev, m);
  }

  // Each strand cut into parts over which the winding left of it holds,
  // each with the step it makes in the fill rule's value; neighbouring
  // parts of one piece with the same step are one. A piece's parts follow
  // each other in y, and so (on a straight piece) in x.
  const size_t max_parts = n + event_count_;
  if (!reserve_doubling(parts_, part_capacity_, max_parts, 64)) return false;
  if (n > item_capacity_) {
    if (!grow(items_, piece_capacity_)) return false;
    item_capacity_ = piece_capacity_;
  }
  // A piece left out of every strand (which only pieces without height
  // could be) has no parts.
  for (size_t i = 0; i < n; i++) items_[i].count = 0;
  part_count_ = 0;
  for (size_t i = 0; i < strand_count; i++) {
    const Strand &s = strands_[i];
    const Event *ev = sorted_events_ + bucket_[i];
    const size_t m = bucket_[i + 1] - bucket_[i];
    size_t k = 0;
    int32_t wl = s.w0;
    for (uint32_t c = 0; c < s.count; c++) {
      const uint32_t pi = chain_[s.first + c];
      const RowPiece &p = pieces[pi];
      Item &item = items_[pi];
      item.first = uint32_t(part_count_);
      float from = p.ya;
      for (;;) {
        while (k < m && !(ev[k].t > from)) wl += ev[k++].dw;
        const float to = k < m && ev[k].t < p.yb ? ev[k].t : p.yb;
        const int32_t step = int32_t(inside(wl + s.d, even_odd)) - int32_t(inside(wl, even_odd));
        if (step != 0) {
          Part *last = part_count_ > item.first ? &parts_[part_count_ - 1] : nullptr;
          if (last && last->yb == from && last->weight == float(step)) {
            last->yb = to;
          } else {
            Part &q = parts_[part_count_++];
            q.ya = from;
            q.yb = to;
            q.weight = float(step);
          }
        }
        if (!(to < p.yb)) break;
        from = to;
      }
      item.count = uint32_t(part_count_ - item.first);
    }
  }
  // The parts' extents in x and their weights (the step times the height);
  // the pieces with parts, in the order of the pieces.
  Item *list = nullptr, **tail = &list;
  for (size_t pi = 0; pi < n; pi++) {
    Item &item = items_[pi];
    if (item.count == 0) continue;
    const RowPiece &p = pieces[pi];
    const Curve &c = *p.curve;
    item.piece = &p;
    item.min_x = p.min_x;
    item.max_x = p.max_x;
    item.curved = false;
    for (uint32_t k = item.first; k < item.first + item.count; k++) {
      Part &q = parts_[k];
      const float h = q.yb - q.ya;
      q.weight *= h;
      q.curved = p.curved && std::fabs(c.a) * h * h * 0.25f > kStraightEnough;
      q.passed = false;
      q.area_side = NAN;
      const float xa = piece_x(p, q.ya), xb = piece_x(p, q.yb);
      q.min_x = xa < xb ? xa : xb;
      q.max_x = xa < xb ? xb : xa;
      if (q.curved) {
        item.curved = true;
        const float vertex_y = -c.b / (2 * c.a);
        if (vertex_y > q.ya && vertex_y < q.yb) {
          const float xv = c.x_at(vertex_y);
          if (xv < q.min_x) q.min_x = xv;
          if (xv > q.max_x) q.max_x = xv;
        }
      }
      const float width = q.max_x - q.min_x;
      q.inverse_width = reciprocal_estimate(width > 1e-6f ? width : 1e-6f);
    }
    // Along x: the parts in turn from the piece's left end.
    item.reversed = p.xb < p.xa;
    item.cursor = 0;
    *tail = &item;
    tail = &item.next;
  }
  *tail = nullptr;
  // Right of every piece the winding of a closed outline is 0 again, so
  // the steps add up to nothing over each height. Where they do not (an
  // outline left open, or an order of pieces that rounding made
  // inconsistent), the caller's sweep serves.
  float total = 0, magnitude = 0;
  for (size_t k = 0; k < part_count_; k++) {
    total += parts_[k].weight;
    magnitude += std::fabs(parts_[k].weight);
  }
  if (!(std::fabs(total) <= 1e-4f * (1 + magnitude))) return false;
  sweep(list, bytes, x0, x1);
  return true;
}

// The weight of the parts of a piece not yet passed.
float ExactRow::remaining_weight(const Item &r) const {
  float sum = 0;
  if (r.curved) {
    for (uint32_t k = r.first; k < r.first + r.count; k++)
      if (!parts_[k].passed) sum += parts_[k].weight;
    return sum;
  }
  for (uint32_t j = r.cursor; j < r.count; j++) sum += parts_[r.reversed ? r.first + r.count - 1 - j : r.first + j].weight;
  return sum;
}

// Left to right over the pieces with parts, as over pieces of one winding:
// a pixel's value is the steps of the parts passed plus each crossing
// part's step times the pixel's share right of it.
void ExactRow::sweep(Item *cursor, uint8_t *bytes, int32_t x0, int32_t x1) {
  Item *crossing = nullptr;
  float cover = 0;
  int32_t x = x0;
  while (x < x1) {
    const float fx = float(x);
    const float fx1 = fx + 1;
    while (crossing && crossing->max_x <= fx) {
      cover += remaining_weight(*crossing);
      crossing = crossing->next_crossing;
    }
    while (cursor && cursor->min_x < fx1) {
      Item *r = cursor;
      cursor = cursor->next;
      if (r->max_x <= fx)
        cover += remaining_weight(*r);
      else
        insert_by_max_x(crossing, r);
    }
    if (crossing) {
      float passed = 0, v = 0;
      for (Item *r = crossing; r; r = r->next_crossing) {
        if (r->curved) {
          for (uint32_t k = r->first; k < r->first + r->count; k++) {
            Part &q = parts_[k];
            if (q.passed) continue;
            if (q.max_x <= fx) {
              passed += q.weight;
              q.passed = true;
            } else if (q.min_x < fx1) {
              v += q.weight * (q.curved ? curve_share(q, *r->piece->curve, fx)
                                        : right_share(fx, q.min_x, q.max_x, q.inverse_width));
            }
          }
          continue;
        }
        // Straight: its parts in x order, those passed left behind.
        for (;;) {
          if (r->cursor >= r->count) break;
          const Part &q = parts_[r->reversed ? r->first + r->count - 1 - r->cursor : r->first + r->cursor];
          if (!(q.max_x <= fx)) break;
          passed += q.weight;
          r->cursor++;
        }
        for (uint32_t j = r->cursor; j < r->count; j++) {
          const Part &q = parts_[r->reversed ? r->first + r->count - 1 - j : r->first + j];
          if (!(q.min_x < fx1)) break;
          v += q.weight * right_share(fx, q.min_x, q.max_x, q.inverse_width);
        }
      }
      cover += passed;
      bytes[int64_t(x) - x0] = coverage_byte(cover + v);
      x++;
      continue;
    }
    // Up to the next piece every pixel has the value of cover.
    int32_t end = x1;
    if (cursor && cursor->min_x < float(x1)) {
      const float next = std::floor(cursor->min_x);
      if (next < float(x1)) end = static_cast<int32_t>(next);
      if (end > x1) end = x1;
      if (end <= x) end = x + 1;
    }
    const uint8_t value = coverage_byte(cover);
    if (value != 0) fill_run(bytes + (int64_t(x) - x0), value, size_t(int64_t(end) - x));
    x = end;
  }
}

// A curved part's share right of it, keeping the area left of the pixel's
// right side for the next pixel.
float ExactRow::curve_share(Part &q, const Curve &c, float x) {
  const double y0 = q.ya, y1 = q.yb;
  if (!(y1 > y0)) return 0;
  const double left = q.area_side == x ? q.area_left : area_left_of(c, y0, y1, x);
  const float side = x + 1;
  const double right = area_left_of(c, y0, y1, side);
  q.area_side = side;
  q.area_left = right;
  const double share = (right - left) / (y1 - y0);
  return float(share < 0 ? 0 : (share > 1 ? 1 : share));
}
}  // namespace LV::ScanConverter
