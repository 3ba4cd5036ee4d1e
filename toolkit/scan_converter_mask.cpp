// The coverage mask sweep: rows top to bottom with a list of the curves
// active in the row, each row left to right with the curves crossing the
// current pixel.
//
// A pixel crossed by one curve that is straight enough within the row gets
// its exact area: the signed share of it lying to the right of the curve's
// straight piece, added to the winding of the curves passed so far. That is
// exact only while a single winding boundary crosses the pixel, so a pixel
// crossed by several curves, or by a curve that turns within the row, is
// evaluated per sample row instead: at 16 heights in the pixel the winding
// is followed exactly from left to right across the curves' crossings, the
// fill rule applied to each piece, and the shares averaged. Curves that
// begin or end within the row make the winding of the pixels to their
// right depend on the height; those pixels are evaluated piece by piece in
// y (between the curves' ends), exactly for runs and single straight
// curves, per sample row otherwise. Rows where many pixels would be
// evaluated per sample row (many edges crossing one another) go to the
// exact row sweep of scan_converter_row_exact.h instead.

#include "toolkit/scan_converter_mask.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "toolkit/scan_converter_area.h"
#include "toolkit/scan_converter_fill.h"
#include "toolkit/scan_converter_math.h"
#include "toolkit/scan_converter_minmax.h"
#include "toolkit/scan_converter_row_exact.h"
#include "toolkit/scan_converter_row_straight.h"
#include "toolkit/scan_converter_sort.h"
#include "toolkit/scan_converter_winding.h"

namespace LV::ScanConverter {

namespace {

// The per-pixel error budget (in pixels of area, 1/20 being about 13 of
// the 255 levels) within which a curve's piece in a row is taken as its
// straight chord; a curve turning more is evaluated along shorter chords
// or the curve itself (below). A larger budget sends fewer glyph pieces
// down the costlier path at the price of more pixels a few levels off.
constexpr float kStraightEnough = 1.0f / 20;

// A piece that turns within a row is taken as kChords chords of equal
// height where the area between it and them stays within the budget of a
// straight piece (which the piece's own area, at most 16 times theirs,
// tells), and evaluated along the curve itself beyond that.
constexpr int kChords = 4;  // one per lane of a 4-float vector
constexpr float kChordsEnough = kStraightEnough * (kChords * kChords);

// What a curve keeps for the pixels evaluated per sample row or along the
// curve itself, apart from the fields every pixel reads, so that the
// records the sweep walks stay small.
struct ActiveSamples {
  // Where it turns within row area_row: its chords there (chords), else
  // its piece and the area between it and x = area_side on its left
  // (see curve_right_share).
  float chord_min_x[kChords];
  float chord_max_x[kChords];
  float chord_inverse_width[kChords];
  int32_t area_row;
  bool chords;
  float area_side;
  double area_left;
  double inverse_height;
  RowArea area;
  int32_t sampled_row;   // the row whose samples xs holds
  uint32_t sample_mask;  // bit s: the curve spans sample row s
  float xs[kSamples];    // x at each sample row it spans
};

// A curve within the current row: 48 bytes, so that the records of a
// row with many curves stay in the nearest cache.
struct alignas(16) Active {
  Active *next;           // active list, by min_x
  Active *next_crossing;  // crossing list, by max_x
  float min_x, max_x;
  // The signed share of the row's height the curve spans, of the sign of
  // its direction: 1 or -1 where it spans the whole row (a difference of
  // two heights within a row is exact; within 2^-25 of the row's top
  // where the row has y 0 or -1).
  float weight;
  float inverse_width;
  const Curve *curve;
  uint32_t samples;      // its ActiveSamples, in the pool's store
  bool curved;           // turns too much within the row for one straight piece
};
static_assert(sizeof(Active) == 48, "a record of the sweep stays small");

// The curve's y range within row fy, as set_row takes it, and its
// direction.
inline float top_in(const Active *r, float fy) { return greater(fy, r->curve->top); }
inline float bottom_in(const Active *r, float fy) { return lesser(fy + 1, r->curve->bottom); }
inline int32_t dir_of(const Active *r) { return r->weight > 0 ? 1 : -1; }

// Active records: a few inside, then chunks from the heap, reused through
// a free list; all freed at the end of the sweep. Each record has its
// ActiveSamples for life, in a store that grows as records are made (so
// its address holds while no record is made).
class ActivePool {
 public:
  ActivePool() = default;
  ActivePool(const ActivePool &) = delete;
  ActivePool &operator=(const ActivePool &) = delete;
  ~ActivePool() {
    while (chunks_) {
      Chunk *next = chunks_->next;
      std::free(chunks_);
      chunks_ = next;
    }
    std::free(samples_);
  }

  ActiveSamples *samples() const { return samples_; }

  // Null when the heap has no memory left.
  Active *get() {
    Active *r;
    if (free_) {
      r = free_;
      free_ = r->next;
    } else {
      if (made_ == samples_capacity_) {
        const size_t grown_capacity = samples_capacity_ ? 2 * samples_capacity_ : kLocal;
        void *grown = std::realloc(samples_, grown_capacity * sizeof(ActiveSamples));
        if (!grown) return nullptr;
        samples_ = static_cast<ActiveSamples *>(grown);
        samples_capacity_ = grown_capacity;
      }
      if (local_used_ < kLocal) {
        r = &local_[local_used_++];
      } else {
        if (!chunks_ || chunk_used_ == kChunk) {
          Chunk *chunk = static_cast<Chunk *>(std::aligned_alloc(alignof(Chunk), sizeof(Chunk)));
          if (!chunk) return nullptr;
          chunk->next = chunks_;
          chunks_ = chunk;
          chunk_used_ = 0;
        }
        r = &chunks_->items[chunk_used_++];
      }
      r->samples = made_++;
      samples_[r->samples].sampled_row = INT32_MIN;
      samples_[r->samples].area_row = INT32_MIN;
    }
    // A reused record keeps what its last curve left in its samples: of
    // an earlier row, since records are retired while a row is set up,
    // before it is swept, and rows only go down.
    return r;
  }

  void put(Active *r) {
    r->next = free_;
    free_ = r;
  }

