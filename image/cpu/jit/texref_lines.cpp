// Lines of texture references and their shared fetches (texref_lines.h).
#include "image/cpu/jit/texref_lines.h"

#include <cmath>

#include "image/cpu/jit/jit_program.h"

namespace fe_jit {

namespace {

constexpr double kTolerance = 0.001;

using Line = TexLine;

// 0 for the s axis, 1 for t, -1 for a line that does not move.
int major_axis(const Line &l) {
  if (std::fabs(l.dt) < std::fabs(l.ds)) return 0;
  if (std::fabs(l.dt) > 0) return 1;
  return -1;
}

double along(const Line &l, int axis) { return axis == 0 ? l.s : l.t; }
double step(const Line &l, int axis) { return axis == 0 ? l.ds : l.dt; }

// Whether line j lies on leader i's line at a whole number of steps from it.
bool joins(const Line &i, const Line &j, int axis, uint32_t n) {
  if (std::fabs(j.ds - i.ds) + std::fabs(j.dt - i.dt) > kTolerance) return false;
  if (std::fabs(n * (i.dt * (i.s - j.s) - i.ds * (i.t - j.t))) > kTolerance) return false;
  const double u = (along(j, axis) - along(i, axis)) / step(i, axis);
  if (i.ds * i.dt == 0) {
    const double other = axis == 0 ? std::fabs(j.t - i.t) : std::fabs(j.s - i.s);
    return u - std::floor(u) + other <= kTolerance;
  }
  // A slanted line: the offset along the major axis is a whole number of
  // steps within the tolerance.
  return std::fabs(u - std::nearbyint(u)) <= kTolerance;
}

class Fetcher {
 public:
  Fetcher(LineFetch fetch, void *context, float **pointers, float *&buffer, uint32_t n)
      : fetch_(fetch), context_(context), pointers_(pointers), buffer_(buffer), n_(n) {}

  void alone(const Line &l) {
    fetch_(context_, n_, buffer_, l.s, l.t, l.ds, l.dt);
    pointers_[l.attribute] = buffer_;
    buffer_ += 4 * size_t{n_};
  }

  // A group sorted along its major axis, cut into runs that each take one
  // fetch.
  void group(const Line *members, size_t count, int axis) {
    size_t first = 0;
    while (first < count) {
      const Line &head = members[first];
      const double unit_step = step(head, axis);
      auto position = [&](const Line &m) { return (along(m, axis) - along(head, axis)) / unit_step; };
      double lo = 0, hi = n_;
      double length = n_;
      size_t last = first + 1;
      for (; last < count; last++) {
        const double p = position(members[last]);
        const double overlap = std::fmin(hi, p + n_) - std::fmax(lo, p);
        const double joined = std::ceil(std::fmax(hi, p + n_) - std::fmin(lo, p));
        if (!(overlap > 0) || !(joined < length + n_)) break;
        lo = std::fmin(lo, p);
        hi = std::fmax(hi, p + n_);
        length = joined;
      }
      const auto values = static_cast<uint32_t>(length);
      fetch_(context_, values, buffer_, head.s + lo * head.ds, head.t + lo * head.dt,
                                          head.ds, head.dt);
      for (size_t m = first; m < last; m++) {
        auto offset = static_cast<size_t>(std::nearbyint(position(members[m]) - lo));
        pointers_[members[m].attribute] = buffer_ + 4 * offset;
      }
      buffer_ += 4 * size_t{values};
      first = last;
    }
  }

 private:
  LineFetch fetch_;
  void *context_;
  float **pointers_;
  float *&buffer_;
  uint32_t n_;
};

}  // namespace

// The row's width w and the offset o of pixel x's centre from its left
// edge are the same for every line of the chunk. The fields are written
// where the line is kept, one by one: a record built elsewhere and copied
// is read back across its partial stores, which stalls.
void set_line(TexLine *l, uint32_t attribute, uint32_t set, const fe_span *span, double w, double o) {
  l->attribute = attribute;
  if (set >= FE_VERTEX_ATTRIBUTES || static_cast<int32_t>(set) >= span->count) {
    l->s = l->t = l->ds = l->dt = 0;
    return;
  }
  const double sl = span->left[set][0], tl = span->left[set][1];
  const double ds = (span->right[set][0] - sl) / w, dt = (span->right[set][1] - tl) / w;
  l->ds = ds;
  l->dt = dt;
  l->s = sl + o * ds;
  l->t = tl + o * dt;
}

void fetch_lines(TexLine *lines, size_t count, float **pointers, float *&buffer, uint32_t n, LineFetch fetch_fn,
                 void *context) {
  Fetcher fetch(fetch_fn, context, pointers, buffer, n);
  bool done[FE_JIT_MAX_ATTRIBS] = {};
  Line group[FE_JIT_MAX_ATTRIBS];
  for (size_t i = 0; i < count; i++) {
    if (done[i]) continue;
    done[i] = true;
    const int axis = major_axis(lines[i]);
    size_t members = 0;
    group[members++] = lines[i];
    if (axis >= 0) {
      for (size_t j = i + 1; j < count; j++) {
        if (done[j] || !joins(lines[i], lines[j], axis, n)) continue;
        done[j] = true;
        group[members++] = lines[j];
      }
    }
    if (members == 1) {
      fetch.alone(lines[i]);
      continue;
    }
    // Stable insertion sort along the major axis.
    for (size_t k = 1; k < members; k++) {
      Line l = group[k];
      size_t m = k;
      for (; m > 0 && along(group[m - 1], axis) > along(l, axis); m--) group[m] = group[m - 1];
      group[m] = l;
    }
    fetch.group(group, members, axis);
  }
}

}  // namespace fe_jit
