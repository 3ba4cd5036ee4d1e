#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_WINDING_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_WINDING_H

// LV::ScanConverter::PassedWinding: the winding, by height within one row,
// of the curves the coverage mask's row sweep has passed; and the sample
// rows the sweep evaluates a pixel at where the exact area cannot serve.

#include <climits>
#include <cstdint>

namespace LV::ScanConverter {

// Sample rows of a pixel evaluated row by row: at y + (s + 0.5) / 16.
constexpr int kSamples = 16;

inline float sample_y(float row, int s) { return row + (float(s) + 0.5f) * (1.0f / kSamples); }

// Whether a whole winding number puts a point inside.
inline bool inside(int32_t winding, bool even_odd) { return even_odd ? (winding & 1) != 0 : winding != 0; }

// The winding of the curves a row sweep has passed, by height: curves that
// span the whole row add to a single number, the others (which begin or
// end within the row) to a profile of steps in y, where the steps of
// pieces that meet end to end, and of the two sides of an outline once
// both are passed, cancel. A step at or above the row's top holds for the
// whole row and joins the single number; one at or below its bottom holds
// for none of it and is left out. Beyond kSteps steps the winding is kept
// per sample row for the rest of the row.
class PassedWinding {
 public:
  static constexpr int kSteps = 64;

  // Passes a piece spanning ya to yb (ya <= yb) of row `row`, adding
  // direction (1 or -1) to the winding of the heights it spans.
  void add(float ya, float yb, int32_t direction, int32_t row) {
    const float fy = float(row);
    run_valid_ = false;
    if (ya <= fy && yb >= fy + 1) {
      full_ += direction;
      return;
    }
    add_within(ya, yb, direction, fy);
  }

  // add() for a piece known not to span the whole row.
  void add_within(float ya, float yb, int32_t direction, float row) {
    run_valid_ = false;
    row_ = row;
    step(ya, direction);
    step(yb, -direction);
    varies_ = count_ != 0 || overflow_;
  }

  // add() for a piece spanning the whole row (ya <= row, yb >= row + 1).
  void add_full(int32_t direction) {
    run_valid_ = false;
    full_ += direction;
  }

  // True when the winding may differ between heights of the row.
  bool varies() const { return varies_; }
  int32_t full() const { return full_; }
  // The steps of the profile; beyond kSteps, whether the samples took over.
  int steps() const { return count_; }
  bool overflowed() const { return overflow_; }
  // Where step k of the profile lies and what it adds (k < steps()).
  float step_y(int k) const { return steps_[k].y; }
  int32_t step_delta(int k) const { return steps_[k].delta; }
  // The winding at height y of the row, while the profile holds every
  // step.
  int32_t winding_at(float y) const {
    int32_t w = full_;
    for (int k = 0; k < count_ && !(steps_[k].y > y); k++) w += steps_[k].delta;
    return w;
  }
  // The winding at sample row s of the row.
  int32_t at_sample(float row, int s) const {
    if (overflow_) return full_ + by_sample_[s];
    const float y = sample_y(row, s);
    int32_t w = full_;
    for (int k = 0; k < count_ && !(steps_[k].y > y); k++) w += steps_[k].delta;
    return w;
  }

  // The share of the row's height whose winding, plus extra within
  // [from, to), the fill rule puts inside: exact while the profile holds
  // every step, per sample row beyond that.
  float share_inside(bool even_odd, float row, float from = 0, float to = 0, int32_t extra = 0) const {
    if (overflow_) {
      float sum = 0;
      for (int s = 0; s < kSamples; s++) {
        const float y = sample_y(row, s);
        const int32_t w = at_sample(row, s) + (y >= from && y < to ? extra : 0);
        sum += inside(w, even_odd) ? 1.0f : 0.0f;
      }
      return sum * (1.0f / kSamples);
    }
    const bool has_extra = extra != 0 && to > from;
    int32_t w = full_;
    float y = row, share = 0;
    int k = 0;
    bool from_done = !has_extra, to_done = !has_extra;
    for (;;) {
      // The next step in y: of the profile, or the extra's ends.
      float next = row + 1;
      int which = -1;
      if (k < count_ && steps_[k].y < next) {
        next = steps_[k].y;
        which = 0;
      }
      if (!from_done && from < next) {
        next = from;
        which = 1;
      }
      if (!to_done && to < next && from_done) {
        next = to;
        which = 2;
      }
      if (which < 0) break;
      const float a = y < row ? row : y, b = next > row + 1 ? row + 1 : next;
      if (b > a && inside(w, even_odd)) share += b - a;
      if (next > y) y = next;
      if (which == 0) w += steps_[k++].delta;
      if (which == 1) {
        w += extra;
        from_done = true;
      }
      if (which == 2) {
        w -= extra;
        to_done = true;
      }
    }
    if (y < row + 1 && inside(w, even_odd)) share += row + 1 - (y < row ? row : y);
    return share;
  }