 private:
  static constexpr int kLocal = 64;
  static constexpr int kChunk = 256;
  struct Chunk {
    Active items[kChunk];
    Chunk *next;
  };
  static_assert(sizeof(Chunk) % alignof(Chunk) == 0, "aligned_alloc takes whole alignments");
  Active local_[kLocal];
  ActiveSamples *samples_ = nullptr;
  uint32_t samples_capacity_ = 0;
  uint32_t made_ = 0;
  int local_used_ = 0;
  Chunk *chunks_ = nullptr;
  int chunk_used_ = 0;
  Active *free_ = nullptr;
};

// Whether curve c turns too much over [ya, yb] within a row, from x xa to
// xb there, to be taken as its straight piece. The straight piece strays
// from the parabola by up to d = |a| h^2 / 4 in x; the area between them,
// (2/3) d h, bounds what it changes in any pixel. Where the chord runs
// across w > 1 columns, a column meets that area only within
// (1 + 2 d) h / w of the row's height, at most min(d, 1) wide there: a
// curve is taken as straight where either bound (the second held to half
// of kStraightEnough) allows.
[[gnu::always_inline]] inline bool turns_within(const Curve &c, float ya, float yb, float xa, float xb) {
  // (A straight curve, a = 0, has d = 0.)
  const float h = yb - ya;
  const float d = std::fabs(c.a) * h * h * 0.25f;
  if (!(d * h * (2.0f / 3) > kStraightEnough)) return false;
  const float chord = std::fabs(xb - xa);
  return !(chord > 1 && (d < 1 ? d : 1) * (1 + 2 * d) * h * 2 <= kStraightEnough * chord);
}

[[gnu::always_inline]] inline void set_row(Active *r, float y) {
  const Curve &c = *r->curve;
  const float ya = greater(y, c.top);
  const float yb = lesser(y + 1, c.bottom);
  const float xa = c.x_at(ya);
  const float xb = c.x_at(yb);
  float min_x = lesser(xa, xb);
  float max_x = greater(xa, xb);
  const float h = yb - ya;
  const bool curved = turns_within(c, ya, yb, xa, xb);
  if (curved) {
    // Its extent includes the part beyond the chord's ends, where it
    // reaches its vertex within the row.
    const float vertex_y = -c.b / (2 * c.a);
    if (vertex_y > ya && vertex_y < yb) {
      const float xv = c.x_at(vertex_y);
      min_x = lesser(min_x, xv);
      max_x = greater(max_x, xv);
    }
  }
  const float width = max_x - min_x;
  r->min_x = min_x;
  r->max_x = max_x;
  r->inverse_width = reciprocal_estimate(greater(width, 1e-6f));
  r->weight = h * c.direction;
  r->curved = curved;
}

struct Row {
  uint8_t *bytes;  // the byte of pixel x0
  int32_t x0, x1;
  int32_t y;
  bool even_odd;
  bool curved;              // some curve turns within the row
  ActiveSamples *samples;   // the pool's store of ActiveSamples
};

// The curve's crossings of the row's sample rows.
void sample(Active *r, const Row &at) {
  const int32_t row = at.y;
  ActiveSamples &d = at.samples[r->samples];
  if (d.sampled_row == row) return;
  const Curve &c = *r->curve;
  uint32_t mask = 0;
  for (int s = 0; s < kSamples; s++) {
    const float y = sample_y(float(row), s);
    if (y < c.top || !(y < c.bottom)) continue;
    mask |= uint32_t(1) << s;
    d.xs[s] = c.x_at(y);
  }
  d.sample_mask = mask;
  d.sampled_row = row;
}

// Adds a curve the row sweep has passed to the winding of the row.
inline void pass(PassedWinding &passed, const Active *r, int32_t row) {
  // (A weight of size 1 is a piece from the row's top to its bottom.)
  if (std::fabs(r->weight) == 1) {
    passed.add_full(dir_of(r));
  } else {
    const float fy = float(row);
    passed.add_within(top_in(r, fy), bottom_in(r, fy), dir_of(r), fy);
  }
}

// The fill rule's value of a winding sum, 0 to 1 (NaN for a NaN sum).
float fill_value(float v, bool even_odd) {
  const float f = std::fabs(v);
  if (!even_odd) {
    // (A NaN kept.)
    return lesser(1.0f, f);
  }
  const float k = std::trunc(f);
  const float g = f - k;
  return std::fmod(k, 2.0f) == 1 ? 1 - g : g;
}



// The share of pixel [x, x + 1) x [ya, yb] lying to the right of a curve
// that turns within the row. Along its chords: the mean of the exact
// shares right of each (each spans a quarter of the height), all four at
// once. Along the curve itself: the integral of clamp(x + 1 - x(y), 0, 1)
// over [ya, yb], which is the area left of x + 1 less that left of x,
// divided by yb - ya; the sweep asks for the pixels of a row from left to
// right, so each curve keeps the area left of the last pixel's right side
// for the next pixel.
float curve_right_share(const Active *r, float x, const Row &at) {
  const int32_t row = at.y;
  const float ya = top_in(r, float(row)), yb = bottom_in(r, float(row));
  if (!(yb > ya)) return 0;
  ActiveSamples &d = at.samples[r->samples];
  if (d.area_row != row) {
    const Curve &c = *r->curve;
    const float h = yb - ya;
    d.area_row = row;
    d.chords = std::fabs(c.a) * h * h * h * (1.0f / 6) <= kChordsEnough;
    if (d.chords) {
      // The chords' ends, the piece's own ends the first and last, x at
      // each as x_at finds it. A quarter of the height each: the mean of
      // their shares is the pixel's share.
      const float q1 = ya + h * 0.25f, q2 = ya + h * 0.5f, q3 = ya + h * 0.75f;
#if defined(__SSE__)
      const __m128 a = _mm_set1_ps(c.a), b = _mm_set1_ps(c.b), k = _mm_set1_ps(c.c);
      const __m128 y0 = _mm_setr_ps(ya, q1, q2, q3), y1 = _mm_setr_ps(q1, q2, q3, yb);
      const __m128 x0 = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, y0), b), y0), k);
      const __m128 x1 = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, y1), b), y1), k);
      const __m128 lo = _mm_min_ps(x0, x1), hi = _mm_max_ps(x0, x1);
      _mm_storeu_ps(d.chord_min_x, lo);
      _mm_storeu_ps(d.chord_max_x, hi);
      _mm_storeu_ps(d.chord_inverse_width,
                   _mm_div_ps(_mm_set1_ps(1.0f / kChords), _mm_max_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(1e-6f))));
#else
      const float xs[kChords + 1] = {c.x_at(ya), c.x_at(q1), c.x_at(q2), c.x_at(q3), c.x_at(yb)};
      for (int k = 0; k < kChords; k++) {
        const float lo = lesser(xs[k], xs[k + 1]), hi = greater(xs[k], xs[k + 1]);
        d.chord_min_x[k] = lo;
        d.chord_max_x[k] = hi;
        d.chord_inverse_width[k] = (1.0f / kChords) / greater(hi - lo, 1e-6f);
      }
#endif
    } else {
      d.area.set(c, ya, yb);
      d.inverse_height = 1 / d.area.height();
      d.area_side = NAN;
    }
  }
  if (d.chords) {
    // As right_share for each chord, its sides clamped to the pixel so
    // that a chord wholly left of it gives 1 and one wholly right 0.
#if defined(__SSE__)
    const __m128 fx = _mm_set1_ps(x), fx1 = _mm_set1_ps(x + 1);
    const __m128 lo = _mm_loadu_ps(d.chord_min_x), hi = _mm_loadu_ps(d.chord_max_x);
    const __m128 l = _mm_min_ps(_mm_max_ps(fx, lo), fx1);
    const __m128 rr = _mm_max_ps(_mm_min_ps(fx1, hi), fx);
    const __m128 within = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(rr, l), _mm_sub_ps(_mm_mul_ps(_mm_add_ps(rr, l), _mm_set1_ps(0.5f)), lo)),
                                     _mm_loadu_ps(d.chord_inverse_width));
    __m128 share = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(fx1, rr), _mm_set1_ps(1.0f / kChords)), within);
    share = _mm_add_ps(share, _mm_movehl_ps(share, share));
    share = _mm_add_ss(share, _mm_shuffle_ps(share, share, 1));
    return _mm_cvtss_f32(share);
#else
    const float fx1 = x + 1;
    float share = 0;
    for (int k = 0; k < kChords; k++) {
      const float lo = d.chord_min_x[k], hi = d.chord_max_x[k];
      const float l = lesser(greater(x, lo), fx1);
      const float rr = greater(lesser(fx1, hi), x);
      share += (fx1 - rr) * (1.0f / kChords) + (rr - l) * ((rr + l) * 0.5f - lo) * d.chord_inverse_width[k];
    }
    return share;
