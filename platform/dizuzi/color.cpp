/*
 * Makes colour objects that hold either a colour space with its components or a pattern with an
 * alpha alone, and compares and hashes them by those parts. In both kinds the alpha is the last
 * stored number. The generic RGB and gray makers look up their space and go through DXColorCreate.
 * The plain accessors accept a null colour and answer null or zero.
 */
#include "platform/dizuzi/color.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MR_DEFINE_CLASS(DXColor, MRObject)

bool DXColor::isEqual(const MRObject *other) const {
  if (other == this) return true;
  const DXColor *o = dynamic_cast<const DXColor *>(other);
  // Once either side has a pattern, the patterns themselves must match, so a pattern colour never
  // equals a plain one.
  if (o && (pattern_ || o->pattern_)) return pattern_ == o->pattern_ && components_ == o->components_;
  return o && DXColorSpaceEqualToColorSpace(space_.get(), o->space_.get()) &&
         components_ == o->components_;
}

uintptr_t DXColor::hash() const {
  uintptr_t h = space_ ? space_->hash() : reinterpret_cast<uintptr_t>(pattern_.get());
  for (double c : components_) {
    uint64_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    // Values such as 0.5 and 1.0 have their set bits in the upper half of the double; folding it
    // down keeps them where uintptr_t is 32 bits wide.
    h = h * 31 + static_cast<uintptr_t>(bits ^ (bits >> 32));
  }
  return h;
}

Ref<DXColor> DXColorCreate(DXColorSpaceRef space, const double *components) {
  if (!space || !components) return Ref<DXColor>();
  Ref<DXColor> c = MRMake<DXColor>();
  c->space_ = Ref<DXColorSpace>(space);
  // Reads one number more than the space has components, the alpha: an RGB space takes 4. Values
  // are stored unclamped.
  c->components_.assign(components, components + space->componentCount() + 1);
  return c;
}

Ref<DXColor> DXColorCreateWithPattern(DXPatternRef pattern, double alpha) {
  if (!pattern) return Ref<DXColor>();
  Ref<DXColor> c = MRMake<DXColor>();
  c->pattern_ = Ref<DXPattern>(pattern);
  // NaN is caught first because std::clamp would pass it through.
  c->components_.assign(1, std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0));
  return c;
}

DXPatternRef DXColorGetPattern(DXColorRef color) { return color ? color->pattern() : nullptr; }

Ref<DXColor> DXColorCreateGenericRGB(double red, double green, double blue, double alpha) {
  Ref<DXColorSpace> space = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  const double c[4] = {red, green, blue, alpha};
  return DXColorCreate(space.get(), c);
}

Ref<DXColor> DXColorCreateGenericGray(double gray, double alpha) {
  Ref<DXColorSpace> space = DXColorSpaceCreateWithName(kDXColorSpaceGenericGray);
  const double c[2] = {gray, alpha};
  return DXColorCreate(space.get(), c);
}

DXColorSpaceRef DXColorGetColorSpace(DXColorRef color) { return color ? color->colorSpace() : nullptr; }

size_t DXColorGetNumberOfComponents(DXColorRef color) { return color ? color->componentCount() : 0; }

const double *DXColorGetComponents(DXColorRef color) { return color ? color->components() : nullptr; }

double DXColorGetAlpha(DXColorRef color) { return color ? color->alpha() : 0.0; }

bool DXColorEqualToColor(DXColorRef a, DXColorRef b) {
  if (a == b) return true;
  return a && b && a->isEqual(b);
}
