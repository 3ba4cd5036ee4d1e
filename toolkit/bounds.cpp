#include "toolkit/bounds.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/dizuzi/geometry.h"

namespace LV {

const Bounds Bounds::null_ = {0, 0, 0, 0};
const Bounds Bounds::infinity_ = {-(1 << 30), -(1 << 30), INT_MAX, INT_MAX};

namespace {

// A whole-valued double through a 64-bit integer, keeping the low 32 bits.
// Values outside the 64-bit range are clamped and NaN gives 0, so that no
// conversion is undefined.
int32_t low32(double v) {
  int64_t i;
  if (std::isnan(v)) {
    i = 0;
  } else if (v >= 9223372036854775807.0) {
    i = INT64_MAX;
  } else if (v < -9223372036854775808.0) {
    i = INT64_MIN;
  } else {
    i = static_cast<int64_t>(v);
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
}

// Steps shared by both conversions: true when r's size settles the result.
bool special_size(DXRect const &r, Bounds &b) {
  const double w = r.size.width, h = r.size.height;
  if (!(w != 0.0) || !(h != 0.0) || std::isnan(w) || std::isnan(h)) {
    b = Bounds::null_;
    return true;
  }
  if (w >= 2147483647.0 || h >= 2147483647.0) {
    b = Bounds::infinity_;
    return true;
  }
  return false;
}

int64_t far_edge(int32_t origin, int32_t size) {
  return static_cast<int64_t>(origin) + static_cast<int64_t>(size);
}

}  // namespace

Bounds &Bounds::operator=(DXRect const &r) {
  if (special_size(r, *this)) return *this;
  const double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  const double x1 = std::ceil(r.origin.x + r.size.width);
  const double y1 = std::ceil(r.origin.y + r.size.height);
  x = low32(x0);
  y = low32(y0);
  width = low32(x1 - x0);
  height = low32(y1 - y0);
  return *this;
}

void Bounds::set_interior(DXRect const &r) {
  if (special_size(r, *this)) return;
  const double x0 = std::ceil(r.origin.x), y0 = std::ceil(r.origin.y);
  const double x1 = std::floor(r.origin.x + r.size.width);
  const double y1 = std::floor(r.origin.y + r.size.height);
  x = low32(x0);
  y = low32(y0);
  width = low32(x1 - x0);
  height = low32(y1 - y0);
  if (width < 1 || height < 1) {
    width = 0;
    height = 0;
  }
}

void Bounds::get_rect(DXRect &out) const {
  if (width == 0 || height == 0) {
    out = DXRectNull;
  } else if (width == INT_MAX || height == INT_MAX) {
    out = DXRectInfinite;
  } else {
    out = DXRectMake(x, y, width, height);
  }
}

bool Bounds::Union(Bounds const &o) {
  const bool here = width > 0 && height > 0;
  const bool there = o.width > 0 && o.height > 0;
  if (here && there) {
    const int32_t nx = std::min(x, o.x), ny = std::min(y, o.y);
    const int64_t x1 = std::max(far_edge(x, width), far_edge(o.x, o.width));
    const int64_t y1 = std::max(far_edge(y, height), far_edge(o.y, o.height));
    x = nx;
    y = ny;
    width = static_cast<int32_t>(x1 - nx);
    height = static_cast<int32_t>(y1 - ny);
    return true;
  }
  if (here) return true;
  if (there) {
    *this = o;
    return true;
  }
  return false;
}

bool Bounds::intersects(Bounds const &o) const {
  if (!(width > 0 && height > 0 && o.width >= 0 && o.height >= 0)) return false;
  const int32_t nx = std::max(x, o.x);
  if (std::min(far_edge(x, width), far_edge(o.x, o.width)) - nx < 1) return false;
  const int32_t ny = std::max(y, o.y);
  if (std::min(far_edge(y, height), far_edge(o.y, o.height)) - ny < 1) return false;
  return true;
}

bool Bounds::intersect(Bounds const &o) {
  if (!intersects(o)) return false;
  const int32_t nx = std::max(x, o.x), ny = std::max(y, o.y);
  const int64_t x1 = std::min(far_edge(x, width), far_edge(o.x, o.width));
  const int64_t y1 = std::min(far_edge(y, height), far_edge(o.y, o.height));
  x = nx;
  y = ny;
  width = static_cast<int32_t>(x1 - nx);
  height = static_cast<int32_t>(y1 - ny);
  return true;
}

bool Bounds::contains(Bounds const &o) const {
  return width > 0 && height > 0 && o.width >= 0 && o.height >= 0 && x <= o.x && y <= o.y &&
         far_edge(x, width) >= far_edge(o.x, o.width) &&
         far_edge(y, height) >= far_edge(o.y, o.height);
}

void Bounds::inset(int32_t dx, int32_t dy) {
  if (width == INT_MAX || height == INT_MAX) return;
  // Wrapping arithmetic: no clamping, and no undefined overflow either.
  x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(dx));
  y = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(dy));
  width = static_cast<int32_t>(static_cast<uint32_t>(width) - 2u * static_cast<uint32_t>(dx));
  height = static_cast<int32_t>(static_cast<uint32_t>(height) - 2u * static_cast<uint32_t>(dy));
}

}  // namespace LV