#endif
  }
  // Nothing of the curve lies left of a side at or left of its least x;
  // all of it left of one at or right of its greatest.
  const double left = d.area_side == x ? d.area_left : (x <= r->min_x ? 0 : d.area.left_of(x));
  const float side = x + 1;
  const double right = side >= r->max_x ? d.area.left_of_all(side) : d.area.left_of(side);
  d.area_side = side;
  d.area_left = right;
  const double share = (right - left) * d.inverse_height;
  return float(share < 0 ? 0 : (share > 1 ? 1 : share));
}

// Whether the fill rule is affine over the windings from lo to hi, so that
// it may be applied to a pixel's area-averaged winding: non-zero over
// windings of one sign that reach at most 1 in size or are all beyond it,
// even-odd between two neighbouring whole numbers.
inline bool affine_over(int32_t lo, int32_t hi, bool even_odd) {
  if (even_odd) return hi - lo <= 1;
  return lo >= 1 || hi <= -1 || (lo >= 0 && hi <= 1) || (lo >= -1 && hi <= 0);
}

// A pixel crossed by several curves, or by one that turns within the row:
// per sample row, the winding from the left edge of the pixel across each
// crossing in x order, the fill rule applied to each piece.
float sampled_value(const Active *crossing, const PassedWinding &passed, const Row &row, float fx) {
  constexpr int kMaxCrossings = 24;
  struct Crossing {
    float x;
    int32_t dir;
  };
  int32_t winding[kSamples];
  int count[kSamples] = {};
  Crossing at[kSamples][kMaxCrossings];
  for (int s = 0; s < kSamples; s++) winding[s] = passed.at_sample(float(row.y), s);
  const float fx1 = fx + 1;
  for (const Active *r = crossing; r; r = r->next_crossing) {
    const int32_t dir = dir_of(r);
    const ActiveSamples &d = row.samples[r->samples];
    for (uint32_t m = d.sample_mask; m; m &= m - 1) {
      const int s = __builtin_ctz(m);
      const float x = d.xs[s];
      if (x <= fx) {
        winding[s] += dir;
      } else if (x < fx1) {
        if (count[s] < kMaxCrossings) {
          // Kept in x order as they come.
          int k = count[s]++;
          while (k > 0 && at[s][k - 1].x > x) {
            at[s][k] = at[s][k - 1];
            k--;
          }
          at[s][k] = {x, dir};
        } else if (x < fx + 0.5f) {
          winding[s] += dir;  // beyond the limit: the nearer edge decides
        }
      }
    }
  }
  float sum = 0;
  for (int s = 0; s < kSamples; s++) {
    int32_t w = winding[s];
    float from = fx, share = 0;
    for (int k = 0; k < count[s]; k++) {
      if (inside(w, row.even_odd)) share += at[s][k].x - from;
      from = at[s][k].x;
      w += at[s][k].dir;
    }
    if (inside(w, row.even_odd)) share += fx1 - from;
    sum += share;
  }
  return sum * (1.0f / kSamples);
}

// A pixel crossed by a few straight curves, exactly: the row's height cut
// where a curve begins or ends, where two of them cross and where the
// passed winding steps. Within each band the curves keep their order
// across the pixel, so each stretch between neighbours holds one winding,
// and its share of the pixel is the difference of the shares right of the
// two curves. False (nothing evaluated) for more than kMaxBandCurves
// curves, a profile beyond its steps, or coordinates that are not finite.
constexpr int kMaxBandCurves = 3;

bool straight_bands_value(const Active *crossing, const PassedWinding &passed, const Row &row, float fx,
                          float *value) {
  struct Line {
    double ya, yb, b, c;  // x = b y + c over [ya, yb)
    int32_t dir;
  };
  Line lines[kMaxBandCurves];
  int n = 0;
  for (const Active *r = crossing; r; r = r->next_crossing) {
    if (n == kMaxBandCurves || r->curve->a != 0) return false;
    const float fy = float(row.y);
    lines[n++] = {top_in(r, fy), bottom_in(r, fy), r->curve->b, r->curve->c, dir_of(r)};
  }
  if (passed.overflowed() || passed.steps() > 8) return false;
  const double top = row.y, bottom = double(row.y) + 1;
  double cuts[2 + 2 * kMaxBandCurves + kMaxBandCurves * (kMaxBandCurves - 1) / 2 + 8];
  int m = 0;
  cuts[m++] = top;
  cuts[m++] = bottom;
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(lines[i].b) || !std::isfinite(lines[i].c) || !std::isfinite(lines[i].ya) ||
        !std::isfinite(lines[i].yb))
      return false;
    cuts[m++] = lines[i].ya;
    cuts[m++] = lines[i].yb;
    for (int j = 0; j < i; j++) {
      if (lines[i].b == lines[j].b) continue;
      const double y = (lines[j].c - lines[i].c) / (lines[i].b - lines[j].b);
      if (y > top && y < bottom) cuts[m++] = y;
    }
  }
  for (int k = 0; k < passed.steps(); k++) cuts[m++] = passed.step_y(k);
  for (int i = 1; i < m; i++) {
    const double c = cuts[i];
    int j = i;
    while (j > 0 && cuts[j - 1] > c) {
      cuts[j] = cuts[j - 1];
      j--;
    }
    cuts[j] = c;
  }
  const double x0 = fx, x1 = double(fx) + 1;
  // The share of the pixel's band right of x = b y + c, times the band's
  // height h: the exact area formula along the line's piece in the band.
  auto right_area = [&](const Line &l, double y0, double y1) {
    const double xa = l.b * y0 + l.c, xb = l.b * y1 + l.c;
    const double lo = xa < xb ? xa : xb, hi = xa < xb ? xb : xa;
    const double h = y1 - y0;
    if (hi <= x0) return h;
    if (lo >= x1) return 0.0;
    const double l0 = lo > x0 ? lo : x0, r0 = hi < x1 ? hi : x1;
    // A vertical piece (no width) leaves [r0, x1) right of it.
    double share = x1 - r0;
    if (hi - lo > 1e-12) share += (r0 - l0) * ((r0 + l0) * 0.5 - lo) / (hi - lo);
    return h * share;
  };
  double sum = 0;
  for (int i = 0; i + 1 < m; i++) {
    const double y0 = cuts[i] > top ? cuts[i] : top, y1 = cuts[i + 1] < bottom ? cuts[i + 1] : bottom;
    if (!(y1 > y0)) continue;
    const double mid = 0.5 * (y0 + y1);
    int32_t w = passed.winding_at(float(mid));
    // The curves present in the band, left to right at its middle.
    int order[kMaxBandCurves];
    double at[kMaxBandCurves];
    int k = 0;
    for (int j = 0; j < n; j++) {
      if (!(lines[j].ya <= mid && mid < lines[j].yb)) continue;
      insert_in_order(at, order, size_t(k++), lines[j].b * mid + lines[j].c, j);
    }
    double right = y1 - y0;  // the band right of the pixel's left side
    for (int p = 0; p < k; p++) {
      const double next = right_area(lines[order[p]], y0, y1);
      if (inside(w, row.even_odd)) sum += right - next;
      right = next;
      w += lines[order[p]].dir;
    }
    if (inside(w, row.even_odd)) sum += right;
  }
  *value = float(sum < 0 ? 0 : (sum > 1 ? 1 : sum));
  return true;
}

