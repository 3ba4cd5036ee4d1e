/*
 * Registers the replicator layer with the object runtime and turns its properties into a render
 * record. The accessors keep no fields of their own: values go by key through the layer's shared
 * getter and setter, and defaultValueForKey gives the count and the colour their defaults.
 * preservesDepth acts through a layer flag instead, which the constructor sets up and
 * kindValueChanged keeps in step. makeRenderRecord reads the other eight values back through the
 * accessors. A key has to be spelled alike in the key lists, the attribute table, the property
 * list and its accessors, because the compiler can't catch a mismatch between strings.
 */
#include "layer/kinds/replicator_layer.h"

#include <cstring>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/number.h"
#include "layer/tree/layer_defaults.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/layers/replicator_layer.h"
#include "render/objects/vector.h"
#include "toolkit/color.h"

namespace {

LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

// kindKeys passes these arrays with lengths written by hand, so a key added here needs its count
// raised there too.
constexpr const char* kOwn[] = {"instanceCount",       "preservesDepth",     "instanceDelay",
                                "instanceTransform",   "instanceColor",      "instanceRedOffset",
                                "instanceGreenOffset", "instanceBlueOffset", "instanceAlphaOffset"};
// Everything but preservesDepth animates and travels in the render record.
constexpr const char* kRender[] = {"instanceCount",     "instanceDelay",       "instanceTransform",
                                   "instanceColor",     "instanceRedOffset",   "instanceGreenOffset",
                                   "instanceBlueOffset", "instanceAlphaOffset"};
constexpr const char* kRoots[] = {"instanceTransform"};

// A null key, or one without a case here, goes on to the general layer defaults. With a count of 1
// a fresh layer shows its sublayers once.
MRObject* defaultValueForKey(MRObject*, MRSelector, MRObject* key) {
  // The reference is given up and never released, so the number can be handed out as a bare
  // pointer for the life of the process.
  static const MRNumber* const one = MRNumber::numberWithInt(1).leak();
  if (auto* k = static_cast<MRString*>(key)) {
    if (!std::strcmp(k->UTF8String(), "instanceColor")) return LVKindOpaqueWhite();
    if (!std::strcmp(k->UTF8String(), "instanceCount")) return const_cast<MRNumber*>(one);
  }
  return LVLayerDefaultValueForKey(static_cast<MRString*>(key));
}

MRDictionary* attributes() {
  // Built on the first call; C++ runs the initialiser once even if threads race for it. The pool
  // collects the temporaries made on the way.
  static MRDictionary* const table = [] {
    MRAutoreleasePool pool;
    return LVKindAttributeTable(
        LVKindLayer::classRecord(),
        {{"instanceCount", LVKindAttribute_("MRNumber", "int", {{"min", MRNumber::numberWithInt(1)}})},
         {"preservesDepth", LVKindCannedAttribute("bool")},
         {"instanceDelay", LVKindCannedAttribute("time")},
         {"instanceTransform", LVKindCannedAttribute("transform")},
         {"instanceColor", LVKindCannedAttribute("DXColor")},
         {"instanceRedOffset", LVKindCannedAttribute("percentageDelta")},
         {"instanceGreenOffset", LVKindCannedAttribute("percentageDelta")},
         {"instanceBlueOffset", LVKindCannedAttribute("percentageDelta")},
         {"instanceAlphaOffset", LVKindCannedAttribute("percentageDelta")}});
  }();
  return table;
}

}  // namespace

