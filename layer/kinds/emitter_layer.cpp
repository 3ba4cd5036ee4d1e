/*
 * Keeps an emitter layer's settings as keyed attributes and turns them into a render record. The
 * accessors read and write through LVKindGet and LVKindSet by name and value type, while the class
 * block registers the same names with their encodings, defaults and attribute descriptions. The
 * key lists tell LVKindLayer which names belong to this kind; a change notice for one of them on a
 * model layer marks the kind for commit. The copy made for that commit then calls
 * makeRenderRecord, which reads the settings back through the getters, so defaults and stored
 * values take the same path.
 */
#include "layer/kinds/emitter_layer.h"

#include <cstring>

#include "helvin/LVLayerKinds.h"
#include "layer/model/render_value.h"
#include "layer/tree/layer_defaults.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/layers/emitter_layer.h"

namespace {

LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

// Must hold the same fifteen names as the addProperty calls below. A property left out would not
// mark the kind as changed, so setting it would not cause a new render record to be built.
constexpr const char* kOwn[] = {"emitterCells", "birthRate",     "lifetime",     "emitterPosition", "emitterZPosition",
                                "emitterSize",  "emitterDepth",  "emitterShape", "emitterMode",     "renderMode",
                                "preservesDepth", "velocity",    "scale",        "spin",            "seed"};
// Names offered to the implicit action lookup once the base layer has found no action. The
// strings, seed and preservesDepth are left out, and emitterCells is passed separately as a root.
constexpr const char* kImplicit[] = {"birthRate", "emitterDepth", "emitterPosition", "emitterSize", "emitterZPosition",
                                     "lifetime",  "scale",        "spin",            "velocity"};
constexpr const char* kRoots[] = {"emitterCells"};
// Everything but preservesDepth, which travels as the record's flag.
constexpr const char* kRender[] = {"emitterCells", "birthRate",    "lifetime",     "emitterPosition", "emitterZPosition",
                                   "emitterSize",  "emitterDepth", "emitterShape", "emitterMode",     "renderMode",
                                   "velocity",     "scale",        "spin",         "seed"};

// The default objects are made once and leaked on purpose: callers get a borrowed pointer that
// stays valid for the life of the process.
MRObject* defaultValueForKey(MRObject*, MRSelector, MRObject* key) {
  static MRObject* const one = MRNumber::numberWithFloat(1).leak();
  static MRObject* const point = MRString::stringWithUTF8String(kLVEmitterLayerPoint).leak();
  static MRObject* const volume = MRString::stringWithUTF8String(kLVEmitterLayerVolume).leak();
  static MRObject* const unordered = MRString::stringWithUTF8String(kLVEmitterLayerUnordered).leak();
  // A null key skips the comparisons and goes straight to the base layer's lookup. The cast is
  // unchecked, so a key that is not null has to be a string.
  if (auto* k = static_cast<MRString*>(key)) {
    const char* s = k->UTF8String();
    if (!std::strcmp(s, "emitterShape")) return point;
    if (!std::strcmp(s, "emitterMode")) return volume;
    if (!std::strcmp(s, "renderMode")) return unordered;
    // These five default to 1, so an untouched layer reads 1 for them. Names not matched here,
    // such as emitterSize or seed, get whatever the base layer's defaults give.
    for (const char* n : {"birthRate", "lifetime", "scale", "spin", "velocity"})
      if (!std::strcmp(s, n)) return one;
  }
  return LVLayerDefaultValueForKey(static_cast<MRString*>(key));
}

MRDictionary* attributes() {
  // Built on the first call and kept for the process. LVKindAttributeTable returns a pointer whose
  // reference it has given up, so the table outlives the pool that is drained when the lambda
  // ends.
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    auto names = [](std::initializer_list<const char*> n) {
      return LVKindAttribute_("MRString", "enum", {{"enumNames", LVKindNames(n)}});
    };
    // The entries are laid over a copy of the superclass's table, so attributes described there
    // remain available for this class.
    return LVKindAttributeTable(
        LVKindLayer::classRecord(),
        {{"birthRate", LVKindCannedAttribute("percentage")},
         {"lifetime", LVKindCannedAttribute("percentage")},
         {"velocity", LVKindCannedAttribute("percentage")},
         {"scale", LVKindCannedAttribute("percentage")},
         {"spin", LVKindCannedAttribute("percentage")},
         {"emitterShape", names({"point", "line", "rectangle", "cuboid", "circle", "sphere"})},
         {"emitterMode", names({"points", "outline", "surface", "volume"})},
         {"renderMode", names({"unordered", "oldestFirst", "oldestLast", "backToFront", "additive", "cheapAdditive"})},
         {"emitterCells", LVKindAttribute_("MRArray", "LVEmitterCell")},
         {"emitterZPosition", LVKindCannedAttribute("distance")},
         {"emitterDepth", LVKindCannedAttribute("distanceRange")}});
  }();
  return table;
}