// Coverage per sample row across a whole row at once, for a row where the
// exact formula cannot serve a pixel: at each sample row the crossings of
// every active curve in x order, the winding followed from the far left,
// and each stretch the fill rule puts inside added to the pixels it
// covers. Once a row needs it, the rest of the row is taken from it.
// Buffers grow with the widest row and the most curves seen, and are
// reused from row to row.
class RowSamples {
 public:
  RowSamples() = default;
  RowSamples(const RowSamples &) = delete;
  RowSamples &operator=(const RowSamples &) = delete;
  ~RowSamples() {
    std::free(pixels_);
    std::free(curves_);
  }

  // Evaluates the cluster of curves that starts with the crossing list at
  // pixel x: those curves, and every curve of the active list from cursor
  // on that reaches a pixel they reach, up to the first pixel none of them
  // reaches. Writes those pixels (every pixel a curve crosses, and every
  // other whose value is not 0), moves the cluster's curves from the
  // crossing list into passed and cover, and returns the pixel after the
  // cluster; or returns x, changing nothing, when the memory could not be
  // had (the caller then evaluates pixel by pixel).
  // With to_end the cluster is every curve not yet passed, and reaches the
  // end of the row.
  int32_t cluster(Active *&crossing, Active *&cursor, PassedWinding &passed, float &cover, const Row &row,
                  int32_t x, bool to_end) {
    float reach = -INFINITY;
    size_t n = 0;
    for (const Active *r = crossing; r; r = r->next_crossing, n++)
      if (r->max_x > reach) reach = r->max_x;
    Active *after = cursor;
    if (to_end) {
      for (; after; after = after->next) n++;
      reach = float(row.x1);
    }
    while (after && after->min_x < std::ceil(reach)) {
      if (after->max_x > reach) reach = after->max_x;
      after = after->next;
      n++;
    }
    const float fx = float(x);
    const float last = std::ceil(reach) < float(row.x1) ? std::ceil(reach) : float(row.x1);
    if (!(last > fx) || last - fx > float(kMaxSpan)) return x;
    const int32_t end = static_cast<int32_t>(last);
    x0_ = x;
    width_ = size_t(end - x);
    if (!reserve(width_ + 2, n)) return x;
    std::memset(pixels_, 0, (width_ + 2) * (4 * sizeof(float) + 1));
    // Two sets of sums, each the partial pixels and then the steps of
    // whole pixels, then the flags of pixels a curve crosses.
    const size_t stride = width_ + 2;
    float *coverage = pixels_, *steps = pixels_ + stride;
    float *odd = pixels_ + 2 * stride;
    uint8_t *touched = reinterpret_cast<uint8_t *>(pixels_ + 4 * stride);
    // Each curve's x at every sample row, one array per sample row, along
    // its straight piece or on the curve where it turns, and its step of
    // the winding there (0 where it does not reach the sample row, which
    // keeps a neighbouring x so that the order stays nearly sorted).
    const float fy = float(row.y);
    size_t i = 0;
    auto take = [&](Active *r) {
      const int8_t dir = int8_t(dir_of(r));
      order_[i] = uint32_t(i);
      if (r->curved) {
        sample(r, row);
        const ActiveSamples &d = row.samples[r->samples];
        float carry = d.sample_mask ? d.xs[__builtin_ctz(d.sample_mask)] : r->min_x;
        for (int s = 0; s < kSamples; s++) {
          const bool reaches = d.sample_mask >> s & 1;
          if (reaches) carry = d.xs[s];
          curve_x_[size_t(s) * n + i] = carry;
          dirs_[size_t(s) * n + i] = reaches ? dir : 0;
        }
      } else {
        const Curve &c = *r->curve;
        const float ya = top_in(r, fy), yb = bottom_in(r, fy);
        const float xa = c.x_at(ya), xb = c.x_at(yb);
        const float h = yb - ya;
        const float slope = h > 0 ? (xb - xa) / h : 0;
        for (int s = 0; s < kSamples; s++) {
          const float y = sample_y(fy, s);
          const bool reaches = !(y < c.top) && y < c.bottom;
          curve_x_[size_t(s) * n + i] = xa + (y - ya) * slope;
          dirs_[size_t(s) * n + i] = reaches ? dir : 0;
        }
      }
      i++;
    };
    for (Active *r = crossing; r; r = r->next_crossing) take(r);
    for (Active *r = cursor; r != after; r = r->next) take(r);
    const float *xs = curve_x_;
    std::sort(order_, order_ + n, [xs](uint32_t a, uint32_t b) { return xs[a] < xs[b]; });
    const float span = float(width_);
    for (int s = 0; s < kSamples; s++) {
      const float *x_at = curve_x_ + size_t(s) * n;
      const int8_t *d_at = dirs_ + size_t(s) * n;
      // The order of the previous sample row changes only where curves
      // cross in between.
      for (size_t k = 0; k < n; k++) sorted_x_[k] = x_at[order_[k]];
      for (size_t k = 1; k < n; k++) {
        const float xk = sorted_x_[k];
        if (sorted_x_[k - 1] > xk) insert_in_order(sorted_x_, order_, k, xk, order_[k]);
      }
      // Where the fill rule's answer changes, a step of the coverage: the
      // part of the pixel right of the crossing, and whole pixels from the
      // next one on. The winding starts with that of the curves passed.
      int32_t w = passed.at_sample(fy, s);
      int32_t in = inside(w, row.even_odd);
      coverage[0] += float(in);
      steps[1] += float(in);
      for (size_t k = 0; k < n; k++) {
        const int32_t d = d_at[order_[k]];
        w += d;
        const int32_t now = row.even_odd ? (w & 1) : (w != 0);
        const float delta = float(now - in);
        in = now;
        const float raw = sorted_x_[k] - fx;
        // Within [0, span]; a crossing that is not a number counts at 0.
        const float at = raw >= 0 ? (raw <= span ? raw : span) : 0;
        const size_t ix = static_cast<size_t>(at);
        // Neighbouring crossings often step the same pixel: they go to two
        // sets of sums in turn, so that one need not wait for the other.
        float *sums = k & 1 ? odd : coverage;
        sums[ix] += delta * (float(ix + 1) - at);
        sums[stride + ix + 1] += delta;
        touched[ix] |= uint8_t((d != 0) & (raw >= 0) & (raw < span));
      }
    }
    float running = 0;
    for (size_t k = 0; k < width_; k++) {
      running += steps[k] + odd[stride + k];
      const float value = (coverage[k] + odd[k] + running) * (1.0f / kSamples);
      if (touched[k] || value != 0) row.bytes[int64_t(x) + int64_t(k) - row.x0] = coverage_byte(value);
    }
    // The cluster's curves are passed.
    for (Active *r = crossing; r; r = r->next_crossing) {
      cover += r->weight;
      pass(passed, r, row.y);
    }
    for (Active *r = cursor; r != after; r = r->next) {
      cover += r->weight;
      pass(passed, r, row.y);
    }
    crossing = nullptr;
    cursor = after;
    return end;
  }

 private:
  static constexpr int32_t kMaxSpan = 1 << 20;

