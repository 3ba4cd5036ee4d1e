#include "platform/dizuzi/server/region.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dizuzi/server/region_internal.h"

namespace {

// Band words as they arrive from outside: the buffer need not be aligned
// for int32_t, so every word is copied out rather than read in place.
class BandWords {
 public:
  explicit BandWords(const void *data) : bytes_(static_cast<const unsigned char *>(data)) {}
  int32_t operator[](size_t i) const {
    int32_t w;
    std::memcpy(&w, bytes_ + i * sizeof w, sizeof w);
    return w;
  }

 private:
  const unsigned char *bytes_;
};

// Checks band data and gathers its spans as boxes; false when malformed.
bool boxes_from_data(BandWords w, size_t count, std::vector<pixman_box32_t> &boxes) {
  if (count < 3 || w[count - 1] != INT_MAX) return false;
  size_t i = 0;
  int64_t previous_y = INT64_MIN;
  while (i < count - 1) {
    if (count - 1 - i < 2) return false;
    const int32_t y = w[i];
    const int32_t n = w[i + 1];
    if (i == 0 && y != INT_MIN) return false;
    if (y == INT_MAX || static_cast<int64_t>(y) <= previous_y) return false;
    if (n < 2 || (n & 1) != 0 || static_cast<size_t>(n) > count - 1 - i) return false;
    const size_t next = i + static_cast<size_t>(n);
    const int32_t next_y = w[next];  // the terminator or the next band's y
    if (next_y != INT_MAX && next_y <= y) return false;
    for (size_t k = i + 2; k < next; k += 2) {
      const int32_t x0 = w[k], x1 = w[k + 1];
      if (x0 >= x1) return false;
      if (k > i + 2 && w[k - 1] >= x0) return false;
      boxes.push_back(pixman_box32_t{x0, y, x1, next_y});
    }
    previous_y = y;
    i = next;
  }
  return true;
}

void append_band(std::vector<int32_t> &out, size_t &last_band, int32_t y,
                 const std::vector<int32_t> &spans) {
  last_band = out.size();
  out.push_back(y);
  out.push_back(static_cast<int32_t>(2 + spans.size()));
  out.insert(out.end(), spans.begin(), spans.end());
}

// The band words of a pixman region, whose boxes come in bands of equal
// y1 and y2, top to bottom, left to right.
void make_data(DXSRegion *r) {
  int n = 0;
  const pixman_box32_t *boxes = pixman_region32_rectangles(&r->region, &n);
  std::vector<int32_t> &out = r->data;
  out.clear();
  out.push_back(INT_MIN);
  out.push_back(2);
  size_t last_band = 0;
  bool last_has_spans = false;
  int64_t end = INT_MIN;  // bottom of the last band with spans

  std::vector<int32_t> spans;
  int i = 0;
  while (i < n) {
    const int32_t y1 = boxes[i].y1, y2 = boxes[i].y2;
    spans.clear();
    for (; i < n && boxes[i].y1 == y1; i++) {
      if (!spans.empty() && spans.back() >= boxes[i].x1) {
        // Touching spans join into one.
        if (boxes[i].x2 > spans.back()) spans.back() = boxes[i].x2;
      } else {
        spans.push_back(boxes[i].x1);
        spans.push_back(boxes[i].x2);
      }
    }
    if (spans.empty()) continue;
    if (last_has_spans && y1 == end &&
        std::vector<int32_t>(out.begin() + last_band + 2, out.end()) == spans) {
      end = y2;  // the same spans continue downwards
      continue;
    }
    if (last_has_spans && y1 != end) {
      append_band(out, last_band, static_cast<int32_t>(end), {});
    }
    if (y1 == INT_MIN && out.size() == 2) {
      out.clear();  // unbounded upwards: the first band carries the spans
    }
    append_band(out, last_band, y1, spans);
    last_has_spans = true;
    end = y2;
  }
  if (last_has_spans && end != INT_MAX) {
    append_band(out, last_band, static_cast<int32_t>(end), {});
  }
  out.push_back(INT_MAX);
}

}  // namespace

extern "C" {

DXSRegionRef DXSNewEmptyRegion(void) { return new (std::nothrow) DXSRegion(); }

DXSRegionRef DXSNewRegionWithData(const int32_t *data, size_t length) {
  if (!data || length % sizeof(int32_t) != 0) return nullptr;
  std::vector<pixman_box32_t> boxes;
  if (!boxes_from_data(BandWords(data), length / sizeof(int32_t), boxes)) return nullptr;
  DXSRegion *r = new (std::nothrow) DXSRegion();
  if (!r) return nullptr;
  if (!boxes.empty() &&
      !pixman_region32_init_rects(&r->region, boxes.data(), static_cast<int>(boxes.size()))) {
    delete r;
    return nullptr;
  }
  return r;
}

DXSRegionRef DXSNewRegionWithRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  DXSRegion *r = new (std::nothrow) DXSRegion();
  if (!r || width < 1 || height < 1) return r;
  pixman_region32_fini(&r->region);
  pixman_region32_init_rect(&r->region, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height));
  return r;
}

DXSRegionRef DXSRetainRegion(DXSRegionRef region) {
  if (region) region->refs.fetch_add(1, std::memory_order_relaxed);
  return region;
}

void DXSReleaseRegion(DXSRegionRef region) {
  if (region && region->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete region;
}

bool DXSRegionIsEmpty(DXSRegionRef region) {
  return !region || !pixman_region32_not_empty(&region->region);
}

bool DXSGetRegionData(DXSRegionRef region, const int32_t **data, size_t *length) {
  if (!region) return false;
  std::call_once(region->data_once, [region] {
    try {
      make_data(region);
      region->data_ok = true;
    } catch (const std::bad_alloc &) {
      region->data.clear();
    }
  });
  if (!region->data_ok) return false;
  *data = region->data.data();
  *length = region->data.size() * sizeof(int32_t);
  return true;
}

}  // extern "C"
