#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_ROW_STRAIGHT_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_ROW_STRAIGHT_H

// LV::ScanConverter::StraightRow: the exact coverage of one row whose
// pieces are all straight, for rows where many of them cross.
//
// As in the exact row sweep, each piece carries the step it makes in the
// fill rule's value between its left and its right side, and that step
// changes only where the winding just left of it does. Here every piece is
// taken on its own: its winding at its top comes from the order of the
// pieces at the row's top (or, for a piece beginning within the row, from
// the pieces beside its first point); pieces spanning the row cross where
// their order at the bottom differs from that at the top; the few that
// begin or end within the row are tested against every other near them in
// x, and their ends change the winding of the pieces passing right of
// them.
//
// A pixel's value is then H(x + 1) - H(x), where H(u) is the sum over the
// pieces of the integral, over their heights, of the step times
// max(u - x(y), 0). Along a straight piece that is a sum of quadratic
// ramps (u - x)^2 / 2 beyond x, one where the piece begins, one at each
// height where its step changes and one where it ends, whatever the
// columns it crosses; their terms are added at the first whole u each
// reaches, and H follows from their running sums.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "toolkit/scan_converter_minmax.h"
#include "toolkit/scan_converter_row_exact.h"

namespace LV::ScanConverter {

// The terms in u^2, u and 1 of the ramps a row sweep of StraightRow adds
// that first reach one whole u.
struct RampTerms {
  double q2, q1, q0, unused;
};

class StraightRow {
 public:
  StraightRow() = default;
  StraightRow(const StraightRow &) = delete;
  StraightRow &operator=(const StraightRow &) = delete;
  ~StraightRow();

  // As ExactRow::render, for pieces that are all straight. Returns false,
  // having written nothing, for a row it does not take: a piece that turns
  // or is not finite, more pieces beginning or ending within the row than
  // it compares cheaply, a row wider than 8192 pixels, steps that do not
  // sum to zero, or working memory it could not have.
  bool render(const RowPiece *pieces, size_t n, uint8_t *bytes, int32_t x0, int32_t x1, int32_t y,
              bool even_odd);

  // The same row taken piece by piece, for a caller that finds each
  // piece's ends itself: begin (room for up to capacity pieces), then
  // add for each piece in turn, then finish with the count of pieces
  // given. begin or finish returning false is render refusing the row.
  // (The pieces' set-up is written straight into the row's own arrays,
  // with no RowPiece between.)
  class Feed;
  // (Both take the feed by value, so that its fields may stay in
  // registers while the pieces are added.)
  Feed begin(size_t capacity, int32_t x0, int32_t x1, int32_t y);
  bool finish(Feed feed, size_t n, uint8_t *bytes, bool even_odd);

  // The heights found in the last row rendered where the winding left of
  // a piece changes.
  size_t crossings() const { return event_count_; }

  // After a row rendered: the indices of the pieces that reach the row's
  // bottom, in order of x there (the next row's order at its top), written
  // to out (room for n); returns how many. Uses the working order of the
  // row's top, which the row no longer needs.
  size_t bottom_order(uint32_t *out);
  // The same, each index handed to f in turn; returns how many.
  template <class F>
  size_t each_at_bottom(F &&f);
  // The indices of the pieces with height ending within the last row
  // rendered, in the order given, each handed to f.
  template <class F>
  void each_ending(F &&f) const {
    for (size_t a = 0; a < partial_count_; a++) {
      const uint32_t r = partial_[a];
      if (!(yb_[r] >= bottom_)) f(index_[r]);
    }
  }

 private:
  struct Event;
  struct End;
  struct Slot {
    float t;
    int32_t dw;
  };
  static constexpr size_t kSlots = 12;
  struct Key {
    float x;
    uint32_t i;
  };

  // The pieces beginning within the last row and reaching its bottom, by
  // x there, into keys_; returns how many.
  size_t late_at_bottom();
  bool reserve(size_t pieces, size_t events, size_t width);
  bool spill(uint32_t piece, uint32_t c, float t, int32_t dw);
  bool add_event(uint32_t piece, float t, int32_t dw);
  float x_at(uint32_t i, float t) const { return xa_[i] + (t - ya_[i]) * slope_[i]; }
  bool left_of(uint32_t q, uint32_t r, float t, bool below) const;
  // A piece's extent in x within the row, lo_x to hi_x, widened by its
  // margin so that pieces apart by it are apart at every height.
  float margin(uint32_t i) const {
    return (std::fabs(xa_[i] < xe_[i] ? xa_[i] : xe_[i]) + std::fabs(xa_[i] < xe_[i] ? xe_[i] : xa_[i]) + 1) * 1e-6f;
  }
  float lo_x(uint32_t i) const { return (xa_[i] < xe_[i] ? xa_[i] : xe_[i]) - margin(i); }
  float hi_x(uint32_t i) const { return (xa_[i] < xe_[i] ? xe_[i] : xa_[i]) + margin(i); }