  bool reserve(size_t width, size_t curves) {
    if (width > pixel_capacity_) {
      void *grown = std::realloc(pixels_, width * (4 * sizeof(float) + 1));
      if (!grown) return false;
      pixels_ = static_cast<float *>(grown);
      pixel_capacity_ = width;
    }
    if (curves > curve_capacity_) {
      // Per curve: an x and a winding step per sample row, its place in
      // the order and its x in the sorted order.
      const size_t bytes = curves * (kSamples * (sizeof(float) + 1) + sizeof(uint32_t) + sizeof(float));
      void *grown = std::realloc(curves_, bytes);
      if (!grown) return false;
      curves_ = grown;
      curve_capacity_ = curves;
    }
    curve_x_ = static_cast<float *>(curves_);
    sorted_x_ = curve_x_ + curves * kSamples;
    order_ = reinterpret_cast<uint32_t *>(sorted_x_ + curves);
    dirs_ = reinterpret_cast<int8_t *>(order_ + curves);
    return true;
  }

  float *pixels_ = nullptr;  // two sets of sums, then the touched flags
  size_t pixel_capacity_ = 0;
  void *curves_ = nullptr;
  size_t curve_capacity_ = 0;
  float *curve_x_ = nullptr;
  float *sorted_x_ = nullptr;
  uint32_t *order_ = nullptr;
  int8_t *dirs_ = nullptr;
  size_t width_ = 0;
  int32_t x0_ = 0;
};

// PassedWinding::range_with for one or two curves (a first in the
// crossing list, b after it or null) over a passed winding of at most one
// step, in straight code: the windings at the row's top, at the step and
// where each curve begins or ends.
[[gnu::always_inline]] inline bool two_crossings_range(const Active *a, const Active *b,
                                                      const PassedWinding &passed, float fy, int32_t *lo,
                                                      int32_t *hi) {
  const bool stepped = passed.steps() == 1;
  const float step = stepped ? passed.step_y(0) : INFINITY;
  const int32_t w0 = passed.full(), w1 = w0 + (stepped ? passed.step_delta(0) : 0);
  const float a0 = top_in(a, fy), a1 = bottom_in(a, fy);
  const int32_t da = dir_of(a);
  float b0 = INFINITY, b1 = INFINITY;
  int32_t db = 0;
  bool in_order = true;
  if (b) {
    b0 = top_in(b, fy);
    b1 = bottom_in(b, fy);
    db = dir_of(b);
    in_order = !(b->min_x < a->max_x);
  }
  int32_t least = INT32_MAX, most = INT32_MIN;
  auto from = [&](float y) {
    if (!(y >= fy && y < fy + 1)) return;
    int32_t w = step <= y ? w1 : w0;
    int32_t low = w, high = w;
    // (Each test whole, without a branch of its own.)
    const bool in_a = (a0 <= y) & (y < a1), in_b = (b0 <= y) & (y < b1);
    if (in_order) {
      if (in_a) {
        w += da;
        low = w < low ? w : low;
        high = w > high ? w : high;
      }
      if (in_b) {
        w += db;
        low = w < low ? w : low;
        high = w > high ? w : high;
      }
    } else {
      if (in_a) (da > 0 ? high : low) += da;
      if (in_b) (db > 0 ? high : low) += db;
    }
    least = low < least ? low : least;
    most = high > most ? high : most;
  };
  from(fy);
  if (stepped) from(step);
  from(a0);
  from(a1);
  if (b) {
    from(b0);
    from(b1);
  }
  *lo = least;
  *hi = most;
  return least <= most;
}

// Pixels of a row evaluated one by one per sample row before the row
// turns to evaluating clusters of curves whole.
constexpr int kPixelsOneByOne = 32;

// While rows take the exact row sweep, one in this many is swept as
// before, to see whether the rows still need it.
constexpr int32_t kProbeRows = 16;

// The state of a row's sweep that the pixels evaluated out of line read
// and change.
struct SweepState {
  float cover;          // the weights of the curves passed
  Active *crossing;     // the curves crossing the pixel, by max_x
  int crossing_count;
  Active *cursor;       // the next curve of the active list to meet
  int sampled_pixels;   // pixels of the row evaluated per sample row
  bool many_sampled;
  // Counts the changes of the crossing and passed curves; the windings
  // of pixels where it stands at affine_epoch are known to lie where the
  // fill rule is affine.
  uint32_t epoch;
  uint32_t affine_epoch;
  // The windings of this pixel were found already not to lie where the
  // fill rule is affine.
  bool range_tested;
};

// A pixel crossed by curves where neither the single-curve formula nor
// the plain sum of the curves' shares over one winding serves: the sum
// where the fill rule is still affine over the windings the pixel can
// hold, else exactly in y for one straight crossing, else per sample row
// (whole clusters at a time once a row has many such pixels). Returns the
// next pixel to evaluate.
[[gnu::noinline]] int32_t sweep_pixel(SweepState &st, PassedWinding &passed, const Row &row,
                                      RowSamples &samples, int32_t x) {
  const float fx = float(x);
  const float fy = float(row.y);
  if (!st.range_tested) {
    // The windings the pixel holds, height by height: where the fill rule
    // is affine over them, the sum of the curves' exact shares serves.
    PassedWinding::Crossing at[PassedWinding::kMaxCrossing];
    int n = 0;
    bool in_order = true;
    for (const Active *r = st.crossing; r && n < PassedWinding::kMaxCrossing + 1; r = r->next_crossing, n++) {
      if (n < PassedWinding::kMaxCrossing) at[n] = {top_in(r, fy), bottom_in(r, fy), dir_of(r)};
      if (r->next_crossing && r->next_crossing->min_x < r->max_x) in_order = false;
    }
    int32_t lo, hi;
    if (passed.range_with(at, n, in_order, fy, &lo, &hi) && affine_over(lo, hi, row.even_odd)) {
      st.affine_epoch = st.epoch;
      float v = st.cover;
      for (const Active *r = st.crossing; r; r = r->next_crossing)
        v += r->weight * (r->curved ? curve_right_share(r, fx, row)
                                    : right_share(fx, r->min_x, r->max_x, r->inverse_width));
      row.bytes[int64_t(x) - row.x0] = coverage_byte(fill_value(v, row.even_odd));
      return x + 1;
    }
  }
  float value;
  bool exact = false;
  int32_t lo, hi;
  if (passed.range(&lo, &hi)) {
    // Where the fill rule is affine over every winding the pixel holds,
    // it may be applied to the pixel's area-averaged winding: the exact
    // area formula. The windings the crossing curves add are bounded by
    // the most of each direction that overlap in y.
    // Each curve's share right of it is exact, along its straight piece
    // or (where it turns within the row) along the curve itself.
    int32_t up = 0, down = 0;
    exact = true;
    for (const Active *r = st.crossing; r; r = r->next_crossing) {
      if (r->weight > 0)
        up++;
      else
        down++;
    }
    if (exact && !affine_over(lo - down, hi + up, row.even_odd) && st.crossing_count <= 4) {
      // Curves that follow each other in y (the pieces of one outline)
      // never add up: the most of each direction that overlap in y.
      up = down = 0;
      for (const Active *r = st.crossing; r; r = r->next_crossing) {
        int32_t same = 0;
        for (const Active *q = st.crossing; q; q = q->next_crossing)
          if (dir_of(q) == dir_of(r) && top_in(q, fy) <= top_in(r, fy) && top_in(r, fy) < bottom_in(q, fy))
            same++;
        if (r->weight > 0) {
          if (same > up) up = same;
        } else if (same > down) {
          down = same;
        }
      }
    }
    if (!affine_over(lo - down, hi + up, row.even_odd)) {
      // Curves that span the same heights one after the other in x,
      // never overlapping there, hold exactly the windings of their
      // running sums.
      bool ordered = true;
      int32_t sum = 0, least = 0, most = 0;
      for (const Active *r = st.crossing; r && ordered; r = r->next_crossing) {
        const Active *q = r->next_crossing;
        if (q && (q->min_x < r->max_x || top_in(q, fy) != top_in(r, fy) || bottom_in(q, fy) != bottom_in(r, fy)))
          ordered = false;
        sum += dir_of(r);
        if (sum < least) least = sum;
        if (sum > most) most = sum;
      }
      if (ordered) {
        down = -least;
        up = most;
      }
    }
    exact = exact && affine_over(lo - down, hi + up, row.even_odd);
    if (exact) {
      float v = st.cover;
      for (const Active *r = st.crossing; r; r = r->next_crossing)
        v += r->weight * (r->curved ? curve_right_share(r, fx, row)
                                    : right_share(fx, r->min_x, r->max_x, r->inverse_width));
      value = fill_value(v, row.even_odd);
    }
  }
  if (!exact && st.crossing_count == 1) {
    // Curves passed in this row make the winding depend on the height:
    // inside the crossing curve's y range the part right of it has one
    // more winding, taken for the pixel's share right of the curve
    // (along its straight piece, or along the curve where it turns).
    const Active *r = st.crossing;
    const float share = r->curved ? curve_right_share(r, fx, row)
                                  : right_share(fx, r->min_x, r->max_x, r->inverse_width);
    const float left = passed.share_inside(row.even_odd, fy);
    const float in_range =
        passed.share_inside(row.even_odd, fy, top_in(r, fy), bottom_in(r, fy), dir_of(r));
    value = left + (in_range - left) * share;
    exact = true;
  }
  if (!exact) {
    // A few such pixels are evaluated one by one; once a row has more,
    // its clusters of curves are evaluated whole.
    if (++st.sampled_pixels > kPixelsOneByOne) {
      st.many_sampled = true;
      const int32_t next = samples.cluster(st.crossing, st.cursor, passed, st.cover, row, x, true);
      if (next != x) {
        st.crossing_count = 0;
        return next;
      }
    }
    if (!straight_bands_value(st.crossing, passed, row, fx, &value)) {
      for (Active *r = st.crossing; r; r = r->next_crossing) sample(r, row);
      value = sampled_value(st.crossing, passed, row, fx);
    }
  }
  row.bytes[int64_t(x) - row.x0] = coverage_byte(value);
  return x + 1;
}

