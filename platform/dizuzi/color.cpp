#include "platform/dizuzi/color.h"

#include <cstring>

MR_DEFINE_CLASS(DXColor, MRObject)

bool DXColor::isEqual(const MRObject *other) const {
  if (other == this) return true;
  const DXColor *o = dynamic_cast<const DXColor *>(other);
  return o && DXColorSpaceEqualToColorSpace(space_.get(), o->space_.get()) &&
         components_ == o->components_;
}

uintptr_t DXColor::hash() const {
  uintptr_t h = space_ ? space_->hash() : 0;
  for (double c : components_) {
    uint64_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    h = h * 31 + static_cast<uintptr_t>(bits ^ (bits >> 32));
  }
  return h;
}

Ref<DXColor> DXColorCreate(DXColorSpaceRef space, const double *components) {
  if (!space || !components) return Ref<DXColor>();
  Ref<DXColor> c = MRMake<DXColor>();
  c->space_ = Ref<DXColorSpace>(space);
  c->components_.assign(components, components + space->componentCount() + 1);
  return c;
}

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
