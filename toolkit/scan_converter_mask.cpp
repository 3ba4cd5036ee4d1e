// The coverage mask sweep: rows top to bottom with a list of the curves
// active in the row, each row left to right with the curves crossing the
// current pixel. Within a row a curve is taken as a straight piece between
// its x at the row's top and bottom; the value of a pixel is the signed
// share of it lying to the right of every curve met so far.

#include "toolkit/scan_converter_mask.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/scan_converter_math.h"
#include "toolkit/scan_converter_sort.h"

namespace LV::ScanConverter {

namespace {

// A curve within the current row.
struct Active {
  Active *next;           // active list, by min_x
  Active *next_crossing;  // crossing list, by max_x
  const Curve *curve;
  float weight;  // signed share of the row's height the curve spans
  float min_x, max_x;
  float inverse_width;
};

// Active records: a few inside, then chunks from the heap, reused through
// a free list; all freed at the end of the sweep.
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
  }

  // Null when the heap has no memory left.
  Active *get() {
    if (free_) {
      Active *r = free_;
      free_ = r->next;
      return r;
    }
    if (local_used_ < kLocal) return &local_[local_used_++];
    if (!chunks_ || chunk_used_ == kChunk) {
      Chunk *chunk = static_cast<Chunk *>(std::malloc(sizeof(Chunk)));
      if (!chunk) return nullptr;
      chunk->next = chunks_;
      chunks_ = chunk;
      chunk_used_ = 0;
    }
    return &chunks_->items[chunk_used_++];
  }

  void put(Active *r) {
    r->next = free_;
    free_ = r;
  }

 private:
  static constexpr int kLocal = 64;
  static constexpr int kChunk = 256;
  struct Chunk {
    Chunk *next;
    Active items[kChunk];
  };
  Active local_[kLocal];
  int local_used_ = 0;
  Chunk *chunks_ = nullptr;
  int chunk_used_ = 0;
  Active *free_ = nullptr;
};

void set_row(Active *r, float y) {
  const Curve &c = *r->curve;
  const float ya = y > c.top ? y : c.top;
  const float yb = y + 1 < c.bottom ? y + 1 : c.bottom;
  const float xa = c.x_at(ya);
  const float xb = c.x_at(yb);
  r->min_x = xa < xb ? xa : xb;
  r->max_x = xa < xb ? xb : xa;
  const float width = r->max_x - r->min_x;
  r->inverse_width = reciprocal_estimate(width > 1e-6f ? width : 1e-6f);
  r->weight = (yb - ya) * c.direction;
}

// The fill rule's value of a winding sum, 0 to 1 (NaN for a NaN sum).
float fill_value(float v, bool even_odd) {
  const float f = std::fabs(v);
  if (!even_odd) return f >= 1 ? 1.0f : f;
  const float k = std::trunc(f);
  const float g = f - k;
  return std::fmod(k, 2.0f) == 1 ? 1 - g : g;
}

uint8_t coverage_byte(float value) {
  const float scaled = value * 255.99f;
  if (!(scaled > 0)) return 0;
  if (scaled >= 255) return 255;
  return static_cast<uint8_t>(scaled);
}

struct Row {
  uint8_t *bytes;  // the byte of pixel x0
  int32_t x0, x1;
  bool even_odd;
};

void sweep_row(Active *active, const Row &row) {
  float cover = 0;
  Active *crossing = nullptr;
  Active *cursor = active;
  int32_t x = row.x0;
  while (x < row.x1) {
    const float fx = float(x);
    const float fx1 = fx + 1;
    while (crossing && crossing->max_x <= fx) {
      cover += crossing->weight;
      crossing = crossing->next_crossing;
    }
    while (cursor && cursor->min_x < fx1) {
      Active *r = cursor;
      cursor = cursor->next;
      if (r->max_x <= fx)
        cover += r->weight;
      else
        insert_by_max_x(crossing, r);
    }
    if (crossing) {
      float v = cover;
      for (const Active *r = crossing; r; r = r->next_crossing) {
        const float l = fx > r->min_x ? fx : r->min_x;
        const float rr = fx1 < r->max_x ? fx1 : r->max_x;
        v += r->weight * ((fx1 - rr) + (rr - l) * ((rr + l) * 0.5f - r->min_x) * r->inverse_width);
      }
      row.bytes[int64_t(x) - row.x0] = coverage_byte(fill_value(v, row.even_odd));
      x++;
      continue;
    }
    // Up to the next curve every pixel has the value of cover.
    int32_t end = row.x1;
    if (cursor && cursor->min_x < float(row.x1)) {
      const float next = std::floor(cursor->min_x);
      if (next < float(row.x1)) end = static_cast<int32_t>(next);
      if (end > row.x1) end = row.x1;
      if (end <= x) end = x + 1;
    }
    const float value = fill_value(cover, row.even_odd);
    if (value != 0)
      std::memset(row.bytes + (int64_t(x) - row.x0), coverage_byte(value), size_t(int64_t(end) - x));
    x = end;
  }
}

}  // namespace

void render_mask(const CurveAccumulator &path, FillRule rule, uint8_t *mask, int64_t row_bytes,
                 int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!mask || x0 >= x1 || y0 >= y1) return;
  SortedCurves sorted(path);
  if (!sorted.ok()) return;
  const uint32_t count = sorted.size();
  const bool even_odd = rule != kFillRuleNonZero;
  ActivePool pool;
  Active *active = nullptr;
  uint32_t next = 0;
  int32_t y = y0;
  while (y < y1) {
    const float fy = float(y);
    for (Active **link = &active; *link;) {
      Active *r = *link;
      if (r->curve->bottom <= fy) {
        *link = r->next;
        pool.put(r);
      } else {
        set_row(r, fy);
        link = &r->next;
      }
    }
    sort_by_min_x(active);
    while (next < count && sorted[next]->top < fy + 1) {
      const Curve *curve = sorted[next++];
      if (curve->bottom <= fy) continue;
      Active *r = pool.get();
      if (!r) return;
      r->curve = curve;
      set_row(r, fy);
      insert_by_min_x(active, r);
    }
    if (!active) {
      // Skip to the row of the next curve's top, writing nothing.
      if (next >= count) break;
      const float top = sorted[next]->top;
      if (!(top < float(y1))) break;
      const int32_t row = static_cast<int32_t>(std::floor(top));
      y = row > y ? row : y + 1;
      continue;
    }
    const Row row{mask + (int64_t(y) - y0) * row_bytes, x0, x1, even_odd};
    sweep_row(active, row);
    y++;
  }
}

}  // namespace LV::ScanConverter