// The value of a run of pixels crossed by no curve, where the curves
// passed make the winding depend on the height.
[[gnu::noinline]] float varying_run_value(PassedWinding &passed, const Row &row, float cover) {
  int32_t lo, hi;
  return passed.range(&lo, &hi) && affine_over(lo, hi, row.even_odd) ? fill_value(cover, row.even_odd)
                                                                     : passed.run_share(row.even_odd, float(row.y));
}

// Returns whether the row had more pixels than kPixelsOneByOne to evaluate
// per sample row. The common pixels (one straight curve, or several over a
// winding where the fill rule is affine) are evaluated here, the rest by
// sweep_pixel.
[[gnu::noinline]] bool sweep_row(Active *active, const Row &row, RowSamples &samples) {
  // The row's fields as values of their own: the bytes written could
  // otherwise alias them, which would have them read again after every
  // byte.
  uint8_t *const bytes = row.bytes;
  const int32_t x0 = row.x0, x1 = row.x1, row_y = row.y;
  const bool even_odd = row.even_odd, row_curved = row.curved;
  float cover = 0;
  PassedWinding passed;
  Active *crossing = nullptr;
  int crossing_count = 0;
  Active *cursor = active;
  int32_t x = x0;
  int sampled_pixels = 0;
  bool many_sampled = false;
  // Every curve passed or added to the crossing list moves it on (a
  // cluster evaluated whole leaves no crossing curve).
  uint32_t epoch = 0, affine_epoch = UINT32_MAX;
  while (x < x1) {
    const float fx = float(x);
    const float fx1 = fx + 1;
    while (crossing && crossing->max_x <= fx) {
      cover += crossing->weight;
      pass(passed, crossing, row_y);
      crossing = crossing->next_crossing;
      crossing_count--;
      epoch++;
    }
    while (cursor && cursor->min_x < fx1) {
      Active *r = cursor;
      cursor = cursor->next;
      epoch++;
      if (r->max_x <= fx) {
        cover += r->weight;
        pass(passed, r, row_y);
      } else {
        insert_by_max_x(crossing, r);
        crossing_count++;
      }
    }
    if (crossing) {
      if (!passed.varies()) {
        if (crossing_count == 1 && !crossing->curved) {
          // One straight crossing over a winding that is the same at every
          // height: the fill rule is affine over the two windings the pixel
          // holds, so the exact area formula serves.
          const Active *r = crossing;
          const float v = cover + r->weight * right_share(fx, r->min_x, r->max_x, r->inverse_width);
          bytes[int64_t(x) - x0] = coverage_byte(fill_value(v, even_odd));
          x++;
          continue;
        }
        // Where the fill rule is affine over every winding the pixel can
        // hold (the passed winding, less every crossing curve of direction
        // -1, up to it plus every one of direction 1), it may be applied
        // to the pixel's area-averaged winding. Each curve's share right
        // of it is exact, along its straight piece or (where it turns
        // within the row) along the curve itself.
        const int32_t w = passed.full();
        bool affine;
        if (even_odd) {
          affine = crossing_count <= 1;
        } else if (uint32_t(w) + uint32_t(crossing_count) > 2 * uint32_t(crossing_count)) {
          // |w| > crossing_count
          affine = true;
        } else {
          int32_t up = 0;
          for (const Active *r = crossing; r; r = r->next_crossing) up += r->weight > 0;
          affine = affine_over(w - (crossing_count - up), w + up, false);
        }
        if (!affine && crossing_count == 2) {
          // Two pieces of one direction one after the other in y (an
          // outline's pieces meeting within the row) add at most one.
          const Active *a = crossing, *b = crossing->next_crossing;
          const float fy = float(row_y);
          if ((a->weight > 0) == (b->weight > 0) &&
              (bottom_in(a, fy) <= top_in(b, fy) || bottom_in(b, fy) <= top_in(a, fy))) {
            const int32_t d = dir_of(a);
            affine = affine_over(d > 0 ? w : w - 1, d > 0 ? w + 1 : w, even_odd);
          }
        }
        if (affine) {
          float v = cover;
          if (row_curved) {
            for (const Active *r = crossing; r; r = r->next_crossing)
              v += r->weight * (r->curved ? curve_right_share(r, fx, row)
                                          : right_share(fx, r->min_x, r->max_x, r->inverse_width));
          } else {
            for (const Active *r = crossing; r; r = r->next_crossing)
              v += r->weight * right_share(fx, r->min_x, r->max_x, r->inverse_width);
          }
          bytes[int64_t(x) - x0] = coverage_byte(fill_value(v, even_odd));
          x++;
          continue;
        }
      }
      if (affine_epoch != epoch && crossing_count == 1 && passed.steps() == 1 && !passed.overflowed()) {
        // One curve over a passed winding of one step: w0 above the step,
        // w1 from it on, and each plus the curve's direction where the
        // curve spans heights on that side.
        const Active *r = crossing;
        const float fy = float(row_y);
        const float step = passed.step_y(0);
        const int32_t w0 = passed.full(), w1 = w0 + passed.step_delta(0), d = dir_of(r);
        int32_t lo = w0 < w1 ? w0 : w1, hi = w0 < w1 ? w1 : w0;
        if (top_in(r, fy) < step) {
          lo = lo < w0 + d ? lo : w0 + d;
          hi = hi > w0 + d ? hi : w0 + d;
        }
        if (bottom_in(r, fy) > step) {
          lo = lo < w1 + d ? lo : w1 + d;
          hi = hi > w1 + d ? hi : w1 + d;
        }
        if (affine_over(lo, hi, even_odd)) affine_epoch = epoch;
      }
      bool range_tested = false;
      if (affine_epoch != epoch && crossing_count <= 2 && passed.steps() <= 1 && !passed.overflowed()) {
        // Otherwise, for one or two curves over a passed winding of at most
        // one step, the windings the pixel holds found in a few steps.
        int32_t lo, hi;
        if (two_crossings_range(crossing, crossing->next_crossing, passed, float(row_y), &lo, &hi) &&
            affine_over(lo, hi, even_odd))
          affine_epoch = epoch;
        else
          range_tested = true;
      }
      if (affine_epoch == epoch) {
        // The same curves as at a pixel before, where the windings were
        // found to lie where the fill rule is affine.
        float v = cover;
        for (const Active *r = crossing; r; r = r->next_crossing)
          v += r->weight * (r->curved ? curve_right_share(r, fx, row)
                                      : right_share(fx, r->min_x, r->max_x, r->inverse_width));
        bytes[int64_t(x) - x0] = coverage_byte(fill_value(v, even_odd));
        x++;
        continue;
      }
      SweepState st{cover,          crossing,     crossing_count, cursor,      sampled_pixels,
                    many_sampled,   epoch,        affine_epoch,   range_tested};
      x = sweep_pixel(st, passed, row, samples, x);
      cover = st.cover;
      crossing = st.crossing;
      crossing_count = st.crossing_count;
      cursor = st.cursor;
      sampled_pixels = st.sampled_pixels;
      many_sampled = st.many_sampled;
      affine_epoch = st.affine_epoch;
      continue;
    }
    // Up to the next curve every pixel has the same value.
    int32_t end = x1;
    if (cursor && cursor->min_x < float(x1)) {
      // The floor of min_x, which lies in [x + 1, x1) here (it is not
      // below x + 1, or the curve would have been met).
      const float next = cursor->min_x;
      end = static_cast<int32_t>(next);
      if (float(end) > next) end--;
      if (end > x1) end = x1;
      if (end <= x) end = x + 1;
    }
    const float value = passed.varies() ? varying_run_value(passed, row, cover) : fill_value(cover, even_odd);
    if (value != 0)
      fill_run(bytes + (int64_t(x) - x0), coverage_byte(value), size_t(int64_t(end) - x));
    x = end;
  }
  return many_sampled;
}

