/*
 * Stores a shape layer's path and drawing style by key and translates them into a render record.
 * The small helpers wrap the layer's shared getter and setter for objects and doubles, and the
 * accessors are built on them. defaultValueForKey provides the starting style, and the attribute
 * table describes the values each key takes. makeRenderRecord then reads everything through the
 * accessors, turning names into small integer codes and colours into a packed value or a pattern.
 * Names it doesn't know are drawn with the default style and not refused.
 */
#include "layer/kinds/shape_layer.h"

#include <cstring>

#include "helvin/LVLayerKinds.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/number.h"
#include "layer/tree/layer_defaults.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/layers/shape_layer.h"
#include "render/objects/color_pack.h"
#include "render/objects/path.h"
#include "render/objects/vector.h"
#include "toolkit/color.h"

namespace {

LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

// The lengths of this list and the next are repeated as plain numbers in kindKeys and must be
// changed together with them.
constexpr const char* kOwn[] = {"path",      "fillColor", "fillRule", "strokeColor",     "lineWidth",
                                "miterLimit", "lineCap",  "lineJoin", "lineDashPattern", "lineDashPhase"};
// The path, the dash pattern and the three named styles are not in this list, so they are treated
// apart from the colours and the numbers.
constexpr const char* kImplicit[] = {"fillColor", "strokeColor", "lineWidth", "miterLimit", "lineDashPhase"};

// Looks in this class's own table first and falls back to the general layer defaults. The path,
// the stroke colour, the dash pattern and the dash phase have no entry here, so their defaults
// come from the fallback.
MRObject* defaultValueForKey(MRObject*, MRSelector, MRObject* key) {
  static const auto* const table = [] {
    MRAutoreleasePool pool;
    // The dictionary's reference is given up and never released, so it outlives the pool and the
    // objects handed out from it stay valid.
    auto* d = MRMutableDictionary::dictionary().leak();
    const double black[4] = {0, 0, 0, 1};
    d->setObject(DXColorCreate(LVGetColorSpace(kLVColorSpaceDeviceRGB), black).get(), MRSTR("fillColor").get());
    d->setObject(MRSTR(kLVFillRuleNonZero).get(), MRSTR("fillRule").get());
    d->setObject(MRSTR(kLVLineJoinMiter).get(), MRSTR("lineJoin").get());
    d->setObject(MRSTR(kLVLineCapButt).get(), MRSTR("lineCap").get());
    d->setObject(MRNumber::numberWithDouble(1).get(), MRSTR("lineWidth").get());
    d->setObject(MRNumber::numberWithDouble(10).get(), MRSTR("miterLimit").get());
    return d;
  }();
  // A null key skips the table, so objectForKey is never called with one.
  if (MRObject* found = key ? table->objectForKey(static_cast<MRString*>(key)) : nullptr) return found;
  return LVLayerDefaultValueForKey(static_cast<MRString*>(key));
}

MRDictionary* attributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    auto number = [] {
      return LVKindAttribute_("MRNumber", nullptr,
                              {{"min", MRNumber::numberWithDouble(0)}, {"sliderMax", MRNumber::numberWithDouble(100)}});
    };
    // Marked optional because a null colour has a meaning: makeRenderRecord then sets neither a
    // colour nor a pattern.
    auto color = [] { return LVKindAttribute_("DXColor", nullptr, {{"optional", Ref<MRObject>(MRNumber::trueValue())}}); };
    auto names = [](std::initializer_list<const char*> n) {
      return LVKindAttribute_("MRString", "enum", {{"enumNames", LVKindNames(n)}});
    };
    return LVKindAttributeTable(LVKindLayer::classRecord(),
                                {{"path", LVKindAttribute_("DXPath", nullptr)},
                                 {"fillColor", color()},
                                 {"strokeColor", color()},
                                 {"fillRule", names({"non-zero", "even-odd"})},
                                 {"lineWidth", number()},
                                 {"miterLimit", number()},
                                 {"lineDashPhase", number()},
                                 {"lineJoin", names({"miter", "round", "bevel"})},
                                 {"lineCap", names({"butt", "round", "square"})},
                                 {"lineDashPattern", LVKindAttribute_("MRArray", "MRNumber")}});
  }();
  return table;
}

