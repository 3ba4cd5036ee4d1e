/*
 * Wraps a 2D-graphics colour and derives a cached RGB version from it on first use. Component
 * reads, premultiplied output, text and archiving go through that cached version, while equality,
 * hashing and copying work on the original colour. The initialisers that take numbers, strings or
 * coders end in initWithRed, which builds a generic RGB colour and hands it to initWithDXColor.
 * Small adapter functions registered with the class expose part of this to callers that send
 * selectors.
 */
#include "image/api/jx_color.h"

#include <string>
#include <vector>

#include "image/api/jx_coder.h"
#include "image/api/number_text.h"
#include "platform/dizuzi/color_transform.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"

namespace {

JXColor* self_of(MRObject* self) { return static_cast<JXColor*>(self); }

// The methods that callers outside the image side (the layer side's
// animation of image values, archiving) reach by selector.
double red_imp(MRObject* self, MRSelector) { return self_of(self)->red(); }
double green_imp(MRObject* self, MRSelector) { return self_of(self)->green(); }
double blue_imp(MRObject* self, MRSelector) { return self_of(self)->blue(); }
double alpha_imp(MRObject* self, MRSelector) { return self_of(self)->alpha(); }
void encode_imp(MRObject* self, MRSelector, MRObject* coder) { self_of(self)->encodeWithCoder(coder); }
// Turns the bool result into the object-or-null result that callers of an init selector get.
MRObject* init_coder_imp(MRObject* self, MRSelector, MRObject* coder) {
  return self_of(self)->initWithCoder(coder) ? self : nullptr;
}
// The new reference is leaked out of the Ref and autoreleased, so a caller by selector gets an
// object it does not have to release.
MRObject* with_rgba_imp(MRObject*, MRSelector, double r, double g, double b, double a) {
  Ref<JXColor> c = JXColor::colorWithRed(r, g, b, a);
  return c ? c.leak()->autorelease() : nullptr;
}
// An argument that is not a string casts to null, which initWithString turns into transparent
// black instead of failing.
MRObject* with_string_imp(MRObject*, MRSelector, MRObject* string) {
  Ref<JXColor> c = JXColor::colorWithString(dynamic_cast<MRString*>(string));
  return c ? c.leak()->autorelease() : nullptr;
}

// Made once and kept for the life of the process, so colours built from components share one space
// pointer, which hash() relies on.
DXColorSpace* generic_rgb() {
  static DXColorSpace* const space = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB).leak();
  return space;
}

DXColorTransform* to_generic_rgb() {
  static DXColorTransform* const transform = DXColorTransformCreate(generic_rgb()).leak();
  return transform;
}

}  // namespace

MR_DEFINE_CLASS(JXColor, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("red"), &red_imp);
  cls->addMethod(MR_SELECTOR("green"), &green_imp);
  cls->addMethod(MR_SELECTOR("blue"), &blue_imp);
  cls->addMethod(MR_SELECTOR("alpha"), &alpha_imp);
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode_imp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder_imp);
  cls->addClassMethod(MR_SELECTOR("colorWithRed:green:blue:alpha:"), &with_rgba_imp);
  cls->addClassMethod(MR_SELECTOR("colorWithString:"), &with_string_imp);
})

void JXColorDestroy(JXColor* color) {
  // Exchanging the cache for null before releasing it means a repeated call finds nothing left to
  // release.
  if (color == nullptr) return;
  if (DXColor* rgb = color->rgb_.exchange(nullptr)) rgb->release();
  color->color_ = Ref<DXColor>();
}

JXColor::~JXColor() { JXColorDestroy(this); }

bool JXColor::initWithDXColor(DXColor* color) {
  if (color == nullptr) return false;
  color_ = Ref<DXColor>(color);
  return true;
}

bool JXColor::initWithRed(double red, double green, double blue, double alpha) {
  const double c[] = {red, green, blue, alpha};
  Ref<DXColor> color = DXColorCreate(generic_rgb(), c);
  return initWithDXColor(color.get());
}

bool JXColor::initWithString(const MRString* string) {
  const char* text = string ? string->UTF8String() : nullptr;
  // No text gives transparent black, unlike text without numbers, which gives opaque black below.
  if (text == nullptr) return initWithRed(0, 0, 0, 0);
  if (*text == '[' || *text == '(') ++text;
  std::vector<double> v = JXReadNumbers(text, 4);
  // For example, "[0.5 0.25" yields two numbers, so red, green and blue become 0.5 and alpha 0.25.
  switch (v.size()) {
    case 0: return initWithRed(0, 0, 0, 1);
    case 1: return initWithRed(v[0], v[0], v[0], 1);
    case 2: return initWithRed(v[0], v[0], v[0], v[1]);
    case 3: return initWithRed(v[0], v[1], v[2], 1);
    default: return initWithRed(v[0], v[1], v[2], v[3]);
  }
}

namespace {

// Drops the new object and returns an empty Ref when the initialiser fails, so callers never
// receive a half-made colour.
Ref<JXColor> made(bool (JXColor::*init)(double, double, double, double), double r, double g, double b, double a) {
  Ref<JXColor> c = MRMake<JXColor>();
  return ((*c).*init)(r, g, b, a) ? c : Ref<JXColor>();
}

}  // namespace

