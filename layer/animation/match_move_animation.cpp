// LVMatchMoveAnimation: properties, the render copy and client-side
// evaluation.

#include "layer/animation/match_move_animation.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/animatable_value.h"
#include "layer/animation/animation_attributes.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/commit_walk.h"
#include "layer/model/object_hooks.h"
#include "layer/tree/layer.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "render/animation/match_move_animation.h"
#include "render/layers/layer.h"
#include "render/objects/key_path.h"
#include "render/objects/vector.h"

// Moves a property of a layer so that it tracks points fixed in another layer. The properties live
// in the attribute store under interned atoms, so the accessors are thin wrappers over get and
// set. There are two ways out of that state: copyRenderAnimationForLayer packs it into a render
// object, and applyForTime computes the same kind of result on the client from presentation
// layers. Both read points through is_point_value, so a stray array entry becomes the origin in
// either. The client path converts the points, hands them to match_move_geometry, then writes
// first the transform and then the point value.
MR_DEFINE_CLASS(LVMatchMoveAnimation, LVAnimation, [](MRClass* cls) {
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), +[](MRObject*, MRSelector, MRObject* key) -> MRObject* {
    static Ref<MRString> position = MRString::stringWithUTF8String("position");
    // A null key is compared as an empty string, matches none of the names and falls through to
    // the inherited defaults.
    const char* k = key ? static_cast<MRString*>(key)->UTF8String() : "";
    if (!std::strcmp(k, "keyPath")) return position.get();
    if (!std::strcmp(k, "appliesX") || !std::strcmp(k, "appliesY") || !std::strcmp(k, "appliesScale") ||
        !std::strcmp(k, "appliesRotation"))
      return MRNumber::trueValue();
    return LVObject::classDefaultValueForKey(LVAnimation::classRecord(), static_cast<MRString*>(key));
  });
  cls->addProperty("sourceLayer", "T@\"LVLayer\",&,D");
  cls->addProperty("sourcePoints", "T@\"MRArray\",C,D");
  cls->addProperty("keyPath", "T@\"MRString\",C,D");
  cls->addProperty("additive", "Tc,D,GisAdditive");
  cls->addProperty("appliesX", "Tc,D");
  cls->addProperty("appliesY", "Tc,D");
  cls->addProperty("appliesScale", "Tc,D");
  cls->addProperty("appliesRotation", "Tc,D");
  LVAnimationAddAttributesMethod(cls, &LVMatchMoveAnimationAttributes);
})

namespace {

// Each accessor interns its name on the first call and keeps the atom in a function static, so
// later property reads skip the lookup. Passing true creates the atom if it does not exist yet.
#define LV_ATOM(name)                                                \
  LVAtom atom_##name() {                                             \
    static const LVAtom atom = LVInternAtomWithCString(#name, true); \
    return atom;                                                     \
  }
LV_ATOM(sourceLayer)
LV_ATOM(sourcePoints)
LV_ATOM(keyPath)
LV_ATOM(additive)
LV_ATOM(appliesX)
LV_ATOM(appliesY)
LV_ATOM(appliesScale)
LV_ATOM(appliesRotation)
#undef LV_ATOM

bool is_point_value(MRObject* o) {
  // Numbers are ruled out first because MRNumber also passes the MRValue class test; then the type
  // encoding has to be that of a point.
  return o && o->isKindOfClass(MRValue::classRecord()) && !o->isKindOfClass(MRNumber::classRecord()) &&
         LVCompareTypeEncoding(static_cast<MRValue*>(o)->objCType(), kLVValuePoint);
}

// Up to four points of the array (entries that are not points count as
// the origin).
std::vector<DXPoint> points_of(const MRArray* array) {
  // A bad entry keeps its slot because the number of points selects how the layer is matched. Two
  // entries with a string in second place give the first point and (0, 0), still a two-point
  // match; six entries give the first four.
  std::vector<DXPoint> out;
  if (!array) return out;
  for (uint32_t i = 0; i < array->count() && out.size() < 4; ++i) {
    MRObject* o = array->objectAtIndex(i);
    out.push_back(is_point_value(o) ? static_cast<MRValue*>(o)->pointValue() : DXPoint{0, 0});
  }
  return out;
}

bool is_layer(MRObject* o) { return o && o->isKindOfClass(LVLayer::classRecord()); }

}  // namespace

