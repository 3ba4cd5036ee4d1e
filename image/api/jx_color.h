// JXColor: an immutable colour in any colour space of the 2D-graphics
// library, with its RGB view (made on first need: the colour itself when
// its space is RGB, else the colour converted to generic RGB). Colours made
// from components live in generic RGB.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/dizuzi/color.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class MRString;

class HELVIN_EXPORT JXColor : public MRObject {
  MR_DECLARE_CLASS(JXColor, MRObject)

 public:
  JXColor() = default;
  ~JXColor() override;

  static Ref<JXColor> colorWithDXColor(DXColor* color);
  static Ref<JXColor> colorWithRed(double red, double green, double blue, double alpha = 1.0);
  // "[" or "(", then up to four numbers: none gives opaque black, one a
  // grey, two a grey and alpha, three RGB, four RGBA.
  static Ref<JXColor> colorWithString(const MRString* string);

  // The designated initialiser (retains the colour); false for a null one.
  bool initWithDXColor(DXColor* color);
  bool initWithRed(double red, double green, double blue, double alpha);
  bool initWithString(const MRString* string);
  // Keyed decoding of "red", "green", "blue" and "alpha" (generic RGB);
  // false for an archive that is not keyed.
  bool initWithCoder(MRObject* coder);
  void encodeWithCoder(MRObject* coder) const;

  DXColor* dxColor() const { return color_.get(); }
  DXColor* _dxColor() const { return color_.get(); }
  size_t numberOfComponents() const { return DXColorGetNumberOfComponents(color_.get()); }
  const double* components() const { return DXColorGetComponents(color_.get()); }
  double alpha() const { return DXColorGetAlpha(color_.get()); }
  DXColorSpace* colorSpace() const { return DXColorGetColorSpace(color_.get()); }

  // Components of the RGB version, not premultiplied; 0 without one.
  double red() const;
  double green() const;
  double blue() const;
  // Premultiplied red, green, blue and alpha of the RGB version; leaves
  // rgba as it was when there is none.
  void convertToRGBA(float rgba[4]) const;

  Ref<MRString> description() const override;
  Ref<MRString> stringRepresentation() const;
  bool isEqual(const MRObject* other) const override;
  uintptr_t hash() const override;
  Ref<MRObject> copy() const override;

 private:
  // The RGB version, made once (racing first callers keep one).
  DXColor* rgb() const;
  double rgbComponent(size_t index) const;

  friend void JXColorDestroy(JXColor* color);

  Ref<DXColor> color_;
  mutable std::atomic<DXColor*> rgb_{nullptr};  // retained
};

// Releases the colour and its cached RGB version (what dealloc does).
void JXColorDestroy(JXColor* color);