// Returns the stored object without adding a reference, or null if the getter writes nothing. A
// caller that keeps it longer has to retain it.
MRObject* getObject(LVLayer* layer, const char* name, _LVValueType code) {
  MRObject* v = nullptr;
  LVLayer_getter(layer, atom(name), code, &v);
  return v;
}

// The setter takes the address of the value, here that of the parameter v. The code must be the
// one its getter uses for the same key.
void setObject(LVLayer* layer, const char* name, _LVValueType code, MRObject* v) {
  LVLayer_setter(layer, atom(name), code, &v);
}

double getDouble(LVLayer* layer, const char* name) {
  double v = 0;
  LVLayer_getter(layer, atom(name), kLVValueDouble, &v);
  return v;
}

void setDouble(LVLayer* layer, const char* name, double v) { LVLayer_setter(layer, atom(name), kLVValueDouble, &v); }

// False for a null string, which lets makeRenderRecord treat an unset name like an unknown one.
bool equals(MRString* s, const char* text) { return s && !std::strcmp(s->UTF8String(), text); }

}  // namespace

// The letter & marks a retained value and C a copied one. They have to agree with the
// kLVValueRetainedPointer and kLVValueCopiedPointer codes in the accessors below.
MR_DEFINE_CLASS(LVShapeLayer, LVKindLayer, [](MRClass* cls) {
  cls->addProperty("path", "T@\"DXPath\",&,D");
  cls->addProperty("fillColor", "T@\"DXColor\",&,D");
  cls->addProperty("fillRule", "T@\"MRString\",C,D");
  cls->addProperty("strokeColor", "T@\"DXColor\",&,D");
  cls->addProperty("lineWidth", "Td,D");
  cls->addProperty("miterLimit", "Td,D");
  cls->addProperty("lineCap", "T@\"MRString\",C,D");
  cls->addProperty("lineJoin", "T@\"MRString\",C,D");
  cls->addProperty("lineDashPattern", "T@\"MRArray\",C,D");
  cls->addProperty("lineDashPhase", "Td,D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  LVKindAddAttributesMethod<&attributes>(cls);
  LVKindLayer::addKindMethods(cls);
})

const LVKindLayer::Keys& LVShapeLayer::kindKeys() const {
  static const Keys keys{kOwn, 10, kImplicit, 5, nullptr, 0, kOwn, 10};
  return keys;
}

// The value is stored as a plain object, so the cast yields null for one of another class where a
// static cast would hand out a wrong pointer.
DXPath* LVShapeLayer::path() { return dynamic_cast<DXPath*>(getObject(this, "path", kLVValueRetainedPointer)); }
void LVShapeLayer::setPath(DXPath* p) { setObject(this, "path", kLVValueRetainedPointer, p); }
// Left as a plain object, without a check of its class, because makeRenderRecord passes it on to
// convert_dxcolor in that form.
MRObject* LVShapeLayer::fillColor() { return getObject(this, "fillColor", kLVValueRetainedPointer); }
void LVShapeLayer::setFillColor(MRObject* c) { setObject(this, "fillColor", kLVValueRetainedPointer, c); }
MRString* LVShapeLayer::fillRule() { return dynamic_cast<MRString*>(getObject(this, "fillRule", kLVValueCopiedPointer)); }
void LVShapeLayer::setFillRule(MRString* r) { setObject(this, "fillRule", kLVValueCopiedPointer, r); }
MRObject* LVShapeLayer::strokeColor() { return getObject(this, "strokeColor", kLVValueRetainedPointer); }
void LVShapeLayer::setStrokeColor(MRObject* c) { setObject(this, "strokeColor", kLVValueRetainedPointer, c); }
double LVShapeLayer::lineWidth() { return getDouble(this, "lineWidth"); }
void LVShapeLayer::setLineWidth(double w) { setDouble(this, "lineWidth", w); }
double LVShapeLayer::miterLimit() { return getDouble(this, "miterLimit"); }
void LVShapeLayer::setMiterLimit(double m) { setDouble(this, "miterLimit", m); }
MRString* LVShapeLayer::lineCap() { return dynamic_cast<MRString*>(getObject(this, "lineCap", kLVValueCopiedPointer)); }
void LVShapeLayer::setLineCap(MRString* c) { setObject(this, "lineCap", kLVValueCopiedPointer, c); }
MRString* LVShapeLayer::lineJoin() { return dynamic_cast<MRString*>(getObject(this, "lineJoin", kLVValueCopiedPointer)); }
void LVShapeLayer::setLineJoin(MRString* j) { setObject(this, "lineJoin", kLVValueCopiedPointer, j); }
MRArray* LVShapeLayer::lineDashPattern() {
  return dynamic_cast<MRArray*>(getObject(this, "lineDashPattern", kLVValueCopiedPointer));
}
void LVShapeLayer::setLineDashPattern(MRArray* p) { setObject(this, "lineDashPattern", kLVValueCopiedPointer, p); }
double LVShapeLayer::lineDashPhase() { return getDouble(this, "lineDashPhase"); }
void LVShapeLayer::setLineDashPhase(double p) { setDouble(this, "lineDashPhase", p); }

// Returns null if the record can't be made. Parts that are missing or fail to convert are skipped
// one by one, so the rest of the shape still reaches the renderer.
Ref<LV::Render::LayerSubclass> LVShapeLayer::makeRenderRecord(DXColorSpace* space) {
  Ref<LV::Render::ShapeLayer> s = LV::Render::ShapeLayer::new_shape();
  if (!s) return nullptr;
  // A null path, or one for which no render path can be made, leaves the record without a path.
  if (DXPath* p = path())
    if (Ref<LV::Render::Path> rp = LV::Render::Path::new_path(p)) s->set_path(rp.get());
  uint32_t packed = 0;
  Ref<LV::Render::Object> pattern;
  if (MRObject* fill = fillColor()) {
    LV::Render::convert_dxcolor(fill, space, &packed, &pattern);
    // A colour converts either to a pattern object or to a packed value, and the pattern takes
    // precedence. A packed value of 0 is not passed on.
    if (pattern) s->set_fill_pattern(pattern.get());
    else if (packed) s->set_fill_color(packed);
  }
  // 1 stands for even-odd. Non-zero, null and unknown names all give 0.
  s->set_fill_rule(equals(fillRule(), kLVFillRuleEvenOdd) ? 1 : 0);
  if (MRObject* stroke = strokeColor()) {
    LV::Render::convert_dxcolor(stroke, space, &packed, &pattern);
    if (pattern) s->set_stroke_pattern(pattern.get());
    else if (packed) s->set_stroke_color(packed);
  }
  s->set_line_width(lineWidth());
  s->set_miter_limit(miterLimit());
  MRString* join = lineJoin();
  // Round is 1 and bevel 2; miter and anything else give 0. The caps below follow the same scheme,
  // with round as 1, square as 2 and butt as 0.
  s->set_line_join(equals(join, kLVLineJoinRound) ? 1 : equals(join, kLVLineJoinBevel) ? 2 : 0);
  MRString* cap = lineCap();
  s->set_line_cap(equals(cap, kLVLineCapRound) ? 1 : equals(cap, kLVLineCapSquare) ? 2 : 0);
  s->set_dash_phase(lineDashPhase());
  if (MRArray* dashes = lineDashPattern()) {
    const size_t n = dashes->count();
    // An empty array sets no dash pattern. The upper bound keeps the cast to uint32_t from cutting
    // the count short.
    if (n > 0 && n <= UINT32_MAX) {
      if (Ref<LV::Render::Vector> v = LV::Render::Vector::new_vector(uint32_t(n), nullptr)) {
        for (size_t i = 0; i < n; ++i) {
          auto* number = dynamic_cast<MRNumber*>(dashes->objectAtIndex(i));
          // An entry that is not a number becomes 0 and is not dropped, so later entries keep
          // their places: 4, a string, 2 gives 4, 0, 2.
          v->values()[i] = number ? number->doubleValue() : 0;
        }
        // Handed over only once the loop has filled each of its n values.
        s->set_dash_pattern(v.get());
      }
    }
  }
  return s;
}