Ref<JXColor> JXColor::colorWithDXColor(DXColor* color) {
  Ref<JXColor> c = MRMake<JXColor>();
  return c->initWithDXColor(color) ? c : Ref<JXColor>();
}

Ref<JXColor> JXColor::colorWithRed(double red, double green, double blue, double alpha) {
  return made(&JXColor::initWithRed, red, green, blue, alpha);
}

Ref<JXColor> JXColor::colorWithString(const MRString* string) {
  Ref<JXColor> c = MRMake<JXColor>();
  return c->initWithString(string) ? c : Ref<JXColor>();
}

// The returned pointer is borrowed: the cache holds the reference until JXColorDestroy. The
// acquire load pairs with the exchange below, so a thread that sees the pointer also sees the
// finished colour.
DXColor* JXColor::rgb() const {
  DXColor* cached = rgb_.load(std::memory_order_acquire);
  if (cached != nullptr || !color_) return cached;
  Ref<DXColor> made;
  DXColorSpace* space = colorSpace();
  if (space != nullptr && space->model() == kDXColorSpaceModelRGB)
    made = color_;
  else
    made = DXColorTransformConvertColor(to_generic_rgb(), color_.get(), 0);
  // A failed conversion is not cached, so the next call tries again.
  if (!made) return nullptr;
  DXColor* expected = nullptr;
  DXColor* mine = made.leak();
  // Only one thread can replace the null. A loser releases its own colour and returns the
  // winner's, which the failed exchange has put in expected.
  if (rgb_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return mine;
  mine->release();
  return expected;
}

double JXColor::rgbComponent(size_t index) const {
  DXColor* c = rgb();
  return c != nullptr && index < DXColorGetNumberOfComponents(c) ? DXColorGetComponents(c)[index] : 0.0;
}

double JXColor::red() const { return rgbComponent(0); }
double JXColor::green() const { return rgbComponent(1); }
double JXColor::blue() const { return rgbComponent(2); }

// Straight (1, 0.5, 0) with alpha 0.5 comes out as 0.5, 0.25, 0, 0.5.
void JXColor::convertToRGBA(float rgba[4]) const {
  DXColor* c = rgb();
  if (c == nullptr) return;
  const double* v = DXColorGetComponents(c);
  const double a = DXColorGetAlpha(c);
  rgba[0] = static_cast<float>(v[0] * a);
  rgba[1] = static_cast<float>(v[1] * a);
  rgba[2] = static_cast<float>(v[2] * a);
  rgba[3] = static_cast<float>(a);
}

Ref<MRString> JXColor::description() const {
  return MRString::stringWithFormat("(%g %g %g %g)", red(), green(), blue(), alpha());
}

// Has no parentheses, unlike description(); initWithString skips a leading one, so it accepts
// either opening. %g keeps six significant digits, so finer differences are lost in the text.
Ref<MRString> JXColor::stringRepresentation() const {
  return MRString::stringWithFormat("%g %g %g %g", red(), green(), blue(), alpha());
}

// A null or an object of another class fails the cast and compares unequal.
bool JXColor::isEqual(const MRObject* other) const {
  const auto* c = dynamic_cast<const JXColor*>(other);
  return c != nullptr && DXColorEqualToColor(c->dxColor(), dxColor());
}

// Mixes the space's address, the component count and the scaled components, so the value holds
// only within one process and must not be stored. A component of 0.5 enters JXHashComponent as
// 512.
uintptr_t JXColor::hash() const {
  const size_t n = numberOfComponents();
  uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(colorSpace())) * 33u + static_cast<uint32_t>(n);
  const double* v = components();
  for (size_t i = 0; i < n; ++i) h = h * 33u + static_cast<uint32_t>(JXHashComponent(v[i] * 1024.0));
  return h;
}

// The copy is a new object around the same underlying colour; it starts without a cached RGB
// version and makes its own when needed.
Ref<MRObject> JXColor::copy() const { return Ref<MRObject>(colorWithDXColor(dxColor()).get()); }

// Writes the RGB version narrowed to float, so the original colour space is not archived. Without
// an RGB version all four keys are still written, as zeros.
void JXColor::encodeWithCoder(MRObject* coder) const {
  DXColor* c = rgb();
  const double* v = c ? DXColorGetComponents(c) : nullptr;
  JXCoderEncodeFloat(coder, v ? static_cast<float>(v[0]) : 0.0f, "red");
  JXCoderEncodeFloat(coder, v ? static_cast<float>(v[1]) : 0.0f, "green");
  JXCoderEncodeFloat(coder, v ? static_cast<float>(v[2]) : 0.0f, "blue");
  JXCoderEncodeFloat(coder, c ? static_cast<float>(DXColorGetAlpha(c)) : 0.0f, "alpha");
}

bool JXColor::initWithCoder(MRObject* coder) {
  if (!JXCoderAllowsKeyedCoding(coder)) return false;
  // C++ leaves the order of these four reads open, which does no harm because each value is found
  // by its key, not by its position.
  return initWithRed(JXCoderDecodeFloat(coder, "red"), JXCoderDecodeFloat(coder, "green"),
                     JXCoderDecodeFloat(coder, "blue"), JXCoderDecodeFloat(coder, "alpha"));
}