// A curve's piece within row fy, for the exact row sweep. (Written field
// by field in place: a piece built aside and copied whole is read back
// before its parts are stored, which stalls.)
inline void set_piece(RowPiece &p, const Active *r, float fy) {
  const float ya = top_in(r, fy), yb = bottom_in(r, fy);
  p.curve = r->curve;
  p.ya = ya;
  p.yb = yb;
  p.xa = r->curve->x_at(ya);
  p.xb = r->curve->x_at(yb);
  p.min_x = r->min_x;
  p.max_x = r->max_x;
  p.curved = r->curved;
}

// The exact row sweep's pieces, the record and curve of each and the
// ending ones among them, growing together.
struct ExactBuffers {
  // A record with a copy of its curve: the rows read the curves in the
  // order of x, not the path's, and the copies lie in turn.
  struct Entry {
    Active *record;
    Curve curve;
  };
  RowPiece *pieces = nullptr;
  Entry *records = nullptr;
  Entry *spare = nullptr;    // the records' next order is built here
  uint32_t *ending = nullptr;  // pieces without height (not a number)
  size_t ending_count = 0;
  size_t capacity = 0;

  ExactBuffers() = default;
  ExactBuffers(const ExactBuffers &) = delete;
  ExactBuffers &operator=(const ExactBuffers &) = delete;
  ~ExactBuffers() {
    std::free(pieces);
    std::free(records);
    std::free(spare);
    std::free(ending);
  }

  // False when the heap has no memory left (what was held stays).
  bool reserve(size_t n) {
    if (n <= capacity) return true;
    size_t grown_capacity = capacity ? 2 * capacity : 256;
    while (grown_capacity < n) grown_capacity *= 2;
    if (!grow(pieces, grown_capacity) || !grow(records, grown_capacity) || !grow(spare, grown_capacity) ||
        !grow(ending, grown_capacity))
      return false;
    capacity = grown_capacity;
    return true;
  }

  // The n records in the order of the reaching ones, whose indices
  // each_at(f) hands to f in order, the others (gone in the next row)
  // after them in their order: those ending within the row, whose indices
  // each_ending(f) hands to f in order, and the `ending` ones without
  // height. False, leaving them as they are, where the counts do not
  // agree or an index is not one of a record.
  template <class Each, class Ending>
  bool reorder(size_t n, Each &&each_at, Ending &&each_ending) {
    Entry *const from = records, *const to = spare;
    size_t reaching = 0;
    bool fits = true;
    each_at([&](uint32_t i) __attribute__((always_inline)) {
      // (Each of the pieces at most once: never more than n.)
      fits &= i < n;
      to[reaching++] = from[i < n ? i : 0];
    });
    size_t at = reaching, k = 0;
    each_ending([&](uint32_t i) {
      for (; k < ending_count && ending[k] < i; k++) to[at++] = from[ending[k]];
      fits &= i < n && at < n;
      if (fits) to[at++] = from[i];
    });
    for (; k < ending_count && at < n; k++) to[at++] = from[ending[k]];
    if (!fits || k != ending_count || at != n) return false;
    records = to;
    spare = from;
    return true;
  }

 private:
  template <class T>
  static bool grow(T *&p, size_t n) {
    void *q = std::realloc(p, n * sizeof(T));
    if (!q) return false;
    p = static_cast<T *>(q);
    return true;
  }
};

}  // namespace

