/*
 * Stores a gradient's colours, stops, end points and type as layer attributes and builds the
 * render record from them. The getters and setters pass the address of a local value to
 * LVLayer_getter and LVLayer_setter with a matching value type. LVKindLayer uses the key lists to
 * notice changes and to answer which properties the render side knows. When the kind has changed
 * it calls makeRenderRecord, which checks that the arrays fit together, converts the colours to
 * the given colour space and works out whether the gradient is opaque.
 */
#include "layer/kinds/gradient_layer.h"

#include "helvin/LVLayerKinds.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "layer/tree/layer_defaults.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/layers/gradient_layer.h"
#include "toolkit/color.h"

namespace {

LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

constexpr const char* kOwn[] = {"colors", "locations", "startPoint", "endPoint", "type"};
constexpr const char* kImplicit[] = {"colors", "locations", "startPoint", "endPoint"};
// The two array properties are also listed as roots, which the implicit action lookup receives
// separately from the plain names.
constexpr const char* kRoots[] = {"colors", "locations"};

MRObject* defaultValueForKey(MRObject*, MRSelector, MRObject* key) {
  static const auto* const table = [] {
    MRAutoreleasePool pool;
    // The reference is given up on purpose so the dictionary outlives both the pool and this
    // lambda; the objects handed out from it are borrowed.
    auto* d = MRMutableDictionary::dictionary().leak();
    d->setObject(MRValue::valueWithPoint(DXPoint{0.5, 0.0}).get(), MRSTR("startPoint").get());
    d->setObject(MRValue::valueWithPoint(DXPoint{0.5, 1.0}).get(), MRSTR("endPoint").get());
    d->setObject(MRSTR(kLVGradientLayerAxial).get(), MRSTR("type").get());
    return d;
  }();
  if (MRObject* found = key ? table->objectForKey(static_cast<MRString*>(key)) : nullptr) return found;
  // Colors and locations have no entry in the table, so their defaults, like those for a null key,
  // come from the base layer's lookup.
  return LVLayerDefaultValueForKey(static_cast<MRString*>(key));
}

MRDictionary* attributes() {
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    return LVKindAttributeTable(
        LVKindLayer::classRecord(),
        {{"colors", LVKindAttribute_("MRArray", "DXColor")},
         {"locations", LVKindAttribute_("MRArray", "MRNumber",
                                        {{"min", MRNumber::numberWithDouble(0)},
                                         {"max", MRNumber::numberWithDouble(1)},
                                         {"optional", Ref<MRObject>(MRNumber::trueValue())}})},
         {"startPoint", LVKindCannedAttribute("unitPoint")},
         {"endPoint", LVKindCannedAttribute("unitPoint")},
         {"type", LVKindAttribute_("MRString", "enum", {{"enumNames", LVKindNames({"axial", "radial"})}})}});
  }();
  return table;
}

}  // namespace