LVLayer* LVMatchMoveAnimation::sourceLayer() const {
  return static_cast<LVLayer*>(get<kLVValueRetainedPointer>(atom_sourceLayer()));
}
// The storage kind has to agree with the attribute string registered for the property: "&" goes
// with the retained kind, "C" with the copied kind and "Tc" with the bool kind. The getter has to
// name the same kind as the setter.
void LVMatchMoveAnimation::setSourceLayer(LVLayer* v) { set<kLVValueRetainedPointer>(atom_sourceLayer(), v); }
MRArray* LVMatchMoveAnimation::sourcePoints() const {
  return static_cast<MRArray*>(get<kLVValueCopiedPointer>(atom_sourcePoints()));
}
void LVMatchMoveAnimation::setSourcePoints(const MRArray* v) {
  set<kLVValueCopiedPointer>(atom_sourcePoints(), const_cast<MRArray*>(v));
}
MRString* LVMatchMoveAnimation::keyPath() const {
  return static_cast<MRString*>(get<kLVValueCopiedPointer>(atom_keyPath()));
}
void LVMatchMoveAnimation::setKeyPath(const MRString* v) {
  set<kLVValueCopiedPointer>(atom_keyPath(), const_cast<MRString*>(v));
}
bool LVMatchMoveAnimation::isAdditive() const { return get<kLVValueBool>(atom_additive()); }
void LVMatchMoveAnimation::setAdditive(bool v) { set<kLVValueBool>(atom_additive(), v); }
bool LVMatchMoveAnimation::appliesX() const { return get<kLVValueBool>(atom_appliesX()); }
void LVMatchMoveAnimation::setAppliesX(bool v) { set<kLVValueBool>(atom_appliesX(), v); }
bool LVMatchMoveAnimation::appliesY() const { return get<kLVValueBool>(atom_appliesY()); }
void LVMatchMoveAnimation::setAppliesY(bool v) { set<kLVValueBool>(atom_appliesY(), v); }
bool LVMatchMoveAnimation::appliesScale() const { return get<kLVValueBool>(atom_appliesScale()); }
void LVMatchMoveAnimation::setAppliesScale(bool v) { set<kLVValueBool>(atom_appliesScale(), v); }
bool LVMatchMoveAnimation::appliesRotation() const { return get<kLVValueBool>(atom_appliesRotation()); }
void LVMatchMoveAnimation::setAppliesRotation(bool v) { set<kLVValueBool>(atom_appliesRotation(), v); }

// Depends on the animated key path alone; neither the source layer nor the points affect the
// flags.
uint32_t LVMatchMoveAnimation::propertyFlagsForLayer(LVLayer* layer) {
  return LVAnimationPropertyFlagsForKeyPath(layer, keyPath());
}

Ref<LV::Render::Animation> LVMatchMoveAnimation::copyRenderAnimationForLayer(LVLayer* layer) {
  using LV::Render::MatchMoveAnimation;
  Ref<MatchMoveAnimation> a = Ref<MatchMoveAnimation>::adopt(new MatchMoveAnimation);
  // When the shared animation fields cannot be filled in, the half-built copy is dropped and the
  // caller gets null.
  if (!setRenderAnimation(a.get(), layer)) return nullptr;
  if (MRString* path = keyPath()) {
    LV::Render::KeyPath property = 0;
    LV::Render::key_path_set(&property, path);
    a->set_property(property);
  }
  // The render copy names its source by object id, not by pointer. Without a source the id is left
  // as constructed.
  if (LVLayer* source = sourceLayer()) a->set_source_layer_id(LV::LVRenderObjectId(source));
  if (MRArray* points = sourcePoints()) {
    // Points are flattened to x, y pairs: (1, 2) and (3, 4) become 1, 2, 3, 4. Unlike points_of,
    // this loop passes on all entries of the array.
    std::vector<double> values;
    for (uint32_t i = 0; i < points->count(); ++i) {
      MRObject* o = points->objectAtIndex(i);
      const DXPoint p = is_point_value(o) ? static_cast<MRValue*>(o)->pointValue() : DXPoint{0, 0};
      values.push_back(p.x);
      values.push_back(p.y);
    }
    a->set_source_points(LV::Render::Vector::new_vector(uint32_t(values.size()), values.data()).get());
  }
  uint16_t flags = 0;
  if (appliesX()) flags |= MatchMoveAnimation::kFlagAppliesX;
  if (appliesY()) flags |= MatchMoveAnimation::kFlagAppliesY;
  if (appliesScale()) flags |= MatchMoveAnimation::kFlagAppliesScale;
  if (appliesRotation()) flags |= MatchMoveAnimation::kFlagAppliesRotation;
  if (isAdditive()) flags |= LV::Render::Animation::kFlagAdditive;
  a->change_flags(flags, 0);
  return Ref<LV::Render::Animation>(a.get());
}