void render_mask(const CurveAccumulator &path, FillRule rule, uint8_t *mask, int64_t row_bytes,
                 int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!mask || x0 >= x1 || y0 >= y1) return;
  SortedCurves sorted(path);
  if (!sorted.ok()) return;
  const uint32_t count = sorted.size();
  const bool even_odd = rule != kFillRuleNonZero;
  ActivePool pool;
  RowSamples samples;
  // Rows where many pixels hold several boundaries take the exact row
  // sweep: after a row that needed more than a few pixels per sample row,
  // until a row without crossings or one of every kProbeRows that is
  // swept as before and needs no more.
  ExactRow exact;
  bool exact_rows = false;
  // The last exact row had at least as many crossings as pieces: the
  // sampled sweep of a probe row would cost several exact rows, and is
  // skipped.
  bool dense_rows = false;
  // The row's pieces for the exact sweep and the record of each.
  ExactBuffers buffers;
  // Rows of straight pieces going to the exact sweep need no order of the
  // curves: while rows go there the active curves are kept in the array
  // buffers.records, in the order of x at the last row's bottom (which the
  // sweep finds anyway, and which is close to the next row's order at its
  // top), instead of in the list, which is in ascending order of min_x.
  bool listed = true;
  size_t live = 0;  // records in the array while not listed
  Active *active = nullptr;
  uint32_t next = 0;
  int32_t y = y0;
  // With no curve in the row: on to the row of the next curve's top,
  // writing nothing; false where no curve is left above y1.
  auto skip_to_next_curve = [&]() {
    if (next >= count) return false;
    const float top = sorted[next]->top;
    if (!(top < float(y1))) return false;
    const int32_t row = static_cast<int32_t>(std::floor(top));
    y = row > y ? row : y + 1;
    return true;
  };
  while (y < y1) {
    const float fy = float(y), fy1 = fy + 1;
    const bool exact_row = exact_rows && ((y & (kProbeRows - 1)) != 0 || dense_rows);
    bool straight_tried = false;
    if (exact_row) {
      if (listed) {
        live = 0;
        bool copied = true;
        for (Active *r = active; r && copied; r = r->next) {
          copied = buffers.reserve(live + 1);
          if (copied) buffers.records[live++] = {r, *r->curve};
        }
        if (copied) {
          listed = false;
          active = nullptr;
        }
      }
      if (!listed) {
        // One pass over the array: the curves ended dropped, the others
        // set up for the row and their pieces handed to the sweep of
        // straight rows as they are found (from the records' own copies
        // of the curves, read in turn), then the new curves. The records
        // themselves are set up when they go back to the list.
        size_t fresh = 0;  // the row's new curves, at most
        while (next + fresh < count && sorted[next + fresh]->top < fy1) fresh++;
        bool out_of_memory = !buffers.reserve(live + fresh);
        StraightRow *const straight = out_of_memory ? nullptr : exact.straight_row();
        StraightRow::Feed feed;
        if (straight) feed = straight->begin(live + fresh, x0, x1, y);
        const bool feeding = feed.taken_by_begin();
        size_t n = 0, ending = 0;
        bool curved = false;
        ExactBuffers::Entry *const records = buffers.records;
        uint32_t *const ending_at = buffers.ending;
        // One curve's piece in the row: whether it turns there, whether it
        // has no height there (not a number), and the piece handed on.
        // (The loops made once for rows handed on and once for the others,
        // which only drop the curves ended and take the new ones.)
        auto take = [&](const Curve *c, auto fed) __attribute__((always_inline)) {
          const float ya = greater(fy, c->top);
          const float yb = lesser(fy1, c->bottom);
          const float xa = c->x_at(ya), xb = c->x_at(yb);
          // (Mostly straight curves, which never turn.)
          curved |= c->a != 0 && turns_within(*c, ya, yb, xa, xb);
          if (!(yb > ya)) ending_at[ending++] = uint32_t(n);
          if constexpr (decltype(fed)::value) feed.add(uint32_t(n), ya, yb, xa, xb, c->direction);
        };
        auto visit = [&](size_t i, auto fed) __attribute__((always_inline)) {
          const ExactBuffers::Entry &e = records[i];
          if (e.curve.bottom <= fy) {
            pool.put(e.record);
            return;
          }
          take(&e.curve, fed);
          // (Where none has ended yet, each is in its place already.)
          if (n != i) records[n] = e;
          n++;
        };
        auto run = [&](auto fed) __attribute__((always_inline)) {
          for (size_t i = 0; i < live; i++) visit(i, fed);
          while (!out_of_memory && next < count && sorted[next]->top < fy1) {
            const Curve *curve = sorted[next++];
            if (curve->bottom <= fy) continue;
            Active *r = pool.get();
            if (!r) {
              out_of_memory = true;
              break;
            }
            r->curve = curve;
            take(curve, fed);
            records[n++] = {r, *curve};
          }
        };
        if (feeding)
          run(std::true_type{});
        else
          run(std::false_type{});
        live = n;
        buffers.ending_count = ending;
        if (out_of_memory) break;
        if (n == 0) {
          if (!skip_to_next_curve()) break;
          continue;
        }
        uint8_t *const bytes = mask + (int64_t(y) - y0) * row_bytes;
        if (!curved && feeding && straight->finish(feed, n, bytes, even_odd)) {
          if (straight->crossings() == 0) exact_rows = false;
          dense_rows = straight->crossings() >= n;
          // The records in the order of x at the row's bottom, where the
          // sweep found it.
          buffers.reorder(
              n, [straight](auto &&f) { straight->each_at_bottom(f); }, [straight](auto &&f) { straight->each_ending(f); });
          y++;
          continue;
        }
        // Not a row the sweep of straight rows takes: back to the list in
        // order, for the strand sweep or the sampled one.
        straight_tried = !curved;
      }
    }
    if (!listed) {
      // A row for the list (a probe row, or one of the above): the records
      // linked in the array's order, and sorted below.
      Active **link = &active;
      for (size_t i = 0; i < live; i++) {
        *link = buffers.records[i].record;
        link = &(*link)->next;
      }
      *link = nullptr;
      listed = true;
      live = 0;
    }
    bool curved = false;
    // Where no record's min_x is below the one before it, the sort would
    // move none (it moves a record only past a greater one before it).
    bool ordered = true;
    float last_min_x = -INFINITY;
    for (Active **link = &active; *link;) {
      Active *r = *link;
      if (r->curve->bottom <= fy) {
        *link = r->next;
        pool.put(r);
      } else {
        set_row(r, fy);
        curved |= r->curved;
        ordered &= !(last_min_x > r->min_x);
        last_min_x = r->min_x;
        link = &r->next;
      }
    }
    if (!ordered) sort_by_min_x(active);
    // The row's new curves join the list in batches, each in one walk.
    constexpr size_t kBatch = 64;
    Active *batch[kBatch];
    size_t batched = 0;
    bool batch_nan = false;  // some min_x of the batch is not a number
    bool out_of_memory = false;
    while (next < count && sorted[next]->top < fy1) {
      const Curve *curve = sorted[next++];
      if (curve->bottom <= fy) continue;
      Active *r = pool.get();
      if (!r) {
        out_of_memory = true;
        break;
      }
      r->curve = curve;
      set_row(r, fy);
      curved |= r->curved;
      batch_nan |= r->min_x != r->min_x;
      batch[batched++] = r;
      if (batched == kBatch) {
        insert_all_by_min_x(active, batch, batched, batch_nan);
        batched = 0;
        batch_nan = false;
      }
    }
    insert_all_by_min_x(active, batch, batched, batch_nan);
    if (out_of_memory) break;
    if (!active) {
      if (!skip_to_next_curve()) break;
      continue;
    }
    const Row row{mask + (int64_t(y) - y0) * row_bytes, x0, x1, y, even_odd, curved, pool.samples()};
    bool done = false;
    if (exact_row) {
      // The row's pieces in one walk of the list, the buffers growing as
      // it goes.
      size_t n = 0;
      bool copied = true;
      for (const Active *r = active; r && copied; r = r->next) {
        copied = buffers.reserve(n + 1);
        if (copied) set_piece(buffers.pieces[n++], r, fy);
      }
      if (copied) {
        // The sweep of straight rows has refused this row already.
        if (straight_tried) exact.set_straight_rows(false);
        done = exact.render(buffers.pieces, n, row.bytes, x0, x1, y, even_odd);
        exact.set_straight_rows(true);
        if (done && exact.crossings() == 0) exact_rows = false;
        dense_rows = done && exact.crossings() >= n;
      }
    }
    if (!done) exact_rows = sweep_row(active, row, samples);
    y++;
  }
}

}  // namespace LV::ScanConverter
