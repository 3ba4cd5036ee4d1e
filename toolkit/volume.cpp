#include "toolkit/volume.h"

#include <cmath>

#include "platform/dizuzi/geometry.h"
#include "toolkit/point_rect.h"

namespace LV {

const Volume Volume::null = {1, 1, 1, -1, -1, -1};

void Volume::translate(double dx, double dy, double dz) {
  x0 += dx;
  y0 += dy;
  z0 += dz;
  x1 += dx;
  y1 += dy;
  z1 += dz;
}

void Volume::Union(Volume const &o) {
  if (o.z1 < o.z0) return;
  if (z1 < z0) {
    *this = o;
    return;
  }
  if (!(o.x0 >= x0)) x0 = o.x0;
  if (!(o.y0 >= y0)) y0 = o.y0;
  if (!(o.z0 >= z0)) z0 = o.z0;
  if (o.x1 > x1) x1 = o.x1;
  if (o.y1 > y1) y1 = o.y1;
  if (o.z1 > z1) z1 = o.z1;
}

void Volume::get_rect(DXRect &out) const {
  if (x0 <= x1 && y0 <= y1) {
    out = DXRectMake(x0, y0, x1 - x0, y1 - y0);
  } else {
    out = DXRectNull;
  }
}

void Volume::get_bounds(Bounds &out) const {
  DXRect r;
  get_rect(r);
  out = r;
}

void Volume::apply_transform(LVTransform3D const &t) {
  LVPoint c[8];
  for (int i = 0; i < 8; i++) {
    c[i].x = (i & 1) ? x1 : x0;
    c[i].y = (i & 2) ? y1 : y0;
    c[i].z = (i & 4) ? z1 : z0;
    c[i].w = 1.0;
  }
  LVPointArrayApplyTransform(c, sizeof(LVPoint), 8, &t);

  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (int i = 0; i < 8; i++) {
    // No tolerance around w = 1 here.
    const double f = c[i].w > 0.0 ? 1.0 / c[i].w : INFINITY;
    const double v[3] = {c[i].x * f, c[i].y * f, c[i].z * f};
    for (int a = 0; a < 3; a++) {
      if (i == 0) {
        lo[a] = hi[a] = v[a];
      } else if (lo[a] > v[a]) {
        lo[a] = v[a];
      } else {
        hi[a] = hi[a] > v[a] ? hi[a] : v[a];
      }
    }
  }
  x0 = lo[0];
  y0 = lo[1];
  z0 = lo[2];
  x1 = hi[0];
  y1 = hi[1];
  z1 = hi[2];
}

}  // namespace LV
