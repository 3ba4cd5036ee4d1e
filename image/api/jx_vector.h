// JXVector: an immutable vector of doubles with views as point, size,
// rectangle, affine transform and premultiplied colour. Vectors of up to
// four values keep them inline (the spare slots 0); longer ones on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "platform/razador/string.h"

class DXColor;
class MRString;

class HELVIN_EXPORT JXVector : public MRObject {
  MR_DECLARE_CLASS(JXVector, MRObject)

 public:
  JXVector() = default;
  ~JXVector() override;

  static Ref<JXVector> vectorWithValues(const double* values, size_t count);
  static Ref<JXVector> vectorWithX(double x);
  static Ref<JXVector> vectorWithX(double x, double y);
  static Ref<JXVector> vectorWithX(double x, double y, double z);
  static Ref<JXVector> vectorWithX(double x, double y, double z, double w);
  static Ref<JXVector> vectorWithPoint(DXPoint point);
  static Ref<JXVector> vectorWithSize(DXSize size);
  static Ref<JXVector> vectorWithRect(DXRect rect);
  // The numbers of the text (an optional leading "[", then numbers read
  // one after the other until one does not read).
  static Ref<JXVector> vectorWithString(const MRString* string);

  // The designated initialiser: false (the receiver stays empty) when the
  // receiver holds values already or memory ran out.
  bool initWithValues(const double* values, size_t count);
  bool initWithString(const MRString* string);
  // Keyed decoding: "JXCount" (4 when absent), then the rectangle under
  // "JXVector" or one float per value under "JX_%d". False for an archive
  // that is not keyed or does not hold what it claims.
  bool initWithCoder(MRObject* coder);
  void encodeWithCoder(MRObject* coder) const;

  size_t count() const { return count_; }
  double valueAtIndex(size_t index) const;
  double X() const { return valueAtIndex(0); }
  double Y() const { return valueAtIndex(1); }
  double Z() const { return valueAtIndex(2); }
  double W() const { return valueAtIndex(3); }
  DXPoint pointValue() const { return DXPoint{X(), Y()}; }
  DXSize sizeValue() const { return DXSize{X(), Y()}; }
  DXRect rectValue() const { return DXRect{{X(), Y()}, {Z(), W()}}; }
  DXRect JX_rect() const { return rectValue(); }
  DXAffineTransform JX_affineTransform() const;
  // The vector as a premultiplied colour: (X/W, Y/W, Z/W) with alpha W in
  // generic RGB.
  Ref<DXColor> dxColor() const;

  Ref<MRString> description() const override;
  Ref<MRString> stringRepresentation() const { return description(); }
  bool isEqual(const MRObject* other) const override;
  uintptr_t hash() const override;
  Ref<MRObject> copy() const override;

 private:
  const double* values() const { return count_ <= 4 ? u_.vec : u_.ptr; }

  uint64_t count_ = 0;
  union {
    double vec[4];
    double* ptr;
  } u_ = {{0, 0, 0, 0}};
};
