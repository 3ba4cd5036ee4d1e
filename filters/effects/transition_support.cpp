/*
 * Builds attribute entries for the transitions and does their rectangle geometry. A transition's
 * extent vector goes through edgesOf first; the Edges it gives are what bandOf and reachOf
 * measure, while the unionDomain pair works on samplers and the raw vector. The helpers keep no
 * state, and absent vectors or samplers are answered with zeros or a null shape.
 */
#include "filters/effects/transition_support.h"

#include <algorithm>
#include <cmath>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_color.h"
#include "platform/dizuzi/geometry.h"

namespace transitions {

using filter_support::S;

Ref<MRDictionary> colorAttribute(double r, double g, double b) {
  Ref<JXColor> colour = JXColor::colorWithRed(r, g, b);
  return MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypeOpaqueColor).get()},
      {S(kJXAttributeDefault).get(), colour.get()},
  });
}

Ref<MRDictionary> rectangleAttribute(double x, double y, double w, double h) {
  Ref<JXVector> rect = JXVector::vectorWithX(x, y, w, h);
  return MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypeRectangle).get()},
      {S(kJXAttributeDefault).get(), rect.get()},
  });
}

Ref<MRDictionary> timeAttribute() {
  return filter_support::numberAttributes(kJXAttributeTypeTime, {{kJXAttributeDefault, 0},
                                                                 {kJXAttributeMin, 0},
                                                                 {kJXAttributeSliderMin, 0},
                                                                 {kJXAttributeSliderMax, 1}});
}

Edges edgesOf(const JXVector* v) {
  // The bounds check lets a vector of two components pass as a position with zero size.
  auto at = [v](size_t i) { return v && i < v->count() ? v->valueAtIndex(i) : 0.0; };
  return {static_cast<float>(at(0)), static_cast<float>(at(1)), static_cast<float>(at(0) + at(2)),
          static_cast<float>(at(1) + at(3))};
}

// A linear function has its extremes over a rectangle at corners, so four values are enough. Angle
// 0, width 50 and edges 0 to 100 give c = 0.02, s = 0, mn = 0 and mx = 2: the rectangle is two
// ramps long. The width must not be 0, as it divides.
Band bandOf(const Edges& e, float angle, float width) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)) / width);
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)) / width);
  const float v[4] = {c * e.x0 + s * e.y0, c * e.x1 + s * e.y0, c * e.x0 + s * e.y1, c * e.x1 + s * e.y1};
  float mn = v[0], mx = v[0];
  for (float x : v) mn = std::min(mn, x), mx = std::max(mx, x);
  return {c, s, mn, mx};
}

// From (0, 0) with edges 0 to 300 and 0 to 400 the result is 500, the far corner's distance.
float reachOf(const Edges& e, float cx, float cy) {
  float m = 0;
  for (float x : {e.x0, e.x1})
    for (float y : {e.y0, e.y1}) m = std::max(m, std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)));
  return m;
}

Ref<JXFilterShape> unionDomain(const JXSampler* a, const JXSampler* b) {
  if (a == nullptr || b == nullptr) return Ref<JXFilterShape>();
  Ref<JXFilterShape> da = a->definition(), db = b->definition();
  // A sampler without a definition makes the whole union null, not the other sampler's domain.
  return da && db ? da->unionWith(db.get()) : Ref<JXFilterShape>();
}

Ref<JXFilterShape> unionDomain(const JXSampler* a, const JXSampler* b, const JXVector* extent) {
  Ref<JXFilterShape> d = unionDomain(a, b);
  if (!d) return d;
  auto at = [extent](size_t i) { return extent && i < extent->count() ? extent->valueAtIndex(i) : 0.0; };
  // A null or short vector reads as zeros here, and the union is still made with that rectangle.
  return d->unionWithRect(DXRectMake(at(0), at(1), at(2), at(3)));
}

}  // namespace transitions
