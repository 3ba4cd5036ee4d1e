#ifndef HELVIN_TOOLKIT_VOLUME_H
#define HELVIN_TOOLKIT_VOLUME_H

// LV::Volume: an axis-aligned 3D box, empty when a maximum is below its minimum.

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "toolkit/bounds.h"

namespace LV {

struct Volume {
  double x0, y0, z0;  // minimum corner
  double x1, y1, z1;  // maximum corner

  // {1, 1, 1, -1, -1, -1}
  static const Volume null;

  void translate(double dx, double dy, double dz);
  // Grows this to enclose other; emptiness is judged on z alone.
  void Union(Volume const &other);
  // (x0, y0, x1 - x0, y1 - y0), or DXRectNull when x or y is empty.
  void get_rect(DXRect &out) const;
  void get_bounds(Bounds &out) const;
  // The bounding box of the eight transformed corners, projected (a corner
  // behind the eye makes that side infinite). The box must not be empty.
  void apply_transform(LVTransform3D const &t);
};

}  // namespace LV

#endif