  // A curve crossing a pixel: its height range within the row and its
  // direction (1 or -1).
  struct Crossing {
    float ya, yb;
    int32_t dir;
  };

  // The least and greatest winding a pixel of row `row` holds, where the
  // n curves at[] cross it: at each height the passed winding, plus the
  // running sums of the crossing curves present there in the order given
  // when they lie in that order across the pixel at every height
  // (in_order), else plus at most the curves of each direction present.
  // False when the profile overflowed or there are more than kMaxCrossing
  // curves.
  static constexpr int kMaxCrossing = 8;
  bool range_with(const Crossing *at, int n, bool in_order, float row, int32_t *lo, int32_t *hi) const {
    if (overflow_ || n > kMaxCrossing) return false;
    // The winding is the same from each height where something changes
    // (the row's top, a step of the profile, a crossing curve's end) to
    // the next one: each is evaluated where it begins.
    int32_t least = INT32_MAX, most = INT32_MIN;
    auto from = [&](float y) {
      if (!(y >= row && y < row + 1)) return;
      int32_t w = full_;
      for (int k = 0; k < count_ && !(steps_[k].y > y); k++) w += steps_[k].delta;
      int32_t low = w, high = w;
      for (int k = 0; k < n; k++) {
        if (!(at[k].ya <= y && y < at[k].yb)) continue;
        if (in_order) {
          w += at[k].dir;
          if (w < low) low = w;
          if (w > high) high = w;
        } else if (at[k].dir > 0) {
          high++;
        } else {
          low--;
        }
      }
      if (low < least) least = low;
      if (high > most) most = high;
    };
    from(row);
    for (int k = 0; k < count_; k++) from(steps_[k].y);
    for (int k = 0; k < n; k++) {
      from(at[k].ya);
      from(at[k].yb);
    }
    *lo = least;
    *hi = most;
    return least <= most;
  }

  // The least and greatest winding over the row's height; false when the
  // profile overflowed and they are not known.
  bool range(int32_t *lo, int32_t *hi) const {
    if (overflow_) return false;
    int32_t w = 0, least = 0, most = 0;
    for (int k = 0; k < count_; k++) {
      w += steps_[k].delta;
      if (w < least) least = w;
      if (w > most) most = w;
    }
    *lo = full_ + least;
    *hi = full_ + most;
    return true;
  }

  // share_inside() without extra, kept until the next curve is passed.
  float run_share(bool even_odd, float row) {
    if (!run_valid_) {
      run_share_ = share_inside(even_odd, row);
      run_valid_ = true;
    }
    return run_share_;
  }

 private:
  struct Step {
    float y;
    int32_t delta;
  };

  // Adds a step of the winding at y, merged with one already there; once
  // the profile is full, to the sample rows at or below y. The steps at
  // the row's top or bottom, most of them, are taken here; the others out
  // of line.
  [[gnu::always_inline]] void step(float y, int32_t delta) {
    if (y <= row_) {
      full_ += delta;
      return;
    }
    if (y >= row_ + 1) return;
    step_inside(y, delta);
  }

  [[gnu::noinline]] void step_inside(float y, int32_t delta) {
    if (overflow_) {
      add_to_samples(y, delta);
      return;
    }
    int k = 0;
    while (k < count_ && steps_[k].y < y) k++;
    if (k < count_ && steps_[k].y == y) {
      steps_[k].delta += delta;
      if (steps_[k].delta == 0) {
        for (int j = k; j + 1 < count_; j++) steps_[j] = steps_[j + 1];
        count_--;
      }
      return;
    }
    if (count_ == kSteps) {
      // The samples take over for the rest of the row, starting from the
      // profile so far, and take this step.
      for (int s = 0; s < kSamples; s++) by_sample_[s] = at_sample(row_, s) - full_;
      overflow_ = true;
      add_to_samples(y, delta);
      return;
    }
    for (int j = count_; j > k; j--) steps_[j] = steps_[j - 1];
    steps_[k] = {y, delta};
    count_++;
  }

  void add_to_samples(float y, int32_t delta) {
    for (int s = 0; s < kSamples; s++)
      if (!(sample_y(row_, s) < y)) by_sample_[s] += delta;
  }

  int32_t full_ = 0;
  float row_ = 0;
  int32_t by_sample_[kSamples] = {};  // beyond the profile: per sample row
  Step steps_[kSteps];
  int count_ = 0;
  bool overflow_ = false;
  bool varies_ = false;  // count_ != 0 || overflow_
  bool run_valid_ = false;
  float run_share_ = 0;
};

}  // namespace LV::ScanConverter

#endif
