#include "toolkit/shape.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dizuzi/server/region.h"
#include "toolkit/allocator.h"

namespace LV {

const Shape Shape::_empty_shape;

namespace {

constexpr int32_t kEmptySize = 5;
constexpr int32_t kRectSize = 11;

// Sums of edges and sizes wrap rather than overflow: shapes do not guard
// the 32-bit range, but never invoke undefined arithmetic either.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline bool has_area(Bounds const &b) { return b.width > 0 && b.height > 0; }

void write_rect(int32_t *w, Bounds const &b) {
  w[1] = kRectSize;
  w[2] = INT_MIN;
  w[3] = 2;
  w[4] = b.y;
  w[5] = 4;
  w[6] = b.x;
  w[7] = wrap_add(b.x, b.width);
  w[8] = wrap_add(b.y, b.height);
  w[9] = 2;
  w[10] = INT_MAX;
}

// The rectangle form's edges: does a contain b (edges compared inclusively)?
bool rect_contains(const int32_t *a, const int32_t *b) {
  return a[6] <= b[6] && a[4] <= b[4] && a[7] >= b[7] && a[8] >= b[8];
}

}  // namespace

uint32_t Shape::count() const {
  return __atomic_load_n(reinterpret_cast<const uint32_t *>(this), __ATOMIC_RELAXED);
}

Shape &Shape::operator=(Bounds const &b) {
  int32_t *w = words();
  w[0] = 0;
  if (!has_area(b)) {
    w[1] = kEmptySize;
    w[2] = INT_MIN;
    w[3] = 2;
    w[4] = INT_MAX;
  } else {
    write_rect(w, b);
  }
  return *this;
}

Bounds Shape::rect() const {
  const int32_t *w = words();
  return Bounds(w[6], w[4], wrap_sub(w[7], w[6]), wrap_sub(w[8], w[4]));
}

Shape *Shape::allocate(int32_t size) {
  void *block = x_mem_alloc_size(static_cast<size_t>(size) * sizeof(int32_t));
  if (!block) return nullptr;
  int32_t *w = static_cast<int32_t *>(block);
  w[0] = 1;
  w[1] = size;
  return static_cast<Shape *>(block);
}

Shape *Shape::new_shape(Bounds const &b) {
  if (!has_area(b)) return empty();
  Shape *s = allocate(kRectSize);
  if (!s) return nullptr;
  write_rect(s->words(), b);
  return s;
}

Shape *Shape::new_shape(void *region) {
  DXSRegionRef r = static_cast<DXSRegionRef>(region);
  if (!r || DXSRegionIsEmpty(r)) return empty();
  const int32_t *d = nullptr;
  size_t length = 0;
  if (!DXSGetRegionData(r, &d, &length)) return empty();
  if (length % sizeof(int32_t) != 0) return empty();
  const size_t n = length / sizeof(int32_t);
  // A first band with spans is unbounded upwards; shapes cannot hold that.
  if (n < 3 || d[0] != INT_MIN || d[1] != 2 || d[n - 1] != INT_MAX) return empty();
  // Every band must fit its stated length inside the data, and the bands
  // must end exactly at the terminator.
  size_t i = 0;
  while (i < n - 1) {
    if (n - 1 - i < 2 || d[i] == INT_MAX) return empty();
    const int32_t len = d[i + 1];
    if (len < 2 || (len & 1) != 0 || static_cast<size_t>(len) > n - 1 - i) return empty();
    i += static_cast<size_t>(len);
  }
  if (n + 2 > static_cast<size_t>(INT_MAX)) return empty();
  Shape *s = allocate(static_cast<int32_t>(n + 2));
  if (!s) return empty();
  std::memcpy(s->words() + 2, d, length);
  return s;
}

void *Shape::copy_region() const {
  if (is_empty()) return DXSNewEmptyRegion();
  return DXSNewRegionWithData(words() + 2, static_cast<size_t>(size() - 2) * sizeof(int32_t));
}

Shape *Shape::ref() const {
  if (count() != 0) {
    __atomic_fetch_add(reinterpret_cast<uint32_t *>(const_cast<Shape *>(this)), 1u,
                       __ATOMIC_RELAXED);
    return const_cast<Shape *>(this);
  }
  if (is_empty()) return empty();
  Shape *s = allocate(size());
  if (!s) return nullptr;
  std::memcpy(s->words() + 2, words() + 2, static_cast<size_t>(size() - 2) * sizeof(int32_t));
  return s;
}

void Shape::retain() const {
  if (count() != 0)
    __atomic_fetch_add(reinterpret_cast<uint32_t *>(const_cast<Shape *>(this)), 1u, __ATOMIC_RELAXED);
}

void Shape::unref() const {
  if (is_empty() || count() == 0) return;
  uint32_t *w = reinterpret_cast<uint32_t *>(const_cast<Shape *>(this));
  if (__atomic_sub_fetch(w, 1u, __ATOMIC_ACQ_REL) == 0) {
    const int32_t n = size();
    reinterpret_cast<int32_t *>(w)[1] = -1;
    x_mem_dealloc_size(static_cast<size_t>(n) * sizeof(int32_t), w);
  }
}

// Builder ----------------------------------------------------------------

ShapeHandle::ShapeHandle() {
  data = buffer;
  buffer[0] = 1;     // status: every allocation succeeded so far
  buffer[1] = 1024;  // capacity in words
  buffer[2] = INT_MIN;
  buffer[3] = 2;
  previous_band = buffer + 2;
  band = buffer + 2;
  end = buffer + 4;
}

ShapeHandle::~ShapeHandle() {
  if (data != buffer) std::free(data);
}

bool ShapeHandle::reallocate(unsigned int n) {
  const size_t used = static_cast<size_t>(end - data);
  size_t capacity = static_cast<size_t>(data[1]);
  if (capacity < 16) capacity = 16;
  while (capacity < used + n) capacity *= 2;
  int32_t *block = capacity >= 536870911u
                       ? nullptr
                       : static_cast<int32_t *>(std::malloc(capacity * sizeof(int32_t)));
  if (!block) {
    data[0] = 0;
    return false;
  }
  std::memcpy(block, data, used * sizeof(int32_t));
  block[1] = static_cast<int32_t>(capacity);
  band = block + (band - data);
  previous_band = block + (previous_band - data);
  end = block + used;
  if (data != buffer) std::free(data);
  data = block;
  return true;
}

Shape *ShapeHandle::finish(int32_t const *rest) {
  if (data[0] == 1 && rest && rest[0] != INT_MAX) {
    if (grow(static_cast<unsigned>(rest[1]))) {
      begin_band(rest[0]);
      for (int32_t k = 2; k < rest[1]; k++) put(rest[k]);
      end_band();
      const int32_t *from = rest + rest[1];
      const int32_t *to = from;
      while (to[0] != INT_MAX) to += to[1];
      const size_t words = static_cast<size_t>(to - from);
      if (words != 0 && grow(static_cast<unsigned>(words))) {
        std::memcpy(end, from, words * sizeof(int32_t));
        end += words;
      }
    }
  }
  // A failed allocation is reported as null, whatever was written.
  if (data[0] != 1) return nullptr;
  if (end == data + 4) return Shape::empty();
  if (!grow(1)) return nullptr;
  *end++ = INT_MAX;
  const int32_t n = static_cast<int32_t>(end - data);
  const size_t bytes = static_cast<size_t>(n) * sizeof(int32_t);
  if (data != buffer && bytes > kXMemMaxSmallSize) {
    // Blocks of this size belong to the system allocator in any case: hand
    // the builder's block over, shrunk to the result, instead of copying it.
    int32_t *block = static_cast<int32_t *>(std::realloc(data, bytes));
    if (!block) return nullptr;
    data = buffer;
    block[0] = 1;
    block[1] = n;
    return reinterpret_cast<Shape *>(block);
  }
  Shape *s = Shape::allocate(n);
  if (!s) return nullptr;
  std::memcpy(s->words() + 2, data + 2, static_cast<size_t>(n - 2) * sizeof(int32_t));
  return s;
}

// Band sweep -------------------------------------------------------------

namespace {

enum class Op { Union, Intersect, Subtract };

struct Cursor {
  const int32_t *cur;
  const int32_t *next;
  explicit Cursor(Shape const *s) : cur(s->words() + 2), next(cur + cur[1]) {}
  void advance() {
    cur = next;
    next = cur + cur[1];
  }
};

// Merging the span lists of two bands into the builder's current band.
//
// A band's boundaries are strictly increasing, so the result of each
// operation on a row has exactly one such boundary list: walking the two
// lists span by span gives the same words as toggling coverage boundary by
// boundary (tied boundaries taken together, touching spans joined), with
// half the steps.

// a | b: spans in order of their starts, joined while they overlap or touch.
inline int32_t *merge_union(int32_t *out, const int32_t *a, const int32_t *ae, const int32_t *b,
                            const int32_t *be) {
  if (a == ae || b == be) {
    const int32_t *from = a == ae ? b : a, *to = a == ae ? be : ae;
    while (from < to) *out++ = *from++;
    return out;
  }
  int32_t x0, x1;
  if (a[0] <= b[0]) {
    x0 = a[0];
    x1 = a[1];
    a += 2;
  } else {
    x0 = b[0];
    x1 = b[1];
    b += 2;
  }
  while (a < ae && b < be) {
    const int32_t *next;
    if (a[0] <= b[0]) {
      next = a;
      a += 2;
    } else {
      next = b;
      b += 2;
    }
    if (next[0] <= x1) {
      if (next[1] > x1) x1 = next[1];
    } else {
      out[0] = x0;
      out[1] = x1;
      out += 2;
      x0 = next[0];
      x1 = next[1];
    }
  }
  // One list is used up: join what of the other still meets the open span,
  // then copy the rest of it.
  const int32_t *rest = a < ae ? a : b, *rest_end = a < ae ? ae : be;
  while (rest < rest_end && rest[0] <= x1) {
    if (rest[1] > x1) x1 = rest[1];
    rest += 2;
  }
  out[0] = x0;
  out[1] = x1;
  out += 2;
  while (rest < rest_end) *out++ = *rest++;
  return out;
}

// a & b: the overlap of each pair of spans that meet.
inline int32_t *merge_intersect(int32_t *out, const int32_t *a, const int32_t *ae,
                                const int32_t *b, const int32_t *be) {
  while (a < ae && b < be) {
    const int32_t lo = a[0] > b[0] ? a[0] : b[0];
    const int32_t hi = a[1] < b[1] ? a[1] : b[1];
    if (lo < hi) {
      out[0] = lo;
      out[1] = hi;
      out += 2;
    }
    const int32_t a1 = a[1], b1 = b[1];
    if (a1 <= b1) a += 2;
    if (b1 <= a1) b += 2;
  }
  return out;
}

// a - b: each span of a with the spans of b that meet it cut out.
inline int32_t *merge_subtract(int32_t *out, const int32_t *a, const int32_t *ae,
                               const int32_t *b, const int32_t *be) {
  if (b == be) {
    while (a < ae) *out++ = *a++;
    return out;
  }
  for (; a < ae; a += 2) {
    int32_t x0 = a[0];
    const int32_t x1 = a[1];
    while (b < be && b[1] <= x0) b += 2;  // spans of b wholly to the left
    const int32_t *k = b;
    while (k < be && k[0] < x1) {
      if (k[0] > x0) {
        out[0] = x0;
        out[1] = k[0];
        out += 2;
      }
      if (k[1] > x0) x0 = k[1];
      if (x0 >= x1) break;
      k += 2;
    }
    if (x0 < x1) {
      out[0] = x0;
      out[1] = x1;
      out += 2;
    }
  }
  return out;
}

template <Op op>
inline void merge(ShapeHandle &h, const int32_t *a, const int32_t *ae, const int32_t *b,
                  const int32_t *be) {
  if constexpr (op == Op::Union) {
    h.end = merge_union(h.end, a, ae, b, be);
  } else if constexpr (op == Op::Intersect) {
    h.end = merge_intersect(h.end, a, ae, b, be);
  } else {
    h.end = merge_subtract(h.end, a, ae, b, be);
  }
}

// Moves c over its bands above y without output.
inline void skip_bands(Cursor &c, int32_t y) {
  while (c.next[0] < y) c.advance();
}

// Appends c's bands above y as they are and moves c over them. The current
// output band holds c's current spans, which differ from its next band's, so
// the copied bands need no joining.
inline bool copy_bands(ShapeHandle &h, Cursor &c, int32_t y) {
  const int32_t *from = c.next;
  while (c.next[0] < y) c.advance();
  const size_t words = static_cast<size_t>(c.next - from);
  if (!h.grow(static_cast<unsigned>(words))) return false;
  std::memcpy(h.end, from, words * sizeof(int32_t));
  h.previous_band = h.end + (c.cur - from);
  h.end += words;
  return true;
}

template <Op op>
Shape *sweep(Shape const *s1, Shape const *s2) {
  ShapeHandle h;
  Cursor a(s1), b(s2);
  while (a.next[0] != INT_MAX && b.next[0] != INT_MAX) {
    const int32_t ya = a.next[0], yb = b.next[0];
    if (ya <= yb) a.advance();
    if (yb <= ya) b.advance();
    unsigned need = static_cast<unsigned>(a.cur[1] + b.cur[1] - 2);
    if (h.data == h.buffer && static_cast<size_t>(h.end - h.data) + need > 1024) {
      // Leaving the inline buffer: make room for a result as large as both
      // inputs at once instead of doubling through several copies.
      need += static_cast<unsigned>(s1->size()) + static_cast<unsigned>(s2->size());
    }
    if (!h.grow(need)) return h.finish(nullptr);
    h.begin_band(ya < yb ? ya : yb);
    merge<op>(h, a.cur + 2, a.cur + a.cur[1], b.cur + 2, b.cur + b.cur[1]);
    h.end_band();

    // While one input has no spans, the rows down to its next band are the
    // other's bands unchanged (union, and the first input of a difference)
    // or nothing at all: take them in one step.
    if (b.cur[1] == 2 && a.next[0] < b.next[0]) {
      if (op == Op::Intersect) {
        skip_bands(a, b.next[0]);
      } else if (!copy_bands(h, a, b.next[0])) {
        return h.finish(nullptr);
      }
    } else if (a.cur[1] == 2 && b.next[0] < a.next[0]) {
      if (op == Op::Union) {
        if (!copy_bands(h, b, a.next[0])) return h.finish(nullptr);
      } else {
        skip_bands(b, a.next[0]);
      }
    }
  }
  const int32_t *rest = nullptr;
  if constexpr (op == Op::Union) {
    if (a.next[0] != INT_MAX) {
      rest = a.next;
    } else if (b.next[0] != INT_MAX) {
      rest = b.next;
    }
  } else if constexpr (op == Op::Subtract) {
    if (b.next[0] == INT_MAX && a.next[0] != INT_MAX) rest = a.next;
  }
  return h.finish(rest);
}

// Do two bands' span lists share a column?
bool spans_overlap(const int32_t *a, const int32_t *ae, const int32_t *b, const int32_t *be) {
  while (a < ae && b < be) {
    if (a[0] < b[1] && b[0] < a[1]) return true;
    if (a[1] <= b[1]) {
      a += 2;
    } else {
      b += 2;
    }
  }
  return false;
}

}  // namespace

// Set operations ---------------------------------------------------------

Shape *Shape::Union(Shape const *o) const {
  if (is_empty()) return o->ref();
  if (o->is_empty()) return ref();
  if (is_rect() && o->is_rect()) {
    if (rect_contains(words(), o->words())) return ref();
    if (rect_contains(o->words(), words())) return o->ref();
  } else if (is_rect()) {
    if (o->contains(rect())) return o->ref();
  } else if (o->is_rect()) {
    if (contains(o->rect())) return ref();
  }
  return sweep<Op::Union>(this, o);
}

Shape *Shape::Union(Bounds const &b) const {
  if (!has_area(b)) return ref();
  if (is_empty()) return new_shape(b);
  Shape s(b);
  return Union(&s);
}

Shape *Shape::intersect(Shape const *o) const {
  if (is_empty() || o->is_empty()) return empty();
  if (is_rect() && o->is_rect()) {
    if (rect_contains(o->words(), words())) return ref();
    if (rect_contains(words(), o->words())) return o->ref();
    Bounds r = rect();
    if (!r.intersect(o->rect())) return empty();
    return new_shape(r);
  }
  return sweep<Op::Intersect>(this, o);
}

Shape *Shape::intersect(Bounds const &b) const {
  if (is_empty() || !has_area(b)) return empty();
  Shape s(b);
  return intersect(&s);
}

Shape *Shape::subtract(Shape const *o) const {
  if (is_empty() || o->is_empty()) return ref();
  return sweep<Op::Subtract>(this, o);
}

Shape *Shape::subtract(Bounds const &b) const {
  if (is_empty() || !has_area(b)) return ref();
  Shape s(b);
  return subtract(&s);
}

// In-place forms ---------------------------------------------------------

namespace {

void replace(Shape **shape, Shape *result) {
  (*shape)->unref();
  *shape = result;
}

}  // namespace

void shape_union(Shape **shape, Bounds const &b) {
  if ((*shape)->is_empty()) {
    *shape = Shape::new_shape(b);
    return;
  }
  replace(shape, (*shape)->Union(b));
}

void shape_union(Shape **shape, Shape const *other) {
  if (other->is_empty()) return;
  if ((*shape)->is_empty()) {
    *shape = other->ref();
    return;
  }
  replace(shape, (*shape)->Union(other));
}

void shape_intersect(Shape **shape, Bounds const &b) {
  if ((*shape)->is_empty()) return;
  replace(shape, (*shape)->intersect(b));
}

void shape_intersect(Shape **shape, Shape const *other) {
  Shape *s = *shape;
  if (s->is_empty()) return;
  if (s->is_rect() && other->is_rect()) {
    if (rect_contains(other->words(), s->words())) return;
    Bounds r = s->rect();
    if (!r.intersect(other->rect())) {
      replace(shape, Shape::empty());
      return;
    }
    if (s->count() == 1) {
      // The caller holds the only reference: overwrite the rectangle.
      write_rect(s->words(), r);
      return;
    }
    replace(shape, Shape::new_shape(r));
    return;
  }
  replace(shape, s->intersect(other));
}

void shape_subtract(Shape **shape, Shape const *other) {
  if ((*shape)->is_empty()) return;
  replace(shape, (*shape)->subtract(other));
}

// Queries ----------------------------------------------------------------

void Shape::get_bounds(Bounds &out) const {
  if (is_empty()) {
    out = Bounds::null_;
    return;
  }
  if (is_rect()) {
    out = rect();
    return;
  }
  const int32_t *w = words();
  const int32_t *band = w + 2 + w[3];  // the second band
  const int32_t top = band[0];
  int32_t left = INT_MAX, right = INT_MIN, bottom = top;
  for (; band[0] != INT_MAX; band += band[1]) {
    const int32_t n = band[1];
    if (n == 2) continue;
    if (band[2] < left) left = band[2];
    if (band[n - 1] > right) right = band[n - 1];
    bottom = band[n];  // y of the following band
  }
  out = Bounds(left, top, wrap_sub(right, left), wrap_sub(bottom, top));
}

int64_t Shape::area() const {
  // 64-bit products and sums; unsigned, so that even a shape spanning the
  // whole 32-bit plane wraps instead of overflowing.
  uint64_t total = 0;
  const int32_t *w = words();
  for (const int32_t *band = w + 2; band[0] != INT_MAX; band += band[1]) {
    const int32_t n = band[1];
    if (n == 2) continue;
    const uint64_t height = static_cast<uint64_t>(static_cast<int64_t>(band[n]) - band[0]);
    for (int32_t k = 2; k < n; k += 2) {
      total += static_cast<uint64_t>(static_cast<int64_t>(band[k + 1]) - band[k]) * height;
    }
  }
  return static_cast<int64_t>(total);
}

bool Shape::equal(Shape const *o) const {
  if (size() != o->size()) return false;
  return std::memcmp(words() + 2, o->words() + 2,
                     static_cast<size_t>(size() - 2) * sizeof(int32_t)) == 0;
}

bool Shape::equal(Bounds const &b) const {
  if (!is_rect()) return false;
  const int32_t *w = words();
  return w[6] == b.x && w[4] == b.y && wrap_sub(w[7], w[6]) == b.width &&
         wrap_sub(w[8], w[4]) == b.height;
}

bool Shape::contains(Bounds const &b) const {
  if (!has_area(b) || is_empty()) return false;
  const int64_t x0 = b.x, x1 = static_cast<int64_t>(b.x) + b.width;
  const int64_t bottom = static_cast<int64_t>(b.y) + b.height;
  int64_t r = b.y;
  const int32_t *band = words() + 2;
  for (;;) {
    const int32_t y = band[0];
    if (y == INT_MAX || bottom <= y || r < y) return false;
    const int32_t *next = band + band[1];
    const int32_t next_y = next[0];
    if (next_y <= r) {
      band = next;
      continue;
    }
    bool inside = false;
    for (const int32_t *x = band + 2; x < next; x += 2) {
      if (x[0] <= x0 && x1 <= x[1]) {
        inside = true;
        break;
      }
    }
    if (!inside) return false;
    if (bottom <= next_y) return true;
    r = next_y;
    band = next;
  }
}

bool Shape::intersects(Shape const *o) const {
  Cursor a(this), b(o);
  while (a.next[0] != INT_MAX && b.next[0] != INT_MAX) {
    const int32_t ya = a.next[0], yb = b.next[0];
    if (ya <= yb) a.advance();
    if (yb <= ya) b.advance();
    if (spans_overlap(a.cur + 2, a.cur + a.cur[1], b.cur + 2, b.cur + b.cur[1])) return true;
  }
  return false;
}

bool Shape::intersects(Bounds const &b) const {
  if (!has_area(b)) return false;
  if (is_rect()) return rect().intersects(b);
  Shape s(b);
  return intersects(&s);
}

// Iteration --------------------------------------------------------------

namespace {

uint32_t skip_bands_without_spans(const int32_t *w, uint32_t offset) {
  while (w[offset] != INT_MAX && w[offset + 1] == 2) offset += 2;
  return offset;
}

}  // namespace

bool ShapeIterator::iterate(Bounds &out) {
  const int32_t *w = shape->words();
  if (offset == 0) {
    offset = skip_bands_without_spans(w, 2);
    index = 0;
  }
  if (w[offset] == INT_MAX) return false;
  const int32_t *band = w + offset;
  const int32_t *next = band + band[1];
  const int32_t x0 = band[2 + 2 * index], x1 = band[3 + 2 * index];
  out = Bounds(x0, band[0], wrap_sub(x1, x0), wrap_sub(next[0], band[0]));
  index++;
  if (static_cast<int32_t>(2 + 2 * index) >= band[1]) {
    offset = skip_bands_without_spans(w, static_cast<uint32_t>(next - w));
    index = 0;
  }
  return true;
}

}  // namespace LV