// Evaluates against where the source's presentation layer is now. It leaves the presentation
// untouched when disabled, when the source or key path is missing, or when the target is not a
// layer.
void LVMatchMoveAnimation::applyForTime(double time, MRObject* presentation, MRObject*) {
  LVLayer* source = sourceLayer();
  MRString* path = keyPath();
  if (!isEnabled() || !source || !path || !is_layer(presentation)) return;
  double t = time;
  // Time only decides whether the animation applies at this moment; the mapped t is not used
  // further, since the result comes from the source's current geometry.
  if (!mapAnimationTime(&t, nullptr)) return;
  LVLayer* from = source->presentationLayer();
  if (!from) return;
  auto* layer = static_cast<LVLayer*>(presentation);
  const bool position = !std::strcmp(path->UTF8String(), "position");
  // A position is expressed in the superlayer's space, so the points are converted there, and a
  // layer without a superlayer is skipped. Other key paths use the layer's own space.
  LVLayer* target = position ? layer->superlayer() : layer;
  if (!target) return;
  std::vector<DXPoint> p = points_of(sourcePoints());
  for (DXPoint& q : p) q = from->convertPoint_toLayer(q, target);
  const size_t n = p.size();
  // Zero or three points have no matching mode, so nothing is written.
  if (n != 1 && n != 2 && n != 4) return;
  // The position is where the anchor point sits, so it is solved for the layer's real anchor;
  // other properties are matched at the centre of the bounds.
  const DXPoint anchor = position ? layer->anchorPoint() : DXPoint{0.5, 0.5};
  const bool additive = isAdditive();
  // Writes the transform under its own key, whatever key path is animated. When additive, it is
  // combined with the transform already on the presentation layer, or written as is if there is
  // none.
  auto set_transform = [&](const LVTransform3D& m) {
    static Ref<MRString> key = MRString::stringWithUTF8String("transform");
    Ref<MRObject> value(MRValue::valueWithLVTransform3D(m).get());
    if (additive) {
      Ref<MRObject> current = layer->valueForKeyPath(key.get());
      if (current) value = LV_addValue(current.get(), value.get(), 1);
    }
    layer->setValue_forKeyPath(value.get(), key.get());
  };
  const LV::Render::MatchMoveGeometry g = LV::Render::match_move_geometry(
      p.data(), n, layer->bounds().size, anchor, position, appliesScale(), appliesRotation());
  // Done before the axis test below, so scale and rotation still take effect when both appliesX
  // and appliesY are off.
  if (g.has_transform) set_transform(g.transform);
  DXPoint value = g.value;
  const bool x = appliesX(), y = appliesY();
  if (!x && !y) return;
  Ref<MRObject> current = layer->valueForKeyPath(path);
  // A current value that is missing or not a point counts as (0, 0).
  DXPoint c = is_point_value(current.get()) ? static_cast<MRValue*>(current.get())->pointValue() : DXPoint{0, 0};
  if (!x) value.x = c.x;
  if (!y) value.y = c.y;
  if (additive) {
    value.x += c.x;
    value.y += c.y;
  }
  layer->setValue_forKeyPath(MRValue::valueWithPoint(value).get(), path);
}