// The letter after T must agree with the type the accessor moves: i for int32_t, c for the signed
// char behind a bool, d for double, f for float. The transform's encoding is derived from the C++
// type, so it follows the struct.
MR_DEFINE_CLASS(LVReplicatorLayer, LVKindLayer, [](MRClass* cls) {
  cls->addProperty("instanceCount", "Ti,D");
  cls->addProperty("preservesDepth", "Tc,D");
  cls->addProperty("instanceDelay", "Td,D");
  cls->addProperty("instanceTransform", ("T" + MRTypeEncodingString<LVTransform3D>() + ",D").c_str());
  cls->addProperty("instanceColor", "T@\"DXColor\",&,D");
  cls->addProperty("instanceRedOffset", "Tf,D");
  cls->addProperty("instanceGreenOffset", "Tf,D");
  cls->addProperty("instanceBlueOffset", "Tf,D");
  cls->addProperty("instanceAlphaOffset", "Tf,D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  LVKindAddAttributesMethod<&attributes>(cls);
  LVKindLayer::addKindMethods(cls);
})

LVReplicatorLayer::LVReplicatorLayer() : LVKindLayer(LVReplicatorLayer::classRecord()) {
  // kindValueChanged deals with changes only, so the value the layer starts with has to be turned
  // into the flag here.
  if (preservesDepth()) LVLayerSetFlags(this, kLVLayerFlagTransformOnly);
}

// preservesDepth stands in the first list alone, since makeRenderRecord never reads it. The static
// is shared by all instances, so nothing in it may depend on one layer.
const LVKindLayer::Keys& LVReplicatorLayer::kindKeys() const {
  static const Keys keys{kOwn, 9, kRender, 8, kRoots, 1, kRender, 8};
  return keys;
}

// Reads the value back instead of receiving it, so the new value must already be stored when this
// is called.
void LVReplicatorLayer::kindValueChanged(const char* key) {
  if (std::strcmp(key, "preservesDepth") != 0) return;
  if (preservesDepth()) {
    LVLayerSetFlags(this, kLVLayerFlagTransformOnly);
  } else {
    LVLayerClearFlags(this, kLVLayerFlagTransformOnly);
  }
}

int32_t LVReplicatorLayer::instanceCount() { return LVKindGet<int32_t, kLVValueInt>(this, "instanceCount"); }
void LVReplicatorLayer::setInstanceCount(int32_t c) { LVKindSet<int32_t, kLVValueInt>(this, "instanceCount", c); }
// Any stored value other than zero reads as true; the setter stores just 1 or 0.
bool LVReplicatorLayer::preservesDepth() { return LVKindGet<signed char, kLVValueChar>(this, "preservesDepth") != 0; }
void LVReplicatorLayer::setPreservesDepth(bool p) {
  LVKindSet<signed char, kLVValueChar>(this, "preservesDepth", p ? 1 : 0);
}
double LVReplicatorLayer::instanceDelay() { return LVKindGet<double, kLVValueDouble>(this, "instanceDelay"); }
void LVReplicatorLayer::setInstanceDelay(double d) { LVKindSet<double, kLVValueDouble>(this, "instanceDelay", d); }
LVTransform3D LVReplicatorLayer::instanceTransform() {
  // Starting from the identity gives a usable transform even if the getter leaves t unwritten.
  LVTransform3D t = LVTransform3DIdentity;
  LVLayer_getter(this, atom("instanceTransform"), kLVValueTransform, &t);
  return t;
}
void LVReplicatorLayer::setInstanceTransform(LVTransform3D t) {
  LVKindSet<LVTransform3D, kLVValueTransform>(this, "instanceTransform", t);
}
MRObject* LVReplicatorLayer::instanceColor() { return LVKindGet<MRObject*, kLVValueRetainedPointer>(this, "instanceColor"); }
void LVReplicatorLayer::setInstanceColor(MRObject* c) { LVKindSet<MRObject*, kLVValueRetainedPointer>(this, "instanceColor", c); }
float LVReplicatorLayer::instanceRedOffset() { return LVKindGet<float, kLVValueFloat>(this, "instanceRedOffset"); }
void LVReplicatorLayer::setInstanceRedOffset(float v) { LVKindSet<float, kLVValueFloat>(this, "instanceRedOffset", v); }
float LVReplicatorLayer::instanceGreenOffset() { return LVKindGet<float, kLVValueFloat>(this, "instanceGreenOffset"); }
void LVReplicatorLayer::setInstanceGreenOffset(float v) { LVKindSet<float, kLVValueFloat>(this, "instanceGreenOffset", v); }
float LVReplicatorLayer::instanceBlueOffset() { return LVKindGet<float, kLVValueFloat>(this, "instanceBlueOffset"); }
void LVReplicatorLayer::setInstanceBlueOffset(float v) { LVKindSet<float, kLVValueFloat>(this, "instanceBlueOffset", v); }
float LVReplicatorLayer::instanceAlphaOffset() { return LVKindGet<float, kLVValueFloat>(this, "instanceAlphaOffset"); }
void LVReplicatorLayer::setInstanceAlphaOffset(float v) { LVKindSet<float, kLVValueFloat>(this, "instanceAlphaOffset", v); }

// Returns null if no record can be made. The colour space is needed for the instance colour alone.
Ref<LV::Render::LayerSubclass> LVReplicatorLayer::makeRenderRecord(DXColorSpace* space) {
  Ref<LV::Render::ReplicatorLayer> r = LV::Render::ReplicatorLayer::new_replicator();
  if (!r) return nullptr;
  r->set_instance_count(instanceCount());
  // One float array holds the delay, the colour and the four offsets, at the positions named by
  // the record's constants. The delay is a double in the layer and loses precision here: 0.1
  // becomes about 0.100000001.
  float* p = r->parameters();
  p[LV::Render::ReplicatorLayer::kDelay] = float(instanceDelay());
  const LVTransform3D t = instanceTransform();
  // An identity transform is left out of the record, which spares the vector in the common case.
  if (!LVTransform3DIsIdentity(t)) {
    // Takes sixteen values starting at m11, which relies on the struct holding its elements in one
    // unbroken run. If the vector can't be made, the record goes out without a transform.
    if (Ref<LV::Render::Vector> v = LV::Render::Vector::new_vector(16, &t.m11)) r->set_instance_transform(v.get());
  }
  // With a null colour, or an object that is not a DXColor, the colour slots stay as
  // new_replicator left them.
  if (auto* color = dynamic_cast<DXColor*>(instanceColor()))
    LV_DXColorGetRGBFloatComponents(color, space, p + LV::Render::ReplicatorLayer::kColor);
  p[LV::Render::ReplicatorLayer::kRedOffset] = instanceRedOffset();
  p[LV::Render::ReplicatorLayer::kGreenOffset] = instanceGreenOffset();
  p[LV::Render::ReplicatorLayer::kBlueOffset] = instanceBlueOffset();
  p[LV::Render::ReplicatorLayer::kAlphaOffset] = instanceAlphaOffset();
  return r;
}
