// Helpers the transitions share: their attribute entries, the corners of
// an inputExtent rectangle in the precisions the transitions compute in,
// the band of a rectangle along an angle, and the union of domains that
// most of them draw over.
#pragma once

#include "filters/filter_support.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/dictionary.h"

namespace transitions {

// An opaque colour input's entry: its type and default.
Ref<MRDictionary> colorAttribute(double r, double g, double b);
// A rectangle input's entry: its type and default (x, y, width, height).
Ref<MRDictionary> rectangleAttribute(double x, double y, double w, double h);
// inputTime's own entries beside the class description's: type Time,
// default 0, minimum 0, slider 0 to 1.
Ref<MRDictionary> timeAttribute();

// A rectangle's edges: x0 and y0 narrowed to float, x1 = x0 + width and
// y1 = y0 + height summed in double and narrowed. A nil vector or a
// missing component reads as 0.
struct Edges {
  float x0, y0, x1, y1;
};
Edges edgesOf(const JXVector* extent);

// The band of a rectangle along angle a, one ramp w wide: c = cos a ÷ w and
// s = sin a ÷ w (in double, narrowed), and the least and greatest of
// c·X + s·Y over the rectangle's corners (in float).
struct Band {
  float c, s, mn, mx;
};
Band bandOf(const Edges& e, float angle, float width);

// The greatest distance from (cx, cy) to a corner, in float.
float reachOf(const Edges& e, float cx, float cy);

// The union of the two samplers' domains, and with the rectangle when one
// is given; null when either sampler is null.
Ref<JXFilterShape> unionDomain(const JXSampler* a, const JXSampler* b);
Ref<JXFilterShape> unionDomain(const JXSampler* a, const JXSampler* b, const JXVector* extent);

}  // namespace transitions