MR_DEFINE_CLASS(LVGradientLayer, LVKindLayer, [](MRClass* cls) {
  cls->addProperty("colors", "T@\"MRArray\",C,D");
  cls->addProperty("locations", "T@\"MRArray\",C,D");
  cls->addProperty("startPoint", ("T" + MRTypeEncodingString<DXPoint>() + ",D").c_str());
  cls->addProperty("endPoint", ("T" + MRTypeEncodingString<DXPoint>() + ",D").c_str());
  cls->addProperty("type", "T@\"MRString\",C,D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  LVKindAddAttributesMethod<&attributes>(cls);
  LVKindLayer::addKindMethods(cls);
})

const LVKindLayer::Keys& LVGradientLayer::kindKeys() const {
  // The own list also serves as the render list, because all five properties go into the render
  // record. The counts must be kept equal to the array lengths.
  static const Keys keys{kOwn, 5, kImplicit, 4, kRoots, 2, kOwn, 5};
  return keys;
}

MRArray* LVGradientLayer::colors() {
  MRObject* v = nullptr;
  LVLayer_getter(this, atom("colors"), kLVValueCopiedPointer, &v);
  // The checked cast gives null when the stored object is of another class, so callers need to
  // handle only null or a real array.
  return dynamic_cast<MRArray*>(v);
}
void LVGradientLayer::setColors(MRArray* colors) {
  // The setter is given the address of an object pointer, hence the copy into an MRObject variable
  // instead of the address of the MRArray parameter.
  MRObject* v = colors;
  LVLayer_setter(this, atom("colors"), kLVValueCopiedPointer, &v);
}
MRArray* LVGradientLayer::locations() {
  MRObject* v = nullptr;
  LVLayer_getter(this, atom("locations"), kLVValueCopiedPointer, &v);
  return dynamic_cast<MRArray*>(v);
}
void LVGradientLayer::setLocations(MRArray* locations) {
  MRObject* v = locations;
  LVLayer_setter(this, atom("locations"), kLVValueCopiedPointer, &v);
}
DXPoint LVGradientLayer::startPoint() {
  // Starts at zero so the result is defined even if the getter writes nothing.
  DXPoint p{0, 0};
  LVLayer_getter(this, atom("startPoint"), kLVValuePoint, &p);
  return p;
}
void LVGradientLayer::setStartPoint(DXPoint p) { LVLayer_setter(this, atom("startPoint"), kLVValuePoint, &p); }
DXPoint LVGradientLayer::endPoint() {
  DXPoint p{0, 0};
  LVLayer_getter(this, atom("endPoint"), kLVValuePoint, &p);
  return p;
}
void LVGradientLayer::setEndPoint(DXPoint p) { LVLayer_setter(this, atom("endPoint"), kLVValuePoint, &p); }
MRString* LVGradientLayer::type() {
  MRObject* v = nullptr;
  LVLayer_getter(this, atom("type"), kLVValueCopiedPointer, &v);
  return dynamic_cast<MRString*>(v);
}
void LVGradientLayer::setType(MRString* type) {
  MRObject* v = type;
  LVLayer_setter(this, atom("type"), kLVValueCopiedPointer, &v);
}

Ref<LV::Render::LayerSubclass> LVGradientLayer::makeRenderRecord(DXColorSpace* space) {
  MRArray* cs = colors();
  const size_t n = cs ? cs->count() : 0;
  MRArray* ls = locations();
  // A gradient needs two colours, and locations, when present, must pair with them one to one: 3
  // colours with 2 locations give no record. The upper bound protects the cast of the count to 32
  // bits below.
  if (n < 2 || n > UINT32_MAX || (ls && ls->count() != n)) return nullptr;
  // The second argument says whether the record has locations; the loop writes to them under the
  // same condition.
  Ref<LV::Render::GradientLayer> g = LV::Render::GradientLayer::new_gradient(uint32_t(n), ls != nullptr);
  if (!g) return nullptr;
  if (MRString* t = type()) g->set_gradient_type(LVInternAtom(t, true));
  g->set_start_point(startPoint());
  g->set_end_point(endPoint());
  bool opaque = true;
  for (size_t i = 0; i < n; ++i) {
    // Four floats per colour, so the colour at index 2 starts at float 8.
    float* rgba = g->colors() + 4 * i;
    rgba[0] = rgba[1] = rgba[2] = 0;
    // Opaque black is filled in first and stays for an array entry that is not a DXColor.
    rgba[3] = 1;
    if (auto* color = dynamic_cast<DXColor*>(cs->objectAtIndex(i))) LV_DXColorGetRGBFloatComponents(color, space, rgba);
    // Written as a negated comparison so that a NaN alpha also counts as not opaque; one such
    // colour is enough to clear the result.
    if (!(rgba[3] >= 1.0f)) opaque = false;
    if (ls) {
      auto* number = dynamic_cast<MRNumber*>(ls->objectAtIndex(i));
      // An entry that is not a number counts as location 0, which keeps the indexes of colours and
      // locations aligned.
      g->locations()[i] = number ? number->floatValue() : 0.0f;
    }
  }
  if (opaque) g->change_flags(LV::Render::GradientLayer::kFlagOpaque, 0);
  return g;
}