MRString* string(LVLayer* layer, const char* name) {
  MRObject* s = LVKindGet<MRObject*, kLVValueCopiedPointer>(layer, name);
  // The class is checked because the attribute is stored as a plain object pointer; a value that
  // is no string reads as null instead of being cast wrongly.
  return s && s->isKindOfClass(MRString::classRecord()) ? static_cast<MRString*>(s) : nullptr;
}

void setString(LVLayer* layer, const char* name, const char* value) {
  // The local reference keeps the new string alive during the store. A null value is passed on as
  // a null pointer and not turned into an empty string.
  Ref<MRString> s = value ? MRString::stringWithUTF8String(value) : nullptr;
  LVKindSet<MRObject*, kLVValueCopiedPointer>(layer, name, s.get());
}

// A missing string becomes atom 0, so makeRenderRecord can pass on a null shape or mode without a
// test of its own.
LVAtom atomOf(MRString* s) { return s ? atom(s->UTF8String()) : 0; }

}  // namespace

MR_DEFINE_CLASS(LVEmitterLayer, LVKindLayer, [](MRClass* cls) {
  // The encoding has to agree with the value type used by the accessor: Tf goes with
  // kLVValueFloat, Td with kLVValueDouble, Tc with kLVValueChar and TI with kLVValueUnsignedInt.
  // In the object properties C means copy, matching kLVValueCopiedPointer, and D means the
  // accessors are supplied dynamically.
  cls->addProperty("emitterCells", "T@\"MRArray\",C,D");
  cls->addProperty("birthRate", "Tf,D");
  cls->addProperty("lifetime", "Tf,D");
  // The struct encodings are generated from the C++ type, so they follow the layout of DXPoint and
  // DXSize without a hand-written string.
  cls->addProperty("emitterPosition", ("T" + MRTypeEncodingString<DXPoint>() + ",D").c_str());
  cls->addProperty("emitterZPosition", "Td,D");
  cls->addProperty("emitterSize", ("T" + MRTypeEncodingString<DXSize>() + ",D").c_str());
  cls->addProperty("emitterDepth", "Td,D");
  cls->addProperty("emitterShape", "T@\"MRString\",C,D");
  cls->addProperty("emitterMode", "T@\"MRString\",C,D");
  cls->addProperty("renderMode", "T@\"MRString\",C,D");
  cls->addProperty("preservesDepth", "Tc,D");
  cls->addProperty("velocity", "Tf,D");
  cls->addProperty("scale", "Tf,D");
  cls->addProperty("spin", "Tf,D");
  cls->addProperty("seed", "TI,D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  LVKindAddAttributesMethod<&attributes>(cls);
  // Installs the render copy method that calls makeRenderRecord. LVKindLayer's own class
  // definition does not install it, so a kind has to ask for it here.
  LVKindLayer::addKindMethods(cls);
})

const LVKindLayer::Keys& LVEmitterLayer::kindKeys() const {
  // The counts are written by hand and must follow the arrays. The lookup reads exactly that many
  // entries: 16 for kOwn would read past its end, and 14 would hide seed.
  static const Keys keys{kOwn, 15, kImplicit, 9, kRoots, 1, kRender, 14};
  return keys;
}

MRArray* LVEmitterLayer::emitterCells() {
  MRObject* a = LVKindGet<MRObject*, kLVValueCopiedPointer>(this, "emitterCells");
  // Anything stored under the key that is not an array reads as null, which makeRenderRecord then
  // treats as a layer without cells.
  return a && a->isKindOfClass(MRArray::classRecord()) ? static_cast<MRArray*>(a) : nullptr;
}
void LVEmitterLayer::setEmitterCells(MRArray* c) { LVKindSet<MRObject*, kLVValueCopiedPointer>(this, "emitterCells", c); }
float LVEmitterLayer::birthRate() { return LVKindGet<float, kLVValueFloat>(this, "birthRate"); }
void LVEmitterLayer::setBirthRate(float v) { LVKindSet<float, kLVValueFloat>(this, "birthRate", v); }
float LVEmitterLayer::lifetime() { return LVKindGet<float, kLVValueFloat>(this, "lifetime"); }
void LVEmitterLayer::setLifetime(float v) { LVKindSet<float, kLVValueFloat>(this, "lifetime", v); }
DXPoint LVEmitterLayer::emitterPosition() { return LVKindGet<DXPoint, kLVValuePoint>(this, "emitterPosition"); }
void LVEmitterLayer::setEmitterPosition(DXPoint p) { LVKindSet<DXPoint, kLVValuePoint>(this, "emitterPosition", p); }
double LVEmitterLayer::emitterZPosition() { return LVKindGet<double, kLVValueDouble>(this, "emitterZPosition"); }
void LVEmitterLayer::setEmitterZPosition(double z) { LVKindSet<double, kLVValueDouble>(this, "emitterZPosition", z); }
DXSize LVEmitterLayer::emitterSize() { return LVKindGet<DXSize, kLVValueSize>(this, "emitterSize"); }
void LVEmitterLayer::setEmitterSize(DXSize s) { LVKindSet<DXSize, kLVValueSize>(this, "emitterSize", s); }
double LVEmitterLayer::emitterDepth() { return LVKindGet<double, kLVValueDouble>(this, "emitterDepth"); }
void LVEmitterLayer::setEmitterDepth(double d) { LVKindSet<double, kLVValueDouble>(this, "emitterDepth", d); }
MRString* LVEmitterLayer::emitterShape() { return string(this, "emitterShape"); }
void LVEmitterLayer::setEmitterShape(const char* s) { setString(this, "emitterShape", s); }
MRString* LVEmitterLayer::emitterMode() { return string(this, "emitterMode"); }
void LVEmitterLayer::setEmitterMode(const char* s) { setString(this, "emitterMode", s); }
MRString* LVEmitterLayer::renderMode() { return string(this, "renderMode"); }
void LVEmitterLayer::setRenderMode(const char* s) { setString(this, "renderMode", s); }
// Stored as a signed char to match the Tc encoding. The setter writes 1 or 0, but any other
// nonzero value stored by key also reads as true.
bool LVEmitterLayer::preservesDepth() { return LVKindGet<signed char, kLVValueChar>(this, "preservesDepth") != 0; }
void LVEmitterLayer::setPreservesDepth(bool p) { LVKindSet<signed char, kLVValueChar>(this, "preservesDepth", p ? 1 : 0); }
float LVEmitterLayer::velocity() { return LVKindGet<float, kLVValueFloat>(this, "velocity"); }
void LVEmitterLayer::setVelocity(float v) { LVKindSet<float, kLVValueFloat>(this, "velocity", v); }
float LVEmitterLayer::scale() { return LVKindGet<float, kLVValueFloat>(this, "scale"); }
void LVEmitterLayer::setScale(float v) { LVKindSet<float, kLVValueFloat>(this, "scale", v); }
float LVEmitterLayer::spin() { return LVKindGet<float, kLVValueFloat>(this, "spin"); }
void LVEmitterLayer::setSpin(float v) { LVKindSet<float, kLVValueFloat>(this, "spin", v); }
uint32_t LVEmitterLayer::seed() { return LVKindGet<uint32_t, kLVValueUnsignedInt>(this, "seed"); }
void LVEmitterLayer::setSeed(uint32_t s) { LVKindSet<uint32_t, kLVValueUnsignedInt>(this, "seed", s); }

// Runs when the render copy reports a change of the kind group. The whole record is built anew,
// not patched, so every setting the render side needs has to be written here. The colour space is
// unused, since the layer itself has no colour property.
Ref<LV::Render::LayerSubclass> LVEmitterLayer::makeRenderRecord(DXColorSpace*) {
  using LV::Render::EmitterLayer;
  Ref<EmitterLayer> r = EmitterLayer::new_emitter();
  // With no record the caller clears the subclass on the copy, so a failed creation does not leave
  // an older record in place.
  if (!r) return nullptr;
  // The object's address serves as the id, so records rebuilt for the same living layer carry the
  // same one.
  r->set_layer_id(uint64_t(reinterpret_cast<uintptr_t>(this)));
  float* p = r->parameters();
  const DXPoint pos = emitterPosition();
  const DXSize size = emitterSize();
  p[EmitterLayer::kBirthRate] = birthRate();
  p[EmitterLayer::kLifetime] = lifetime();
  p[EmitterLayer::kPositionX] = float(pos.x);
  p[EmitterLayer::kPositionY] = float(pos.y);
  // The parameter block holds floats, so double settings lose precision here: a z position of
  // 16777217 arrives as 16777216.
  p[EmitterLayer::kZPosition] = float(emitterZPosition());
  p[EmitterLayer::kSizeWidth] = float(size.width);
  p[EmitterLayer::kSizeHeight] = float(size.height);
  p[EmitterLayer::kDepth] = float(emitterDepth());
  p[EmitterLayer::kVelocity] = velocity();
  p[EmitterLayer::kScale] = scale();
  p[EmitterLayer::kSpin] = spin();
  Ref<LV::Render::Array> cells = LVCopyRenderArray(emitterCells(), LV::Render::kTypeEmitterCell);
  // Null and empty arrays are treated alike: set_cells is not called for either.
  if (cells && cells->count() > 0) r->set_cells(cells.get());
  // The names cross as atoms. With nothing set, the getter yields the class default, so the shape
  // is the atom of "point".
  r->set_shape(atomOf(emitterShape()));
  r->set_mode(atomOf(emitterMode()));
  r->set_render_mode(atomOf(renderMode()));
  if (preservesDepth()) r->set_flags(EmitterLayer::kFlagPreservesDepth);
  r->set_seed(seed());
  return r;
}