  // Per piece: x at its top and bottom, its heights, its slope (x per
  // height) and the height it takes per unit of x.
  float *xa_ = nullptr, *xe_ = nullptr, *ya_ = nullptr, *yb_ = nullptr, *slope_ = nullptr;
  Key *keys_ = nullptr;  // pieces at the row's top, by x there
  Key *span_ = nullptr;  // pieces spanning the row, by x at its top, then its bottom
  int32_t *span_before_ = nullptr;  // the directions of those before each, summed
  int32_t *d_ = nullptr, *w0_ = nullptr;
  uint32_t *partial_ = nullptr;   // pieces beginning or ending within it
  // Per piece: its events, the first kSlots of them in its own slots.
  uint32_t *count_ = nullptr;
  Slot *slots_ = nullptr;
  // A piece's events beyond its slots, with them, and room to sort them.
  Slot *gather_ = nullptr;
  uint32_t *bucket_ = nullptr;
  size_t gather_capacity_ = 0;
  End *ends_ = nullptr;
  size_t piece_capacity_ = 0;
  Event *spill_ = nullptr;  // events beyond a piece's slots
  uint32_t *spill_head_ = nullptr;  // per piece: its last spilled event
  size_t spill_count_ = 0;
  size_t event_capacity_ = 0;
  size_t event_count_ = 0;
  size_t event_limit_ = 0;
  // Per whole u from the row's left side to one past its right: the terms
  // in u^2, u and 1 of the ramps reaching u first, and the steps of the
  // count of pieces crossing each pixel.
  RampTerms *ramps_ = nullptr;
  int32_t *crossed_ = nullptr;
  size_t cell_capacity_ = 0;
  // Per piece: its index in the pieces given. The pieces spanning the
  // last row, beginning or ending within it, and its bottom.
  uint32_t *index_ = nullptr;
  size_t spanning_ = 0, partial_count_ = 0;
  float bottom_ = 0;
};

// A row's pieces as they are given, between StraightRow::begin and
// StraightRow::finish: the row's arrays and what the pieces sum to.
class StraightRow::Feed {
 public:
  // Piece i of those given: its y range within the row (ya < yb, else it
  // is passed over), x at ya and at yb, and its curve's direction.
  bool taken_by_begin() const { return taken; }
  [[gnu::always_inline]] void add(uint32_t i, float ya, float yb, float xa_row, float xb_row, float direction);

 private:
  friend class StraightRow;
  float *xa_to = nullptr, *xe_to = nullptr, *ya_to = nullptr, *yb_to = nullptr, *slope_to = nullptr;
  int32_t *d_to = nullptr;
  Key *keys = nullptr;
  uint32_t *partial_to = nullptr, *count_to = nullptr, *index_to = nullptr;
  size_t cells = 0;  // the row's width plus two
  float fx0 = 0, fy = 0, fy1 = 0, last = 0;
  int32_t width = 0;
  size_t m = 0, at_top = 0, partial = 0;
  float magnitude = 0;  // the pieces' heights: the most the steps can add to
  // The widest piece in x and the farthest x from the row's left side.
  float spread = 0, farthest = 0;
  float unfinite = 0;  // 0 while every piece is finite
  bool taken = false;  // begin took the row
};

// The pieces with height, relative to the row's left side; the ones at the
// row's top, and those beginning or ending within it.
inline void StraightRow::Feed::add(uint32_t i, float ya, float yb, float xa_row, float xb_row, float direction) {
  if (!(yb > ya)) return;
  const float xa = xa_row - fx0;
  const float h = yb - ya;
  const bool spans = (ya <= fy) & (yb >= fy1);
  // Most pieces span the row: the division only for the others.
  float slope = xb_row - fx0 - xa;
  if (!spans) slope /= h;
  // Where it ends, as every comparison computes it. Where xa or the slope
  // is not finite, neither is xe (h is a positive number): the row is
  // refused where any xe - xe is not 0.
  const float xe = xa + (yb - ya) * slope;
  unfinite += xe - xe;
  const uint32_t k = uint32_t(m++);
  index_to[k] = i;
  xa_to[k] = xa;
  ya_to[k] = ya;
  yb_to[k] = yb;
  slope_to[k] = slope;
  xe_to[k] = xe;
  d_to[k] = direction > 0 ? 1 : -1;
  const float lo = lesser(xa, xe), hi = greater(xa, xe);
  spread = greater(spread, hi - lo);
  // (lo <= hi: the greater of |lo| and |hi| is that of -lo and hi.)
  farthest = greater(farthest, greater(-lo, hi));
  magnitude += h;
  count_to[k] = 0;
  // (Written whether or not it is one: the next takes its place if not.)
  keys[at_top] = {xa, k};
  at_top += ya <= fy;
  // (Never more than the pieces: more than kMaxPartial refuses the row.)
  if (!spans) partial_to[partial++] = k;
}

// The spanning pieces' order at the bottom, with the few pieces beginning
// within the row merged in: each after the spanning pieces not right of it
// (found by binary search), the runs between them handed on without a
// comparison.
template <class F>
size_t StraightRow::each_at_bottom(F &&f) {
  const size_t late = late_at_bottom();
  const Key *const span = span_, *const keys = keys_;
  const uint32_t *const index = index_;
  const size_t spanning = spanning_;
  size_t s = 0;
  for (size_t k = 0; k < late; k++) {
    const float x = keys[k].x;
    size_t lo = s, hi = spanning;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (span[mid].x <= x)
        lo = mid + 1;
      else
        hi = mid;
    }
    for (; s < lo; s++) f(index[span[s].i]);
    f(index[keys[k].i]);
  }
  for (; s < spanning; s++) f(index[span[s].i]);
  return spanning + late;
}

}  // namespace LV::ScanConverter

#endif
